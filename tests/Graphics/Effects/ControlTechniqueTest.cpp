// The control-effect technique language without a device: tokens, the
// statements and the entries they make, faults in a text, placeholders and
// how they are filled; validation and choice on the recording device, whose
// texture limit and ValidateDevice results are scripted.
#include "Engine/ControlTechnique.h"
#include "Engine/DeviceStateManager.h"
#include "Harness/GraphicsTestUtil.h"
#include "Harness/LogCapture.h"
#include "Harness/RecordingDevice.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using TestHarness::CRecordingDevice;

namespace
{
// Checks the control-technique parser and what is built on its result: filling placeholders,
// choosing a technique and applying a pass. Text goes through Read or ReadPass into technique
// objects, and the small helpers flatten a pass's entries into pairs and tuples, so one EXPECT_EQ
// compares values, count and order together. The language tests need no device. The validation
// tests work through a recording device and the global state manager set up by their fixture;
// within one test, scripts, recorded calls and caps carry over from step to step until they are
// cleared or set anew.
typedef std::vector<std::pair<DWORD, DWORD>> RenderStates;
typedef std::vector<std::tuple<DWORD, DWORD, DWORD>> StageStates; // also sampler states

RenderStates RenderStatesOf(const CControlPass& pass)
{
    RenderStates out;
    for (const ControlRenderStateEntry& e : pass.GetRenderStates())
        out.emplace_back(e.m_State, e.m_Value);
    return out;
}

StageStates StageStatesOf(const CControlPass& pass)
{
    StageStates out;
    for (const ControlStageStateEntry& e : pass.GetStageStates())
        out.emplace_back(e.m_Stage, e.m_Type, e.m_Value);
    return out;
}

StageStates SamplerStatesOf(const CControlPass& pass)
{
    StageStates out;
    for (const ControlSamplerStateEntry& e : pass.GetSamplerStates())
        out.emplace_back(e.m_Sampler, e.m_Type, e.m_Value);
    return out;
}

// Keeps the stage alone; the texture pointers are compared separately, in the placeholder test.
std::vector<DWORD> TextureStagesOf(const CControlPass& pass)
{
    std::vector<DWORD> out;
    for (const ControlTextureEntry& e : pass.GetTextures())
        out.push_back(e.m_Stage);
    return out;
}

// Reads a whole text; the messages go to pMessages.
CControlTechniqueList Read(const std::string& text, std::string* pMessages = nullptr)
{
    CControlTechniqueList list;
    std::istringstream stream(text);
    // The result holds one line per fault and is empty when the parser had nothing to report, so
    // callers can compare it whole.
    const std::string messages = ParseControlTechniques(list, stream);
    if (pMessages)
        *pMessages = messages;
    return list;
}

// One technique with one pass holding the statements.
CControlTechnique ReadPass(const std::string& statements, std::string* pMessages = nullptr)
{
    CControlTechniqueList list = Read("tech t { pass p { " + statements + " } }", pMessages);
    // front() on an empty vector is undefined, so a text that yields no technique gives a default
    // one and the caller's own expectations fail instead.
    return list.m_Techniques.empty() ? CControlTechnique() : list.m_Techniques.front();
}

TEST(ControlTechnique, TokensNamesCommentsAndPunctuation)
{
    // The two runs of 5000 characters are there to outgrow a fixed-size read buffer, once in white
    // space and once inside a comment. The first comment contains punctuation that must not come
    // out as tokens, and the single slash before "next" must not be taken for the start of a
    // comment.
    std::istringstream stream("Abc_1 = <x>;// a comment ; } {\n / next\t0x1F" + std::string(5000, ' ') + "//" +
                              std::string(5000, 'c') + "\nlast");
    std::vector<std::string> tokens;
    // An empty token marks the end of the text, so it ends the loop.
    for (std::string t = ReadControlToken(stream); !t.empty(); t = ReadControlToken(stream))
        tokens.push_back(t);
    // A comment line of any length is skipped to its end and the text goes on.
    EXPECT_EQ(tokens, (std::vector<std::string>{"Abc_1", "=", "<", "x", ">", ";", "/", "next", "0x1F", "last"}));
    EXPECT_EQ(ControlCompareNoCase("tech", "TECH"), 0);
    // The shorter string sorts first when it is a prefix of the longer one, and the result is
    // exactly -1, 0 or 1 rather than just a sign.
    EXPECT_EQ(ControlCompareNoCase("tec", "tech"), -1);
    EXPECT_EQ(ControlCompareNoCase("techs", "TECH"), 1);
    EXPECT_EQ(ControlToUpper("ModulateAlpha_AddColor"), "MODULATEALPHA_ADDCOLOR");
}

TEST(ControlTechnique, StatementsMakeTheirEntries)
{
    struct Case
    {
        const char* statements;
        // The expected numbers are Direct3D 9 enum values written out: {7, 0} is D3DRS_ZENABLE set
        // to FALSE, and the stage tuple {0, 1, 1} is stage 0, D3DTSS_COLOROP, D3DTOP_DISABLE.
        RenderStates render;
        StageStates stage;
        StageStates sampler;
        std::vector<DWORD> textures;
    };
    // Some words depend on the state they are assigned to: Disable is 1 for ColorOp but 0 for
    // TextureTransformFlags, and None is 1 for CullMode but 0 for a filter. An unknown value word
    // such as Foo becomes 0, a state name the parser does not take, as FogEnable here, makes no
    // entry, and an index is read up to its first non-digit, so [1a] means 1; none of these gives
    // a message. A literal entry equal to an earlier one is dropped even when others lie between,
    // while a different value for the same state is added after it.
    const Case kCases[] = {
        {"ZEnable = False;", {{7, 0}}, {}, {}, {}},
        {"zenable=usew;", {{7, 2}}, {}, {}, {}},
        {"ColorOp[0]=Disable;", {}, {{0, 1, 1}}, {}, {}},
        {"TextureTransformFlags[0]=Disable;", {}, {{0, 24, 0}}, {}, {}},
        {"CullMode=None;", {{22, 1}}, {}, {}, {}},
        {"MinFilter[0]=None;", {}, {}, {{0, 6, 0}}, {}},
        {"MipFilter[2]=UseW;", {}, {}, {{2, 7, 2}}, {}},
        {"AlphaArg1[0]=None;", {}, {{0, 5, 0}}, {}, {}},
        {"BlendOp=Add;", {{171, 7}}, {}, {}, {}},
        {"SrcBlend=5;", {{19, 5}}, {}, {}, {}},
        {"SrcBlend=0x5; DestBlend=0X1f;", {{19, 5}, {20, 31}}, {}, {}, {}},
        {"TextureFactor=0xFF7F7F7F;", {{60, 0xFF7F7F7F}}, {}, {}, {}},
        {"Ambient=Foo;", {{139, 0}}, {}, {}, {}},
        {"ColorOp[1]=ModulateAlpha_AddColor; AlphaOp[1]=modulateinvcolor_addalpha;", {}, {{1, 1, 18}, {1, 4, 21}},
         {}, {}},
        {"ColorArg1[3]=TextureComplement; TexCoordIndex[1]=CameraSpaceReflectionVector;", {},
         {{3, 2, 18}, {1, 11, 0x30000}}, {}, {}},
        {"ColorOp[1a]=Add;", {}, {{1, 1, 7}}, {}, {}},
        {"FogEnable=False;", {}, {}, {}, {}},
        {"Texture[1]=NULL; Texture[2]=0;", {}, {}, {}, {1, 2}},
        {"AlphaBlendEnable=True; AlphaBlendEnable=True;", {{27, 1}}, {}, {}, {}},
        {"AlphaBlendEnable=True; AlphaBlendEnable=False;", {{27, 1}, {27, 0}}, {}, {}, {}},
        {"AddressU[0]=Wrap; AddressV[0]=Clamp; AddressW[1]=Mirror; AddressU[0]=Wrap;", {}, {},
         {{0, 1, 1}, {0, 2, 3}, {1, 3, 2}}, {}},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.statements);
        std::string messages;
        const CControlTechnique technique = ReadPass(c.statements, &messages);
        EXPECT_EQ(messages, "");
        EXPECT_TRUE(technique.IsValid());
        // ASSERT rather than EXPECT, because the next line indexes the first pass.
        ASSERT_EQ(technique.GetPassCount(), 1);
        const CControlPass& pass = technique.GetPasses()[0];
        EXPECT_EQ(RenderStatesOf(pass), c.render);
        EXPECT_EQ(StageStatesOf(pass), c.stage);
        EXPECT_EQ(SamplerStatesOf(pass), c.sampler);
        EXPECT_EQ(TextureStagesOf(pass), c.textures);
    }

