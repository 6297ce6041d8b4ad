// The renderer's effect library as the renderer carries it: every effect file
// found through the effect manager by its name and condition, every meta
// effect expanded for the values materials can give it, every shader built on
// the real device and every technique drawn; the colours of a plain, an
// additive and a blended technique checked; and an effect for every material
// of the shipped scene packs.
//
// Wine's HLSL compiler lacks the texture intrinsics, so there the techniques
// whose HLSL samples textures cannot be built: the loader drops them and the
// test lists them. Everything else must load without a message.
#include "Engine/DeviceStateManager.h"
#include "Engine/Effect.h"
#include "Engine/EffectManager.h"
#include "Engine/LuaMetaText.h"
#include "Engine/ScenePack.h"
#include "Engine/Storage.h"
#include "Harness/DeviceFixture.h"
#include "Harness/LogCapture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <d3dx9.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
// Wine's ntdll exports wine_get_version and the one in Windows does not. The library is already
// loaded in each process, so a handle lookup is enough and nothing has to be freed.
bool IsWine()
{
    HMODULE hNtdll = GetModuleHandleA("ntdll.dll");
    return hNtdll && GetProcAddress(hNtdll, "wine_get_version");
}

// What one effect file must yield: the effect's name, its condition and its techniques after
// building. The test compares condition and techniques as ordered lists, so their order here is
// that of the loaded effect.
struct CatalogueEntry
{
    const char* pszFile;
    const char* pszEffect;
    std::vector<std::string> condition;
    // Technique name and number of passes. For a meta effect the same list must come out of each
    // set of values it is built with.
    std::vector<std::pair<std::string, int>> techniques;
    bool bHlslTextures; // HLSL that samples textures: not built by Wine
};

