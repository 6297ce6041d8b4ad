/*
 * Keeps a copy of Direct3D 9 device state in maps and plain fields, compares two such copies, and
 * words their differences as lines of text. The setters mirror device calls into the record, while
 * ReadFrom fills it by asking a device and passes some of the answers through those same setters.
 * Equality goes through one tuple of all the fields. DescribeDifferences walks the same fields by
 * name, so a field added to the struct has to be added to both. The Text overloads turn keys and
 * values into words for the two Diff templates, which DescribeDrawDifferences reaches once per
 * pair of draws.
 */
#include "Harness/DeviceStateRecord.h"

#include <cstdio>
#include <cstring>
#include <sstream>
#include <tuple>

namespace TestHarness
{
namespace
{
// Copies the whole struct, so the record does not depend on the caller's memory afterwards. The
// bytes are later compared bit by bit: 0.0f and -0.0f in a material count as different, unlike in
// the float arrays, which compare by value.
template <class T> std::vector<BYTE> Bytes(const T* pValue)
{
    const BYTE* p = reinterpret_cast<const BYTE*>(pValue);
    return std::vector<BYTE>(p, p + sizeof(T));
}

// pData holds count registers of N values each, packed without gaps. With N = 4, first = 10 and
// count = 2, values 0-3 go to register 10 and values 4-7 to register 11. Registers outside that
// range keep what they had, and a count of 0 changes nothing.
template <class T, size_t N> void SetRegisters(std::map<UINT, std::array<T, N>>& registers, UINT first, const T* pData,
                                               UINT count)
{
    for (UINT i = 0; i < count; ++i)
    {
        std::array<T, N>& r = registers[first + i];
        std::memcpy(r.data(), pData + static_cast<size_t>(i) * N, sizeof(T) * N);
    }
}

// DWORD values and keys come out in hex, so render state 27 reads 0x1b. The Text overloads stand
// before the Diff templates because built-in types such as DWORD bring no argument-dependent
// lookup that would find a later one.
std::string Text(DWORD value)
{
    char sz[16];
    std::snprintf(sz, sizeof(sz), "0x%lx", static_cast<unsigned long>(value));
    return sz;
}

std::string Text(const void* pValue)
{
    char sz[32];
    std::snprintf(sz, sizeof(sz), "%p", pValue);
    return sz;
}

std::string Text(const std::pair<DWORD, DWORD>& key)
{
    return std::to_string(key.first) + "/" + std::to_string(key.second);
}

template <class T, size_t N> std::string Text(const std::array<T, N>& values)
{
    std::ostringstream text;
    for (size_t i = 0; i < N; ++i)
        text << (i ? " " : "") << values[i];
    return text.str();
}

// Gives the full size but only the first 16 bytes. Two values that differ further in, such as
// viewports with another MinZ, still get a line because the comparison uses all bytes, but both
// sides of that line read alike.
std::string Text(const std::vector<BYTE>& bytes)
{
    std::ostringstream text;
    text << bytes.size() << " bytes";
    for (size_t i = 0; i < bytes.size() && i < 16; ++i)
        text << " " << static_cast<unsigned>(bytes[i]);
    return text.str();
}

std::string Text(const DeviceStateRecord::Stream& s)
{
    return Text(static_cast<const void*>(s.pBuffer)) + " +" + std::to_string(s.offset) + " stride " +
           std::to_string(s.stride);
}

std::string Text(const std::string& s)
{
    return s;
}

// UINT and DWORD are distinct types on Windows. Without this overload a UINT would convert equally
// well to DWORD or int, and the call would be ambiguous.
std::string Text(UINT value)
{
    return Text(static_cast<DWORD>(value));
}

std::string Text(int value)
{
    return std::to_string(value);
}

// Each key set on one side only or to different values.
template <class Map>
void DiffMaps(const char* pszWhat, const Map& first, const Map& second, std::vector<std::string>& out)
{
    // This pass covers every key of the first map, whether missing from the second or holding
    // another value there. For {7: 1, 27: 1} against {9: 1, 27: 0} it gives "0x7: 0x1 / unset" and
    // "0x1b: 0x1 / 0x0".
    for (const auto& entry : first)
    {
        auto other = second.find(entry.first);
        if (other == second.end())
            out.push_back(std::string(pszWhat) + " " + Text(entry.first) + ": " + Text(entry.second) + " / unset");
        else if (!(other->second == entry.second))
            out.push_back(std::string(pszWhat) + " " + Text(entry.first) + ": " + Text(entry.second) + " / " +
                          Text(other->second));
    }
    // Only keys absent from the first map are left, so no key is reported twice. In the example
    // above this adds "0x9: unset / 0x1".
    for (const auto& entry : second)
        if (first.find(entry.first) == first.end())
            out.push_back(std::string(pszWhat) + " " + Text(entry.first) + ": unset / " + Text(entry.second));
}

template <class T>
void DiffValues(const char* pszWhat, const T& first, const T& second, std::vector<std::string>& out)
{
    if (!(first == second))
        out.push_back(std::string(pszWhat) + ": " + Text(first) + " / " + Text(second));
}

// The tuple holds references, not copies, so it must not outlive the record it was made from.
auto Fields(const DeviceStateRecord& r)
{
    return std::tie(r.renderStates, r.stageStates, r.samplerStates, r.textures, r.transforms, r.lights,
                    r.lightEnables, r.material, r.clipPlanes, r.viewport, r.scissor, r.streams,
                    r.streamFrequencies, r.pIndices, r.fvf, r.pDeclaration, r.pVertexShader, r.pPixelShader,
                    r.vertexConstantsF, r.vertexConstantsI, r.vertexConstantsB, r.pixelConstantsF,
                    r.pixelConstantsI, r.pixelConstantsB, r.renderTargets, r.pDepthStencil, r.other);
}
} // namespace

bool DeviceStateRecord::operator==(const DeviceStateRecord& o) const
{
    return Fields(*this) == Fields(o);
}

void DeviceStateRecord::SetTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* pMatrix)
{
    std::memcpy(transforms[type].data(), pMatrix, sizeof(D3DMATRIX));
}