    // Keywords ignore case; the name is kept as written.
    const CControlTechniqueList list = Read("TECH T { PASS P { zenable=usew; } } Tech second{pass a{}pass b{}}");
    ASSERT_EQ(list.m_Techniques.size(), 2u);
    EXPECT_EQ(list.m_Techniques[0].GetName(), "T");
    EXPECT_EQ(list.m_Techniques[1].GetName(), "second");
    EXPECT_EQ(list.m_Techniques[1].GetPassCount(), 2);
}

TEST(ControlTechnique, FaultsEndTheTechniqueAndReadingGoesOn)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    // Each text has one fault and must give exactly one message, so the parser may not report
    // follow-up faults while it looks for the next technique. The hexadecimal cases cover a bad
    // digit (0x5G) and a number of nine digits, which does not fit in a DWORD.
    const Case kCases[] = {
        {"tech a{ pass p0 { ColorOp[0]=Disable } }", "\";\" not found"},
        {"tech a pass p0 { }", "\"{\" not found"},
        {"tech a { pass p { ColorOp 0]=Add; } }", "\"[\" not found"},
        {"tech a { pass p { ColorOp[0=Add; } }", "\"]\" not found"},
        {"tech a { pass p { ColorOp[0] Add; } }", "\"=\" not found"},
        {"tech a { pass p { TextureFactor=<ATF; } }", "\">\" not found"},
        {"tech a { pass p { SrcBlend=0x5G; } }", "\"0x5G\" is not a number"},
        {"tech a { pass p { SrcBlend=0x123456789; } }", "\"0x123456789\" is not a number"},
        {"tech a { ZEnable=True; pass p { } }", "\"pass\" not found"},
        {"tech a { pass p { ZEnable=True;", "\"}\" not found"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.text);
        std::string messages;
        // A valid technique b is appended to every case to see whether reading picks up again
        // after the fault.
        const CControlTechniqueList list =
            Read(std::string(c.text) + " tech b { pass p { ZEnable=True; } }", &messages);
        ASSERT_FALSE(list.m_Techniques.empty());
        // The faulty technique stays in the list under its name, marked invalid, so code that
        // walks the list has to check IsValid().
        EXPECT_FALSE(list.m_Techniques[0].IsValid());
        EXPECT_EQ(list.m_Techniques[0].GetName(), "a");
        EXPECT_EQ(messages, std::string(c.message) + "\n");
        // Unless the fault swallowed the rest of the text, the next one is
        // read whole.
        if (list.m_Techniques.size() > 1)
        {
            EXPECT_EQ(list.m_Techniques.back().GetName(), "b");
            EXPECT_TRUE(list.m_Techniques.back().IsValid());
        }
    }
    // The technique keeps what it read before the fault.
    const CControlTechniqueList list = Read("tech a { pass p { ZEnable=True; ColorOp[0]=Add } }");
    // The pass that was being read when the fault came is kept too, with the ZEnable entry that
    // was complete by then.
    ASSERT_EQ(list.m_Techniques[0].GetPassCount(), 1);
    EXPECT_EQ(RenderStatesOf(list.m_Techniques[0].GetPasses()[0]), (RenderStates{{7, 1}}));
}