const std::vector<CatalogueEntry>& Catalogue()
{
    // Built on the first call and shared afterwards. Some entries have the same condition, such as
    // BasicDiffuseEnvironmentBump and BasicDiffuseEnvironmentBumpFrensel, so a lookup needs the
    // name as well.
    static const std::vector<CatalogueEntry> s_Catalogue = {
        {"ALPHAPROJECTION.XML", "BasicAlphaProjection", {"Alpha", "Projection"}, {{"First", 1}}, false},
        {"BUMPENVIRONMENT.XML", "EnvironmentBump", {"Bump", "Environment"}, {{"First", 1}}, false},
        {"DIFFUSE.XML", "BasicDiffuse", {"Diffuse"}, {{"Simple", 1}}, false},
        {"DIFFUSEALPHA.XML", "BasicDiffuseAlpha", {"Diffuse", "Alpha"}, {{"Simple", 1}}, false},
        {"DIFFUSEALPHALIGHT.XML", "BasicDiffuseAlphaLight", {"Diffuse", "Light", "Alpha"},
         {{"First", 1}, {"Without lightmap", 1}}, false},
        {"DIFFUSEBUMP.XML", "BasicDiffuseBumpOmni", {"Diffuse", "Bump"}, {{"OmniPass", 1}, {"Diffuse", 1}}, false},
        {"DIFFUSEBUMPLIGHT.XML", "BasicDiffuseBumpLightmapOmni", {"Diffuse", "Bump", "Light"},
         {{"OmniPass", 1}, {"DiffuseLightmap", 1}}, false},
        {"DIFFUSEBUMPPROJECTION.XML", "BasicDiffuseBumpProjection", {"Diffuse", "Bump", "Projection"}, {{"First", 1}},
         false},
        {"DIFFUSEBUMPSPECULAR.XML", "BasicDiffuseBumpSpecularOmni", {"Diffuse", "Bump", "EnvironmentAlpha"},
         {{"OmniPass", 1}, {"Diffuse", 1}}, false},
        {"DIFFUSEENVIRONMENT.XML", "BasicDiffuseEnvironment", {"Diffuse", "Environment"}, {{"First", 1}}, false},
        {"DIFFUSEENVIRONMENTALPHA.XML", "BasicDiffuseEnvironmentAlpha", {"Diffuse", "Environment", "EnvironmentAlpha"},
         {{"First", 1}, {"Second", 2}}, false},
        {"DIFFUSEENVIRONMENTBUMP.XML", "BasicDiffuseEnvironmentBump", {"Bump", "Environment", "Diffuse"},
         {{"ComplexTechnique", 2}}, false},
        {"DIFFUSEENVIRONMENTBUMPFRENSEL.XML", "BasicDiffuseEnvironmentBumpFrensel", {"Bump", "Environment", "Diffuse"},
         {{"First", 2}}, false},
        {"DIFFUSEENVIRONMENTSPECULAR.XML", "BasicDiffuseEnvironmentSpecular", {"Diffuse", "Environment", "Specular"},
         {{"First", 2}}, false},
        {"DIFFUSEENVIRONMENTSPECULARBUMP.XML", "BasicDiffuseEnvironmentSpecularBump",
         {"Bump", "Environment", "Specular", "Diffuse"}, {{"First", 3}}, false},
        {"DIFFUSEENVIRONMENTSPECULARBUMPALPHA.XML", "BasicDiffuseEnvironmentSpecularBumpAlpha",
         {"Bump", "Environment", "EnvironmentAlpha", "Specular", "Diffuse"}, {{"ComplexTechnique", 3}}, false},
        {"DIFFUSEENVIRONMENTSPECULARBUMPALPHAMOD.XML", "BasicDiffuseEnvironmentSpecularBumpAlphaMod",
         {"Bump", "Environment", "EnvironmentAlpha", "Specular", "Diffuse"}, {{"ComplexTechnique", 3}}, false},
        {"DIFFUSELIGHT.XML", "BasicDiffuseLight", {"Diffuse", "Light"}, {{"First", 1}}, false},
        {"DIFFUSELIGHTENVIRONMENT.XML", "BasicDiffuseLightEnvironment", {"Diffuse", "Light", "Environment"},
         {{"First", 2}}, false},
        {"DIFFUSELIGHTENVIRONMENTALPHA.XML", "BasicDiffuseLightEnvironmentAlpha",
         {"Diffuse", "Environment", "EnvironmentAlpha", "Light"}, {{"First", 3}, {"Second", 3}}, false},
        {"DIFFUSELIGHTENVIRONMENTBUMPFRENSEL.XML", "BasicDiffuseLightEnvironmentBumpFrensel",
         {"Bump", "Environment", "Diffuse", "Light"}, {{"First", 2}}, false},
        {"DIFFUSELIGHTPROJECTION.XML", "BasicDiffuseLightProjection", {"Diffuse", "Light", "Projection"},
         {{"First", 1}, {"Second", 2}}, false},
        {"DIFFUSELIGHTSPECULARENVIRONMENTBUMPFRENSEL.XML", "BasicDiffuseLightSpecularEnvironmentBumpFrensel",
         {"Bump", "Environment", "Diffuse", "Light", "Specular"},
         {{"Pixel shader 1.4", 2}, {"Pixel shader 1.1", 3}, {"Without shaders", 1}}, false},
        {"DIFFUSEPROJECTION.XML", "BasicDiffuseProjection", {"Diffuse", "Projection"}, {{"First", 1}}, false},
        {"DIFFUSEPROJECTIONENVIRONMENTALPHA.XML", "BasicDiffuseProjectionEnvironmentAlpha",
         {"Diffuse", "Environment", "EnvironmentAlpha", "Projection"}, {{"First", 3}, {"Second", 3}}, false},
        {"DIFFUSEREFRACTIONBUMP.XML", "BasicDiffuseRefractionBump", {"Bump", "Projection", "Diffuse", "Environment"},
         {{"Bump14", 4}, {"Bump11", 4}, {"NoBump", 4}, {"NoCubeTex", 2}, {"Wrecking", 1}}, false},
        {"DIFFUSESPECBUMP.XML", "BasicDiffuseSpecBump", {"Diffuse", "Bump", "Specular"},
         {{"Bump14", 2}, {"Bump11", 2}, {"NoBump", 2}, {"NoCubeTex", 1}}, false},
        {"EMPTY.XML", "BasicEmpty", {}, {{"Simple", 1}}, false},
        {"ENVIRONMENT.XML", "BasicEnvironment", {"Environment"}, {{"First", 1}}, false},
        {"MATDIFFMIX_DIFFUSE.XML", "MatDiffMix_Diffuse", {"Diffuse"}, {{"First", 1}}, true},
        {"MATDIFFMIX_DIFFUSEALPHALIGHT.XML", "MatDiffMix_DiffuseAlphaLight", {"Diffuse", "Alpha", "Light"},
         {{"First", 1}}, true},
        {"MATDIFFMIX_DIFFUSELIGHT.XML", "MatDiffMix_DiffuseLight", {"Diffuse", "Light"}, {{"First", 1}}, true},
        {"MATDIFFMIX_TWODIFFUSEALPHALIGHT.XML", "MatDiffMix_TwoDiffuseAlphaLight",
         {"Diffuse", "Diffuse2", "Alpha", "Light"}, {{"First", 1}}, true},
        {"MATDIFFMIX_TWODIFFUSELIGHTNORMALZMASK.XML", "MatDiffMix_TwoDiffuseLightNormalZMask",
         {"Diffuse", "Diffuse2", "Light"}, {{"ComplexTechnique", 1}}, true},
        {"PROJECTION.XML", "BasicProjection", {"Projection"}, {{"First", 1}}, false},
        {"WATERDEPTH.XML", "WaterDepth", {"Depth"}, {{"Depth", 1}}, false},
    };
    return s_Catalogue;
}

// The values a material can hand a meta effect's Lua for a variable name.
std::vector<DWORD> CandidateValues(const std::string& name)
{
    // The first value of each list is the default that ValueSets puts into its base set, so the
    // order within a list matters.
    if (name == "MatDiffMixType")
        return {1, 2, 3, 4, 5};
    if (name == "MatDiffMixIndex")
        return {0, 1};
    if (name == "SpecularPow")
        return {0, 3, 4, 5, 6, 7, 8, 9, 10};
    // The suffix is 13 characters long. Asking for more than 13 demands a prefix and keeps the
    // start position from wrapping below zero: DiffuseTexCoordIndex has 20 characters and is
    // compared from position 7.
    if (name.size() > 13 && name.compare(name.size() - 13, 13, "TexCoordIndex") == 0)
        return {0, 1, 2};
    // An unlisted name has the single value 0, so it is present in each set but adds no further
    // builds.
    return {0};
}

// A material's variable values: the first candidate of every name, and the
// sets that change one name at a time from there.
std::vector<CompiledEffectValues> ValueSets(const std::set<std::string>& names)
{
    // The number of sets grows by addition, not multiplication: MatDiffMixType with 5 values and
    // DiffuseTexCoordIndex with 3 give 1 + 4 + 2 = 7 sets instead of 15. Combinations of two
    // changed values are therefore not covered. Without names the result is one empty set, so a
    // meta effect without variables is still built once.
    CompiledEffectValues base;
    for (const std::string& name : names)
        base[name] = CandidateValues(name).front();
    std::vector<CompiledEffectValues> sets = {base};
    for (const std::string& name : names)
        for (DWORD value : CandidateValues(name))
            if (value != base[name])
            {
                CompiledEffectValues set = base;
                set[name] = value;
                sets.push_back(set);
            }
    return sets;
}

