/*
 * Turns the state of the Direct3D 9 device into readable text files and bitmaps, and single state
 * numbers and values into names. Tables pair each state with its name and the way its value reads;
 * the name and value functions and the dumps of render and texture stage states work from the same
 * tables, so a new entry reaches them together. The dump of everything first commits pending
 * states, then creates the folder and lets one function after another write its own part. A part
 * whose file or device is not available is left out without a report.
 */
#include "Engine/DeviceStateDump.h"

#include "Engine/DeviceStateManager.h"
#include "Engine/Log.h"
#include "Engine/StringUtils.h"

#include <d3dx9.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace
{
// Maps a number to a string literal, so the pointers stay valid for the whole run. A map rather
// than an array, because some of the numbers are far apart, such as 3 and 255 in the vertex
// blends.
typedef std::map<DWORD, const char*> NameTable;

// How a state's value reads.
enum ValueKind
{
    Flag,     // "True" / "False"
    Hex,      // "0x%08x"
    FloatBits, // the bits read as a float, "%f"
    Named,    // looked up in the state's own table
};

// One row of a state table. The value table must be set when the kind is Named, since ValueText
// follows it without a test; the other kinds leave it null.
struct StateEntry
{
    DWORD state;
    const char* name;
    ValueKind kind;
    const NameTable* pValues;
};

const NameTable kFillModes = {{1, "Point"}, {2, "WireFrame"}, {3, "Solid"}};
const NameTable kShadeModes = {{1, "Flat"}, {2, "Gouraud"}, {3, "Phong"}};
// Serves source and destination blend alike; the numbers are those of D3DBLEND.
const NameTable kBlends = {{1, "Zero"},         {2, "One"},           {3, "SrcColor"},    {4, "InvSrcColor"},
                           {5, "SrcAlpha"},     {6, "InvSrcAlpha"},   {7, "DestAlpha"},   {8, "InvDestAlpha"},
                           {9, "DestColor"},    {10, "InvDestColor"}, {11, "SrcAlphaSat"}, {12, "BothSrcAlpha"},
                           {13, "BothInvSrcAlpha"}};
// Value 2 is D3DCULL_CW and 3 is D3DCULL_CCW; the text names them by side instead of by winding.
const NameTable kCullModes = {{1, "None"}, {2, "Front"}, {3, "Back"}};
// Shared by the depth, alpha and stencil tests, which take the same comparison numbers.
const NameTable kCompares = {{1, "Never"},   {2, "Less"},     {3, "Equal"},        {4, "LessEqual"},
                             {5, "Greater"}, {6, "NotEqual"}, {7, "GreaterEqual"}, {8, "Always"}};
const NameTable kFogModes = {{0, "None"}, {1, "Exp"}, {2, "Exp2"}, {3, "Linear"}};
const NameTable kStencilOps = {{1, "Keep"},    {2, "Zero"},   {3, "Replace"}, {4, "IncrSat"},
                               {5, "DecrSat"}, {6, "Invert"}, {7, "Incr"},    {8, "Decr"}};
const NameTable kMaterialSources = {{0, "Material"}, {1, "Diffuse"}, {2, "Specular"}};
// The weight counts 1 to 3 are their own numbers, while tweening and the single matrix without
// weights sit at 255 and 256.
const NameTable kVertexBlends = {{0, "Disable"},  {1, "1Weights"},   {2, "2Weights"},
                                 {3, "3Weights"}, {255, "Tweening"}, {256, "0Weights"}};
const NameTable kPatchEdgeStyles = {{0, "Discrete"}, {1, "Continuous"}};
const NameTable kBlendOps = {{1, "Add"}, {2, "Subtract"}, {3, "RevSubtract"}, {4, "Min"}, {5, "Max"}};

// In the order the file lists them.
const std::vector<StateEntry>& RenderStates()
{
    // Built at the first call and kept, so the references and entry pointers handed out stay
    // valid. The order here is the order of the lines in the file.
    static const std::vector<StateEntry> kStates = {
        {D3DRS_ZENABLE, "ZEnable", Flag, nullptr},
        {D3DRS_FILLMODE, "FillMode", Named, &kFillModes},
        {D3DRS_SHADEMODE, "ShadeMode", Named, &kShadeModes},
        {D3DRS_ZWRITEENABLE, "ZWriteEnable", Flag, nullptr},
        {D3DRS_ALPHATESTENABLE, "AlphaTestEnable", Flag, nullptr},
        {D3DRS_LASTPIXEL, "LastPixel", Flag, nullptr},
        {D3DRS_SRCBLEND, "SrcBlend", Named, &kBlends},
        {D3DRS_DESTBLEND, "DestBlend", Named, &kBlends},
        {D3DRS_CULLMODE, "CullMode", Named, &kCullModes},
        {D3DRS_ZFUNC, "ZFunc", Named, &kCompares},
        {D3DRS_ALPHAREF, "AlphaRef", Hex, nullptr},
        {D3DRS_ALPHAFUNC, "AlphaFunc", Named, &kCompares},
        {D3DRS_DITHERENABLE, "DitherEnable", Flag, nullptr},
        {D3DRS_ALPHABLENDENABLE, "AlphaBlendEnable", Flag, nullptr},
        {D3DRS_FOGENABLE, "FogEnable", Flag, nullptr},
        {D3DRS_SPECULARENABLE, "SpecularEnable", Flag, nullptr},
        {D3DRS_FOGCOLOR, "FogColor", Hex, nullptr},
        {D3DRS_FOGTABLEMODE, "FogTableMode", Named, &kFogModes},
        {D3DRS_FOGSTART, "FogStart", FloatBits, nullptr},
        {D3DRS_FOGEND, "FogEnd", FloatBits, nullptr},
        {D3DRS_FOGDENSITY, "FogDensity", FloatBits, nullptr},
        {D3DRS_DEPTHBIAS, "DepthBias", Hex, nullptr},
        {D3DRS_RANGEFOGENABLE, "RangeFogEnable", Flag, nullptr},
        {D3DRS_STENCILENABLE, "StencilEnable", Flag, nullptr},
        {D3DRS_STENCILFAIL, "StencilFail", Named, &kStencilOps},
        {D3DRS_STENCILZFAIL, "StencilZFail", Named, &kStencilOps},
        {D3DRS_STENCILPASS, "StencilPass", Named, &kStencilOps},
        {D3DRS_STENCILFUNC, "StencilFunc", Named, &kCompares},
        {D3DRS_STENCILREF, "StencilRef", Hex, nullptr},
        {D3DRS_STENCILMASK, "StencilMask", Hex, nullptr},
        {D3DRS_STENCILWRITEMASK, "StencilWriteMask", Hex, nullptr},
        {D3DRS_TEXTUREFACTOR, "TextureFactor", Hex, nullptr},
        {D3DRS_WRAP0, "Wrap0", Hex, nullptr},
        {D3DRS_WRAP1, "Wrap1", Hex, nullptr},
        {D3DRS_WRAP2, "Wrap2", Hex, nullptr},
        {D3DRS_WRAP3, "Wrap3", Hex, nullptr},
        {D3DRS_WRAP4, "Wrap4", Hex, nullptr},
        {D3DRS_WRAP5, "Wrap5", Hex, nullptr},
        {D3DRS_WRAP6, "Wrap6", Hex, nullptr},
        {D3DRS_WRAP7, "Wrap7", Hex, nullptr},
        {D3DRS_CLIPPING, "Clipping", Flag, nullptr},
        {D3DRS_LIGHTING, "Lighting", Flag, nullptr},
        {D3DRS_AMBIENT, "Ambient", Hex, nullptr},
        {D3DRS_FOGVERTEXMODE, "FogVertexMode", Named, &kFogModes},
        {D3DRS_COLORVERTEX, "ColorVertex", Flag, nullptr},
        {D3DRS_LOCALVIEWER, "LocalViewer", Flag, nullptr},
        {D3DRS_NORMALIZENORMALS, "NormalizeNormals", Flag, nullptr},
        {D3DRS_DIFFUSEMATERIALSOURCE, "DiffuseMaterialSource", Named, &kMaterialSources},
        {D3DRS_SPECULARMATERIALSOURCE, "SpecularMaterialSource", Named, &kMaterialSources},
        {D3DRS_AMBIENTMATERIALSOURCE, "AmbientMaterialSource", Named, &kMaterialSources},
        {D3DRS_EMISSIVEMATERIALSOURCE, "EmissiveMaterialSource", Named, &kMaterialSources},
        {D3DRS_VERTEXBLEND, "VertexBlend", Named, &kVertexBlends},
        {D3DRS_CLIPPLANEENABLE, "ClipPlaneEnable", Flag, nullptr},
        {D3DRS_POINTSIZE, "PointSize", FloatBits, nullptr},
        {D3DRS_POINTSIZE_MIN, "PointSizeMin", FloatBits, nullptr},
        {D3DRS_POINTSPRITEENABLE, "PointSpriteEnable", Flag, nullptr},
        {D3DRS_POINTSCALEENABLE, "PointScaleEnable", Flag, nullptr},
        {D3DRS_POINTSCALE_A, "PointScaleA", FloatBits, nullptr},
        {D3DRS_POINTSCALE_B, "PointScaleB", FloatBits, nullptr},
        {D3DRS_POINTSCALE_C, "PointScaleC", FloatBits, nullptr},
        {D3DRS_MULTISAMPLEANTIALIAS, "MultisampleAntialias", Flag, nullptr},
        // The name is written as the files have always had it.
        {D3DRS_MULTISAMPLEMASK, "MustisampleMask", Hex, nullptr},
        {D3DRS_PATCHEDGESTYLE, "PatchEdgeStyle", Named, &kPatchEdgeStyles},
        {D3DRS_DEBUGMONITORTOKEN, "DebugMonitorToken", Flag, nullptr},
        {D3DRS_POINTSIZE_MAX, "PointSizeMax", FloatBits, nullptr},
        {D3DRS_INDEXEDVERTEXBLENDENABLE, "IndexedVertexBlendEnable", Flag, nullptr},
        {D3DRS_COLORWRITEENABLE, "ColorWriteEnable", Flag, nullptr},
        {D3DRS_TWEENFACTOR, "TweenFactor", FloatBits, nullptr},
        {D3DRS_BLENDOP, "BlendOp", Named, &kBlendOps},
    };
    return kStates;
}

// Used for both the colour and the alpha operation of a stage. The numbers are those of
// D3DTEXTUREOP.
const NameTable kTextureOps = {
    {1, "Disable"},
    {2, "SelectArg1"},
    {3, "SelectArg2"},
    {4, "Modulate"},
    {5, "Modulate2x"},
    {6, "Modulate4x"},
    {7, "Add"},
    {8, "AddSigned"},
    {9, "AddSigned2x"},
    {10, "Subtract"},
    {11, "AddSmooth"},
    {12, "BlendDiffuseAlpha"},
    {13, "BlendTextureAlpha"},
    {14, "BlendFactorAlpha"},
    {15, "BlendTextureAlphaPM"},
    {16, "BlendCurrentAlpha"},
    {17, "Premodulate"},
    {18, "ModulateAlpha_AddColor"},
    {19, "ModulateAlpha_AddAlpha"},
    {20, "ModulateInvAlpha_AddColor"},
    {21, "ModulateInvColor_AddAlpha"},
    {22, "BumpenvMap"},
    {23, "BumpenvMapLuminance"},
    {24, "DotProduct3"},
    {25, "MultiplyAdd"},
    {26, "Lerp"},
};
// 0 to 5 name a source, 16 and 32 are modifier bits and 15 is the mask that selects the source.
// The whole value is looked up, so a source combined with a modifier, such as 2 with 16, which
// makes 18, has no entry and reads as an empty text.
const NameTable kTextureArgs = {{0, "Diffuse"}, {1, "Current"},     {2, "Texture"},       {3, "TFactor"},
                                {4, "Specular"}, {5, "Temp"},       {15, "SelectMask"},   {16, "Complement"},
                                {32, "AlphaReplicate"}};
// 256 is a flag that can be joined to a count; the joined value, such as 259 for 3 with 256, is
// not in the table and also reads as empty.
const NameTable kTransformFlags = {{0, "Disable"}, {1, "Count1"}, {2, "Count2"},
                                   {3, "Count3"},  {4, "Count4"}, {256, "Projected"}};

const std::vector<StateEntry>& TextureStageStates()
{
    static const std::vector<StateEntry> kStates = {
        {D3DTSS_COLOROP, "ColorOp", Named, &kTextureOps},
        {D3DTSS_COLORARG1, "ColorArg1", Named, &kTextureArgs},
        {D3DTSS_COLORARG2, "ColorArg2", Named, &kTextureArgs},
        {D3DTSS_ALPHAOP, "AlphaOp", Named, &kTextureOps},
        {D3DTSS_ALPHAARG1, "AlphaArg1", Named, &kTextureArgs},
        {D3DTSS_ALPHAARG2, "AlphaArg2", Named, &kTextureArgs},
        {D3DTSS_BUMPENVMAT00, "BumpenvMat00", FloatBits, nullptr},
        {D3DTSS_BUMPENVMAT01, "BumpenvMat01", FloatBits, nullptr},
        {D3DTSS_BUMPENVMAT10, "BumpenvMat10", FloatBits, nullptr},
        {D3DTSS_BUMPENVMAT11, "BumpenvMat11", FloatBits, nullptr},
        {D3DTSS_TEXCOORDINDEX, "TexcoordIndex", Hex, nullptr},
        {D3DTSS_BUMPENVLSCALE, "BumpenvScale", FloatBits, nullptr},
        {D3DTSS_BUMPENVLOFFSET, "BumpenvLoffSet", FloatBits, nullptr},
        {D3DTSS_TEXTURETRANSFORMFLAGS, "TextureTransformFlags", Named, &kTransformFlags},
        {D3DTSS_COLORARG0, "ColorArg0", Named, &kTextureArgs},
        {D3DTSS_ALPHAARG0, "AlphaArg0", Named, &kTextureArgs},
        {D3DTSS_RESULTARG, "ResultArg", Named, &kTextureArgs},
    };
    return kStates;
}

// Names alone: how a sampler value reads is decided in the switch of SamplerStateValueText, so a
// new sampler state has to be added in both places.
const NameTable kSamplerStates = {{1, "AddressU"},  {2, "AddressV"},     {3, "AddressW"},    {4, "BorderColor"},
                                  {5, "MagFilter"}, {6, "MinFilter"},    {7, "MipFilter"},   {8, "MipMapLodBias"},
                                  {9, "MaxMipLevel"}, {10, "MaxAnisotropy"}};
const NameTable kAddresses = {{1, "Wrap"}, {2, "Mirror"}, {3, "Clamp"}, {4, "Border"}, {5, "MirrorOnce"}};
const NameTable kFilters = {{0, "None"}, {1, "Point"}, {2, "Linear"}, {3, "Anisotropic"}};
// 16 to 23 are the matrices of the eight texture stages. World matrices start at 256, where
// D3DTS_WORLD lies.
const NameTable kTransforms = {{2, "View"},      {3, "Projection"}, {16, "Texture0"}, {17, "Texture1"},
                               {18, "Texture2"}, {19, "Texture3"},  {20, "Texture4"}, {21, "Texture5"},
                               {22, "Texture6"}, {23, "Texture7"},  {256, "World"},   {257, "World1"},
                               {258, "World2"},  {259, "World3"}};
// In the order of D3DCUBEMAP_FACES, because DumpTextures uses the face number as the index.
const char* const kCubeFaceNames[6] = {"PosX", "NegX", "PosY", "NegY", "PosZ", "NegZ"};
// The stages the dumps walk through, for stage states, texture matrices and textures alike.
const DWORD kStageCount = 8;

std::string Undefined(DWORD number)
{
    return FormatString("Undefined: %u", static_cast<unsigned>(number));
}

// A missing value gives an empty text, while a missing state gives the "Undefined" text with its
// number. The caller can so tell an unknown state from a known state with an unlisted value.
std::string Lookup(const NameTable& table, DWORD value)
{
    const NameTable::const_iterator it = table.find(value);
    return it == table.end() ? std::string() : std::string(it->second);
}

// Direct3D passes float states as the bits of the float in a DWORD. Copying the bytes keeps the
// bits: 0x3f800000 gives 1.0, where a cast would convert the number and give 1065353216.0.
float BitsAsFloat(DWORD value)
{
    float f;
    std::memcpy(&f, &value, sizeof(f));
    return f;
}

std::string ValueText(const StateEntry& entry, DWORD value)
{
    switch (entry.kind)
    {
    case Flag:
        // Anything but zero reads as true, so a ZEnable of 2, which is D3DZB_USEW, looks the same
        // as 1.
        return value ? "True" : "False";
    case Hex:
        return FormatString("0x%08x", static_cast<unsigned>(value));
    case FloatBits:
        return FormatString("%f", static_cast<double>(BitsAsFloat(value)));
    case Named:
        return Lookup(*entry.pValues, value);
    }
    return std::string();
}

// The result points into the table passed in, which must outlive it; both tables here last for the
// whole run. Null means the state is not listed.
const StateEntry* Find(const std::vector<StateEntry>& entries, DWORD state)
{
    for (const StateEntry& entry : entries)
        if (entry.state == state)
            return &entry;
    return nullptr;
}

// A file closed when it goes out of scope; false when it could not be made.
class CTextFile
{
public:
    // Opening for writing replaces an earlier file of that name. Text mode turns each line break
    // into the Windows pair of characters.
    explicit CTextFile(const std::string& path) : m_pFile(std::fopen(path.c_str(), "wt")) {}
    // Not copyable, since two objects holding the same file would both close it.
    CTextFile(const CTextFile&) = delete;
    CTextFile& operator=(const CTextFile&) = delete;
    ~CTextFile()
    {
        if (m_pFile)
            std::fclose(m_pFile);
    }
    // Has to be tested before Get is used for writing, because a file that could not be made
    // leaves a null pointer.
    explicit operator bool() const { return m_pFile != nullptr; }
    FILE* Get() const { return m_pFile; }

private:
    FILE* m_pFile;
};

// One line per row, the numbers separated by spaces, unlike the commas of MatrixToText.
void WriteMatrix(FILE* pFile, const D3DMATRIX& m)
{
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 4; ++column)
            std::fprintf(pFile, "%f ", static_cast<double>(m.m[row][column]));
        std::fprintf(pFile, "\n");
    }
}