TEST(ControlTechnique, PlaceholdersFillOnlyTheirOwnEntries)
{
    // Placeholders are mixed with literals for the same state, so a fill that searched by state
    // instead of by entry would overwrite the wrong one. Variables are numbered in order of
    // appearance: A is 0, B is 1, Op is 2, U is 3 and Tex is 4.
    CControlTechnique technique = ReadPass("TextureFactor=<A>; TextureFactor=0; TextureFactor=<B>;"
                                           "ColorOp[1]=Add; ColorOp[1]=<Op>; AddressU[1]=<U>; AddressU[1]=Wrap;"
                                           "Texture[0]=<Tex>; Texture[0]=NULL;");
    ASSERT_TRUE(technique.IsValid());
    const CControlPass& pass = technique.GetPasses()[0];
    ASSERT_EQ(technique.GetVariables().size(), 5u);
    EXPECT_EQ(technique.GetVariable("A", -1)->GetType(), ControlVariableType::RenderState);
    EXPECT_EQ(technique.GetVariable("Op", -1)->GetType(), ControlVariableType::TextureStageState);
    EXPECT_EQ(technique.GetVariable("U", -1)->GetType(), ControlVariableType::SamplerState);
    EXPECT_EQ(technique.GetVariable("Tex", -1)->GetType(), ControlVariableType::Texture);
    EXPECT_EQ(technique.GetVariable("a", -1), nullptr) << "placeholder names keep their case";
    // With an empty name the lookup goes by the index in the second argument.
    EXPECT_EQ(technique.GetVariable("", 4), technique.GetVariables()[4]);
    EXPECT_EQ(technique.GetVariableIndex("B"), 1);
    // A missing name gives the variable count, 5 here, which is one past the last valid index;
    // SetValue must therefore ignore it.
    EXPECT_EQ(technique.GetVariableIndex("Missing"), 5);

    technique.SetValue(technique.GetVariableIndex("A"), 0x11);
    technique.SetValue(technique.GetVariableIndex("B"), 0x22);
    technique.SetValue(technique.GetVariableIndex("Op"), D3DTOP_MODULATE);
    technique.SetValue(technique.GetVariableIndex("U"), D3DTADDRESS_CLAMP);
    // No object lives at this address. It is only stored and compared, so SetTexture must not call
    // AddRef or anything else through it.
    IDirect3DBaseTexture9* pTexture = reinterpret_cast<IDirect3DBaseTexture9*>(0x1000);
    technique.SetTexture(technique.GetVariableIndex("Tex"), pTexture);
    // A filled the first entry and B the third; the literal 0 between them is untouched. The pass
    // reference taken before the fills sees the new values, since they are written into the
    // technique's own entries.
    EXPECT_EQ(RenderStatesOf(pass), (RenderStates{{60, 0x11}, {60, 0}, {60, 0x22}}));
    EXPECT_EQ(StageStatesOf(pass), (StageStates{{1, 1, 7}, {1, 1, 4}}));
    EXPECT_EQ(SamplerStatesOf(pass), (StageStates{{1, 1, 3}, {1, 1, 1}}));
    ASSERT_EQ(pass.GetTextureCount(), 2);
    EXPECT_EQ(pass.GetTextures()[0].m_pTexture, pTexture);
    EXPECT_EQ(pass.GetTextures()[1].m_pTexture, nullptr);

    // Positions that are no variable, and variables of the other kind.
    technique.SetValue(5, 0x99);
    technique.SetValue(-1, 0x99);
    technique.SetTexture(technique.GetVariableIndex("A"), pTexture);
    technique.SetValue(technique.GetVariableIndex("Tex"), 0x99);
    EXPECT_EQ(RenderStatesOf(pass), (RenderStates{{60, 0x11}, {60, 0}, {60, 0x22}}));
    EXPECT_EQ(pass.GetTextures()[0].m_pTexture, pTexture);
    // The setters by name report a wrong kind or an unknown name by returning false, whereas the
    // setters by index above ignore it without a result.
    EXPECT_FALSE(technique.SetTextureVariable("A", nullptr));
    EXPECT_FALSE(technique.SetStateVariable("Tex", 1));
    EXPECT_FALSE(technique.SetStateVariable("Missing", 1));
    EXPECT_TRUE(technique.SetStateVariable("A", 0x33));
    EXPECT_TRUE(technique.SetTextureVariable("Tex", nullptr));
    EXPECT_EQ(RenderStatesOf(pass)[0].second, 0x33u);
    EXPECT_EQ(pass.GetTextures()[0].m_pTexture, nullptr);

    // Copies own their variables; assigning replaces them.
    CControlTechnique copy(technique);
    ASSERT_EQ(copy.GetVariables().size(), 5u);
    // The variables are held by pointer, so a copy that shared them would let a write to the copy
    // reach the source's entries; the next two statements check that it does not.
    EXPECT_NE(copy.GetVariables()[0], technique.GetVariables()[0]);
    copy.SetValue(0, 0x44);
    EXPECT_EQ(RenderStatesOf(technique.GetPasses()[0])[0].second, 0x33u);
    CControlTechnique other = ReadPass("ZEnable=<Z>;");
    // After Assign, the five earlier variables are gone and Z takes index 0.
    copy.Assign(other);
    EXPECT_EQ(copy.GetVariables().size(), 1u);
    EXPECT_EQ(copy.GetVariableIndex("Z"), 0);
}

