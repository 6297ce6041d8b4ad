// The forwarding methods of CRecordingDevice, one per IDirect3DDevice9 call in
// the order of d3d9.h (written from its method list; included in the class).
    HRESULT STDMETHODCALLTYPE TestCooperativeLevel() override
    {
        return Forward("TestCooperativeLevel", {}, [&] { return m_pInner->TestCooperativeLevel(); }, D3D_OK);
    }
    UINT STDMETHODCALLTYPE GetAvailableTextureMem() override
    {
        return Pass("GetAvailableTextureMem", {}, [&] { return m_pInner->GetAvailableTextureMem(); });
    }
    HRESULT STDMETHODCALLTYPE EvictManagedResources() override
    {
        return Forward("EvictManagedResources", {}, [&] { return m_pInner->EvictManagedResources(); }, D3D_OK);
    }
    HRESULT STDMETHODCALLTYPE GetDirect3D(IDirect3D9** a0) override
    {
        return Forward("GetDirect3D", {Arg(a0)}, [&] { return m_pInner->GetDirect3D(a0); }, a0, E_NOTIMPL);
    }
    HRESULT STDMETHODCALLTYPE GetDisplayMode(UINT a0, D3DDISPLAYMODE* a1) override
    {
        return Forward("GetDisplayMode", {Arg(a0), Arg(a1)}, [&] { return m_pInner->GetDisplayMode(a0, a1); }, D3D_OK);
    }
    HRESULT STDMETHODCALLTYPE GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS * a0) override
    {
        return Forward("GetCreationParameters", {Arg(a0)}, [&] { return m_pInner->GetCreationParameters(a0); }, D3D_OK);
    }
    HRESULT STDMETHODCALLTYPE SetCursorProperties(UINT a0, UINT a1, IDirect3DSurface9* a2) override
    {
        return Forward("SetCursorProperties", {Arg(a0), Arg(a1), Arg(a2)}, [&] { return m_pInner->SetCursorProperties(a0, a1, a2); }, D3D_OK);
    }
    void STDMETHODCALLTYPE SetCursorPosition(int a0, int a1, DWORD a2) override
    {
        return Pass("SetCursorPosition", {Arg(a0), Arg(a1), Arg(a2)}, [&] { return m_pInner->SetCursorPosition(a0, a1, a2); });
    }
    WINBOOL STDMETHODCALLTYPE ShowCursor(WINBOOL a0) override
    {
        return Pass("ShowCursor", {Arg(a0)}, [&] { return m_pInner->ShowCursor(a0); });
    }
    HRESULT STDMETHODCALLTYPE CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* a0, IDirect3DSwapChain9** a1) override
    {
        return Forward("CreateAdditionalSwapChain", {Arg(a0), Arg(a1)}, [&] { return m_pInner->CreateAdditionalSwapChain(a0, a1); }, a1, E_NOTIMPL);
    }
    HRESULT STDMETHODCALLTYPE GetSwapChain(UINT a0, IDirect3DSwapChain9** a1) override
    {
        return Forward("GetSwapChain", {Arg(a0), Arg(a1)}, [&] { return m_pInner->GetSwapChain(a0, a1); }, a1, E_NOTIMPL);
    }
    UINT STDMETHODCALLTYPE GetNumberOfSwapChains() override
    {
        return Pass("GetNumberOfSwapChains", {}, [&] { return m_pInner->GetNumberOfSwapChains(); });
    }
    HRESULT STDMETHODCALLTYPE Reset(D3DPRESENT_PARAMETERS* a0) override
    {
        return Track(Forward("Reset", {Arg(a0)}, [&] { return m_pInner->Reset(a0); }, D3D_OK), [&] { ReadInnerState(); });
    }
    HRESULT STDMETHODCALLTYPE Present(const RECT * a0, const RECT * a1, HWND a2, const RGNDATA * a3) override
    {
        return Forward("Present", {Arg(a0), Arg(a1), Arg(a2), Arg(a3)}, [&] { return m_pInner->Present(a0, a1, a2, a3); }, D3D_OK);
    }
    HRESULT STDMETHODCALLTYPE GetBackBuffer(UINT a0, UINT a1, D3DBACKBUFFER_TYPE a2, IDirect3DSurface9** a3) override
    {
        return Forward("GetBackBuffer", {Arg(a0), Arg(a1), Arg(a2), Arg(a3)}, [&] { return m_pInner->GetBackBuffer(a0, a1, a2, a3); }, a3, E_NOTIMPL);
    }
    HRESULT STDMETHODCALLTYPE GetRasterStatus(UINT a0, D3DRASTER_STATUS* a1) override
    {
        return Forward("GetRasterStatus", {Arg(a0), Arg(a1)}, [&] { return m_pInner->GetRasterStatus(a0, a1); }, D3D_OK);
    }
    HRESULT STDMETHODCALLTYPE SetDialogBoxMode(WINBOOL a0) override
    {
        return Forward("SetDialogBoxMode", {Arg(a0)}, [&] { return m_pInner->SetDialogBoxMode(a0); }, D3D_OK);
    }
    void STDMETHODCALLTYPE SetGammaRamp(UINT a0, DWORD a1, const D3DGAMMARAMP * a2) override
    {
        return Pass("SetGammaRamp", {Arg(a0), Arg(a1), Arg(a2)}, [&] { return m_pInner->SetGammaRamp(a0, a1, a2); });
    }
    void STDMETHODCALLTYPE GetGammaRamp(UINT a0, D3DGAMMARAMP* a1) override
    {
        return Pass("GetGammaRamp", {Arg(a0), Arg(a1)}, [&] { return m_pInner->GetGammaRamp(a0, a1); });
    }
    HRESULT STDMETHODCALLTYPE CreateTexture(UINT a0, UINT a1, UINT a2, DWORD a3, D3DFORMAT a4, D3DPOOL a5, IDirect3DTexture9** a6, HANDLE* a7) override
    {
        return Forward("CreateTexture", {Arg(a0), Arg(a1), Arg(a2), Arg(a3), Arg(a4), Arg(a5), Arg(a6), Arg(a7)}, [&] { return m_pInner->CreateTexture(a0, a1, a2, a3, a4, a5, a6, a7); }, a6, E_NOTIMPL);
    }
    HRESULT STDMETHODCALLTYPE CreateVolumeTexture(UINT a0, UINT a1, UINT a2, UINT a3, DWORD a4, D3DFORMAT a5, D3DPOOL a6, IDirect3DVolumeTexture9** a7, HANDLE* a8) override
    {
        return Forward("CreateVolumeTexture", {Arg(a0), Arg(a1), Arg(a2), Arg(a3), Arg(a4), Arg(a5), Arg(a6), Arg(a7), Arg(a8)}, [&] { return m_pInner->CreateVolumeTexture(a0, a1, a2, a3, a4, a5, a6, a7, a8); }, a7, E_NOTIMPL);
    }
    HRESULT STDMETHODCALLTYPE CreateCubeTexture(UINT a0, UINT a1, DWORD a2, D3DFORMAT a3, D3DPOOL a4, IDirect3DCubeTexture9** a5, HANDLE* a6) override
    {
        return Forward("CreateCubeTexture", {Arg(a0), Arg(a1), Arg(a2), Arg(a3), Arg(a4), Arg(a5), Arg(a6)}, [&] { return m_pInner->CreateCubeTexture(a0, a1, a2, a3, a4, a5, a6); }, a5, E_NOTIMPL);
    }
    HRESULT STDMETHODCALLTYPE CreateRenderTarget(UINT a0, UINT a1, D3DFORMAT a2, D3DMULTISAMPLE_TYPE a3, DWORD a4, WINBOOL a5, IDirect3DSurface9** a6, HANDLE* a7) override
    {
        return Forward("CreateRenderTarget", {Arg(a0), Arg(a1), Arg(a2), Arg(a3), Arg(a4), Arg(a5), Arg(a6), Arg(a7)}, [&] { return m_pInner->CreateRenderTarget(a0, a1, a2, a3, a4, a5, a6, a7); }, a6, E_NOTIMPL);
    }
    HRESULT STDMETHODCALLTYPE CreateDepthStencilSurface(UINT a0, UINT a1, D3DFORMAT a2, D3DMULTISAMPLE_TYPE a3, DWORD a4, WINBOOL a5, IDirect3DSurface9** a6, HANDLE* a7) override
    {
        return Forward("CreateDepthStencilSurface", {Arg(a0), Arg(a1), Arg(a2), Arg(a3), Arg(a4), Arg(a5), Arg(a6), Arg(a7)}, [&] { return m_pInner->CreateDepthStencilSurface(a0, a1, a2, a3, a4, a5, a6, a7); }, a6, E_NOTIMPL);
    }
    HRESULT STDMETHODCALLTYPE UpdateSurface(IDirect3DSurface9 * a0, const RECT * a1, IDirect3DSurface9 * a2, const POINT * a3) override
    {
        return Forward("UpdateSurface", {Arg(a0), Arg(a1), Arg(a2), Arg(a3)}, [&] { return m_pInner->UpdateSurface(a0, a1, a2, a3); }, D3D_OK);
    }
    HRESULT STDMETHODCALLTYPE UpdateTexture(IDirect3DBaseTexture9* a0, IDirect3DBaseTexture9* a1) override
    {
        return Forward("UpdateTexture", {Arg(a0), Arg(a1)}, [&] { return m_pInner->UpdateTexture(a0, a1); }, D3D_OK);
    }
    HRESULT STDMETHODCALLTYPE GetRenderTargetData(IDirect3DSurface9* a0, IDirect3DSurface9* a1) override
    {
        return Forward("GetRenderTargetData", {Arg(a0), Arg(a1)}, [&] { return m_pInner->GetRenderTargetData(a0, a1); }, D3D_OK);
    }
    HRESULT STDMETHODCALLTYPE GetFrontBufferData(UINT a0, IDirect3DSurface9* a1) override
    {
        return Forward("GetFrontBufferData", {Arg(a0), Arg(a1)}, [&] { return m_pInner->GetFrontBufferData(a0, a1); }, D3D_OK);
    }
    HRESULT STDMETHODCALLTYPE StretchRect(IDirect3DSurface9 * a0, const RECT * a1, IDirect3DSurface9 * a2, const RECT * a3, D3DTEXTUREFILTERTYPE a4) override
    {
        return Forward("StretchRect", {Arg(a0), Arg(a1), Arg(a2), Arg(a3), Arg(a4)}, [&] { return m_pInner->StretchRect(a0, a1, a2, a3, a4); }, D3D_OK);
    }
    HRESULT STDMETHODCALLTYPE ColorFill(IDirect3DSurface9 * a0, const RECT * a1, D3DCOLOR a2) override
    {
        return Forward("ColorFill", {Arg(a0), Arg(a1), Arg(a2)}, [&] { return m_pInner->ColorFill(a0, a1, a2); }, D3D_OK);
    }
    HRESULT STDMETHODCALLTYPE CreateOffscreenPlainSurface(UINT a0, UINT a1, D3DFORMAT a2, D3DPOOL a3, IDirect3DSurface9** a4, HANDLE* a5) override
    {
        return Forward("CreateOffscreenPlainSurface", {Arg(a0), Arg(a1), Arg(a2), Arg(a3), Arg(a4), Arg(a5)}, [&] { return m_pInner->CreateOffscreenPlainSurface(a0, a1, a2, a3, a4, a5); }, a4, E_NOTIMPL);
    }
    HRESULT STDMETHODCALLTYPE SetRenderTarget(DWORD a0, IDirect3DSurface9* a1) override
    {
        return Track(Forward("SetRenderTarget", {Arg(a0), Arg(a1)}, [&] { return m_pInner->SetRenderTarget(a0, a1); }, D3D_OK), [&] { m_State.SetRenderTarget(a0, a1); });
    }
    HRESULT STDMETHODCALLTYPE GetRenderTarget(DWORD a0, IDirect3DSurface9** a1) override
    {
        return Forward("GetRenderTarget", {Arg(a0), Arg(a1)}, [&] { return m_pInner->GetRenderTarget(a0, a1); }, a1, E_NOTIMPL);
    }
    HRESULT STDMETHODCALLTYPE SetDepthStencilSurface(IDirect3DSurface9* a0) override
    {
        return Track(Forward("SetDepthStencilSurface", {Arg(a0)}, [&] { return m_pInner->SetDepthStencilSurface(a0); }, D3D_OK), [&] { m_State.SetDepthStencilSurface(a0); });
    }
    HRESULT STDMETHODCALLTYPE GetDepthStencilSurface(IDirect3DSurface9** a0) override
    {
        return Forward("GetDepthStencilSurface", {Arg(a0)}, [&] { return m_pInner->GetDepthStencilSurface(a0); }, a0, E_NOTIMPL);
    }
    HRESULT STDMETHODCALLTYPE BeginScene() override
    {
        return Forward("BeginScene", {}, [&] { return m_pInner->BeginScene(); }, D3D_OK);
    }
    HRESULT STDMETHODCALLTYPE EndScene() override
    {
        return Forward("EndScene", {}, [&] { return m_pInner->EndScene(); }, D3D_OK);
    }
    HRESULT STDMETHODCALLTYPE Clear(DWORD a0, const D3DRECT * a1, DWORD a2, D3DCOLOR a3, float a4, DWORD a5) override
    {
        NoteClear();
        return Forward("Clear", {Arg(a0), Arg(a1), Arg(a2), Arg(a3), Arg(a4), Arg(a5)}, [&] { return m_pInner->Clear(a0, a1, a2, a3, a4, a5); }, D3D_OK);
    }
    HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE a0, const D3DMATRIX * a1) override
    {
        return Track(Forward("SetTransform", {Arg(a0), Arg(a1)}, [&] { return m_pInner->SetTransform(a0, a1); }, D3D_OK), [&] { m_State.SetTransform(a0, a1); });
    }
    HRESULT STDMETHODCALLTYPE GetTransform(D3DTRANSFORMSTATETYPE a0, D3DMATRIX* a1) override
    {
        return Forward("GetTransform", {Arg(a0), Arg(a1)}, [&] { return m_pInner->GetTransform(a0, a1); }, D3D_OK);
    }
    HRESULT STDMETHODCALLTYPE MultiplyTransform(D3DTRANSFORMSTATETYPE a0, const D3DMATRIX * a1) override
    {
        return Track(Forward("MultiplyTransform", {Arg(a0), Arg(a1)}, [&] { return m_pInner->MultiplyTransform(a0, a1); }, D3D_OK), [&] { m_State.MultiplyTransform(a0, a1); });
    }
    HRESULT STDMETHODCALLTYPE SetViewport(const D3DVIEWPORT9 * a0) override
    {
        return Track(Forward("SetViewport", {Arg(a0)}, [&] { return m_pInner->SetViewport(a0); }, D3D_OK), [&] { m_State.SetViewport(a0); });
    }
    HRESULT STDMETHODCALLTYPE GetViewport(D3DVIEWPORT9* a0) override
    {
        return Forward("GetViewport", {Arg(a0)}, [&] { return m_pInner->GetViewport(a0); }, D3D_OK);
    }
    HRESULT STDMETHODCALLTYPE SetMaterial(const D3DMATERIAL9 * a0) override
    {
        return Track(Forward("SetMaterial", {Arg(a0)}, [&] { return m_pInner->SetMaterial(a0); }, D3D_OK), [&] { m_State.SetMaterial(a0); });
    }
    HRESULT STDMETHODCALLTYPE GetMaterial(D3DMATERIAL9* a0) override
    {
        return Forward("GetMaterial", {Arg(a0)}, [&] { return m_pInner->GetMaterial(a0); }, D3D_OK);
    }
    HRESULT STDMETHODCALLTYPE SetLight(DWORD a0, const D3DLIGHT9 * a1) override
    {
        return Track(Forward("SetLight", {Arg(a0), Arg(a1)}, [&] { return m_pInner->SetLight(a0, a1); }, D3D_OK), [&] { m_State.SetLight(a0, a1); });
    }
    HRESULT STDMETHODCALLTYPE GetLight(DWORD a0, D3DLIGHT9* a1) override
    {
        return Forward("GetLight", {Arg(a0), Arg(a1)}, [&] { return m_pInner->GetLight(a0, a1); }, D3D_OK);
    }
    HRESULT STDMETHODCALLTYPE LightEnable(DWORD a0, WINBOOL a1) override
    {
        return Track(Forward("LightEnable", {Arg(a0), Arg(a1)}, [&] { return m_pInner->LightEnable(a0, a1); }, D3D_OK), [&] { m_State.LightEnable(a0, a1); });
    }
    HRESULT STDMETHODCALLTYPE GetLightEnable(DWORD a0, WINBOOL* a1) override
    {
        return Forward("GetLightEnable", {Arg(a0), Arg(a1)}, [&] { return m_pInner->GetLightEnable(a0, a1); }, D3D_OK);
    }
    HRESULT STDMETHODCALLTYPE SetClipPlane(DWORD a0, const float * a1) override
    {
        return Track(Forward("SetClipPlane", {Arg(a0), Arg(a1)}, [&] { return m_pInner->SetClipPlane(a0, a1); }, D3D_OK), [&] { m_State.SetClipPlane(a0, a1); });
    }
    HRESULT STDMETHODCALLTYPE GetClipPlane(DWORD a0, float* a1) override
    {
        return Forward("GetClipPlane", {Arg(a0), Arg(a1)}, [&] { return m_pInner->GetClipPlane(a0, a1); }, D3D_OK);
    }
    HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE a0, DWORD a1) override
    {
        return Track(Forward("SetRenderState", {Arg(a0), Arg(a1)}, [&] { return m_pInner->SetRenderState(a0, a1); }, D3D_OK), [&] { m_State.SetRenderState(a0, a1); });
    }
    HRESULT STDMETHODCALLTYPE GetRenderState(D3DRENDERSTATETYPE a0, DWORD* a1) override
    {
        return Forward("GetRenderState", {Arg(a0), Arg(a1)}, [&] { return m_pInner->GetRenderState(a0, a1); }, D3D_OK);
    }
    HRESULT STDMETHODCALLTYPE CreateStateBlock(D3DSTATEBLOCKTYPE a0, IDirect3DStateBlock9** a1) override
    {
        return Forward("CreateStateBlock", {Arg(a0), Arg(a1)}, [&] { return m_pInner->CreateStateBlock(a0, a1); }, a1, E_NOTIMPL);
    }
    HRESULT STDMETHODCALLTYPE BeginStateBlock() override
    {
        return Forward("BeginStateBlock", {}, [&] { return m_pInner->BeginStateBlock(); }, D3D_OK);
    }
    HRESULT STDMETHODCALLTYPE EndStateBlock(IDirect3DStateBlock9** a0) override
    {
        return Forward("EndStateBlock", {Arg(a0)}, [&] { return m_pInner->EndStateBlock(a0); }, a0, E_NOTIMPL);
    }
    HRESULT STDMETHODCALLTYPE SetClipStatus(const D3DCLIPSTATUS9 * a0) override
    {
        return Forward("SetClipStatus", {Arg(a0)}, [&] { return m_pInner->SetClipStatus(a0); }, D3D_OK);
    }
    HRESULT STDMETHODCALLTYPE GetClipStatus(D3DCLIPSTATUS9* a0) override
    {
        return Forward("GetClipStatus", {Arg(a0)}, [&] { return m_pInner->GetClipStatus(a0); }, D3D_OK);
    }
    HRESULT STDMETHODCALLTYPE GetTexture(DWORD a0, IDirect3DBaseTexture9** a1) override
    {
        return Forward("GetTexture", {Arg(a0), Arg(a1)}, [&] { return m_pInner->GetTexture(a0, a1); }, a1, D3D_OK);
    }
    HRESULT STDMETHODCALLTYPE SetTexture(DWORD a0, IDirect3DBaseTexture9* a1) override
    {
        return Track(Forward("SetTexture", {Arg(a0), Arg(a1)}, [&] { return m_pInner->SetTexture(a0, a1); }, D3D_OK), [&] { m_State.SetTexture(a0, a1); });
    }
    HRESULT STDMETHODCALLTYPE GetTextureStageState(DWORD a0, D3DTEXTURESTAGESTATETYPE a1, DWORD* a2) override
    {
        return Forward("GetTextureStageState", {Arg(a0), Arg(a1), Arg(a2)}, [&] { return m_pInner->GetTextureStageState(a0, a1, a2); }, D3D_OK);
    }
    HRESULT STDMETHODCALLTYPE SetTextureStageState(DWORD a0, D3DTEXTURESTAGESTATETYPE a1, DWORD a2) override
    {
        return Track(Forward("SetTextureStageState", {Arg(a0), Arg(a1), Arg(a2)}, [&] { return m_pInner->SetTextureStageState(a0, a1, a2); }, D3D_OK), [&] { m_State.SetTextureStageState(a0, a1, a2); });
    }
    HRESULT STDMETHODCALLTYPE GetSamplerState(DWORD a0, D3DSAMPLERSTATETYPE a1, DWORD* a2) override
    {
        return Forward("GetSamplerState", {Arg(a0), Arg(a1), Arg(a2)}, [&] { return m_pInner->GetSamplerState(a0, a1, a2); }, D3D_OK);
    }
    HRESULT STDMETHODCALLTYPE SetSamplerState(DWORD a0, D3DSAMPLERSTATETYPE a1, DWORD a2) override
    {
        return Track(Forward("SetSamplerState", {Arg(a0), Arg(a1), Arg(a2)}, [&] { return m_pInner->SetSamplerState(a0, a1, a2); }, D3D_OK), [&] { m_State.SetSamplerState(a0, a1, a2); });
    }
    HRESULT STDMETHODCALLTYPE ValidateDevice(DWORD* a0) override
    {
        return Forward("ValidateDevice", {Arg(a0)}, [&] { return m_pInner->ValidateDevice(a0); }, D3D_OK);
    }
    HRESULT STDMETHODCALLTYPE SetPaletteEntries(UINT a0, const PALETTEENTRY * a1) override
    {
        return Forward("SetPaletteEntries", {Arg(a0), Arg(a1)}, [&] { return m_pInner->SetPaletteEntries(a0, a1); }, D3D_OK);
    }
    HRESULT STDMETHODCALLTYPE GetPaletteEntries(UINT a0, PALETTEENTRY* a1) override
    {
        return Forward("GetPaletteEntries", {Arg(a0), Arg(a1)}, [&] { return m_pInner->GetPaletteEntries(a0, a1); }, D3D_OK);
    }
    HRESULT STDMETHODCALLTYPE SetCurrentTexturePalette(UINT a0) override
    {
        return Track(Forward("SetCurrentTexturePalette", {Arg(a0)}, [&] { return m_pInner->SetCurrentTexturePalette(a0); }, D3D_OK), [&] { m_State.SetCurrentTexturePalette(a0); });
    }
    HRESULT STDMETHODCALLTYPE GetCurrentTexturePalette(UINT * a0) override
    {
        return Forward("GetCurrentTexturePalette", {Arg(a0)}, [&] { return m_pInner->GetCurrentTexturePalette(a0); }, D3D_OK);
    }
    HRESULT STDMETHODCALLTYPE SetScissorRect(const RECT * a0) override
    {
        return Track(Forward("SetScissorRect", {Arg(a0)}, [&] { return m_pInner->SetScissorRect(a0); }, D3D_OK), [&] { m_State.SetScissorRect(a0); });
    }
    HRESULT STDMETHODCALLTYPE GetScissorRect(RECT* a0) override
    {
        return Forward("GetScissorRect", {Arg(a0)}, [&] { return m_pInner->GetScissorRect(a0); }, D3D_OK);
    }
    HRESULT STDMETHODCALLTYPE SetSoftwareVertexProcessing(WINBOOL a0) override
    {
        return Track(Forward("SetSoftwareVertexProcessing", {Arg(a0)}, [&] { return m_pInner->SetSoftwareVertexProcessing(a0); }, D3D_OK), [&] { m_State.SetSoftwareVertexProcessing(a0); });
    }
    WINBOOL STDMETHODCALLTYPE GetSoftwareVertexProcessing() override
    {
        return Pass("GetSoftwareVertexProcessing", {}, [&] { return m_pInner->GetSoftwareVertexProcessing(); });
    }
    HRESULT STDMETHODCALLTYPE SetNPatchMode(float a0) override
    {
        return Track(Forward("SetNPatchMode", {Arg(a0)}, [&] { return m_pInner->SetNPatchMode(a0); }, D3D_OK), [&] { m_State.SetNPatchMode(a0); });
    }
    float STDMETHODCALLTYPE GetNPatchMode() override
    {
        return Pass("GetNPatchMode", {}, [&] { return m_pInner->GetNPatchMode(); });
    }
    HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE a0, UINT a1, UINT a2) override
    {
        NoteDraw();
        const HRESULT hr = Forward("DrawPrimitive", {Arg(a0), Arg(a1), Arg(a2)}, [&] { return m_pInner->DrawPrimitive(a0, a1, a2); }, D3D_OK);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitive(D3DPRIMITIVETYPE a0, INT a1, UINT a2, UINT a3, UINT a4, UINT a5) override
    {
        NoteDraw();
        const HRESULT hr = Forward("DrawIndexedPrimitive", {Arg(a0), Arg(a1), Arg(a2), Arg(a3), Arg(a4), Arg(a5)}, [&] { return m_pInner->DrawIndexedPrimitive(a0, a1, a2, a3, a4, a5); }, D3D_OK);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE DrawPrimitiveUP(D3DPRIMITIVETYPE a0, UINT a1, const void * a2, UINT a3) override
    {
        NoteDraw();
        const HRESULT hr = Forward("DrawPrimitiveUP", {Arg(a0), Arg(a1), Arg(a2), Arg(a3)}, [&] { return m_pInner->DrawPrimitiveUP(a0, a1, a2, a3); }, D3D_OK);
        m_State.AfterDrawFromMemory(false);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE a0, UINT a1, UINT a2, UINT a3, const void * a4, D3DFORMAT a5, const void * a6, UINT a7) override
    {
        NoteDraw();
        const HRESULT hr = Forward("DrawIndexedPrimitiveUP", {Arg(a0), Arg(a1), Arg(a2), Arg(a3), Arg(a4), Arg(a5), Arg(a6), Arg(a7)}, [&] { return m_pInner->DrawIndexedPrimitiveUP(a0, a1, a2, a3, a4, a5, a6, a7); }, D3D_OK);
        m_State.AfterDrawFromMemory(true);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE ProcessVertices(UINT a0, UINT a1, UINT a2, IDirect3DVertexBuffer9* a3, IDirect3DVertexDeclaration9* a4, DWORD a5) override
    {
        return Forward("ProcessVertices", {Arg(a0), Arg(a1), Arg(a2), Arg(a3), Arg(a4), Arg(a5)}, [&] { return m_pInner->ProcessVertices(a0, a1, a2, a3, a4, a5); }, D3D_OK);
    }
    HRESULT STDMETHODCALLTYPE CreateVertexDeclaration(const D3DVERTEXELEMENT9 * a0, IDirect3DVertexDeclaration9 ** a1) override
    {
        return Forward("CreateVertexDeclaration", {Arg(a0), Arg(a1)}, [&] { return m_pInner->CreateVertexDeclaration(a0, a1); }, a1, E_NOTIMPL);
    }
    HRESULT STDMETHODCALLTYPE SetVertexDeclaration(IDirect3DVertexDeclaration9* a0) override
    {
        return Track(Forward("SetVertexDeclaration", {Arg(a0)}, [&] { return m_pInner->SetVertexDeclaration(a0); }, D3D_OK), [&] { m_State.SetVertexDeclaration(a0); });
    }
    HRESULT STDMETHODCALLTYPE GetVertexDeclaration(IDirect3DVertexDeclaration9** a0) override
    {
        return Forward("GetVertexDeclaration", {Arg(a0)}, [&] { return m_pInner->GetVertexDeclaration(a0); }, a0, D3D_OK);
    }
    HRESULT STDMETHODCALLTYPE SetFVF(DWORD a0) override
    {
        return Track(Forward("SetFVF", {Arg(a0)}, [&] { return m_pInner->SetFVF(a0); }, D3D_OK), [&] { m_State.SetFVF(a0); });
    }
    HRESULT STDMETHODCALLTYPE GetFVF(DWORD* a0) override
    {
        return Forward("GetFVF", {Arg(a0)}, [&] { return m_pInner->GetFVF(a0); }, D3D_OK);
    }
    HRESULT STDMETHODCALLTYPE CreateVertexShader(const DWORD * a0, IDirect3DVertexShader9 ** a1) override
    {
        return Forward("CreateVertexShader", {Arg(a0), Arg(a1)}, [&] { return m_pInner->CreateVertexShader(a0, a1); }, a1, E_NOTIMPL);
    }
    HRESULT STDMETHODCALLTYPE SetVertexShader(IDirect3DVertexShader9* a0) override
    {
        return Track(Forward("SetVertexShader", {Arg(a0)}, [&] { return m_pInner->SetVertexShader(a0); }, D3D_OK), [&] { m_State.SetVertexShader(a0); });
    }
    HRESULT STDMETHODCALLTYPE GetVertexShader(IDirect3DVertexShader9** a0) override
    {
        return Forward("GetVertexShader", {Arg(a0)}, [&] { return m_pInner->GetVertexShader(a0); }, a0, D3D_OK);
    }
    HRESULT STDMETHODCALLTYPE SetVertexShaderConstantF(UINT a0, const float * a1, UINT a2) override
    {
        return Track(Forward("SetVertexShaderConstantF", {Arg(a0), Arg(a1), Arg(a2)}, [&] { return m_pInner->SetVertexShaderConstantF(a0, a1, a2); }, D3D_OK), [&] { m_State.SetVertexShaderConstantF(a0, a1, a2); });
    }
    HRESULT STDMETHODCALLTYPE GetVertexShaderConstantF(UINT a0, float* a1, UINT a2) override
    {
        return Forward("GetVertexShaderConstantF", {Arg(a0), Arg(a1), Arg(a2)}, [&] { return m_pInner->GetVertexShaderConstantF(a0, a1, a2); }, D3D_OK);
    }
    HRESULT STDMETHODCALLTYPE SetVertexShaderConstantI(UINT a0, const int * a1, UINT a2) override
    {
        return Track(Forward("SetVertexShaderConstantI", {Arg(a0), Arg(a1), Arg(a2)}, [&] { return m_pInner->SetVertexShaderConstantI(a0, a1, a2); }, D3D_OK), [&] { m_State.SetVertexShaderConstantI(a0, a1, a2); });
    }
    HRESULT STDMETHODCALLTYPE GetVertexShaderConstantI(UINT a0, int* a1, UINT a2) override
    {
        return Forward("GetVertexShaderConstantI", {Arg(a0), Arg(a1), Arg(a2)}, [&] { return m_pInner->GetVertexShaderConstantI(a0, a1, a2); }, D3D_OK);
    }
    HRESULT STDMETHODCALLTYPE SetVertexShaderConstantB(UINT a0, const WINBOOL * a1, UINT a2) override
    {
        return Track(Forward("SetVertexShaderConstantB", {Arg(a0), Arg(a1), Arg(a2)}, [&] { return m_pInner->SetVertexShaderConstantB(a0, a1, a2); }, D3D_OK), [&] { m_State.SetVertexShaderConstantB(a0, a1, a2); });
    }
    HRESULT STDMETHODCALLTYPE GetVertexShaderConstantB(UINT a0, WINBOOL* a1, UINT a2) override
    {
        return Forward("GetVertexShaderConstantB", {Arg(a0), Arg(a1), Arg(a2)}, [&] { return m_pInner->GetVertexShaderConstantB(a0, a1, a2); }, D3D_OK);
    }
    HRESULT STDMETHODCALLTYPE SetStreamSource(UINT a0, IDirect3DVertexBuffer9* a1, UINT a2, UINT a3) override
    {
        return Track(Forward("SetStreamSource", {Arg(a0), Arg(a1), Arg(a2), Arg(a3)}, [&] { return m_pInner->SetStreamSource(a0, a1, a2, a3); }, D3D_OK), [&] { m_State.SetStreamSource(a0, a1, a2, a3); });
    }
    HRESULT STDMETHODCALLTYPE GetStreamSource(UINT a0, IDirect3DVertexBuffer9** a1, UINT* a2, UINT* a3) override
    {
        return Forward("GetStreamSource", {Arg(a0), Arg(a1), Arg(a2), Arg(a3)}, [&] { return m_pInner->GetStreamSource(a0, a1, a2, a3); }, a1, D3D_OK);
    }
    HRESULT STDMETHODCALLTYPE SetStreamSourceFreq(UINT a0, UINT a1) override
    {
        return Track(Forward("SetStreamSourceFreq", {Arg(a0), Arg(a1)}, [&] { return m_pInner->SetStreamSourceFreq(a0, a1); }, D3D_OK), [&] { m_State.SetStreamSourceFreq(a0, a1); });
    }
    HRESULT STDMETHODCALLTYPE GetStreamSourceFreq(UINT a0, UINT* a1) override
    {
        return Forward("GetStreamSourceFreq", {Arg(a0), Arg(a1)}, [&] { return m_pInner->GetStreamSourceFreq(a0, a1); }, D3D_OK);
    }
    HRESULT STDMETHODCALLTYPE SetIndices(IDirect3DIndexBuffer9* a0) override
    {
        return Track(Forward("SetIndices", {Arg(a0)}, [&] { return m_pInner->SetIndices(a0); }, D3D_OK), [&] { m_State.SetIndices(a0); });
    }
    HRESULT STDMETHODCALLTYPE GetIndices(IDirect3DIndexBuffer9** a0) override
    {
        return Forward("GetIndices", {Arg(a0)}, [&] { return m_pInner->GetIndices(a0); }, a0, D3D_OK);
    }
    HRESULT STDMETHODCALLTYPE CreatePixelShader(const DWORD * a0, IDirect3DPixelShader9 ** a1) override
    {
        return Forward("CreatePixelShader", {Arg(a0), Arg(a1)}, [&] { return m_pInner->CreatePixelShader(a0, a1); }, a1, E_NOTIMPL);
    }
    HRESULT STDMETHODCALLTYPE SetPixelShader(IDirect3DPixelShader9* a0) override
    {
        return Track(Forward("SetPixelShader", {Arg(a0)}, [&] { return m_pInner->SetPixelShader(a0); }, D3D_OK), [&] { m_State.SetPixelShader(a0); });
    }
    HRESULT STDMETHODCALLTYPE GetPixelShader(IDirect3DPixelShader9** a0) override
    {
        return Forward("GetPixelShader", {Arg(a0)}, [&] { return m_pInner->GetPixelShader(a0); }, a0, D3D_OK);
    }
    HRESULT STDMETHODCALLTYPE SetPixelShaderConstantF(UINT a0, const float * a1, UINT a2) override
    {
        return Track(Forward("SetPixelShaderConstantF", {Arg(a0), Arg(a1), Arg(a2)}, [&] { return m_pInner->SetPixelShaderConstantF(a0, a1, a2); }, D3D_OK), [&] { m_State.SetPixelShaderConstantF(a0, a1, a2); });
    }
    HRESULT STDMETHODCALLTYPE GetPixelShaderConstantF(UINT a0, float* a1, UINT a2) override
    {
        return Forward("GetPixelShaderConstantF", {Arg(a0), Arg(a1), Arg(a2)}, [&] { return m_pInner->GetPixelShaderConstantF(a0, a1, a2); }, D3D_OK);
    }
    HRESULT STDMETHODCALLTYPE SetPixelShaderConstantI(UINT a0, const int * a1, UINT a2) override
    {
        return Track(Forward("SetPixelShaderConstantI", {Arg(a0), Arg(a1), Arg(a2)}, [&] { return m_pInner->SetPixelShaderConstantI(a0, a1, a2); }, D3D_OK), [&] { m_State.SetPixelShaderConstantI(a0, a1, a2); });
    }
    HRESULT STDMETHODCALLTYPE GetPixelShaderConstantI(UINT a0, int* a1, UINT a2) override
    {
        return Forward("GetPixelShaderConstantI", {Arg(a0), Arg(a1), Arg(a2)}, [&] { return m_pInner->GetPixelShaderConstantI(a0, a1, a2); }, D3D_OK);
    }
    HRESULT STDMETHODCALLTYPE SetPixelShaderConstantB(UINT a0, const WINBOOL * a1, UINT a2) override
    {
        return Track(Forward("SetPixelShaderConstantB", {Arg(a0), Arg(a1), Arg(a2)}, [&] { return m_pInner->SetPixelShaderConstantB(a0, a1, a2); }, D3D_OK), [&] { m_State.SetPixelShaderConstantB(a0, a1, a2); });
    }
    HRESULT STDMETHODCALLTYPE GetPixelShaderConstantB(UINT a0, WINBOOL* a1, UINT a2) override
    {
        return Forward("GetPixelShaderConstantB", {Arg(a0), Arg(a1), Arg(a2)}, [&] { return m_pInner->GetPixelShaderConstantB(a0, a1, a2); }, D3D_OK);
    }
    HRESULT STDMETHODCALLTYPE DrawRectPatch(UINT a0, const float * a1, const D3DRECTPATCH_INFO * a2) override
    {
        return Forward("DrawRectPatch", {Arg(a0), Arg(a1), Arg(a2)}, [&] { return m_pInner->DrawRectPatch(a0, a1, a2); }, D3D_OK);
    }
    HRESULT STDMETHODCALLTYPE DrawTriPatch(UINT a0, const float * a1, const D3DTRIPATCH_INFO * a2) override
    {
        return Forward("DrawTriPatch", {Arg(a0), Arg(a1), Arg(a2)}, [&] { return m_pInner->DrawTriPatch(a0, a1, a2); }, D3D_OK);
    }
    HRESULT STDMETHODCALLTYPE DeletePatch(UINT a0) override
    {
        return Forward("DeletePatch", {Arg(a0)}, [&] { return m_pInner->DeletePatch(a0); }, D3D_OK);
    }
    HRESULT STDMETHODCALLTYPE CreateQuery(D3DQUERYTYPE a0, IDirect3DQuery9** a1) override
    {
        return Forward("CreateQuery", {Arg(a0), Arg(a1)}, [&] { return m_pInner->CreateQuery(a0, a1); }, a1, E_NOTIMPL);
    }