// Asked for anew by each dump; the result can be null, and the callers test for it.
IDirect3DDevice9* Device()
{
    return CDeviceStateManager::GetInstance()->GetDevice();
}
} // namespace

std::string RenderStateName(DWORD state)
{
    const StateEntry* pEntry = Find(RenderStates(), state);
    return pEntry ? pEntry->name : Undefined(state);
}

// Cull mode with value 3 gives "Back" and with value 9 an empty text; a state that is not in the
// table gives "Undefined" and the state's number, not the value's.
std::string RenderStateValueText(DWORD state, DWORD value)
{
    const StateEntry* pEntry = Find(RenderStates(), state);
    return pEntry ? ValueText(*pEntry, value) : Undefined(state);
}

std::string TextureStageStateName(DWORD state)
{
    const StateEntry* pEntry = Find(TextureStageStates(), state);
    return pEntry ? pEntry->name : Undefined(state);
}

std::string TextureStageStateValueText(DWORD state, DWORD value)
{
    const StateEntry* pEntry = Find(TextureStageStates(), state);
    return pEntry ? ValueText(*pEntry, value) : Undefined(state);
}

std::string SamplerStateName(DWORD state)
{
    const NameTable::const_iterator it = kSamplerStates.find(state);
    return it == kSamplerStates.end() ? Undefined(state) : std::string(it->second);
}