// Gives each test a recording device that allows eight textures and a new state manager bound to
// it.
class ControlValidationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Device.m_Caps.MaxSimultaneousTextures = 8;
        GraphicsTest::FreshStateManager(&m_Device);
    }
    // The manager is global, so it is dropped here, while m_Device still exists, and cannot reach
    // a later test with a dead device.
    void TearDown() override { CDeviceStateManager::SetInstance(nullptr); }

    CRecordingDevice m_Device;
};

TEST_F(ControlValidationTest, TheFirstTechniqueTheDeviceTakesIsChosen)
{
    // The order matters, as the first fit wins: wide lists two texture stages, narrow one and last
    // none, so lowering the texture limit moves the choice down the list. The broken one sits
    // between them to show that it is passed over.
    const char kText[] = "tech wide { pass p { Texture[0]=<T>; Texture[1]=NULL; ColorOp[0]=Modulate; } }"
                         "tech broken { pass p { ZEnable=True } }"
                         "tech narrow { pass p { Texture[0]=<T>; ColorOp[0]=SelectArg1; } }"
                         "tech last { pass p { } }";
    const CControlTechniqueList list = Read(kText);
    ASSERT_EQ(list.m_Techniques.size(), 4u);

    struct Case
    {
        const char* name;
        DWORD maxTextures;
        // How many ValidateDevice calls in a row are to fail; with 1, wide is refused and the next
        // technique tried is accepted.
        int failValidations;
        const char* chosen;
        const char* logged; // the line that says why a technique was passed over; none when all fit
    };
    const Case kCases[] = {
        {"AllFit", 8, 0, "wide", ""},
        {"OneTextureOnly", 1, 0, "narrow", "Validation technique failed"},
        {"FirstRefused", 8, 1, "narrow", "ValidateDevice on tech wide failed(Error: D3DERR_CONFLICTINGRENDERSTATE)"},
        {"NoTextures", 0, 0, "last", "Validation technique failed"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        m_Device.m_Caps.MaxSimultaneousTextures = c.maxTextures;
        // Failures scripted for the case before must not leak into this one.
        m_Device.ClearScripts();
        if (c.failValidations)
            m_Device.Script("ValidateDevice", D3DERR_CONFLICTINGRENDERSTATE, c.failValidations);
        // Created per case, so it holds just the lines this choice writes.
        LogCapture log;
        const CControlTechnique chosen = ValidateControlTechniques(list, &m_Device);
        EXPECT_EQ(chosen.GetName(), c.chosen);
        EXPECT_TRUE(chosen.IsValid());
        if (*c.logged)
        {
            EXPECT_TRUE(log.HasLine(c.logged)) << log.Text();
        }
        else
        {
            EXPECT_EQ(log.Text(), "");
        }
    }

    // A technique cut short by a fault is never tried, even where it would
    // be the first the device takes.
    m_Device.m_Caps.MaxSimultaneousTextures = 8;
    m_Device.ClearScripts();
    m_Device.ClearCalls();
    const CControlTechniqueList brokenFirst =
        Read("tech broken { pass p { ZEnable=True } } tech good { pass p { ZEnable=False; } }");
    EXPECT_EQ(ValidateControlTechniques(brokenFirst, &m_Device).GetName(), "good");
    // One call, for good; a second would mean that the broken technique had been tried as well.
    EXPECT_EQ(m_Device.CountCalls("ValidateDevice"), 1u);

    // Nothing fits: an empty technique.
    m_Device.Script("ValidateDevice", D3DERR_UNSUPPORTEDTEXTUREFILTER, -1);
    m_Device.m_Caps.MaxSimultaneousTextures = 8;
    const CControlTechnique none = ValidateControlTechniques(list, &m_Device);
    EXPECT_FALSE(none.IsValid());
    EXPECT_EQ(none.GetPassCount(), 0);
    EXPECT_TRUE(none.GetVariables().empty());
    EXPECT_EQ(none.GetName(), "");

    // Excluded names are passed over.
    m_Device.ClearScripts();
    // Lifts the lasting refusal, without which no technique would be chosen below.
    CControlTechniqueList excluding = Read(kText);
    excluding.ExcludeTechnique("wide");
    EXPECT_EQ(ValidateControlTechniques(excluding, &m_Device).GetName(), "narrow");
}

TEST_F(ControlValidationTest, ValidationLeavesNothingSetAndAPassSetsWhatItLists)
{
    CControlTechnique technique =
        ReadPass("ZEnable=False; TextureFactor=<F>; ColorOp[0]=SelectArg1; MagFilter[0]=Linear; Texture[0]=NULL;");
    CDeviceStateManager* pCache = CDeviceStateManager::GetInstance();
    // The opposite of what the technique sets, so a trial that failed to restore the state would
    // show up as FALSE.
    pCache->SetRenderState(D3DRS_ZENABLE, TRUE);
    const int nLevel = pCache->GetLevel();
    m_Device.ClearCalls();
    ASSERT_TRUE(technique.Validate(&m_Device));
    EXPECT_EQ(pCache->GetRenderState(D3DRS_ZENABLE), static_cast<DWORD>(TRUE));
    // Modulate and Point are the Direct3D defaults for stage 0, and differ from the SelectArg1 and
    // Linear that the trial sets.
    EXPECT_EQ(pCache->GetTextureStageState(0, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_MODULATE));
    EXPECT_EQ(pCache->GetSamplerState(0, D3DSAMP_MAGFILTER), static_cast<DWORD>(D3DTEXF_POINT));
    // An unchanged level shows that whatever the trial pushed onto the cache was popped again.
    EXPECT_EQ(pCache->GetLevel(), nLevel);
    // The trial's texture reached the device for the validation; the stage
    // gets back what it had, which the device holds already (none).
    const std::vector<TestHarness::DeviceCall> textures = m_Device.CallsOf("SetTexture");
    ASSERT_EQ(textures.size(), 1u);
    // The arguments are stage 0 and a null texture, as Texture[0]=NULL asks.
    EXPECT_EQ(textures.back().args, (std::vector<uint64_t>{0, 0}));
    EXPECT_EQ(m_Device.CountCalls("GetTexture"), 1u);
    m_Device.ClearCalls();
    // A commit after the trial sends no texture either, so the restore left no change pending for
    // the stage.
    pCache->CommitStates();
    EXPECT_EQ(m_Device.CountCalls("SetTexture"), 0u);

    // A pass: states and textures through the cache, an equal value once.
    technique.SetValue(technique.GetVariableIndex("F"), 0x80000000);
    m_Device.ClearCalls();
    technique.ApplyPass(&m_Device, 0);
    // The second run repeats values the cache already holds, and the run with index 1 has no pass
    // to apply, so neither may add to the counts below.
    technique.ApplyPass(&m_Device, 0);
    technique.ApplyPass(&m_Device, 1); // no such pass
    pCache->CommitStates();
    EXPECT_EQ(pCache->GetRenderState(D3DRS_TEXTUREFACTOR), 0x80000000u);
    EXPECT_EQ(pCache->GetRenderState(D3DRS_ZENABLE), static_cast<DWORD>(FALSE));
    EXPECT_EQ(pCache->GetSamplerState(0, D3DSAMP_MAGFILTER), static_cast<DWORD>(D3DTEXF_LINEAR));
    // Two calls, one for ZEnable and one for TextureFactor. SetTexture stays at zero because the
    // stage already holds the null texture that the pass lists.
    EXPECT_EQ(m_Device.CountCalls("SetRenderState"), 2u);
    EXPECT_EQ(m_Device.CountCalls("SetSamplerState"), 1u);
    EXPECT_EQ(m_Device.CountCalls("SetTextureStageState"), 1u);
    EXPECT_EQ(m_Device.CountCalls("SetTexture"), 0u);
}
} // namespace
