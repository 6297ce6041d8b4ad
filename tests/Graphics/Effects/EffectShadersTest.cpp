// Shaders and vertex declarations of effect documents built on the real
// device (wrapped by the recording device, which also makes it fail where the
// real one never does): every shader model the effect library uses, shared
// shaders, shaders chosen by a variable, and a pass drawn with shaders whose
// constants the loader declared.
#include "Engine/DeviceStateManager.h"
#include "Engine/Effect.h"
#include "Engine/EffectLoader.h"
#include "Harness/DeviceFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Loads effect documents from strings through an EffectLoader and checks what comes out: the
// loader's messages, the shaders and vertex declarations held by the passes, the calls the device
// received and finally the drawn pixels. A test calls Load first, which fills the effect and the
// messages shared through the fixture, and then reaches passes by index. Failures are scripted on
// the recording device before loading. The drawing test applies a copy of a loaded technique and
// reads the back buffer of the real device.
class EffectShadersTest : public GraphicsTest::TResetDeviceFixture<64>
{
protected:
    // The loader lives only for this call, so its messages are copied out before it goes. A true
    // result does not mean that all techniques survived: documents with dropped techniques still
    // load, so tests also look at the messages and the technique count.
    bool Load(const std::string& text)
    {
        EffectLoader loader;
        const bool bResult = loader.LoadFromMemory(text.data(), text.size(), &m_Effect);
        m_Messages = loader.GetMessages();
        return bResult;
    }
    // Neither index is checked before the dereference, so assert the technique count first.
    // Indices count the techniques that were kept: with the first of three dropped, the second one
    // is number 0.
    const Pass& PassOf(int technique, int pass) { return *m_Effect.GetTechnique(technique)->GetPass(pass); }

    Effect m_Effect;
    std::vector<std::string> m_Messages;
};

// The count reported by Direct3D includes the end marker, so a declaration of four elements gives
// a vector of five. A null declaration or a failed query gives an empty vector, which then fails
// the size checks of the callers.
std::vector<D3DVERTEXELEMENT9> ElementsOf(IDirect3DVertexDeclaration9* pDeclaration)
{
    D3DVERTEXELEMENT9 elements[MAXD3DDECLLENGTH] = {};
    UINT count = MAXD3DDECLLENGTH;
    if (!pDeclaration || FAILED(pDeclaration->GetDeclaration(elements, &count)))
        return {};
    return std::vector<D3DVERTEXELEMENT9>(elements, elements + count);
}

// Two streams, with position and normal in the first and two texture coordinates in the second.
// The register numbers are out of order and the type names differ in letter case, so tests using
// this text also cover both of these.
const char kPositionNormalUv[] = R"X(<Declaration>
      <Stream>
        <Register Number="7" Type="Float3" Semantics="Position"/>
        <Register Number="1" Type="FLOAT3" Semantics="Normal"/>
      </Stream>
      <Stream>
        <Register Number="2" Type="Float2" Semantics="TexCoord"/>
        <Register Number="3" Type="Float2" Semantics="TexCoord"/>
      </Stream>
    </Declaration>)X";