// The reading depends on the kind of state: address modes and filters have names, the level bias
// is a float in a DWORD, and the rest is shown in hexadecimal. D3DSAMP_SRGBTEXTURE is not among
// the cases and gives "Undefined: 11".
std::string SamplerStateValueText(DWORD state, DWORD value)
{
    switch (state)
    {
    case D3DSAMP_ADDRESSU:
    case D3DSAMP_ADDRESSV:
    case D3DSAMP_ADDRESSW:
        return Lookup(kAddresses, value);
    case D3DSAMP_MAGFILTER:
    case D3DSAMP_MINFILTER:
    case D3DSAMP_MIPFILTER:
        return Lookup(kFilters, value);
    case D3DSAMP_MIPMAPLODBIAS:
        return FormatString("%f", static_cast<double>(BitsAsFloat(value)));
    case D3DSAMP_BORDERCOLOR:
    case D3DSAMP_MAXMIPLEVEL:
    case D3DSAMP_MAXANISOTROPY:
        return FormatString("0x%08x", static_cast<unsigned>(value));
    default:
        return Undefined(state);
    }
}

// Unlike the state names, the fallback here carries no number.
std::string TransformName(DWORD transform)
{
    const NameTable::const_iterator it = kTransforms.find(transform);
    return it == kTransforms.end() ? std::string("Undefined") : std::string(it->second);
}