// The matrix is not kept and transforms stays as it was. Calls are counted per type, so records
// with different numbers of calls differ as well.
void DeviceStateRecord::MultiplyTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* pMatrix)
{
    // Not used by the system: marked, so that a record with it never equals
    // one without.
    other["MultiplyTransform " + std::to_string(type)] += 1;
    (void)pMatrix;
}

void DeviceStateRecord::SetLight(DWORD index, const D3DLIGHT9* pLight)
{
    lights[index] = Bytes(pLight);
}

void DeviceStateRecord::SetMaterial(const D3DMATERIAL9* pMaterial)
{
    material = Bytes(pMaterial);
}

void DeviceStateRecord::SetClipPlane(DWORD index, const float* pPlane)
{
    std::memcpy(clipPlanes[index].data(), pPlane, 4 * sizeof(float));
}

void DeviceStateRecord::SetViewport(const D3DVIEWPORT9* pViewport)
{
    viewport = Bytes(pViewport);
}

void DeviceStateRecord::SetScissorRect(const RECT* pRect)
{
    scissor = Bytes(pRect);
}

void DeviceStateRecord::SetVertexShaderConstantF(UINT first, const float* pData, UINT count)
{
    SetRegisters(vertexConstantsF, first, pData, count);
}

void DeviceStateRecord::SetVertexShaderConstantI(UINT first, const int* pData, UINT count)
{
    SetRegisters(vertexConstantsI, first, pData, count);
}

// Boolean registers take one BOOL each, not four. The value is stored as given, so 1 and 2 compare
// as different although both mean true.
void DeviceStateRecord::SetVertexShaderConstantB(UINT first, const BOOL* pData, UINT count)
{
    for (UINT i = 0; i < count; ++i)
        vertexConstantsB[first + i] = pData[i];
}

void DeviceStateRecord::SetPixelShaderConstantF(UINT first, const float* pData, UINT count)
{
    SetRegisters(pixelConstantsF, first, pData, count);
}

void DeviceStateRecord::SetPixelShaderConstantI(UINT first, const int* pData, UINT count)
{
    SetRegisters(pixelConstantsI, first, pData, count);
}

void DeviceStateRecord::SetPixelShaderConstantB(UINT first, const BOOL* pData, UINT count)
{
    for (UINT i = 0; i < count; ++i)
        pixelConstantsB[first + i] = pData[i];
}

