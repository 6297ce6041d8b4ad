// The one object in front of the Direct3D 9 device for state changes. It keeps
// its own copy of every render, texture-stage and sampler state, drops a change
// that would set the value the device already has, and records what a drawing
// routine changed so that PopStates puts back exactly those states. Drawing
// code follows one pattern: PushStates, set states and bindings here, draw
// through the cache, PopStates.
//
// A state or texture reaches the device only when a draw needs it
// (CommitStates), and only when the device does not hold it already: what
// PopStates puts back is mostly set again by the next draw's own states, and
// a state set and set again before anything is drawn costs the driver for
// nothing. Streams, shaders and the other bindings, transforms and lights go
// to the device when they are set, only when they differ from what it holds.
//
// The cache never reads a state back from the device: a state set on the device
// directly leaves it stale.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

#include <list>
#include <memory>
#include <vector>

class CDeviceObject;
class CShaderLightSource;

class CDeviceStateManager
{
public:
    static constexpr DWORD RenderStateCount = 210; // up to D3DRS_BLENDOPALPHA
    static constexpr DWORD StageCount = 8;
    static constexpr DWORD StageTypeCount = 33;
    static constexpr DWORD SamplerCount = 8;
    static constexpr DWORD SamplerTypeCount = 14;
    static constexpr DWORD LightCount = 8;
    // Level 0 is the base level; PushStates opens at most MaxLevel above it.
    static constexpr int MaxLevel = 10;

    CDeviceStateManager();
    CDeviceStateManager(const CDeviceStateManager&) = delete;
    CDeviceStateManager& operator=(const CDeviceStateManager&) = delete;
    // Frees the manager's own memory only: the device, the buffers in its
    // lists and the device objects are not its to release.
    ~CDeviceStateManager();

    // The singleton, created on first use and deleted at process exit.
    static CDeviceStateManager* GetInstance();
    // Makes the given object the singleton and deletes the previous one.
    static void SetInstance(CDeviceStateManager* pInstance);
    static CDeviceStateManager* PeekInstance();

    // Binds the device and sets the cache to the device's state after creation
    // or a reset; the device itself is not called.
    void Init(IDirect3DDevice9* pDevice);
    IDirect3DDevice9* GetDevice() const { return m_pDevice; }