// Expands a meta effect for the values and builds it, as a material does.
std::unique_ptr<Effect> Build(const Effect& meta, CompiledEffectValues values, std::set<std::string>* pMissing = nullptr)
{
    // Works on a copy, so one meta effect can be built again and again with different values, and
    // the caller owns each result.
    auto pBuilt = std::make_unique<Effect>(meta);
    LuaVariableMap variables;
    // The Lua map holds pointers, not values. The loop binds by reference, so each pointer leads
    // into the by-value parameter itself, which lives until this function returns; a loop copy
    // would leave it dangling after the first step.
    for (auto& [name, value] : values)
        variables[name] = &value;
    // Update produces the expanded text and has to come before BuildFromMetaText, which makes the
    // techniques from it.
    const CLuaMetaText::UpdateResult result = pBuilt->GetMetaText()->Update(&variables);
    // Called with no values, this tells the caller which variable names the Lua asks for.
    if (pMissing)
        *pMissing = result.missingVariables;
    pBuilt->BuildFromMetaText();
    return pBuilt;
}

// Gives the tests an effect manager over the main storage, a 64 by 64 target with a copy the
// processor can read, one-colour textures and a full-screen quad. A test finds or builds an
// effect, calls FillVariables, then Draw, then Centre.
class EffectLibraryTest : public GraphicsTest::TResetDeviceFixture<64>
{
protected:
    void SetUp() override
    {
        // The base class goes first because the lines below already use its real device.
        GraphicsTest::TResetDeviceFixture<64>::SetUp();
        m_pManager = std::make_unique<EffectManager>(m_Storage.GetResourceStorage());
        IDirect3DDevice9* pDevice = s_pReal->Device();
        // A failed assertion ends SetUp at once, but TearDown still runs. The pointers not yet
        // filled are then null, which TearDown allows for.
        ASSERT_EQ(pDevice->CreateRenderTarget(kSize, kSize, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &m_pTarget,
                                              nullptr),
                  D3D_OK);
        // GetRenderTargetData needs a system memory surface of the same size and format as the
        // target, so the two calls must be changed together.
        ASSERT_EQ(pDevice->CreateOffscreenPlainSurface(kSize, kSize, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &m_pReadBack,
                                                       nullptr),
                  D3D_OK);
        // Three different channel values, so that swapped channels show up in the colour checks.
        // The whole texture has one colour, which makes the result independent of filtering and
        // coordinates.
        m_pTexture = MakeTexture(D3DCOLOR_ARGB(0xFF, 0x40, 0x80, 0xC0));
        // A flat normal map: 0x80, 0x80, 0xFF unpacks from 0..255 to -1..1 as about (0, 0, 1).
        m_pNormals = MakeTexture(D3DCOLOR_ARGB(0xFF, 0x80, 0x80, 0xFF));
        m_pCube = MakeCube(D3DCOLOR_ARGB(0xFF, 0x80, 0x80, 0xFF));
        // The same three objects seen through their base type, without a further reference.
        // TearDown releases the typed pointers only; releasing these too would free each texture
        // twice.
        m_pTextureBase = m_pTexture;
        m_pNormalsBase = m_pNormals;
        m_pCubeBase = m_pCube;
        MakeQuad();
    }
    void TearDown() override
    {
        // Null entries are the ones SetUp never reached.
        for (IUnknown* p : std::initializer_list<IUnknown*>{m_pTarget, m_pReadBack, m_pTexture, m_pNormals, m_pCube,
                                                            m_pStream0, m_pStream1})
            if (p)
                p->Release();
        // The manager goes before the base class shuts down, the reverse of the order in SetUp.
        m_pManager.reset();
        GraphicsTest::TResetDeviceFixture<64>::TearDown();
    }

