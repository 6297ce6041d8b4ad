// Passes applied on the real device, wrapped by the recording device so that
// every call reaching the device can be read back; technique validation.
#include "Engine/DeviceStateManager.h"
#include "Engine/Effect.h"
#include "Engine/EffectLoader.h"
#include "Engine/Pass.h"
#include "Harness/DeviceFixture.h"
#include "Harness/LogCapture.h"
#include "Harness/RecordingDevice.h"

#include <gtest/gtest.h>

#include <d3dx9.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

using TestHarness::DeviceCall;

namespace
{
// Applies passes and techniques to a Direct3D 9 device and compares the recorded calls with what
// was asked for. A test clears the record, applies, and reads the calls back through m_pDevice,
// while s_pReal->Device() creates objects and answers what the device holds. Render, stage and
// sampler states and textures wait in m_pManager until CommitStates, whereas transforms, shaders
// and shader constants go out during the application itself. A test that expects textures or
// states must therefore commit before reading the record. Shaders, textures and declarations are
// reference counted, so tests unbind them before the last Release.
class PassApplyTest : public GraphicsTest::TResetDeviceFixture<64>
{
protected:
    // Keeps the recorded order across different names, which lets a test check that one kind of
    // call comes before another.
    std::vector<DeviceCall> CallsNamed(const std::set<std::string>& names) const
    {
        std::vector<DeviceCall> calls;
        for (const DeviceCall& call : m_pDevice->Calls())
            if (names.count(call.name))
                calls.push_back(call);
        return calls;
    }
    // These three wait for CommitStates, so the result is empty between an application and its
    // commit.
    std::vector<DeviceCall> StateCalls() const
    {
        return CallsNamed({"SetRenderState", "SetTextureStageState", "SetSamplerState"});
    }
    // SetTexture is in this list although it waits for the commit, so the list shows textures
    // arriving after the transform and the shader.
    std::vector<DeviceCall> DirectCalls() const
    {
        return CallsNamed({"SetTexture", "SetTransform", "SetPixelShader", "SetVertexShader",
                           "SetVertexDeclaration", "SetPixelShaderConstantF", "SetVertexShaderConstantF"});
    }

