// The drawable scene node: an object that owns one device mesh per mesh of
// its pack record and draws them one at a time. Around each mesh it applies
// its own render-state overrides, switches off the device lights that must
// not light it, and honours the octree's mark and the mesh's frustum and
// occluder tests. Each mesh is one render-queue part. With several mesh
// frames in its record it plays them as a vertex animation.
//
// The object holds one reference on each of its meshes and key-frame meshes.
#pragma once

#include "Engine/MeshAnimation.h"
#include "Engine/NoiseModifiers.h"
#include "Engine/ObjectInformation.h"
#include "Engine/RenderQueue.h"
#include "Engine/SceneObject.h"

#include <d3d9.h>
#include <d3dx9.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CDeviceStateManager;
class CObjectScene;
class CStaticObjectTree;
class GeomObject;
class Light;
class Material;
class Mesh;
class SoftwareMesh;
namespace ScenePack
{
class GeomObject;
}

// One mesh of a geometric object in the render queue.
class GeomObjectPart : public RenderQueueObjectPart
{
public:
    // Transparent parts take key 1 200000 at once; opaque ones learn theirs
    // from their vertex buffer at the first key update.
    GeomObjectPart(GeomObject* pOwner, unsigned nIndex);

    // Blending on (transparent) or off, then the owner draws the mesh.
    void Render() override;
    // Key 2 from the distance to the active camera (0 without one).
    void UpdateSortKeys() override;

    // Fixes key 1: key updates no longer replace it.
    void SetKey1(int nKey);
    void SetTransparent(bool bTransparent) { m_bTransparent = bTransparent; }
    bool IsTransparent() const { return m_bTransparent; }
    Mesh* GetMesh() const;
    GeomObject* GetOwner() const { return m_pOwner; }
    unsigned GetIndex() const { return m_nIndex; }

private:
    GeomObject* m_pOwner;
    unsigned m_nIndex;
    bool m_bKeysReady = false;
    bool m_bTransparent;
};