// Four lines of four numbers. Every fourth number, at index 3, 7, 11 and 15, is followed by a line
// break instead of a comma, so the text also ends in one.
std::string MatrixToText(const float values[16])
{
    std::string text;
    for (int i = 0; i < 16; ++i)
    {
        text += FormatString("%f", static_cast<double>(values[i]));
        text += (i % 4 == 3) ? "\n" : ", ";
    }
    return text;
}

void DumpRenderStates(const std::string& path)
{
    // Opened before the device is looked at, so without a device an empty file is left behind.
    CTextFile file(path);
    IDirect3DDevice9* pDevice = Device();
    if (!file || !pDevice)
        return;
    for (const StateEntry& entry : RenderStates())
    {
        // Starts at zero because the result of the query is not tested; if the device writes
        // nothing, the line shows how zero reads for this state.
        DWORD value = 0;
        pDevice->GetRenderState(static_cast<D3DRENDERSTATETYPE>(entry.state), &value);
        std::fprintf(file.Get(), "%s = %s\n", entry.name, ValueText(entry, value).c_str());
    }
}

// The same table is written once for each of the eight stages, indented below a heading with the
// stage number.
void DumpTextureStageStates(const std::string& path)
{
    CTextFile file(path);
    IDirect3DDevice9* pDevice = Device();
    if (!file || !pDevice)
        return;
    for (DWORD stage = 0; stage < kStageCount; ++stage)
    {
        std::fprintf(file.Get(), "Stage: %u\n", static_cast<unsigned>(stage));
        for (const StateEntry& entry : TextureStageStates())
        {
            DWORD value = 0;
            pDevice->GetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(entry.state), &value);
            std::fprintf(file.Get(), "\t%s = %s\n", entry.name, ValueText(entry, value).c_str());
        }
    }
}