    // Each call makes a new shader object, so two of one text still differ.
    template <class TShader>
    TShader* MakeShader(const char* pszAsm, HRESULT (STDMETHODCALLTYPE IDirect3DDevice9::*create)(const DWORD*,
                                                                                               TShader**))
    {
        // Stays null when the text does not assemble; the function then returns null and the
        // caller's ASSERT_NE ends the test.
        ID3DXBuffer* pCode = nullptr;
        EXPECT_EQ(D3DXAssembleShader(pszAsm, static_cast<UINT>(strlen(pszAsm)), nullptr, nullptr, 0, &pCode, nullptr),
                  D3D_OK);
        // The result of the create call is not read: a failed creation shows as a null pointer.
        TShader* pShader = nullptr;
        if (pCode)
        {
            (s_pReal->Device()->*create)(static_cast<const DWORD*>(pCode->GetBufferPointer()), &pShader);
            // The shader object no longer needs the bytecode once it is created, so the buffer
            // goes whether creation worked or not.
            pCode->Release();
        }
        return pShader;
    }
    // The def of c1 holds only while the shader runs. It does not change the register the device
    // reports, so a test can still send a constant to c1 and read it back.
    IDirect3DPixelShader9* MakePixelShader()
    {
        return MakeShader("ps_2_0\ndef c1, 1, 0, 0, 1\nmov oC0, c1\n", &IDirect3DDevice9::CreatePixelShader);
    }
    IDirect3DVertexShader9* MakeVertexShader()
    {
        return MakeShader("vs_2_0\ndcl_position v0\nmov oPos, v0\n", &IDirect3DDevice9::CreateVertexShader);
    }
};

// Follows one pass from document to device in four steps: nothing but direct calls before the
// commit, the exact calls after it, silence on a second application, and a single call once one
// variable has changed.
TEST_F(PassApplyTest, APassSetsExactlyWhatItListsAndAgainSendsNoStateTwice)
{
    const char kDocument[] = R"(<Effect><Name>Glow</Name><Technique><Pass>
      <RenderState State="AlphaBlendEnable" Value="TRUE"/>
      <RenderState State="SrcBlend" Value="SrcAlpha"/>
      <RenderState State="AlphaRef" Value="Variable:Ref"/>
      <Stage>
        <TextureStageState State="ColorOp" Value="SelectArg1"/>
        <SamplerState State="MagFilter" Value="Linear"/>
        <Texture Value="Variable:Diffuse"/>
      </Stage>
      <Transform State="Texture0" Value="Variable:DiffuseTransformMatrix"/>
    </Pass></Technique></Effect>)";
    Effect effect;
    EffectLoader loader;
    // The size leaves out the terminating zero of the array, so the loader gets the text alone.
    ASSERT_TRUE(loader.LoadFromMemory(kDocument, sizeof(kDocument) - 1, &effect));
    // Variables are set on this copy, by the name that follows "Variable:" in the document.
    Technique technique(*effect.GetTechnique(0));
    IDirect3DTexture9* pTexture = nullptr;
    ASSERT_EQ(s_pReal->Device()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pTexture, nullptr),
              D3D_OK);
    technique.SetTexture("Diffuse", pTexture);
    technique.SetDWORD("Ref", 0x40);
    D3DXMATRIX scale;
    D3DXMatrixScaling(&scale, 2.0f, 3.0f, 1.0f);
    technique.SetMatrix("DiffuseTransformMatrix", scale);

    // Cleared after the setup, so that the record holds nothing but what the application and the
    // commit send.
    m_pDevice->ClearCalls();
    technique.ApplyPass(0);
    // The states and textures wait for the draw.
    EXPECT_TRUE(StateCalls().empty());
    EXPECT_EQ(m_pDevice->CountCalls("SetTexture"), 0u);
    m_pManager->CommitStates();
    // States equal to the device's already (stage 1 is disabled by default)
    // are not sent.
    const std::vector<DeviceCall> expectedStates = {
        {"SetRenderState", {D3DRS_ALPHABLENDENABLE, TRUE}},
        {"SetRenderState", {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA}},
        {"SetRenderState", {D3DRS_ALPHAREF, 0x40}},
        {"SetTextureStageState", {0, D3DTSS_COLOROP, D3DTOP_SELECTARG1}},
        {"SetSamplerState", {0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR}},
    };
    std::vector<DeviceCall> states = StateCalls();
    // Must be an ASSERT: the loop indexes both lists, and a shorter expected list would be read
    // past its end.
    ASSERT_EQ(states.size(), expectedStates.size());
    for (size_t i = 0; i < states.size(); ++i)
    {
        EXPECT_EQ(states[i].name, expectedStates[i].name) << i;
        EXPECT_EQ(states[i].args, expectedStates[i].args) << i;
    }
    // The transform and the shader go when set, the textures with the
    // states.
    const std::vector<DeviceCall> direct = DirectCalls();
    // SetTransform, SetPixelShader, then SetTexture for stage 0 and for stage 1. An ASSERT again,
    // as the lines below index up to 3.
    ASSERT_EQ(direct.size(), 4u);
    EXPECT_EQ(direct[0].name, "SetTransform");
    EXPECT_EQ(direct[1].name, "SetPixelShader");
    // The pass lists no pixel shader, so a null one is set. Otherwise a shader left by an earlier
    // pass would run in place of the texture stage states.
    EXPECT_EQ(direct[1].args[0], 0u);
    EXPECT_EQ(direct[2].name, "SetTexture");
    EXPECT_EQ(direct[2].args[1], reinterpret_cast<uintptr_t>(pTexture));
    EXPECT_EQ(direct[3].name, "SetTexture"); // the next stage closed
    // The arguments are stage and texture: stage 1 gets a null texture because stage 0 is the last
    // one the pass uses.
    EXPECT_EQ(direct[3].args, (std::vector<uint64_t>{1, 0}));

    // What the device holds now.
    IDirect3DDevice9* pReal = s_pReal->Device();
    DWORD value = 0;
    pReal->GetRenderState(D3DRS_ALPHAREF, &value);
    EXPECT_EQ(value, 0x40u);
    pReal->GetTextureStageState(0, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTOP_SELECTARG1));
    pReal->GetSamplerState(0, D3DSAMP_MAGFILTER, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTEXF_LINEAR));
    D3DXMATRIX onDevice;
    pReal->GetTransform(D3DTS_TEXTURE0, &onDevice);
    EXPECT_EQ(onDevice, scale);
    // GetTexture adds a reference to what it returns, which is why pBound is released below, apart
    // from the test's own reference in pTexture.
    IDirect3DBaseTexture9* pBound = nullptr;
    pReal->GetTexture(0, &pBound);
    EXPECT_EQ(pBound, pTexture);
    if (pBound)
        pBound->Release();

    // Again: nothing reaches the device, the device holds it all.
    m_pDevice->ClearCalls();
    // Covers the direct calls too: a transform or null pixel shader equal to the last one sent is
    // held back like an unchanged state.
    technique.ApplyPass(0);
    m_pManager->CommitStates();
    EXPECT_TRUE(StateCalls().empty());
    EXPECT_TRUE(DirectCalls().empty());

    // A value written into a variable is read at the next application.
    technique.SetDWORD("Ref", 0x80);
    m_pDevice->ClearCalls();
    technique.ApplyPass(0);
    m_pManager->CommitStates();
    states = StateCalls();
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].args, (std::vector<uint64_t>{D3DRS_ALPHAREF, 0x80}));

    // Stage 0 is emptied through the manager and committed, so that its record and the device
    // agree before the texture is released.
    m_pManager->SetTexture(0, nullptr);
    m_pManager->CommitStates();
    pTexture->Release();
}