    void SetRenderState(D3DRENDERSTATETYPE state, DWORD value);
    void SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value);
    void SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value);
    DWORD GetRenderState(D3DRENDERSTATETYPE state) const;
    DWORD GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type) const;
    DWORD GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type) const;

    void PushStates();
    void PopStates();
    // Sends the states and textures the device does not hold yet. The draws
    // below, the device validation and anything else that reads the device's
    // states do it first.
    void CommitStates();
    // Sends those of the states a clear depends on (the colour write masks,
    // the scissor test) that the device does not hold yet: before a clear,
    // and before code sets them on the device directly around one.
    void CommitClearStates();
    // Lets go of everything the cache believes the device holds and of the
    // textures waiting for a draw: before the device is reset or released
    // other than through Reset below (a reset fails while references to its
    // resources are held).
    void ForgetBindings();

    // Filtering off: every state change and every restore reaches the device
    // as drawing code makes it, none is dropped or held back. For checking
    // that what the filter sends leaves every draw the state it would have
    // without it.
    void SetPassEverything(bool bOn) { m_bPassEverything = bOn; }
    bool IsPassingEverything() const { return m_bPassEverything; }
    // Save levels open above the base level.
    int GetLevel() const { return m_nLevel; }

    // Transforms. The projection may carry a depth bias (a nearer near plane);
    // GetTransform always returns the matrix as the caller gave it.
    D3DMATRIX* GetTransform(D3DTRANSFORMSTATETYPE type);
    void SetTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* pMatrix);
    void SetDepthBias(float bias);
    float GetDepthBias() const { return m_fDepthBias; }

    // User clip plane 0, kept in world space and in clip space: with a vertex
    // shader bound Direct3D takes the clip-space form, without one the
    // world-space form.
    HRESULT SetClipPlane(DWORD index, const float* pPlane);
    bool UpdateClipPlane();
    bool RetransformClipPlane();
    void SetClipPlaneInClipSpace();
    void SetClipPlaneInWorldSpace();
    bool IsClipPlaneEnabled() const;
    void MarkClipPlaneWorldSpace() { m_bWorldFormOnDevice = true; }
    // For code that writes the view slot (GetTransform) and the device itself:
    // the clip-space plane must then be derived again.
    void MarkClipPlaneForRetransform() { m_bClipPlaneDirty = true; }

    HRESULT LightEnable(DWORD index, BOOL enable);
    HRESULT SetLight(DWORD index, const D3DLIGHT9* pLight);
    HRESULT GetLight(DWORD index, D3DLIGHT9* pOut) const;
    bool IsLightEnabled(DWORD index) const;
    int GetEnabledLightCount() const { return m_nEnabledLights; }
    // The light manager that last gave out the light slots; null until one
    // did. Objects that switch slots around their drawing ask it which light
    // holds which slot, and materials read the slotted lights through it.
    void SetCurrentLightManager(CShaderLightSource* pManager) { m_pCurrentLightManager = pManager; }
    CShaderLightSource* GetCurrentLightManager() const { return m_pCurrentLightManager; }

    // What the device is bound to for drawing, each sent only when it
    // differs from what the device holds. Not put back by PopStates: every
    // draw binds its own. After device creation and each reset nothing is
    // taken as held, so the first of each kind is always sent.
    HRESULT SetTexture(DWORD sampler, IDirect3DBaseTexture9* pTexture);
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* pBuffer, UINT offset, UINT stride);
    HRESULT SetIndices(IDirect3DIndexBuffer9* pIndices);
    HRESULT SetFVF(DWORD fvf);
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* pDeclaration);
    HRESULT SetVertexShader(IDirect3DVertexShader9* pShader);
    HRESULT SetPixelShader(IDirect3DPixelShader9* pShader);
    HRESULT SetVertexShaderConstantF(UINT first, const float* pData, UINT count);
    HRESULT SetPixelShaderConstantF(UINT first, const float* pData, UINT count);
    HRESULT SetMaterial(const D3DMATERIAL9* pMaterial);

    // Draws with the states the cache holds (held-back restores first). A
    // draw from memory leaves stream 0 (and, indexed, the indices) unset, as
    // Direct3D 9 does.
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount);
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT vertexCount,
                                 UINT startIndex, UINT primitiveCount);
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* pVertices, UINT stride);
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount, UINT primitiveCount,
                                   const void* pIndices, D3DFORMAT indexFormat, const void* pVertices, UINT stride);
    // Whether the device can draw with the states the cache holds.
    HRESULT ValidateDevice(DWORD* pPasses);

    // Device objects, in order of registration (called by CDeviceObject only).
    void RegisterDeviceObject(CDeviceObject* pObject);
    void UnregisterDeviceObject(CDeviceObject* pObject);
    size_t GetDeviceObjectCount() const { return m_DeviceObjects.size(); }

    // Tells every device object of the loss, resets the device and, on success,
    // sets the cache back to the device's defaults.
    bool Reset(D3DPRESENT_PARAMETERS* pParameters);
    void NotifyLostDevice();
    // The device's capabilities, copied into the one process-wide record on
    // every call from those taken when the cache got its device.
    const D3DCAPS9* GetCaps();
    // The highest vertex index the device draws, the draw's base vertex
    // counted in; without a copy of the whole record, for use at every draw.
    DWORD GetMaxVertexIndex() const { return m_DeviceCaps.MaxVertexIndex; }

    // Resource creation on the cache's device. Each wrapper returns the result
    // of the call it wraps and, on success, counts the new resource's bytes in
    // the total and in the counter of its kind. Buffers count their length;
    // textures and depth surfaces their levels by format.
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** ppOut);
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** ppOut);
    // The pools give back the length they created a buffer with before they
    // release it; the buffer lists keep their entries.
    void RemoveVertexBufferBytes(UINT bytes);
    void RemoveIndexBufferBytes(UINT bytes);

    HRESULT CreateDeviceTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                IDirect3DTexture9** ppOut, HANDLE* pSharedHandle);
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** ppOut);
    HRESULT CreateDeviceCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DCubeTexture9** ppOut, HANDLE* pSharedHandle);
    HRESULT CreateCubeTexture(UINT size, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DCubeTexture9** ppOut);
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                      DWORD multisampleQuality, BOOL discard, IDirect3DSurface9** ppOut,
                                      HANDLE* pSharedHandle);
    HRESULT CreateTextureFromFileInMemoryEx(LPCVOID pData, UINT dataSize, UINT width, UINT height, UINT mipLevels,
                                            DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                            DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* pInfo,
                                            PALETTEENTRY* pPalette, IDirect3DTexture9** ppOut);
    HRESULT CreateTextureFromFileInMemory(LPCVOID pData, UINT dataSize, IDirect3DTexture9** ppOut);
    HRESULT CreateTextureFromFileEx(const char* pszFile, UINT width, UINT height, UINT mipLevels, DWORD usage,
                                    D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD mipFilter,
                                    D3DCOLOR colorKey, D3DXIMAGE_INFO* pInfo, PALETTEENTRY* pPalette,
                                    IDirect3DTexture9** ppOut);
    HRESULT CreateTextureFromFile(const char* pszFile, IDirect3DTexture9** ppOut);
    HRESULT CreateTextureFromResourceEx(HMODULE hModule, const char* pszResource, UINT width, UINT height,
                                        UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                        DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* pInfo,
                                        PALETTEENTRY* pPalette, IDirect3DTexture9** ppOut);
    HRESULT CreateTextureFromResource(HMODULE hModule, const char* pszResource, IDirect3DTexture9** ppOut);
    HRESULT CreateCubeTextureFromFileInMemory(LPCVOID pData, UINT dataSize, IDirect3DCubeTexture9** ppOut);

    // For loaders that create textures themselves: adds to the total too.
    void AddLoadedTextureBytes(UINT bytes);
    void AddCreatedTextureBytes(UINT bytes);

    int GetUsedVideoMemory() const { return m_nTotalBytes; }
    int GetVertexBufferBytes() const { return m_nVertexBufferBytes; }
    int GetIndexBufferBytes() const { return m_nIndexBufferBytes; }
    int GetLoadedTextureBytes() const { return m_nLoadedTextureBytes; }
    int GetCreatedTextureBytes() const { return m_nCreatedTextureBytes; }
    const std::vector<IDirect3DVertexBuffer9*>& GetCreatedVertexBuffers() const { return m_VertexBuffers; }
    const std::vector<IDirect3DIndexBuffer9*>& GetCreatedIndexBuffers() const { return m_IndexBuffers; }

    // Debugging: sets random states through the cache and compares them with
    // what the device reports. The defaults are the full run.
    void SelfTest(int nPasses = 1000, int nSetsPerPass = 5000);