TEST_F(EffectShadersTest, ShadersOfEveryModelAreAssembledOrCompiledAndCreated)
{
    // The shaders name WorldViewProjection, Offsets and Tint without declaring them; these names
    // come from the constant elements of the same pass. The last technique gives an entry point
    // but no profile, so it relies on the loader's default.
    const std::string text = std::string(R"X(<Effect><Name>Models</Name>
      <Technique><Name>One</Name><Pass>
        <VertexShaderConstant Type="Matrix" Value="Variable:WorldViewProjection"/>
        <VertexShader>)X") + kPositionNormalUv +
                             R"X(<Code><![CDATA[vs_1_1
dcl_position v0
m4x4 oPos, v0, c0
]]></Code></VertexShader>
        <PixelShader><Code><![CDATA[ps_1_1
tex t0
mov r0, t0
]]></Code></PixelShader>
      </Pass></Technique>
      <Technique><Name>OneFour</Name><Pass>
        <PixelShader><Code><![CDATA[ps_1_4
texld r0, t0
mov r0, r0
]]></Code></PixelShader>
      </Pass></Technique>
      <Technique><Name>Three</Name><Pass>
        <VertexShaderConstant Type="Matrix" Value="Variable:WorldViewProjection"/>
        <VertexShaderConstant Type="Float4Array" ArraySize="4" Value="Variable:Offsets"/>
        <PixelShaderConstant Type="Float4" Value="Variable:Tint"/>
        <VertexShader><Code Type="hlsl" Profile="vs_3_0"><![CDATA[
float4 main(float4 p : POSITION) : POSITION { return mul(p, WorldViewProjection) + Offsets[2]; }
]]></Code></VertexShader>
        <PixelShader><Code Type="HLSL" Profile="ps_3_0">float4 main() : COLOR { return Tint; }</Code></PixelShader>
      </Pass></Technique>
      <Technique><Name>TwoByDefault</Name><Pass>
        <VertexShaderConstant Type="Matrix" Value="Variable:WorldViewProjection"/>
        <VertexShader><Code Type="hlsl" Entry="Transform">
          float4 Transform(float4 p : POSITION) : POSITION { return mul(p, WorldViewProjection); }
        </Code></VertexShader>
      </Pass></Technique>
    </Effect>)X";
    ASSERT_TRUE(Load(text));
    // Loading can succeed with techniques dropped, so an empty message list is what shows that
    // nothing was refused.
    EXPECT_EQ(m_Messages, std::vector<std::string>());
    ASSERT_EQ(m_Effect.GetTechniqueCount(), 4);

    const Pass& one = PassOf(0, 0);
    ASSERT_EQ(one.GetVertexShaders().size(), 1u);
    ASSERT_EQ(one.GetPixelShaders().size(), 1u);
    EXPECT_TRUE(one.GetVertexShaders()[0].vertexShader);
    EXPECT_TRUE(one.GetPixelShaders()[0].pixelShader);
    // Without a Match element the entry has no variable to depend on.
    EXPECT_FALSE(one.GetVertexShaders()[0].matchVariable);
    // The elements follow the order of the registers; numbers are only checked.
    const std::vector<D3DVERTEXELEMENT9> elements = ElementsOf(one.GetVertexShaders()[0].declaration.Get());
    // Offsets add up within a stream and restart at 0 in the next: a Float3 takes 12 bytes, so the
    // normal is at 12, and a Float2 takes 8, so the second texture coordinate is at 8. The usage
    // index tells the two TexCoord registers apart as 0 and 1.
    const D3DVERTEXELEMENT9 expected[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
        {1, 0, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        {1, 8, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
        D3DDECL_END(),
    };
    // Four registers and the end marker. The assertion must stop the test on any other size,
    // because the loop indexes the expected array by the size of the actual one.
    ASSERT_EQ(elements.size(), 5u);
    for (size_t i = 0; i < elements.size(); ++i)
    {
        EXPECT_EQ(elements[i].Stream, expected[i].Stream) << i;
        EXPECT_EQ(elements[i].Offset, expected[i].Offset) << i;
        EXPECT_EQ(elements[i].Type, expected[i].Type) << i;
        EXPECT_EQ(elements[i].Usage, expected[i].Usage) << i;
        EXPECT_EQ(elements[i].UsageIndex, expected[i].UsageIndex) << i;
    }
    // The assembly code reads the position alone, yet the normal and the texture coordinates count
    // as needed, because they stand in the declaration.
    EXPECT_TRUE(one.NeedsVertexComponent(VertexComponent::Normal));
    EXPECT_TRUE(one.NeedsVertexComponent(VertexComponent::TexCoord));
    EXPECT_FALSE(one.NeedsTangents());

    EXPECT_TRUE(PassOf(1, 0).GetPixelShaders()[0].pixelShader);
    EXPECT_TRUE(PassOf(2, 0).GetVertexShaders()[0].vertexShader);
    EXPECT_TRUE(PassOf(2, 0).GetPixelShaders()[0].pixelShader);
    // A shader without a Declaration of its own takes the last one read.
    EXPECT_EQ(ElementsOf(PassOf(3, 0).GetVertexShaders()[0].declaration.Get()).size(), 5u);
}

TEST_F(EffectShadersTest, ASharedShaderIsCompiledOncePerDocumentAndOutlivesItsTechnique)
{
    // The order of the techniques matters. Lit and Flat are defined in a technique that is
    // disabled and linked from the next one, while Later is linked before the technique that
    // defines it has been read.
    const std::string text = std::string(R"X(<Effect><Name>Shared</Name>
      <Technique><Name>Defines</Name>
        <Pass>
          <VertexShader Name="Lit">)X") + kPositionNormalUv +
                             R"X(<Code>vs_2_0 dcl_position v0 mov oPos, v0</Code></VertexShader>
          <PixelShader Name="Flat"><Code>ps_2_0 def c0, 1, 0, 0, 1 mov oC0, c0</Code></PixelShader>
          <VertexShader Link="Later"/>
        </Pass>
        <Disabled/>
      </Technique>
      <Technique><Name>Links</Name>
        <Pass><VertexShader Link="Lit"/><PixelShader Link="Flat"/></Pass>
        <Pass><PixelShader Link="Flat"/><PixelShader Link="Unknown"/></Pass>
      </Technique>
      <Technique><Name>Defines later</Name>
        <Pass><VertexShader Name="Later"><Code>vs_2_0 dcl_position v0 mov oPos, v0</Code></VertexShader></Pass>
      </Technique>
    </Effect>)X";
    ASSERT_TRUE(Load(text));
    // A link is looked up among the shaders read so far, so Later is missing at that point
    // although the document defines it further down. A failed link is reported but does not drop
    // its technique, as the one linking to Unknown is still there.
    EXPECT_EQ(m_Messages, (std::vector<std::string>{"Can't find link to vertex shader Later\n",
                                                    "Can't find link to pixel shader Unknown\n"}));
    // The disabled technique is gone, so index 0 below is the one named Links.
    ASSERT_EQ(m_Effect.GetTechniqueCount(), 2);
    // Lit and Later make two vertex shaders, and Flat is created once although it is linked twice.
    // There are two declarations as well, though Later has no Declaration element of its own.
    EXPECT_EQ(m_pDevice->CountCalls("CreateVertexShader"), 2u);
    EXPECT_EQ(m_pDevice->CountCalls("CreatePixelShader"), 1u);
    EXPECT_EQ(m_pDevice->CountCalls("CreateVertexDeclaration"), 2u);

    const Pass& linked = PassOf(0, 0);
    ASSERT_EQ(linked.GetVertexShaders().size(), 1u);
    EXPECT_TRUE(linked.GetVertexShaders()[0].vertexShader);
    EXPECT_TRUE(linked.GetVertexShaders()[0].declaration);
    // A link brings along the declaration and with it the vertex components the pass asks for.
    EXPECT_TRUE(linked.NeedsVertexComponent(VertexComponent::Normal));
    // The unknown link leaves no empty entry behind, so the pass holds Flat alone.
    ASSERT_EQ(PassOf(0, 1).GetPixelShaders().size(), 1u);
    EXPECT_EQ(PassOf(0, 1).GetPixelShaders()[0].pixelShader.Get(), linked.GetPixelShaders()[0].pixelShader.Get());
    // This pass has no vertex shader, hence no declaration from which a component could be needed.
    EXPECT_FALSE(PassOf(0, 1).NeedsVertexComponent(VertexComponent::Normal));
}