// A pass closes the stage after the highest one it mentions, by a null texture and by disabling
// ColorOp and AlphaOp. Textures, stage states and sampler states all count as use: a lone texture
// at stage 3 closes stage 4, and a pass with nothing listed closes stage 0.
TEST_F(PassApplyTest, TheStageAfterTheLastOneUsedIsClosed)
{
    struct Case
    {
        const char* what;
        void (*fill)(Pass&);
        // Fixed-function texturing has eight stages, 0 to 7, so a pass that reaches stage 7 has no
        // next stage to close.
        int closed; // -1: none
    };
    const Case cases[] = {
        {"nothing listed", [](Pass&) {}, 0},
        {"stages 0 and 1", [](Pass& p) {
             p.AddTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE, nullptr);
             p.AddTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD, nullptr);
         }, 2},
        {"a texture at stage 3", [](Pass& p) { p.AddTexture(3, nullptr); }, 4},
        {"sampler 7", [](Pass& p) { p.AddSamplerState(7, D3DSAMP_MIPFILTER, D3DTEXF_POINT, nullptr); }, -1},
        {"stage 7", [](Pass& p) { p.AddTextureStageState(7, D3DTSS_COLOROP, D3DTOP_DISABLE, nullptr); }, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Paired with PopStates at the end of the loop body, so the states one case sets do not
        // decide what the next one finds.
        m_pManager->PushStates();
        Pass pass;
        c.fill(pass);
        // Every case's textures reach the device, whatever the one before
        // left there.
        m_pManager->ForgetBindings();
        m_pDevice->ClearCalls();
        pass.Apply();
        m_pManager->CommitStates();
        // The closing call comes after the pass's own textures.
        const std::vector<DeviceCall> textures = m_pDevice->CallsOf("SetTexture");
        // Counts a null texture as well: the stage 3 case lists one entry, so two SetTexture calls
        // are expected and the last is {4, 0}.
        const size_t listed = pass.GetTextures().size();
        if (c.closed < 0)
        {
            EXPECT_EQ(textures.size(), listed);
        }
        else
        {
            // An ASSERT, because back() on an empty list is undefined.
            ASSERT_EQ(textures.size(), listed + 1);
            EXPECT_EQ(textures.back().args, (std::vector<uint64_t>{static_cast<uint64_t>(c.closed), 0}));
            const DWORD stage = static_cast<DWORD>(c.closed);
            // Read from the manager, which answers with the state in force whether or not a call
            // had to be sent for it.
            EXPECT_EQ(m_pManager->GetTextureStageState(stage, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_DISABLE));
            EXPECT_EQ(m_pManager->GetTextureStageState(stage, D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_DISABLE));
        }
        // Without a vertex shader entry the vertex shader is left alone.
        EXPECT_EQ(m_pDevice->CountCalls("SetVertexShader"), 0u);
        // No case lists a pixel shader, yet one call is expected: the null shader that switches
        // pixel shading off.
        EXPECT_EQ(m_pDevice->CountCalls("SetPixelShader"), 1u);
        m_pManager->PopStates();
    }
}