private:
    struct Record
    {
        DWORD entry;
        DWORD oldValue;
    };

    // One kind of state: the values drawing code asked for, the values the
    // device holds, the entries PopStates put back but the device does not
    // have yet, and per save level the changed-flags and the undo records in
    // the order of first change.
    template <DWORD N> struct StateTable
    {
        DWORD values[N];
        DWORD sent[N];
        BYTE isHeldBack[N];
        DWORD heldBack[N];
        DWORD heldBackCount;
        struct Level
        {
            BYTE changed[N];
            Record undo[N + 1];
            DWORD count;
        } levels[MaxLevel + 1];
    };

    struct LightRecord
    {
        BOOL bEnabled;
        D3DLIGHT9 light;
    };

    template <DWORD N, class Apply> void SetState(StateTable<N>& table, DWORD entry, DWORD value, Apply apply);
    template <DWORD N, class Apply> void RestoreLevel(StateTable<N>& table, Apply apply);
    template <DWORD N, class Apply> void CommitTable(StateTable<N>& table, Apply apply);
    // Calls each(table, send) for the render, stage and sampler tables; send
    // sets one entry of that table on the device.
    template <class Each> void ForEachStateTable(Each each);
    template <DWORD N> static void HoldBack(StateTable<N>& table, DWORD entry);
    template <DWORD N> static void TakeDeviceValues(StateTable<N>& table);

    // What the device holds of the bindings, transforms, lights and clip
    // plane 0 (DeviceStateBindings.cpp).
    struct Bindings;
    struct BindingsDeleter
    {
        void operator()(Bindings* pBindings) const;
    };
    void CommitTextures();
    HRESULT SendTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* pMatrix);
    HRESULT SendLight(DWORD index, const D3DLIGHT9* pLight);
    HRESULT SendClipPlane0(const float* pPlane);
    bool IsVertexShaderBound();
    void ResetStateValues();
    void ResetLights();
    bool CheckStage(DWORD stage, DWORD type, const char* pszCaller) const;
    bool CheckSampler(DWORD sampler, DWORD type, const char* pszCaller) const;
    bool CheckLight(DWORD index, const char* pszCaller) const;
    static int TransformSlot(D3DTRANSFORMSTATETYPE type);

    IDirect3DDevice9* m_pDevice = nullptr;
    // The device's capabilities, taken when it is set (a device's never
    // change): the texture loaders consult them for every image and the buffer
    // pools for every new buffer, and under Wine each query costs about
    // 0.15 ms.
    D3DCAPS9 m_DeviceCaps = {};
    bool m_bPassEverything = false;
    std::unique_ptr<Bindings, BindingsDeleter> m_pBindings;
    StateTable<StageCount * StageTypeCount> m_Stages;
    StateTable<SamplerCount * SamplerTypeCount> m_Samplers;
    StateTable<RenderStateCount> m_RenderStates;
    int m_nLevel = 0;
    // Pushes refused above MaxLevel; their pops are absorbed so that the
    // pairs still match.
    int m_nRefusedPushes = 0;

    // Scratch matrix for every type without a slot, then VIEW, WORLD,
    // PROJECTION, WORLD1-3, TEXTURE0-7.
    D3DMATRIX m_Transforms[15];
    float m_fDepthBias = 0.0f;

    // Created buffers, never shortened and not owned: nothing reads the
    // pointers, which may outlive their buffers.
    std::vector<IDirect3DVertexBuffer9*> m_VertexBuffers;
    std::vector<IDirect3DIndexBuffer9*> m_IndexBuffers;
    int m_nTotalBytes = 0;
    int m_nVertexBufferBytes = 0;
    int m_nIndexBufferBytes = 0;
    int m_nLoadedTextureBytes = 0;
    int m_nCreatedTextureBytes = 0;

    LightRecord m_Lights[LightCount];
    int m_nEnabledLights = 0;
    CShaderLightSource* m_pCurrentLightManager = nullptr;
    std::list<CDeviceObject*> m_DeviceObjects;

    float m_ClipPlaneClip[4] = {};
    float m_ClipPlaneWorld[4] = {};
    bool m_bClipPlaneDirty = true;
    bool m_bWorldFormOnDevice = true;
};