TEST_F(EffectShadersTest, TheFirstShaderWhoseMatchHoldsIsUsedStartingFromTheDefault)
{
    std::string text = R"X(<Effect><Name>Specular</Name><Technique><Pass>)X";
    // Builds three pixel shaders that match the values 3, 4 and 5, each with its value as the
    // first number of c0. Only the first names a default, which gives the variable its starting
    // value.
    for (int power = 3; power <= 5; ++power)
        text += "<PixelShader><Match Value=\"Variable:SpecularPow\" Equal=\"" + std::to_string(power) + "\"" +
                (power == 3 ? " Default=\"3\"" : "") + "/><Code>ps_2_0 def c0, " + std::to_string(power) +
                ", 0, 0, 1 mov oC0, c0</Code></PixelShader>";
    text += "</Pass></Technique></Effect>";
    ASSERT_TRUE(Load(text));
    EXPECT_EQ(m_Messages, std::vector<std::string>());
    Technique technique(*m_Effect.GetTechnique(0));
    // No constant mentions the variable; the Match elements alone create it, as a DWORD holding
    // the default of 3.
    const EffectVariablePtr power = technique.GetVariable("SpecularPow").variable;
    EXPECT_EQ(power->GetType(), TVDWORD);
    EXPECT_EQ(power->GetDWORD(), 3u);
    // This refers into the technique's own pass, so the technique has to outlive it.
    const std::vector<Pass::ShaderEntry>& shaders = technique.GetPass(0)->GetPixelShaders();
    ASSERT_EQ(shaders.size(), 3u);
    // The shaders are in the order of their values, so value 3 selects entry 0 and value 5 selects
    // entry 2.
    for (DWORD chosen : {3u, 5u})
    {
        technique.SetDWORD("SpecularPow", chosen);
        // Clearing after the variable is set leaves just the calls of ApplyPass to be counted. One
        // SetPixelShader is expected although the pass holds three shaders.
        m_pDevice->ClearCalls();
        technique.ApplyPass(0);
        const std::vector<TestHarness::DeviceCall> set = m_pDevice->CallsOf("SetPixelShader");
        ASSERT_EQ(set.size(), 1u);
        EXPECT_EQ(set[0].args[0], reinterpret_cast<uintptr_t>(shaders[chosen - 3].pixelShader.Get())) << chosen;
        // The entry holds the same variable object that the technique finds by name, which is why
        // SetDWORD steers the choice.
        EXPECT_EQ(shaders[chosen - 3].matchVariable, power);
    }
}