    IDirect3DTexture9* MakeTexture(D3DCOLOR color)
    {
        IDirect3DTexture9* pTexture = nullptr;
        // A managed texture can be locked directly and outlives a device reset. A failed creation
        // is reported here and null is returned.
        EXPECT_EQ(s_pReal->Device()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pTexture, nullptr),
                  D3D_OK);
        D3DLOCKED_RECT rect;
        if (pTexture && SUCCEEDED(pTexture->LockRect(0, &rect, nullptr, 0)))
        {
            // Rows are found through Pitch, which may be larger than the 16 bytes of four texels.
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    reinterpret_cast<D3DCOLOR*>(static_cast<BYTE*>(rect.pBits) + y * rect.Pitch)[x] = color;
            pTexture->UnlockRect(0);
        }
        return pTexture;
    }
    IDirect3DCubeTexture9* MakeCube(D3DCOLOR color)
    {
        IDirect3DCubeTexture9* pCube = nullptr;
        EXPECT_EQ(s_pReal->Device()->CreateCubeTexture(4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pCube, nullptr),
                  D3D_OK);
        // The six faces get the same colour, so a lookup gives one result whatever its direction.
        // A null cube ends the loop before the first face.
        for (int face = 0; pCube && face < 6; ++face)
        {
            D3DLOCKED_RECT rect;
            if (FAILED(pCube->LockRect(static_cast<D3DCUBEMAP_FACES>(face), 0, &rect, nullptr, 0)))
                continue;
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    reinterpret_cast<D3DCOLOR*>(static_cast<BYTE*>(rect.pBits) + y * rect.Pitch)[x] = color;
            pCube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), 0);
        }
        return pCube;
    }

    // A quad over the whole target in clip space (the matrices stay the
    // identity): stream 0 as meshes give it, position, normal and eight
    // coordinate sets; stream 1 the tangent frame.
    void MakeQuad()
    {
        // 22 floats, 88 bytes: the stride Draw gives for stream 0 and the layout of its vertex
        // format. A change here has to be made in both places.
        struct Vertex
        {
            float position[3], normal[3], uv[8][2];
        } vertices[4] = {};
        // Eight floats, 32 bytes, the stride Draw gives for stream 1.
        struct Tangent
        {
            float tangent[4], binormal[4];
        } tangents[4] = {};
        // Top left, top right, bottom left, bottom right: the order in which a triangle strip of
        // two triangles covers the square.
        const float corners[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
        for (int i = 0; i < 4; ++i)
        {
            vertices[i].position[0] = corners[i][0];
            vertices[i].position[1] = corners[i][1];
            // Halfway in the clip range of 0 to 1, so neither the near nor the far plane cuts the
            // quad.
            vertices[i].position[2] = 0.5f;
            // Points towards the viewer and the light, which FillVariables puts at z = -5.
            vertices[i].normal[2] = -1.0f;
            for (auto& uv : vertices[i].uv)
            {
                // Clip space runs from -1 to 1 with y upwards, texture space from 0 to 1 with v
                // downwards, hence the flip: the corner (-1, 1) gets (0, 0) and (1, -1) gets (1,
                // 1).
                uv[0] = (corners[i][0] + 1) / 2;
                uv[1] = (1 - corners[i][1]) / 2;
            }
            tangents[i] = {{1, 0, 0, 1}, {0, 1, 0, 0}};
        }
        // The sizes are those of the whole arrays, 4 * 88 = 352 and 4 * 32 = 128 bytes, because
        // these are local arrays and not pointers.
        m_pStream0 = MakeBuffer(vertices, sizeof(vertices));
        m_pStream1 = MakeBuffer(tangents, sizeof(tangents));
    }
    IDirect3DVertexBuffer9* MakeBuffer(const void* pData, UINT size)
    {
        IDirect3DVertexBuffer9* pBuffer = nullptr;
        // Created without a vertex format: Draw states the layout through SetFVF and the stream
        // strides.
        EXPECT_EQ(s_pReal->Device()->CreateVertexBuffer(size, 0, 0, D3DPOOL_MANAGED, &pBuffer, nullptr), D3D_OK);
        void* p = nullptr;
        if (pBuffer && SUCCEEDED(pBuffer->Lock(0, size, &p, 0)))
        {
            memcpy(p, pData, size);
            pBuffer->Unlock();
        }
        return pBuffer;
    }

    // What a material would write, by name: textures for the maps, identity
    // matrices, wrap addressing, coordinate set 0, full opacity; light values
    // for a light in front of the quad.
    void FillVariables(Technique& technique, const std::map<std::string, std::vector<float>>& vectors = {})
    {
        // These names need a cube texture; anything in the second list takes a flat one. Bump
        // stands in the second list too but is caught by its own branch before that list is asked,
        // and so gets the normal map.
        static const std::set<std::string> kCubes = {"Environment", "Specular", "NormalizationCubeMap"};
        static const std::set<std::string> kMaps = {"Diffuse", "Diffuse2", "Diffuse3", "Alpha",
                                                    "Light", "EnvironmentAlpha", "Projection", "Bump"};
        auto endsWith = [](const std::string& s, const char* suffix) {
            const size_t n = strlen(suffix);
            return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
        };
        // The branches go from the most specific to the most general: a test's own vectors win,
        // then exact names, then name endings, and last the type. A variable that fits none of
        // them keeps the value it has.
        for (const auto& [name, entry] : technique.GetVariables())
        {
            EffectVariable& v = *entry.variable;
            auto it = vectors.find(name);
            // The vector is passed as a bare pointer, so a test has to supply the full four
            // floats.
            if (it != vectors.end())
                v.SetVector(it->second.data());
            else if (kCubes.count(name))
                v.SetTexture(m_pCubeBase);
            else if (name == "Bump")
                v.SetTexture(m_pNormalsBase);
            else if (kMaps.count(name))
                v.SetTexture(m_pTextureBase);
            else if (endsWith(name, "AddressU") || endsWith(name, "AddressV"))
                v.SetDWORD(D3DTADDRESS_WRAP);
            else if (endsWith(name, "TexCoordIndex") || endsWith(name, "TransformFlags"))
                v.SetDWORD(0);
            else if (name == "TextureFactor" || name == "DiffuseColorFactor")
                v.SetDWORD(0xFFFFFFFF);
            else if (endsWith(name, "Matrix"))
            {
                const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
                v.SetMatrix(identity);
            }
            else if (v.GetType() == TVUndefined || v.GetType() == TVVector)
            {
                // The ambient and diffuse colours are repeated as sums in the omni light test,
                // which must follow any change here. The specular colour is zero so that its
                // expected result needs no highlight.
                static const std::map<std::string, std::vector<float>> kLight = {
                    {"LightPosition", {0, 0, -5, 0}},         {"EyePosition", {0, 0, -5, 0}},
                    {"LightRangeValues", {1, 0, 0, 0.04f}},   {"LightMaterialAmbient", {0.1f, 0.2f, 0, 0}},
                    {"LightMaterialDiffuse", {0.3f, 0.1f, 0.6f, 1}}, {"LightMaterialSpecular", {0, 0, 0, 0}},
                };
                auto light = kLight.find(name);
                const std::vector<float> value = light != kLight.end() ? light->second : std::vector<float>{0.5f, 0.5f, 0.5f, 1};
                v.SetVector(value.data());
            }
        }
    }

    // Draws every pass of the technique over the background; false when a
    // draw failed.
    bool Draw(Technique& technique, D3DCOLOR background)
    {
        IDirect3DDevice9* pDevice = s_pReal->Device();
        IDirect3DSurface9* pOld = nullptr;
        // This call adds a reference to the old target, which is why it is released at the end.
        pDevice->GetRenderTarget(0, &pOld);
        // Setting a target also resets the viewport to its full size, so the quad covers the whole
        // 64 by 64 surface.
        pDevice->SetRenderTarget(0, m_pTarget);
        pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, background, 1.0f, 0);
        bool bDrawn = SUCCEEDED(pDevice->BeginScene());
        // A failed BeginScene skips the passes, and the first failed draw ends the loop, so a
        // later success cannot hide it.
        for (int i = 0; bDrawn && i < technique.GetPassCount(); ++i)
        {
            CDeviceStateManager* pCache = CDeviceStateManager::GetInstance();
            // Each pass is framed by a push and a pop, so the states it sets do not carry over
            // into the next pass or the next technique.
            pCache->PushStates();
            // Starting values only. They are set before ApplyPass, so a pass that names one of
            // these states overrides them.
            pCache->SetRenderState(D3DRS_LIGHTING, FALSE);
            pCache->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
            pCache->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
            // 12 bytes of position, 12 of normal and eight sets of two floats make the 88 bytes of
            // stream 0.
            pCache->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX8);
            // A pass without a vertex shader of its own is drawn by the fixed pipeline.
            pCache->SetVertexShader(nullptr);
            pCache->SetStreamSource(0, m_pStream0, 0, 88);
            pCache->SetStreamSource(1, m_pStream1, 0, 32);
            technique.ApplyPass(i);
            bDrawn = SUCCEEDED(pCache->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2));
            pCache->PopStates();
            // Both shaders are cleared after the pop, so the next pass starts without them
            // whatever the pop has put back. The setup at the top of the loop clears the vertex
            // shader but not the pixel shader.
            pCache->SetVertexShader(nullptr);
            pCache->SetPixelShader(nullptr);
        }
        pDevice->EndScene();
        pDevice->SetRenderTarget(0, pOld);
        if (pOld)
            pOld->Release();
        return bDrawn;
    }

    // Reads the pixel at (32, 32) of the target through the system memory copy, since the target
    // itself was created without the right to lock it. The result is 0 when copying or locking
    // fails, which looks the same as a transparent black pixel.
    D3DCOLOR Centre()
    {
        D3DLOCKED_RECT rect;
        if (FAILED(s_pReal->Device()->GetRenderTargetData(m_pTarget, m_pReadBack)) ||
            FAILED(m_pReadBack->LockRect(&rect, nullptr, D3DLOCK_READONLY)))
            return 0;
        // The pitch counts bytes, so the row is found on a byte pointer; only then is the column
        // counted in whole pixels.
        const D3DCOLOR c = reinterpret_cast<const D3DCOLOR*>(static_cast<BYTE*>(rect.pBits) + (kSize / 2) * rect.Pitch)[kSize / 2];
        m_pReadBack->UnlockRect();
        return c;
    }

    static const UINT kSize = 64;
    // Declared before the manager that takes its resource storage, so it is also destroyed after
    // it.
    Storage::CMainStorage m_Storage;
    std::unique_ptr<EffectManager> m_pManager;
    // The resource pointers start as null so that TearDown can tell what SetUp has created.
    IDirect3DSurface9* m_pTarget = nullptr;
    IDirect3DSurface9* m_pReadBack = nullptr;
    IDirect3DTexture9* m_pTexture = nullptr;
    IDirect3DTexture9* m_pNormals = nullptr;
    IDirect3DCubeTexture9* m_pCube = nullptr;
    IDirect3DBaseTexture9* m_pTextureBase = nullptr;
    IDirect3DBaseTexture9* m_pNormalsBase = nullptr;
    IDirect3DBaseTexture9* m_pCubeBase = nullptr;
    IDirect3DVertexBuffer9* m_pStream0 = nullptr;
    IDirect3DVertexBuffer9* m_pStream1 = nullptr;
};

