// The whole state of a Direct3D 9 device as the calls that reached it made
// it: render, texture-stage and sampler states, textures, transforms, lights
// and their switches, the material, clip planes, viewport and scissor, the
// vertex input, shaders and their constants, streams and indices, render
// targets. The recording device keeps one up to date and can keep a copy of
// it at every draw, so that a test sees what each draw was drawn with and can
// compare two runs of one frame draw by draw.
//
// Only what was set is held: a value never set is absent, and two records
// compare equal only when the same things were set to the same values.
// Objects (textures, buffers, shaders) are held by address, which is the
// object's identity within one process.
#pragma once

#include <d3d9.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace TestHarness
{
struct DeviceStateRecord
{
    struct Stream
    {
        IDirect3DVertexBuffer9* pBuffer = nullptr;
        UINT offset = 0;
        UINT stride = 0;
        bool operator==(const Stream& o) const
        {
            return pBuffer == o.pBuffer && offset == o.offset && stride == o.stride;
        }
    };

    // Values as the device was given them, by state number.
    std::map<DWORD, DWORD> renderStates;
    std::map<std::pair<DWORD, DWORD>, DWORD> stageStates;   // (stage, type)
    std::map<std::pair<DWORD, DWORD>, DWORD> samplerStates; // (sampler, type)
    std::map<DWORD, IDirect3DBaseTexture9*> textures;
    std::map<DWORD, std::array<float, 16>> transforms;
    std::map<DWORD, std::vector<BYTE>> lights; // the D3DLIGHT9 bytes
    std::map<DWORD, BOOL> lightEnables;
    std::vector<BYTE> material;                // empty until set
    std::map<DWORD, std::array<float, 4>> clipPlanes;
    std::vector<BYTE> viewport;
    std::vector<BYTE> scissor;
    std::map<UINT, Stream> streams;
    std::map<UINT, UINT> streamFrequencies;
    IDirect3DIndexBuffer9* pIndices = nullptr;
    // The vertex input: an FVF or a declaration, whichever was set last.
    DWORD fvf = 0;
    IDirect3DVertexDeclaration9* pDeclaration = nullptr;
    IDirect3DVertexShader9* pVertexShader = nullptr;
    IDirect3DPixelShader9* pPixelShader = nullptr;
    std::map<UINT, std::array<float, 4>> vertexConstantsF;
    std::map<UINT, std::array<int, 4>> vertexConstantsI;
    std::map<UINT, BOOL> vertexConstantsB;
    std::map<UINT, std::array<float, 4>> pixelConstantsF;
    std::map<UINT, std::array<int, 4>> pixelConstantsI;
    std::map<UINT, BOOL> pixelConstantsB;
    std::map<DWORD, IDirect3DSurface9*> renderTargets;
    IDirect3DSurface9* pDepthStencil = nullptr;
    std::map<std::string, DWORD> other; // NPatch mode, software processing, palette

    bool operator==(const DeviceStateRecord& o) const;
    bool operator!=(const DeviceStateRecord& o) const { return !(*this == o); }

    // The calls that change state, as the device takes them.
    void SetRenderState(D3DRENDERSTATETYPE state, DWORD value) { renderStates[state] = value; }
    void SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
    {
        stageStates[{stage, type}] = value;
    }
    void SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value)
    {
        samplerStates[{sampler, type}] = value;
    }
    void SetTexture(DWORD sampler, IDirect3DBaseTexture9* pTexture) { textures[sampler] = pTexture; }
    void SetTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* pMatrix);
    void MultiplyTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* pMatrix);
    void SetLight(DWORD index, const D3DLIGHT9* pLight);
    void LightEnable(DWORD index, BOOL bEnable) { lightEnables[index] = bEnable; }
    void SetMaterial(const D3DMATERIAL9* pMaterial);
    void SetClipPlane(DWORD index, const float* pPlane);
    void SetViewport(const D3DVIEWPORT9* pViewport);
    void SetScissorRect(const RECT* pRect);
    void SetStreamSource(UINT stream, IDirect3DVertexBuffer9* pBuffer, UINT offset, UINT stride)
    {
        streams[stream] = Stream{pBuffer, offset, stride};
    }
    void SetStreamSourceFreq(UINT stream, UINT setting) { streamFrequencies[stream] = setting; }
    void SetIndices(IDirect3DIndexBuffer9* pBuffer) { pIndices = pBuffer; }
    void SetFVF(DWORD value)
    {
        fvf = value;
        pDeclaration = nullptr;
    }
    void SetVertexDeclaration(IDirect3DVertexDeclaration9* pValue)
    {
        pDeclaration = pValue;
        fvf = 0;
    }
    void SetVertexShader(IDirect3DVertexShader9* pShader) { pVertexShader = pShader; }
    void SetPixelShader(IDirect3DPixelShader9* pShader) { pPixelShader = pShader; }
    void SetVertexShaderConstantF(UINT first, const float* pData, UINT count);
    void SetVertexShaderConstantI(UINT first, const int* pData, UINT count);
    void SetVertexShaderConstantB(UINT first, const BOOL* pData, UINT count);
    void SetPixelShaderConstantF(UINT first, const float* pData, UINT count);
    void SetPixelShaderConstantI(UINT first, const int* pData, UINT count);
    void SetPixelShaderConstantB(UINT first, const BOOL* pData, UINT count);
    // The first target also sets the viewport to the whole surface.
    void SetRenderTarget(DWORD index, IDirect3DSurface9* pSurface);
    void SetDepthStencilSurface(IDirect3DSurface9* pSurface) { pDepthStencil = pSurface; }
    void SetNPatchMode(float segments);
    void SetSoftwareVertexProcessing(BOOL bSoftware) { other["SoftwareVertexProcessing"] = bSoftware; }
    void SetCurrentTexturePalette(UINT palette) { other["CurrentTexturePalette"] = palette; }
    // A draw from user memory leaves stream 0 (and, indexed, the indices)
    // unset, as Direct3D 9 does.
    void AfterDrawFromMemory(bool bIndexed);
    // Takes every state the device reports: a record that starts from the
    // device as it is, so that a state set to the value the device already
    // held compares equal to one never set.
    void ReadFrom(IDirect3DDevice9* pDevice);
};

// What differs between two records, one line per item ("render state 27:
// 1 / 0"); empty when they are equal.
std::vector<std::string> DescribeDifferences(const DeviceStateRecord& first, const DeviceStateRecord& second);

// The same for two frames' states draw by draw ("draw 3: render state ..."),
// or their different numbers of draws.
std::vector<std::string> DescribeDrawDifferences(const std::vector<DeviceStateRecord>& first,
                                                 const std::vector<DeviceStateRecord>& second);
} // namespace TestHarness