void DumpMatrices(const std::string& path)
{
    CTextFile file(path);
    // No device is needed here, unlike in the other dumps: the matrices come from the state
    // manager.
    if (!file)
        return;
    CDeviceStateManager* pCache = CDeviceStateManager::GetInstance();
    std::fprintf(file.Get(), "World:\n");
    WriteMatrix(file.Get(), *pCache->GetTransform(D3DTS_WORLD));
    std::fprintf(file.Get(), "View:\n");
    WriteMatrix(file.Get(), *pCache->GetTransform(D3DTS_VIEW));
    std::fprintf(file.Get(), "Projections:\n");
    WriteMatrix(file.Get(), *pCache->GetTransform(D3DTS_PROJECTION));
    for (int i = 0; i < static_cast<int>(kStageCount); ++i)
    {
        std::fprintf(file.Get(), "Texture%02i:\n", i);
        // The texture transforms have consecutive numbers, so stage 3 is D3DTS_TEXTURE0 plus 3,
        // under the heading "Texture03:".
        WriteMatrix(file.Get(), *pCache->GetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + i)));
    }
}

// Saves the bound textures as bitmaps, one file for each mip level and, for cube textures, for
// each face. Stage 0, level 2 of a plain texture becomes Texture_0_2.bmp; the NegX face of a cube
// at stage 1, level 0 becomes Texture_1_NegX_0.bmp. The folder must exist already.
void DumpTextures(const std::string& folder)
{
    IDirect3DDevice9* pDevice = Device();
    if (!pDevice)
        return;
    for (DWORD stage = 0; stage < kStageCount; ++stage)
    {
        IDirect3DBaseTexture9* pTexture = nullptr;
        // The walk ends at the first stage without a texture, so textures bound above a gap are
        // not saved. Nothing is held at this point that would need a release.
        if (FAILED(pDevice->GetTexture(stage, &pTexture)) || !pTexture)
            break;
        const DWORD levels = pTexture->GetLevelCount();
        // The type decides which interface the base pointer may be cast to below. A volume texture
        // matches neither branch, so it is passed over and just released.
        const D3DRESOURCETYPE type = pTexture->GetType();
        for (DWORD level = 0; level < levels; ++level)
        {
            if (type == D3DRTYPE_TEXTURE)
            {
                IDirect3DSurface9* pSurface = nullptr;
                if (SUCCEEDED(static_cast<IDirect3DTexture9*>(pTexture)->GetSurfaceLevel(level, &pSurface)))
                {
                    const std::string path = folder + FormatString("\\Texture_%u_%u.bmp", static_cast<unsigned>(stage),
                                                                   static_cast<unsigned>(level));
                    D3DXSaveSurfaceToFileA(path.c_str(), D3DXIFF_BMP, pSurface, nullptr, nullptr);
                    // GetSurfaceLevel added a reference; it is given back whether or not the
                    // saving worked.
                    pSurface->Release();
                }
            }
            else if (type == D3DRTYPE_CUBETEXTURE)
            {
                for (int face = 0; face < 6; ++face)
                {
                    IDirect3DSurface9* pSurface = nullptr;
                    // A face that cannot be had is skipped and the others are still saved; there
                    // is no surface to release in that case.
                    if (FAILED(static_cast<IDirect3DCubeTexture9*>(pTexture)->GetCubeMapSurface(
                            static_cast<D3DCUBEMAP_FACES>(face), level, &pSurface)))
                        continue;
                    const std::string path =
                        folder + FormatString("\\Texture_%u_%s_%u.bmp", static_cast<unsigned>(stage),
                                              kCubeFaceNames[face], static_cast<unsigned>(level));
                    D3DXSaveSurfaceToFileA(path.c_str(), D3DXIFF_BMP, pSurface, nullptr, nullptr);
                    pSurface->Release();
                }
            }
        }
        // Balances the reference GetTexture added. Without it the texture would outlive its owner
        // and could block a device reset if it lies in the default pool.
        pTexture->Release();
    }
}