class alignas(16) GeomObject : public Object,
                               public CObjectInformation,
                               public RenderQueueObject,
                               public CNoiseMeshVertices
{
public:
    // Bits of the debug drawing: axes, box, name on screen, name at the
    // screen border, the meshes' own vectors.
    enum DebugFlag
    {
        DebugAxes = 0x01,
        DebugBox = 0x02,
        DebugLabel = 0x08,
        DebugBorderLabel = 0x10,
        DebugMeshes = 0x20,
    };

    // An empty object without meshes.
    explicit GeomObject(const std::string& name);
    // One mesh per mesh of the first frame (cache-optimised when the record
    // has a single frame); with several frames also one key frame of
    // software meshes per frame. The scene gives materials (may be null).
    GeomObject(const ScenePack::GeomObject& record, CObjectScene* pScene);
    // A copy under a new name, attached to the source's parent, without
    // children, modifiers or parts. With bCloneMeshes every mesh is cloned
    // (own vertex buffer); else the meshes are copies sharing the source's
    // buffers and material.
    GeomObject(const GeomObject& source, const std::string& newName, bool bCloneMeshes);
    GeomObject(const GeomObject&) = delete;
    GeomObject& operator=(const GeomObject&) = delete;
    ~GeomObject() override;

    // A copy named name + suffix. cloneMaterials gives every mesh a copy of
    // its material named material + suffix (reusing one the scene already
    // has); attach hangs the copy under parent (or this object's parent);
    // recursive clones the geometric children under the copy; with a scene
    // and attach the copy is filed in the scene (children first).
    GeomObject* Clone(const std::string& suffix, CObjectScene* pScene, GeomObject* pParent, bool bCloneMaterials,
                      bool bCloneMeshes, bool bAttach, bool bRecursive);

    // Object.
    int GetType() override { return ObjectType::GeomObject; }
    bool IsRenderable() override { return true; }
    bool IsTransparent() override;
    void UpdateMeshAnimation() override;
    bool IsVisible() override { return m_bVisible; }
    // Leaves the octree, clears the static flag here and below.
    void MakeDynamic() override;
    using Object::GetPosition;

    // CObjectInformation.
    std::string GetName() override { return Object::GetName(); }
    using Object::GetName;
    int GetVertexCount() override;
    int GetFaceCount() override;
    D3DXVECTOR3 GetPosition() const override;
    // No picking yet: nothing is hit.
    bool HitTest(unsigned x, unsigned y, float* pDistance) override;

    // RenderQueueObject: one part per mesh, made on first request.
    int GetPartCount() override { return static_cast<int>(m_Meshes.size()); }
    RenderQueueObjectPart* GetPart(unsigned index) override;

    // CNoiseMeshVertices: the meshes' vertex-buffer copies.
    unsigned GetNoiseMeshCount() override { return static_cast<unsigned>(m_Meshes.size()); }
    BYTE* GetNoiseVertices(unsigned nMesh, unsigned* pCount, unsigned* pStride) override;

    // Drawing (GeomObjectRender.cpp). The third argument is not used.
    void RenderPart(IDirect3DDevice9* pDevice, unsigned nPart, void* pUnused = nullptr);
    void ApplyRenderStates(CDeviceStateManager* pCache);
    void ApplyExtraRenderStates(CDeviceStateManager* pCache);
    // Switches off the excluded lights and, for per-light materials, the
    // lights whose range misses the box; records them.
    void CullLights(std::set<Light*>& switchedOff);
    static GeomObject* GetCurrentRenderObject();

    // Visibility and culling.
    void SetVisible(bool bVisible, bool bRecursive);
    void SetOcclusionTest() { m_bOcclusionTest = true; }
    void ClearOcclusionTest() { m_bOcclusionTest = false; }
    bool GetOcclusionTest() const { return m_bOcclusionTest; }
    void SetOctreeManager(CStaticObjectTree* pManager) { m_pOctreeManager = pManager; }
    CStaticObjectTree* GetOctreeManager() const { return m_pOctreeManager; }
    void SetCulled(bool bCulled) { m_bCulled = bCulled; }
    bool IsCulled() const { return m_bCulled; }

    // Overrides; each setter switches its override on.
    void SetAmbientOverride(D3DCOLOR ambient) { m_Ambient.Set(ambient); }
    D3DCOLOR GetAmbient() const { return m_Ambient.m_Value; }
    void ClearAmbientOverride(int = 0, int = 0) { m_Ambient.m_bSet = false; }
    bool HasAmbientOverride() const { return m_Ambient.m_bSet; }
    void SetZWrite(DWORD value) { m_ZWrite = value; }
    void SetDepthBias(float bias) { m_DepthBias.Set(bias); }
    void SetSourceBlend(DWORD blend) { m_SourceBlend.Set(blend); }
    void SetDestBlend(DWORD blend) { m_DestBlend.Set(blend); }
    void SetFogColor(D3DCOLOR colour) { m_FogColor.Set(colour); }
    D3DCOLOR GetFogColor() const { return m_FogColor.m_Value; }
    void SetAlphaTestOverride(DWORD value) { m_AlphaTest.Set(value); }
    void SetAlphaBlendOverride(bool bOn) { m_AlphaBlend.Set(bOn); }
    void SetFogEnableOverride(bool bOn) { m_FogEnable.Set(bOn); }
    void SetFogDensity(float density) { m_FogDensity.Set(density); }
    void SetRenderStateOverride(D3DRENDERSTATETYPE state, DWORD value) { m_ExtraRenderStates[state] = value; }
    void RemoveRenderStateOverride(D3DRENDERSTATETYPE state) { m_ExtraRenderStates.erase(state); }
    void SetLightCulling(bool bOn) { m_bLightCulling = bOn; }
    void AddExcludedLight(Light* pLight);
    const std::vector<Light*>& GetExcludedLights() const { return m_ExcludedLights; }

    // Over all meshes, in mesh order.
    void SetCullMode(DWORD mode);
    DWORD GetCullMode() const { return m_CullMode; }
    void SetAlphaRef(DWORD alphaRef);
    void SetMapFrameRate(unsigned framesPerSecond, int mapSlot);
    void ReplaceMaterial(Material* pNewMaterial, Material* pOldMaterial);
    void SetSkinningEnabled(bool bOn);
    bool IsSkinningEnabled() const;
    // Finds the bone objects of every skinned mesh in the scene; a mesh
    // whose bone names no object is logged and drawn unskinned.
    void ResolveBones();
    void RemoveMesh(Mesh* pMesh);

    // Bounds in object space over all meshes, and in world space (children
    // too when recursive).
    void GetBoundingMin(D3DXVECTOR3* pOut) const;
    void GetBoundingMax(D3DXVECTOR3* pOut) const;
    void GetSize(D3DXVECTOR3* pOut) const;
    void GetWorldBoundingMin(D3DXVECTOR3* pOut, bool bRecursive);
    void GetWorldBoundingMax(D3DXVECTOR3* pOut, bool bRecursive);
    const D3DXVECTOR3& GetBoxMin() const { return m_BoxMin; }
    const D3DXVECTOR3& GetBoxMax() const { return m_BoxMax; }

    Mesh* GetMesh(unsigned index) const { return m_Meshes[index]; }
    size_t GetMeshCount() const { return m_Meshes.size(); }

    // Debug drawing.
    void SetDebugFlags(DWORD bits) { m_DebugFlags |= bits; }
    void ClearDebugFlags(DWORD bits) { m_DebugFlags &= ~bits; }
    DWORD GetDebugFlags() const { return m_DebugFlags; }
    static void SetDebugAxisLength(float length);
    static float GetDebugAxisLength();
    // The debug lines and labels of one part; nothing is drawn yet.
    void DrawDebugInfo(unsigned nPart);

    // Vertex-frame animation (MeshAnimation.cpp). Times in milliseconds.
    void PlayMeshAnimation(unsigned startMs, unsigned endMs, unsigned timeMs, float speed, int loops,
                           bool bResetAtEnd);
    void SetMeshAnimationSpeed(float speed) { m_MeshAnimation.SetSpeed(speed); }
    bool IsMeshAnimationPlaying() const { return m_MeshAnimation.IsPlaying(); }
    void StopMeshAnimation() { m_MeshAnimation.Stop(); }
    // Adds a key frame (each mesh referenced once more); the key times
    // stay as they are.
    void AddKeyFrame(unsigned timeMs, const std::vector<SoftwareMesh*>& meshes);
    void AddMeshEvent(float time, const MeshEventCallback& callback, int nParam);
    // 0..1: the play time (start included) over the duration.
    float GetMeshAnimationProgress();
    // Milliseconds, truncated: the key time of the evaluated frame (frame 0
    // while stopped), and the first and last key frame.
    int GetCurrentKeyTime();
    int GetFirstKeyTime() const;
    int GetLastKeyTime() const;
    size_t GetKeyFrameCount() const { return m_KeyFrames.size(); }
    const MeshKeyFrame& GetKeyFrame(size_t index) const { return m_KeyFrames[index]; }
    MeshAnimation& GetMeshAnimation() { return m_MeshAnimation; }

private:
    // A render-state value of the object's own, applied only once set.
    template <class T> struct Override
    {
        T m_Value;
        bool m_bSet;
        void Set(T value)
        {
            m_Value = value;
            m_bSet = true;
        }
    };

    void SwitchLightOff(Light* pLight, CDeviceStateManager* pCache);
    // Both corners over all meshes carried by m; children by their own
    // world matrices when recursive.
    void GetBounds(const D3DXMATRIX& m, bool bRecursive, D3DXVECTOR3* pMin, D3DXVECTOR3* pMax) const;

    std::vector<Mesh*> m_Meshes;
    std::vector<Light*> m_ExcludedLights;
    bool m_bHasExcludedLights = false;
    MeshAnimation m_MeshAnimation;
    std::vector<MeshKeyFrame> m_KeyFrames;
    bool m_bVisible = true;
    Override<D3DCOLOR> m_Ambient = {0, false};
    DWORD m_ZWrite = TRUE;
    Override<float> m_DepthBias = {0.0f, false};
    DWORD m_CullMode = D3DCULL_NONE;
    Override<DWORD> m_SourceBlend = {D3DBLEND_SRCALPHA, false};
    Override<DWORD> m_DestBlend = {D3DBLEND_ONE, false};
    Override<D3DCOLOR> m_FogColor = {0, false};
    Override<DWORD> m_AlphaTest = {0, false};
    Override<bool> m_AlphaBlend = {false, false};
    Override<bool> m_FogEnable = {true, false};
    std::vector<MeshEvent> m_MeshEvents;
    float m_fLastAnimationTime = 0.0f;
    DWORD m_DebugFlags = 0;
    bool m_bOcclusionTest = true;
    CStaticObjectTree* m_pOctreeManager = nullptr;
    bool m_bCulled = false;
    D3DXVECTOR3 m_BoxMin = D3DXVECTOR3(0, 0, 0);
    D3DXVECTOR3 m_BoxMax = D3DXVECTOR3(0, 0, 0);
    std::vector<std::shared_ptr<GeomObjectPart>> m_Parts;
    bool m_bLightCulling = true;
    Override<float> m_FogDensity = {0.0f, false};
    std::map<D3DRENDERSTATETYPE, DWORD> m_ExtraRenderStates;
};