// A shader entry carries a number and a variable, and it matches when the variable holds that
// number. With entries for 3 and 4, the value 4 picks pFour, 5 picks nothing, and 3 picks pThree.
TEST_F(PassApplyTest, TheFirstShaderWhoseMatchHoldsIsChosenWithItsConstants)
{
    IDirect3DPixelShader9* pThree = MakePixelShader();
    IDirect3DPixelShader9* pFour = MakePixelShader();
    ASSERT_NE(pThree, nullptr);
    ASSERT_NE(pFour, nullptr);
    auto pPower = std::make_shared<EffectVariable>("SpecularPow", "Shiny");
    auto pColour = std::make_shared<EffectVariable>("Colour", "Shiny");
    const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    pColour->SetVector(colour);
    {
        // The block ends the lives of both passes before the Release calls below, which expect the
        // test's own references to be the last.
        Pass pass;
        pass.AddPixelShader(pThree, 3, pPower);
        pass.AddPixelShader(pFour, 4, pPower);
        // Arguments are first register, kind, array size and variable: the colour goes to c1 as
        // one vector.
        pass.AddPixelShaderConstant(1, ShaderConstantKind::Float4, 1, pColour);

        pPower->SetDWORD(4);
        m_pDevice->ClearCalls();
        pass.Apply();
        std::vector<DeviceCall> set = m_pDevice->CallsOf("SetPixelShader");
        ASSERT_EQ(set.size(), 1u);
        EXPECT_EQ(set[0].args[0], reinterpret_cast<uintptr_t>(pFour));
        std::vector<DeviceCall> constants = m_pDevice->CallsOf("SetPixelShaderConstantF");
        ASSERT_EQ(constants.size(), 1u);
        // args[0] is the first register and args[2] the number of four-float vectors; args[1] is
        // the data pointer, so the values are checked on the device instead.
        EXPECT_EQ(constants[0].args[0], 1u);
        EXPECT_EQ(constants[0].args[2], 1u);
        float onDevice[4] = {};
        s_pReal->Device()->GetPixelShaderConstantF(1, onDevice, 1);
        EXPECT_EQ(onDevice[2], 0.75f);

        pPower->SetDWORD(5);
        m_pDevice->ClearCalls();
        pass.Apply();
        set = m_pDevice->CallsOf("SetPixelShader");
        ASSERT_EQ(set.size(), 1u);
        // With no match the pixel shader is set to null rather than left as pFour, and the
        // constants are not sent, as no shader would read them.
        EXPECT_EQ(set[0].args[0], 0u);
        EXPECT_EQ(m_pDevice->CountCalls("SetPixelShaderConstantF"), 0u);

        // Copies of the pass hold references of their own.
        Pass copy(pass);
        // Clearing the original first shows that the copy does not lean on it: the copy still
        // finds and sets pThree.
        pass.Clear();
        pPower->SetDWORD(3);
        m_pDevice->ClearCalls();
        copy.Apply();
        EXPECT_EQ(m_pDevice->CallsOf("SetPixelShader")[0].args[0], reinterpret_cast<uintptr_t>(pThree));
        // Unbinds the shader, so that a reference held by the device cannot enter the counts
        // below.
        s_pReal->Device()->SetPixelShader(nullptr);
    }
    // Every entry gave its reference back.
    EXPECT_EQ(pThree->Release(), 0u);
    EXPECT_EQ(pFour->Release(), 0u);
}