// Compares red, green and blue, each within the tolerance, and leaves alpha out; a test that cares
// about opacity checks it separately. The channels are unpacked to signed ints so that a
// difference can be negative before abs.
void ExpectColour(D3DCOLOR actual, int r, int g, int b, int tolerance, const std::string& what)
{
    const int ar = (actual >> 16) & 0xFF, ag = (actual >> 8) & 0xFF, ab = actual & 0xFF;
    EXPECT_LE(std::abs(ar - r), tolerance) << what << ": red " << ar << " for " << r;
    EXPECT_LE(std::abs(ag - g), tolerance) << what << ": green " << ag << " for " << g;
    EXPECT_LE(std::abs(ab - b), tolerance) << what << ": blue " << ab << " for " << b;
}

// Loader lines Wine's compiler causes for HLSL that samples textures.
bool IsWineTextureDrop(const std::string& log)
{
    // Both phrases must be there, so another pixel shader error, or a message about something
    // else, still fails the test.
    return log.find("Error in pixel shader") != std::string::npos &&
           log.find("Function \"tex2D\" is not defined") != std::string::npos;
}

TEST_F(EffectLibraryTest, EveryFileLoadsBuildsAndDrawsItsTechniques)
{
    const bool bWine = IsWine();
    std::vector<std::string> dropped;
    size_t nBuilds = 0;
    for (const CatalogueEntry& entry : Catalogue())
    {
        SCOPED_TRACE(entry.pszFile);
        // A plain effect is loaded when first found.
        LogCapture load;
        // The capture has to exist before this call because the file may be loaded inside it. The
        // full effect name serves as the pattern, which separates entries with equal conditions.
        Effect* pEffect = m_pManager->FindEffect(entry.condition, entry.pszEffect);
        // Stops the whole test, not just this entry, as the lines below use the pointer.
        ASSERT_NE(pEffect, nullptr);
        EXPECT_EQ(load.Text(), "");
        EXPECT_EQ(pEffect->GetFileName(), entry.pszFile);
        EXPECT_EQ(pEffect->GetName(), entry.pszEffect);
        std::vector<std::string> condition;
        pEffect->GetConditionTextures(condition);
        EXPECT_EQ(condition, entry.condition);

        std::vector<std::unique_ptr<Effect>> builds;
        if (pEffect->IsMeta())
        {
            std::set<std::string> names;
            // This build is thrown away. Without any values, the expansion reports the names it
            // misses, and these decide the value sets below.
            Build(*pEffect, {}, &names);
            for (const CompiledEffectValues& values : ValueSets(names))
            {
                // A new capture for each set, so a message is blamed on the values that caused it.
                LogCapture log;
                builds.push_back(Build(*pEffect, values));
                // A message is excused only on Wine, only for entries marked as sampling textures,
                // and only if it is the known compiler error. Any other text fails.
                const bool bWineDrop = bWine && entry.bHlslTextures && IsWineTextureDrop(log.Text());
                EXPECT_TRUE(log.Text().empty() || bWineDrop) << log.Text();
            }
        }
        else
        {
            // A plain effect has nothing to expand; a copy of it lets both kinds go through the
            // loop below.
            builds.push_back(std::make_unique<Effect>(*pEffect));
        }
        for (const std::unique_ptr<Effect>& pBuilt : builds)
        {
            std::vector<std::pair<std::string, int>> techniques;
            for (int i = 0; i < pBuilt->GetTechniqueCount(); ++i)
                techniques.push_back({pBuilt->GetTechnique(i)->GetName(), pBuilt->GetTechnique(i)->GetPassCount()});
            // Only an effect left with no technique at all counts as dropped. If some remain, the
            // list is compared as usual and the difference fails.
            if (bWine && entry.bHlslTextures && techniques.empty())
            {
                dropped.push_back(entry.pszEffect);
                continue;
            }
            EXPECT_EQ(techniques, entry.techniques);
            for (int i = 0; i < pBuilt->GetTechniqueCount(); ++i)
            {
                Technique& technique = *pBuilt->GetTechnique(i);
                FillVariables(technique);
                // Checks that the draw call is accepted, not what it paints; the colours are the
                // business of the tests below.
                EXPECT_TRUE(Draw(technique, 0)) << technique.GetName();
            }
            ++nBuilds;
        }
    }
    // An effect is entered once for each value set that was dropped. Since unique removes
    // neighbouring repeats only, the names are sorted first.
    std::sort(dropped.begin(), dropped.end());
    dropped.erase(std::unique(dropped.begin(), dropped.end()), dropped.end());
    std::printf("Built %u effects; techniques dropped because Wine's HLSL compiler cannot sample textures:",
                static_cast<unsigned>(nBuilds));
    for (const std::string& name : dropped)
        std::printf(" %s", name.c_str());
    std::printf("\n");
    if (!bWine)
    {
        EXPECT_TRUE(dropped.empty());
    }
}