void DumpMaterial(const std::string& path)
{
    CTextFile file(path);
    IDirect3DDevice9* pDevice = Device();
    if (!file || !pDevice)
        return;
    // Zeroed first, as the result of the query is not tested.
    D3DMATERIAL9 material = {};
    pDevice->GetMaterial(&material);
    // The pointers lead into the local material, which is filled by now, so the loop prints the
    // values just read.
    const std::pair<const char*, const D3DCOLORVALUE*> colours[4] = {{"Ambient", &material.Ambient},
                                                                     {"Diffuse", &material.Diffuse},
                                                                     {"Emissive", &material.Emissive},
                                                                     {"Specular", &material.Specular}};
    for (const auto& colour : colours)
        std::fprintf(file.Get(), "%s: R:%f G:%f B:%f A:%f\n", colour.first, static_cast<double>(colour.second->r),
                     static_cast<double>(colour.second->g), static_cast<double>(colour.second->b),
                     static_cast<double>(colour.second->a));
    std::fprintf(file.Get(), "Power: %f\n", static_cast<double>(material.Power));
}

void DumpShaders(const std::string& path)
{
    CTextFile file(path);
    IDirect3DDevice9* pDevice = Device();
    if (!file || !pDevice)
        return;
    // Null stands for the fixed function pipeline, and stays so if a query fails; the line is
    // written in either case.
    IDirect3DVertexShader9* pVertexShader = nullptr;
    IDirect3DPixelShader9* pPixelShader = nullptr;
    pDevice->GetVertexShader(&pVertexShader);
    pDevice->GetPixelShader(&pPixelShader);
    // The address tells whether two dumps of the same run used the same shader object; it says
    // nothing about the shader's code and means nothing in another run.
    std::fprintf(file.Get(), "VertexShader: 0x%p\n", static_cast<void*>(pVertexShader));
    std::fprintf(file.Get(), "PixelShader: 0x%p\n", static_cast<void*>(pPixelShader));
    // The getters added a reference each.
    if (pVertexShader)
        pVertexShader->Release();
    if (pPixelShader)
        pPixelShader->Release();
}

