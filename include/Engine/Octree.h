// The static-object octree: the scene's geometric objects that never move,
// filed in a tree of boxes built once over their world boxes. Each frame a
// walk over the node boxes marks every static object of a node outside the
// view frustum as culled, so the object skips its meshes without testing
// them; a node wholly inside decides its whole subtree at once.
#pragma once

#include "Engine/SceneLinks.h"

#include <d3dx9.h>

#include <string>
#include <vector>

class GeomObject;
class Object;
class Scene;

// Twelve edges of the axis-aligned box as debug lines.
void DrawDebugBox(const D3DXCOLOR& colour, const D3DXVECTOR3* pMin, const D3DXVECTOR3* pMax);

struct OctreeStaticObject
{
    explicit OctreeStaticObject(GeomObject* pObject) : m_pObject(pObject) {}

    // The object's own world box (children left out); a zero box, logged,
    // when it has no meshes.
    void UpdateBoundingPoints();
    void DrawBox() const;

    GeomObject* m_pObject;
    D3DXVECTOR3 m_Max = D3DXVECTOR3(0, 0, 0);
    D3DXVECTOR3 m_Min = D3DXVECTOR3(0, 0, 0);
};

class COctreeNode
{
public:
    // Eight children (an octree) or four (a quadtree in x and y whose nodes
    // keep the whole z range).
    enum Mode
    {
        Octree = 1,
        Quadtree = 2,
    };

    COctreeNode() = default;
    COctreeNode(const COctreeNode&) = delete;
    COctreeNode& operator=(const COctreeNode&) = delete;
    ~COctreeNode();

    // The children and every object listed; the box stays.
    void Clear();
    // The root (no parent) takes the whole list and the union of its boxes;
    // a child keeps the parent's records lying wholly inside its own box.
    // depth levels are built below this node.
    void Build(const std::vector<OctreeStaticObject*>& objects, int mode, COctreeNode* pParent, int depth);
    // Marks the objects of nodes outside the frustum planes as culled and
    // those of nodes wholly inside as drawable; partly inside nodes leave
    // the decision to their children.
    void Cull();
    // The corner test of Cull alone; a node never built counts as outside
    // and fully inside is only ever set.
    void UpdateVisibility();
    // The first record of the object, here and in every node below.
    void RemoveObject(GeomObject* pObject);
    // Empty leaves in red, recursively.
    void DrawBoxes() const;

    void SetBox(const D3DXVECTOR3& min, const D3DXVECTOR3& max);
    const D3DXVECTOR3& GetBoxMin() const { return m_Min; }
    const D3DXVECTOR3& GetBoxMax() const { return m_Max; }
    bool IsVisible() const { return m_bVisible; }
    bool IsFullyInside() const { return m_bFullyInside; }
    const std::vector<COctreeNode*>& GetChildren() const { return m_Children; }
    const std::vector<OctreeStaticObject*>& GetObjects() const { return m_Objects; }
    // This node and all below it.
    size_t CountNodes() const;

private:
    // Counts the planes the box straddles; false when one has no corner in
    // front (the box is outside).
    bool TestCorners(bool* pbAllInside) const;

    std::vector<COctreeNode*> m_Children;
    std::vector<OctreeStaticObject*> m_Objects;
    D3DXVECTOR3 m_Corners[8] = {};
    bool m_bHasCorners = false;
    D3DXVECTOR3 m_Max = D3DXVECTOR3(0, 0, 0);
    D3DXVECTOR3 m_Min = D3DXVECTOR3(0, 0, 0);
    bool m_bVisible = true;
    bool m_bFullyInside = false;
};

class COctreeManager : public CStaticObjectTree
{
public:
    explicit COctreeManager(Scene* pScene);
    COctreeManager(const COctreeManager&) = delete;
    COctreeManager& operator=(const COctreeManager&) = delete;
    virtual ~COctreeManager();

    // Files every geometric object of the scene that can stay put: one with
    // meshes, not a billboard, not skinned and not excluded. Objects that
    // other meshes use as bones, and every subtree under the root that did
    // not become static, are made dynamic. A second collection starts from
    // an empty list.
    void CollectStaticObjects();
    // Boxes of the static objects as they are now, and a new node tree over
    // them (the old tree is dropped).
    void Rebuild(int mode, int depth);
    void CollectAndBuild(int mode, int depth);

    // With static objects and culling on: clears every culled flag, then
    // walks the tree against the current frustum planes.
    void Cull();
    // Switching off clears every culled flag at once.
    void SetCullingEnabled(bool bOn);
    bool IsCullingEnabled() const { return m_bCullingEnabled; }
    void ClearCulledFlags();
    int CountCulled() const;
    void SetMeshFrustumTests(bool bOn);

    // CStaticObjectTree: the object leaves the tree and is drawable again.
    void RemoveStaticObject(GeomObject* pObject) override;
    // Objects of other kinds are not in the tree.
    void RemoveStaticObject(Object* pObject);
    void AddExcludedStaticObject(GeomObject* pObject);
    // Logged when the scene has no geometric object of that name.
    void AddExcludedStaticObject(const std::string& name);

    void DrawDebug() const;
    void DrawStatistics() const;
    void DumpStaticObjects() const;

    const std::vector<OctreeStaticObject*>& GetStaticObjects() const { return m_StaticObjects; }
    COctreeNode& GetRoot() { return m_Root; }

private:
    void DeleteStaticObjects();

    Scene* m_pScene;
    std::vector<OctreeStaticObject*> m_StaticObjects;
    std::vector<GeomObject*> m_ExcludedObjects;
    COctreeNode m_Root;
    bool m_bCullingEnabled = true;
};