TEST_F(EffectLibraryTest, BasicDiffuseModulatesTheMapByTheLitColourAndTheOpacity)
{
    // Searches by pattern as a material does, so this also checks that a lone Diffuse map leads to
    // the plain effect.
    Effect* pEffect = m_pManager->FindEffect({"Diffuse"}, "Basic.*");
    ASSERT_NE(pEffect, nullptr);
    ASSERT_EQ(pEffect->GetName(), "BasicDiffuse");
    Technique technique(*pEffect->GetTechnique(0));
    FillVariables(technique);
    // Has to come after FillVariables, which sets the factor to 0xFFFFFFFF. The top byte, 0x80, is
    // the opacity.
    technique.SetDWORD("TextureFactor", 0x80000000);
    ASSERT_TRUE(Draw(technique, D3DCOLOR_ARGB(0xFF, 0, 0, 0)));
    const D3DCOLOR c = Centre();
    // The texel comes through at full strength and only alpha takes the factor. Blending over the
    // black background at that opacity would have halved the colour to 0x20, 0x40, 0x60.
    ExpectColour(c, 0x40, 0x80, 0xC0, 2, "BasicDiffuse");
    EXPECT_NEAR(static_cast<int>(c >> 24), 0x80, 2);
}

TEST_F(EffectLibraryTest, TheOmniLightPassAddsTheLitBumpedDiffuse)
{
    Effect* pMeta = m_pManager->FindEffect({"Diffuse", "Bump"}, "Basic.*");
    ASSERT_NE(pMeta, nullptr);
    ASSERT_TRUE(pMeta->IsMeta());
    // SpecularPow is given a fixed value to build with; it has no influence on the expected colour
    // because the specular light is zero.
    std::unique_ptr<Effect> pBuilt = Build(*pMeta, {{"SpecularPow", 4}});
    ASSERT_GE(pBuilt->GetTechniqueCount(), 1);
    Technique& technique = *pBuilt->GetTechnique(0);
    ASSERT_EQ(technique.GetName(), "OmniPass");
    // A flat normal lit head-on at full attenuation: the texel times ambient
    // plus diffuse light, added to what is there; no specular light.
    FillVariables(technique);
    // The background is grey and not black, so that a pass that replaces the target instead of
    // adding to it gives a different colour.
    ASSERT_TRUE(Draw(technique, D3DCOLOR_ARGB(0xFF, 0x40, 0x40, 0x40)));
    const double texel[3] = {0x40 / 255.0, 0x80 / 255.0, 0xC0 / 255.0};
    // Ambient plus diffuse from FillVariables: 0.4, 0.3 and 0.6. With the texel and the background
    // this gives red 64 + 64 * 0.4 = 90, green 64 + 128 * 0.3 = 102 and blue 64 + 192 * 0.6 = 179,
    // rounded.
    const double light[3] = {0.1 + 0.3, 0.2 + 0.1, 0.0 + 0.6};
    int expected[3];
    for (int i = 0; i < 3; ++i)
        expected[i] = static_cast<int>(std::lround((0x40 / 255.0 + texel[i] * light[i]) * 255.0));
    ExpectColour(Centre(), expected[0], expected[1], expected[2], 4, "OmniPass");
}