void DeviceStateRecord::SetRenderTarget(DWORD index, IDirect3DSurface9* pSurface)
{
    // Stored before the checks below, so a null target or one with a higher index is recorded too,
    // without touching the viewport.
    renderTargets[index] = pSurface;
    D3DSURFACE_DESC desc = {};
    if (index != 0 || !pSurface || FAILED(pSurface->GetDesc(&desc)))
        return;
    // Direct3D 9 resets both viewport and scissor when target 0 changes. A 640x480 surface gives
    // the viewport 0, 0, 640, 480 with depth 0 to 1 and the scissor 0, 0, 640, 480, replacing any
    // set earlier; a later SetViewport or SetScissorRect replaces them in turn.
    const D3DVIEWPORT9 whole = {0, 0, desc.Width, desc.Height, 0.0f, 1.0f};
    const RECT rect = {0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
    viewport = Bytes(&whole);
    scissor = Bytes(&rect);
}

void DeviceStateRecord::SetNPatchMode(float segments)
{
    // The map holds DWORDs, so the float's bit pattern is kept: 1.0f becomes 0x3f800000. A numeric
    // conversion would drop the fraction and make 1.0f and 1.5f equal.
    DWORD bits;
    std::memcpy(&bits, &segments, sizeof(bits));
    other["NPatchMode"] = bits;
}

// Drops whatever was recorded before, so setters whose effect must stay have to run after this
// call. A query that fails leaves its item absent rather than zero. Lights, shader constants,
// render targets and clip planes above 0 are not queried.
void DeviceStateRecord::ReadFrom(IDirect3DDevice9* pDevice)
{
    *this = DeviceStateRecord();
    DWORD value = 0;
    for (DWORD state = 0; state < 256; ++state)
        if (SUCCEEDED(pDevice->GetRenderState(static_cast<D3DRENDERSTATETYPE>(state), &value)))
            renderStates[state] = value;
    for (DWORD stage = 0; stage < 8; ++stage)
        for (DWORD type = 1; type <= D3DTSS_CONSTANT; ++type)
            if (SUCCEEDED(pDevice->GetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(type), &value)))
                stageStates[{stage, type}] = value;
    // Sampler numbers come in two ranges: 0 to 15 for pixel shaders, then 256 to 260 for the
    // displacement map and the four vertex texture samplers, 21 in all.
    std::vector<DWORD> samplers;
    for (DWORD sampler = 0; sampler < 16; ++sampler)
        samplers.push_back(sampler);
    for (DWORD sampler = D3DDMAPSAMPLER; sampler <= D3DVERTEXTEXTURESAMPLER3; ++sampler)
        samplers.push_back(sampler);
    for (DWORD sampler : samplers)
    {
        for (DWORD type = 1; type <= D3DSAMP_DMAPOFFSET; ++type)
            if (SUCCEEDED(pDevice->GetSamplerState(sampler, static_cast<D3DSAMPLERSTATETYPE>(type), &value)))
                samplerStates[{sampler, type}] = value;
        IDirect3DBaseTexture9* pTexture = nullptr;
        if (SUCCEEDED(pDevice->GetTexture(sampler, &pTexture)))
        {
            // An empty sampler is stored as null, so it equals one cleared by SetTexture with
            // null.
            textures[sampler] = pTexture;
            // GetTexture adds a reference. It is given back at once because the record keeps only
            // the address and owns nothing.
            if (pTexture)
                pTexture->Release();
        }
    }
    D3DMATRIX matrix;
    // D3DTS_WORLD is the first world matrix, number 256; further blending matrices are not read.
    for (DWORD type : {DWORD(D3DTS_VIEW), DWORD(D3DTS_PROJECTION), DWORD(D3DTS_WORLD)})
        if (SUCCEEDED(pDevice->GetTransform(static_cast<D3DTRANSFORMSTATETYPE>(type), &matrix)))
            SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(type), &matrix);
    for (DWORD type = D3DTS_TEXTURE0; type <= D3DTS_TEXTURE7; ++type)
        if (SUCCEEDED(pDevice->GetTransform(static_cast<D3DTRANSFORMSTATETYPE>(type), &matrix)))
            SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(type), &matrix);
    D3DMATERIAL9 deviceMaterial;
    if (SUCCEEDED(pDevice->GetMaterial(&deviceMaterial)))
        SetMaterial(&deviceMaterial);
    D3DVIEWPORT9 deviceViewport;
    if (SUCCEEDED(pDevice->GetViewport(&deviceViewport)))
        SetViewport(&deviceViewport);
    RECT rect;
    if (SUCCEEDED(pDevice->GetScissorRect(&rect)))
        SetScissorRect(&rect);
    float plane[4];
    if (SUCCEEDED(pDevice->GetClipPlane(0, plane)))
        SetClipPlane(0, plane);
    // The declaration is read before the FVF because each setter clears the other's field. When
    // the device reports both, the FVF is the one that stays.
    DWORD deviceFvf = 0;
    IDirect3DVertexDeclaration9* pDeviceDeclaration = nullptr;
    if (SUCCEEDED(pDevice->GetVertexDeclaration(&pDeviceDeclaration)) && pDeviceDeclaration)
    {
        pDeviceDeclaration->Release();
        SetVertexDeclaration(pDeviceDeclaration);
    }
    if (SUCCEEDED(pDevice->GetFVF(&deviceFvf)) && deviceFvf)
        SetFVF(deviceFvf);
    // Streams, indices and shaders of a new device are unset; the first draw's
    // own bindings are compared as they come.
}