// Writes the whole set of files into one folder, replacing those of an earlier dump with the same
// names. Bitmaps of an earlier dump that have no counterpart now stay there. The commit has to
// come first, because most parts read the device itself and would otherwise show states older than
// those the state manager holds.
void DumpDeviceState(const std::string& folder)
{
    // What the next draw would be drawn with: restores still held back too.
    CDeviceStateManager::GetInstance()->CommitStates();
    // The result is not needed: a folder that exists already is fine. Just the last level is
    // created, so when the parent is missing the files cannot be opened and the parts are skipped.
    CreateDirectoryA(folder.c_str(), nullptr);
    DumpRenderStates(folder + "\\RenderStates.txt");
    DumpTextureStageStates(folder + "\\TextureStageStates.txt");
    DumpMatrices(folder + "\\Matrices.txt");
    DumpTextures(folder);
    DumpMaterial(folder + "\\Material.txt");
    DumpShaders(folder + "\\Shaders.txt");
}

// Dumps into the folder if it is named directly below the root, else logs an error and writes
// nothing. True means that the folder was accepted; DumpDeviceState does not report whether the
// files could be written.
bool DumpDeviceStateInside(const std::string& root, const std::string& folder)
{
    // The separator is part of the prefix, so with root C:\Dump the folder C:\Dump\A1 leaves the
    // name A1, while C:\Dump2\A1 does not match. The comparison is exact, so a different case or a
    // forward slash does not match either.
    const std::string prefix = root + "\\";
    // The length is compared first, so the root with nothing but its separator gives an empty name
    // and is refused below.
    const std::string name = folder.size() > prefix.size() && folder.compare(0, prefix.size(), prefix) == 0
                                 ? folder.substr(prefix.size())
                                 : std::string();
    // A name that MakeSafeFileName would change is refused and not corrected, so the dump never
    // lands in a folder other than the one asked for.
    if (name.empty() || name != MakeSafeFileName(name))
    {
        LogPrintf(&g_Log, "ERROR: render information folder %s is not a folder of %s; not written\n",
                  EscapeForLog(folder, 300).c_str(), EscapeForLog(root, 300).c_str());
        return false;
    }
    DumpDeviceState(folder);
    return true;
}