// The blend formulas of the mix types, on a texel and the material colour,
// in linear space as the mix effects work.
double Mixed(int type, double texel, double material)
{
    // Example for type 1: texel 0x40 is 0.251, in linear space 0.0478; times a material value of
    // 0.25 that is 0.0119, and back through the root 0.134, or 34 of 255. Multiplying without the
    // conversion would give 16.
    const double base = std::pow(texel, 2.2);
    double mixed = base;
    switch (type)
    {
    case 1:
        mixed = base * material;
        break;
    case 2:
        // Overlay darkens below one half and lightens above it. Both formulas give the material
        // value itself at a base of 0.5, so there is no jump where they meet.
        mixed = base < 0.5 ? 2 * base * material : 1 - 2 * (1 - base) * (1 - material);
        break;
    case 3:
        // Limited to 1, as a sum of two bright values would otherwise leave the range of the
        // target. Type 4 has no case and would return the texel unchanged; the test below skips
        // it.
        mixed = std::min(base + material, 1.0);
        break;
    case 5:
        mixed = 1 - (1 - base) * (1 - material);
        break;
    }
    return std::pow(mixed, 1 / 2.2);
}

TEST_F(EffectLibraryTest, TheMixEffectsBlendByTheMaterialsMixType)
{
    Effect* pMeta = m_pManager->FindEffect({"Diffuse"}, "MatDiffMix.*");
    ASSERT_NE(pMeta, nullptr);
    ASSERT_EQ(pMeta->GetName(), "MatDiffMix_Diffuse");
    // A piece of the expanded shader text that shows which blend was chosen. Checking the text
    // works on Wine too, where the shader itself cannot be built.
    const std::vector<std::pair<DWORD, std::string>> statements = {
        {1, "diffuse.rgb = BlendMultiply(diffuse.rgb, MaterialDiffuse.rgb);"},
        {2, "diffuse.rgb = BlendOverlay(diffuse.rgb, MaterialDiffuse.rgb);"},
        {3, "diffuse.rgb = BlendAdd(diffuse.rgb, MaterialDiffuse.rgb);"},
        {4, "float3 mixColor = MaterialDiffuse.rgb + (BlendLuminance(diffuse.rgb)"},
        {5, "diffuse.rgb = BlendScreen(diffuse.rgb, MaterialDiffuse.rgb);"},
    };
    const float material[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    for (const auto& [type, statement] : statements)
    {
        SCOPED_TRACE(type);
        // Both variables are supplied here, since this test builds directly and does not collect
        // missing names first.
        std::unique_ptr<Effect> pBuilt = Build(*pMeta, {{"MatDiffMixType", type}, {"DiffuseTexCoordIndex", 0}});
        EXPECT_NE(pBuilt->GetMetaText()->GetResult().find(statement), std::string::npos);
        if (IsWine() || type == 4)
            continue; // the colour mode has no per-channel formula to compare with
        ASSERT_EQ(pBuilt->GetTechniqueCount(), 1);
        Technique& technique = *pBuilt->GetTechnique(0);
        // Full ambient and no diffuse light make the lighting a factor of one, so the pixel shows
        // the mix alone.
        FillVariables(technique, {{"MaterialDiffuse", {material[0], material[1], material[2], 1}},
                                  {"LightMaterialAmbient", {1, 1, 1, 1}},
                                  {"LightMaterialDiffuse", {0, 0, 0, 0}}});
        ASSERT_TRUE(Draw(technique, 0));
        const double texel[3] = {0x40 / 255.0, 0x80 / 255.0, 0xC0 / 255.0};
        int expected[3];
        for (int i = 0; i < 3; ++i)
            expected[i] = static_cast<int>(std::lround(Mixed(static_cast<int>(type), texel[i], material[i]) * 255));
        ExpectColour(Centre(), expected[0], expected[1], expected[2], 3, "mix type");
    }
}

// The map names a material offers for its texture-map records, in slot order,
// and the pattern it searches with.
struct MaterialQuery
{
    // Names in slot order, not in the order of the material's records, and without repeats of a
    // record type.
    std::vector<std::string> maps;
    std::string pattern;
};

MaterialQuery QueryOf(const ScenePack::Material& material)
{
    // Indexed by slot. Slot 7, a diffuse map that carries the alpha as well, is offered under the
    // same name as slot 0, so the search sees it as Diffuse.
    static const char* const kSlotNames[11] = {"Diffuse", "Diffuse2",    "Diffuse3", "Bump",
                                               "Environment", "Alpha", "Light",   "Diffuse",
                                               "EnvironmentAlpha", "Projection", "Specular"};
    // Type names as the pack spells them, mapped to slots. They differ from the slot names in
    // places: DiffuseAlpha is 7 and EnvAlpha, offered as EnvironmentAlpha, is 8.
    static const std::map<std::string, int> kIds = {
        {"Diffuse", 0}, {"Diffuse2", 1}, {"Diffuse3", 2},   {"Bump", 3},        {"Environment", 4}, {"Alpha", 5},
        {"Light", 6},   {"DiffuseAlpha", 7}, {"EnvAlpha", 8}, {"Projection", 9}, {"Specular", 10}};
    bool present[11] = {};
    int diffuseAddress = 0;
    for (const ScenePack::TextureMap& map : material.texturemap())
    {
        auto it = kIds.find(map.typename_());
        // An unknown type becomes 11, one past the last slot. The check below must throw it out
        // before it is used as an index into present.
        const int id = it == kIds.end() ? 11 : it->second;
        if (id == 9 || id == 10 || id == 11)
            continue; // refused by the material
        if (id == 0)
            diffuseAddress = map.addressmodes();
        // An Alpha record after a Diffuse one whose address modes have bit 2 set is folded into
        // it: the diffuse map moves to slot 7 and no Alpha is offered. Records Diffuse (2), Alpha,
        // Light thus give Light, Diffuse. The order of records matters, as an Alpha before the
        // Diffuse keeps its own slot.
        if (id == 5 && present[0] && (diffuseAddress & 2))
        {
            present[0] = false;
            present[7] = true;
            continue;
        }
        present[id] = true;
    }
    MaterialQuery query;
    for (int slot = 0; slot < 11; ++slot)
        if (present[slot])
            query.maps.push_back(kSlotNames[slot]);
    query.pattern = "Basic.*";
    if (material.has_metadata())
    {
        // With the last argument false, bad JSON gives a discarded value instead of an exception.
        // That value is not an object, so the pattern stays at Basic.*.
        const nlohmann::json metadata = nlohmann::json::parse(material.metadata(), nullptr, false);
        // The presence of the key alone decides; its value is not looked at.
        if (metadata.is_object() && metadata.contains("diffuseMixMode"))
            query.pattern = "MatDiffMix.*";
    }
    return query;
}

TEST_F(EffectLibraryTest, EveryMaterialOfTheShippedPacksFindsAnEffect)
{
    size_t nMaterials = 0;
    for (const char* pszPack : {"TORVELLA_MAIN.SSS", "TORVELLA_PARTS01.SSS", "TORVELLA_PARTS02.SSS",
                                "TORVELLA_PARTS03.SSS"})
    {
        bool bParsed = false;
        std::unique_ptr<ScenePack::Scene> pScene = LoadScenePack(&m_Storage, pszPack, &bParsed);
        // Needs both a scene and the parsed flag; a pack that fails ends the test, as its
        // materials could not be counted.
        ASSERT_TRUE(pScene && bParsed) << pszPack;
        for (const ScenePack::Material& material : pScene->material())
        {
            const MaterialQuery query = QueryOf(material);
            // The names are joined for the failure message and the printed list only; the search
            // uses the vector.
            std::string maps;
            for (const std::string& map : query.maps)
                maps += " " + map;
            Effect* pEffect = m_pManager->FindEffect(query.maps, query.pattern.c_str());
            ASSERT_NE(pEffect, nullptr) << pszPack << " " << material.name() << ":" << maps;
            // A meta effect is accepted as it is, because its techniques come from a build with
            // values. A plain one must have kept at least one technique after loading.
            EXPECT_TRUE(pEffect->IsMeta() || pEffect->GetTechniqueCount() > 0) << pEffect->GetName();
            std::printf("%s %s:%s -> %s\n", pszPack, material.name().c_str(), maps.c_str(), pEffect->GetName().c_str());
            ++nMaterials;
        }
    }
    // Without this, packs holding no materials at all would pass with nothing checked.
    EXPECT_GT(nMaterials, 0u);
}
} // namespace