void DeviceStateRecord::AfterDrawFromMemory(bool bIndexed)
{
    // This writes an entry with a null buffer instead of erasing the key, so the record still
    // differs from one where stream 0 was never set.
    streams[0] = Stream{};
    if (bIndexed)
        pIndices = nullptr;
}

// The first record's value stands left of the slash and the second's right. The items come in a
// fixed order, and within a map by key, except that keys found only in the second follow the
// others.
std::vector<std::string> DescribeDifferences(const DeviceStateRecord& a, const DeviceStateRecord& b)
{
    std::vector<std::string> out;
    DiffMaps("render state", a.renderStates, b.renderStates, out);
    DiffMaps("stage state (stage/type)", a.stageStates, b.stageStates, out);
    DiffMaps("sampler state (sampler/type)", a.samplerStates, b.samplerStates, out);
    DiffMaps("texture", a.textures, b.textures, out);
    DiffMaps("transform", a.transforms, b.transforms, out);
    DiffMaps("light", a.lights, b.lights, out);
    DiffMaps("light enable", a.lightEnables, b.lightEnables, out);
    DiffValues("material", a.material, b.material, out);
    DiffMaps("clip plane", a.clipPlanes, b.clipPlanes, out);
    DiffValues("viewport", a.viewport, b.viewport, out);
    DiffValues("scissor", a.scissor, b.scissor, out);
    DiffMaps("stream", a.streams, b.streams, out);
    DiffMaps("stream frequency", a.streamFrequencies, b.streamFrequencies, out);
    DiffValues("indices", static_cast<const void*>(a.pIndices), static_cast<const void*>(b.pIndices), out);
    DiffValues("FVF", a.fvf, b.fvf, out);
    DiffValues("declaration", static_cast<const void*>(a.pDeclaration), static_cast<const void*>(b.pDeclaration),
               out);
    DiffValues("vertex shader", static_cast<const void*>(a.pVertexShader), static_cast<const void*>(b.pVertexShader),
               out);
    DiffValues("pixel shader", static_cast<const void*>(a.pPixelShader), static_cast<const void*>(b.pPixelShader),
               out);
    DiffMaps("vertex constant F", a.vertexConstantsF, b.vertexConstantsF, out);
    DiffMaps("vertex constant I", a.vertexConstantsI, b.vertexConstantsI, out);
    DiffMaps("vertex constant B", a.vertexConstantsB, b.vertexConstantsB, out);
    DiffMaps("pixel constant F", a.pixelConstantsF, b.pixelConstantsF, out);
    DiffMaps("pixel constant I", a.pixelConstantsI, b.pixelConstantsI, out);
    DiffMaps("pixel constant B", a.pixelConstantsB, b.pixelConstantsB, out);
    DiffMaps("render target", a.renderTargets, b.renderTargets, out);
    DiffValues("depth stencil", static_cast<const void*>(a.pDepthStencil), static_cast<const void*>(b.pDepthStencil),
               out);
    DiffMaps("other", a.other, b.other, out);
    return out;
}

std::vector<std::string> DescribeDrawDifferences(const std::vector<DeviceStateRecord>& first,
                                                 const std::vector<DeviceStateRecord>& second)
{
    // With unequal counts the draws cannot be paired by index, so the one line with both counts is
    // the whole answer.
    if (first.size() != second.size())
        return {std::to_string(first.size()) + " draws / " + std::to_string(second.size()) + " draws"};
    std::vector<std::string> out;
    // Draws are paired by position and numbered from 0.
    for (size_t i = 0; i < first.size(); ++i)
        for (const std::string& line : DescribeDifferences(first[i], second[i]))
            out.push_back("draw " + std::to_string(i) + ": " + line);
    return out;
}
} // namespace TestHarness