TEST_F(EffectShadersTest, AShaderOrDeclarationTheDeviceRefusesDropsOnlyItsTechnique)
{
    const std::string text = std::string(R"X(<Effect><Name>Refused</Name>
      <Technique><Name>NoDeclarationYet</Name><Pass>
        <VertexShader><Code>vs_2_0 dcl_position v0 mov oPos, v0</Code></VertexShader>
      </Pass></Technique>
      <Technique><Name>SecondPassFails</Name>
        <Pass><RenderState State="Bogus" Value="1"/><VertexShader>)X") + kPositionNormalUv +
                             R"X(<Code>vs_2_0 dcl_position v0 mov oPos, v0</Code></VertexShader></Pass>
        <Pass><PixelShader><Code>ps_2_0 def c0, 1, 0, 0, 1 mov oC0, c0</Code></PixelShader></Pass>
      </Technique>
      <Technique><Name>Kept</Name><Pass>
        <PixelShader><Code>ps_2_0 def c0, 1, 0, 0, 1 mov oC0, c0</Code></PixelShader>
      </Pass></Technique>
    </Effect>)X";
    // The scripted failure is used up by one call: the pixel shader in the second pass of
    // SecondPassFails gets it, and the one in Kept is created normally.
    m_pDevice->Script("CreatePixelShader", D3DERR_OUTOFVIDEOMEMORY);
    ASSERT_TRUE(Load(text));
    // A failure in the second pass takes the whole technique away, including its first pass, whose
    // shader was created.
    ASSERT_EQ(m_Effect.GetTechniqueCount(), 1);
    EXPECT_EQ(m_Effect.GetTechnique(0)->GetName(), "Kept");
    ASSERT_EQ(m_Messages.size(), 3u);
    // Nothing has been read yet that the first vertex shader could take its declaration from, so
    // creating one fails. The messages follow the order of the document.
    EXPECT_EQ(m_Messages[0], "Effect Refused: Failed to create vertex declaration: D3DERR_INVALIDCALL\n");
    // The unknown render state causes this message; just its 13 leading characters are compared.
    EXPECT_EQ(m_Messages[1].substr(0, 13), "Error: Find: ");
    EXPECT_EQ(m_Messages[2], "Effect Refused: Failed to create pixel shader: D3DERR_OUTOFVIDEOMEMORY\n");

    struct Refusal
    {
        // Name of the device call that is made to fail, and below it the words the message uses
        // for the object.
        const char* pszCall;
        const char* pszObject;
    };
    for (const Refusal& r : {Refusal{"CreateVertexDeclaration", "vertex declaration"},
                             Refusal{"CreateVertexShader", "vertex shader"}})
    {
        // A fresh effect and loader for each refusal keep techniques and messages of the previous
        // round out of the comparison.
        Effect effect;
        EffectLoader loader;
        m_pDevice->Script(r.pszCall, E_OUTOFMEMORY);
        const std::string one = std::string("<Effect><Name>One</Name><Technique><Pass><VertexShader>") +
                                kPositionNormalUv +
                                "<Code>vs_2_0 dcl_position v0 mov oPos, v0</Code></VertexShader></Pass>"
                                "</Technique></Effect>";
        ASSERT_TRUE(loader.LoadFromMemory(one.data(), one.size(), &effect));
        EXPECT_EQ(effect.GetTechniqueCount(), 0) << r.pszCall;
        EXPECT_EQ(loader.GetMessages(),
                  std::vector<std::string>{std::string("Effect One: Failed to create ") + r.pszObject +
                                           ": E_OUTOFMEMORY\n"})
            << r.pszCall;
    }
}