namespace
{
TEST_F(EffectLibraryTest, TheOverlayShaderAssemblesFromTheResources)
{
    ID3DXBuffer* pCode = nullptr;
    ID3DXBuffer* pErrors = nullptr;
    // The null module stands for the running program, so the shader has to be linked into the test
    // executable as a resource under this name.
    const HRESULT hr = D3DXAssembleShaderFromResourceA(nullptr, "Overlay.psh", nullptr, nullptr, 0, &pCode, &pErrors);
    // The assembler's message is added when there is one; the buffer may be null even after a
    // failure.
    EXPECT_EQ(hr, D3D_OK) << (pErrors ? static_cast<const char*>(pErrors->GetBufferPointer()) : "");
    IDirect3DPixelShader9* pShader = nullptr;
    // Assembling checks the text only; creating the shader shows that the device accepts the
    // resulting code.
    if (pCode)
    {
        EXPECT_EQ(s_pReal->Device()->CreatePixelShader(static_cast<const DWORD*>(pCode->GetBufferPointer()), &pShader),
                  D3D_OK);
    }
    // Reached after a failure as well, because the checks above do not end the test. Whatever was
    // not created is still null and is passed over.
    for (IUnknown* p : std::initializer_list<IUnknown*>{pCode, pErrors, pShader})
        if (p)
            p->Release();
}
} // namespace