// Apply turns each constant's kind and current contents into a register count. Arrays send what
// the variable holds, not the size the constant declares.
TEST_F(PassApplyTest, VertexShaderConstantsAreSentByKind)
{
    IDirect3DVertexShader9* pShader = MakeVertexShader();
    ASSERT_NE(pShader, nullptr);
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    IDirect3DVertexDeclaration9* pDeclaration = nullptr;
    ASSERT_EQ(s_pReal->Device()->CreateVertexDeclaration(elements, &pDeclaration), D3D_OK);

    // Each float equals its own index, so a value read back tells where it came from; matrix k
    // starts at 16 * k.
    float matrices[3 * 16];
    for (int i = 0; i < 3 * 16; ++i)
        matrices[i] = static_cast<float>(i);
    auto pWorld = std::make_shared<EffectVariable>("World", "");
    // World is the second matrix, values 16 to 31. Its second row starts at 20, the value expected
    // in register 1 below.
    pWorld->SetMatrix(matrices + 16);
    auto pBones = std::make_shared<EffectVariable>("Bones", "");
    pBones->SetArrayCapacity(4);
    // Three matrices in an array with room for four: 3 * 4 = 12 registers are sent, not 16.
    pBones->SetMatrixArray(matrices, 3);
    auto pEmpty = std::make_shared<EffectVariable>("NoBones", "");
    // An array set to no elements sends no call at all, so register 20 is missing from the
    // expected list.
    pEmpty->SetMatrixArray(nullptr, 0);
    auto pRows = std::make_shared<EffectVariable>("Rows", "");
    pRows->SetArrayCapacity(6);
    // Rows are plain vectors, three to a 4x3 matrix; six of them make two matrices and fill six
    // registers.
    pRows->SetVectorArray(matrices, 6);
    EffectVariable literal("", "");
    const float tint[4] = {1, 2, 3, 4};
    literal.SetVector(tint);

    Pass pass;
    // A null variable means no condition, so this shader is chosen without a match.
    pass.AddVertexShader(pShader, pDeclaration, 0, nullptr);
    pass.AddVertexShaderConstant(0, ShaderConstantKind::Matrix, 1, pWorld);
    pass.AddVertexShaderConstant(4, ShaderConstantKind::MatrixArray, 4, pBones);
    pass.AddVertexShaderConstant(20, ShaderConstantKind::MatrixArray, 4, pEmpty);
    pass.AddVertexShaderConstant(30, ShaderConstantKind::MatrixArray4x3, 6, pRows);
    pass.AddVertexShaderConstant(40, ShaderConstantKind::Float4, literal);
    // Both values differ from the defaults, TEXCOORDINDEX 1 for stage 1 and disabled transform
    // flags for stage 2. Without that, the reset checked below could not be told from no change.
    m_pManager->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    m_pManager->SetTextureStageState(2, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);

    m_pDevice->ClearCalls();
    pass.Apply();
    std::vector<std::pair<uint64_t, uint64_t>> sent;
    for (const DeviceCall& call : m_pDevice->CallsOf("SetVertexShaderConstantF"))
        sent.emplace_back(call.args[0], call.args[2]);
    EXPECT_EQ(sent, (std::vector<std::pair<uint64_t, uint64_t>>{{0, 4}, {4, 12}, {30, 6}, {40, 1}}));
    float row[4];
    s_pReal->Device()->GetVertexShaderConstantF(1, row, 1); // row-major, as stored
    EXPECT_EQ(row[0], 20.0f);
    s_pReal->Device()->GetVertexShaderConstantF(40, row, 1);
    EXPECT_EQ(row[3], 4.0f);
    EXPECT_EQ(m_pDevice->CallsOf("SetVertexShader")[0].args[0], reinterpret_cast<uintptr_t>(pShader));
    EXPECT_EQ(m_pDevice->CallsOf("SetVertexDeclaration")[0].args[0], reinterpret_cast<uintptr_t>(pDeclaration));
    // The shader computes the coordinates: fixed-function routing is reset.
    EXPECT_EQ(m_pManager->GetTextureStageState(1, D3DTSS_TEXCOORDINDEX), 1u);
    EXPECT_EQ(m_pManager->GetTextureStageState(2, D3DTSS_TEXTURETRANSFORMFLAGS),
              static_cast<DWORD>(D3DTTFF_DISABLE));

    // Unbound on the device and then dropped by the pass, so that the two Release calls below can
    // reach zero.
    s_pReal->Device()->SetVertexShader(nullptr);
    s_pReal->Device()->SetVertexDeclaration(nullptr);
    pass.Clear();
    EXPECT_EQ(pShader->Release(), 0u);
    EXPECT_EQ(pDeclaration->Release(), 0u);
}