// The pixels of a quad over the left half of the screen drawn with the pass,
// which its vertex shader moves right by a quarter of the screen.
std::vector<D3DCOLOR> DrawQuad(TestHarness::CTestDevice& device, Technique& technique)
{
    IDirect3DDevice9* pDevice = device.Device();
    // Opaque black, so that pixels outside the quad read as 0 once alpha is masked off.
    pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    pDevice->BeginScene();
    technique.ApplyPass(0);
    // A strip from x -1 to 0. Shifted by 0.5 it spans -0.5 to 0.5, which is pixels 16 to 48 of a
    // 64 pixel row.
    const float quad[4][3] = {{-1.0f, -1.0f, 0.5f}, {-1.0f, 1.0f, 0.5f}, {0.0f, -1.0f, 0.5f}, {0.0f, 1.0f, 0.5f}};
    CDeviceStateManager* pCache = CDeviceStateManager::GetInstance();
    EXPECT_EQ(pCache->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(quad[0])), D3D_OK);
    pDevice->EndScene();
    // Unbinds the shaders through the same cache that drew, so that they do not stay set for a
    // later draw.
    pCache->SetVertexShader(nullptr);
    pCache->SetPixelShader(nullptr);
    std::vector<D3DCOLOR> row;
    const std::vector<D3DCOLOR> pixels = device.ReadBackBuffer();
    // Samples the middle row at the centre of each quarter. A buffer of another size yields an
    // empty row, which the caller's comparison rejects.
    if (pixels.size() == 64u * 64u)
        for (int x : {8, 24, 40, 56})
            row.push_back(pixels[32 * 64 + x] & 0x00FFFFFF);
    return row;
}

TEST_F(EffectShadersTest, APassDrawsWithTheConstantsItsShadersReadAtTheirRegisters)
{
    // Wine's high-level compiler places constants in the order the code uses
    // them, whatever register the declarations name; the native one keeps
    // those. So the high-level shaders here read one variable each, and the
    // assembly ones show that every constant lands at its register.
    const char kText[] = R"X(<Effect><Name>Draw</Name>
      <Technique><Name>HighLevel</Name><Pass>
        <RenderState State="CullMode" Value="None"/>
        <RenderState State="ZEnable" Value="FALSE"/>
        <VertexShaderConstant Type="Float4" Value="Variable:Shift"/>
        <PixelShaderConstant Type="Float4" Value="Variable:Tint"/>
        <PixelShaderConstant Type="Float4" Value="(1, 0, 0, 1)"/>
        <VertexShader>
          <Declaration><Stream><Register Number="0" Type="Float3" Semantics="Position"/></Stream></Declaration>
          <Code Type="hlsl" Profile="vs_3_0">float4 main(float4 p : POSITION) : POSITION { return p + Shift; }</Code>
        </VertexShader>
        <PixelShader><Code Type="hlsl" Profile="ps_3_0">float4 main() : COLOR { return Tint; }</Code></PixelShader>
      </Pass></Technique>
      <Technique><Name>Assembly</Name><Pass>
        <RenderState State="CullMode" Value="None"/>
        <RenderState State="ZEnable" Value="FALSE"/>
        <VertexShaderConstant Type="Matrix" Value="Variable:Unused"/>
        <VertexShaderConstant Type="Float4" Value="Variable:Shift"/>
        <PixelShaderConstant Type="Float4" Value="Variable:Other"/>
        <PixelShaderConstant Type="Float4" Value="(0, 0, 1, 1)"/>
        <PixelShaderConstant Type="Float4" Value="Variable:Tint"/>
        <VertexShader><Code>vs_2_0 dcl_position v0 add oPos, v0, c4</Code></VertexShader>
        <PixelShader><Code>ps_2_0 mov oC0, c2</Code></PixelShader>
      </Pass></Technique>
    </Effect>)X";
    ASSERT_TRUE(Load(kText));
    ASSERT_EQ(m_Messages, std::vector<std::string>());
    ASSERT_EQ(m_Effect.GetTechniqueCount(), 2);
    // Clip space is two units wide, so 0.5 moves the quad by a quarter of the screen.
    const float shift[4] = {0.5f, 0.0f, 0.0f, 0.0f};
    // In the assembly technique the matrix fills c0 to c3 and Shift lands at c4; for pixels, Other
    // is c0, the literal c1 and Tint c2. These are red, blue and green, so a constant at the wrong
    // register shows up as a wrong colour.
    const float other[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    const float tint[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    // Black, green, green, black. Without the shift the green would be in the first two samples.
    const std::vector<D3DCOLOR> expected = {0x000000, 0x00FF00, 0x00FF00, 0x000000};
    for (int i = 0; i < 2; ++i)
    {
        Technique technique(*m_Effect.GetTechnique(i));
        technique.SetVector("Shift", shift);
        technique.SetVector("Tint", tint);
        // The variable Other exists in the assembly technique only.
        if (i == 1)
            technique.SetVector("Other", other);
        EXPECT_EQ(DrawQuad(*s_pReal, technique), expected) << technique.GetName();
    }
}
} // namespace