// Techniques are tried in the order they were added. One without passes is taken without asking
// the device; the others must get through ValidateDevice.
TEST_F(PassApplyTest, TheFirstTechniqueThatValidatesIsChosen)
{
    Technique passless;
    passless.SetName("Passless");
    Technique first, second;
    first.SetName("First");
    second.SetName("Second");
    Pass pass;
    // Lighting is on by default, so a state that leaked out of validation would show in the
    // GetRenderState check below.
    pass.AddRenderState(D3DRS_LIGHTING, FALSE, nullptr);
    first.AddPass(pass);
    second.AddPass(pass);
    int hooked = 0;
    // Set before the technique is added to an effect; the count shows that validation runs the
    // hook when it applies the pass.
    first.SetPassHook([&hooked](Technique*) { ++hooked; });

    Effect effect;
    effect.SetName("Choice");
    effect.AddTechnique(passless);
    effect.AddTechnique(first);
    m_pDevice->ClearCalls();
    EXPECT_EQ(effect.FindFirstValidTechnique().GetName(), "Passless");
    EXPECT_EQ(m_pDevice->CountCalls("ValidateDevice"), 0u);

    Effect two;
    two.SetName("Two");
    two.AddTechnique(first);
    two.AddTechnique(second);
    // Given without a count, the refusal meets First's validation and not Second's, which makes
    // two calls. The record was not cleared again, but the passless search added none.
    m_pDevice->Script("ValidateDevice", D3DERR_UNSUPPORTEDCOLOROPERATION);
    EXPECT_EQ(two.FindFirstValidTechnique().GetName(), "Second");
    EXPECT_EQ(hooked, 1);
    EXPECT_EQ(m_pDevice->CountCalls("ValidateDevice"), 2u);
    // Validation leaves the cached states as they were.
    EXPECT_EQ(m_pManager->GetRenderState(D3DRS_LIGHTING), static_cast<DWORD>(TRUE));
    // Level 0 means that each push made during validation was popped, also for the technique that
    // was refused.
    EXPECT_EQ(m_pManager->GetLevel(), 0);

    // With -1 the refusal stays in force, so both techniques fail in both searches below, until
    // ClearScripts.
    m_pDevice->Script("ValidateDevice", D3DERR_CONFLICTINGRENDERSTATE, -1);
    LogCapture log;
    Technique& none = two.FindFirstValidTechnique();
    EXPECT_TRUE(log.HasLine("Error: Can't find valid technique in effect Two")) << log.Text();
    // A failed search still returns a usable reference: a technique with no passes, over which a
    // caller's loop does nothing.
    EXPECT_EQ(none.GetPassCount(), 0);
    EXPECT_EQ(&two.FindFirstValidTechnique(), &none); // one shared empty technique
    m_pDevice->ClearScripts();
}
} // namespace
