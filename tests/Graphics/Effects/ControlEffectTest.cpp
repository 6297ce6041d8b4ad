// The control effects on the recording device, with maps that only report
// what they are asked: the built-in texts, the choice of technique and its
// fallbacks (the device's texture limit and ValidateDevice scripted, which
// the real device under Wine never refuses), and what each draw fills in.
#include "Engine/ControlEffect.h"
#include "Engine/ControlTechnique.h"
#include "Engine/DeviceStateManager.h"
#include "Graphics/Effects/ControlEffectTexts.h"
#include "Harness/GraphicsTestUtil.h"
#include "Harness/LogCapture.h"
#include "Harness/RecordingDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using TestHarness::CRecordingDevice;
using TestHarness::DeviceCall;

namespace
{
// A map as the effects see it; its textures are addresses only, which the
// stand-alone recording device never follows.
class CFakeMap : public CControlMap
{
public:
    // The number becomes the texture's address, so tests can recognise it among the recorded
    // calls. Zero stands for a map without a texture.
    explicit CFakeMap(uintptr_t texture, int nChannel = 0, unsigned char opacity = 255)
        : m_pTexture(reinterpret_cast<IDirect3DBaseTexture9*>(texture)), m_nChannel(nChannel), m_Opacity(opacity)
    {
    }
    // Notes the stage and sets nothing on the device, so a recorded transform must come from the
    // effect itself.
    void Update(IDirect3DDevice9*, int nStage) override { m_UpdatedStages.push_back(nStage); }
    int GetTexCoordIndex() override { return m_nChannel; }
    // A cube takes precedence over the flat texture, so once m_pCube is set the flat address is no
    // longer reported here.
    IDirect3DBaseTexture9* GetTexture() override { return m_pCube ? m_pCube : m_pTexture; }
    unsigned char GetOpacity() override { return m_Opacity; }
    IDirect3DCubeTexture9* GetCubeTexture() const override { return m_pCube; }

    IDirect3DBaseTexture9* m_pTexture;
    IDirect3DCubeTexture9* m_pCube = nullptr;
    int m_nChannel;
    unsigned char m_Opacity;
    // Grows in call order until a test clears it, so an expectation covers every call since the
    // last clear, including any made while an effect was constructed.
    std::vector<int> m_UpdatedStages;
};

// What one built-in text should yield when parsed. The techniques are listed in the text's order,
// while the placeholders are the union over all its techniques.
struct TextClass
{
    const char* name;
    const char* text;
    std::vector<std::pair<std::string, int>> techniques; // name, passes
    std::set<std::string> placeholders;
};

const std::vector<TextClass>& TextClasses()
{
    // The order within each technique list matters: techniques are tried from the front, so the
    // first is the preferred one and the later ones are fallbacks. Changing a text's techniques,
    // pass counts or placeholder names means changing its row here.
    static const std::vector<TextClass> s_Classes = {
        {"Diffuse", ControlEffectTexts::Diffuse, {{"t0", 1}, {"t1", 1}, {"t2", 1}, {"atirage128", 1}},
         {"ATF", "Diff", "DTCC"}},
        {"DiffuseAlpha", ControlEffectTexts::DiffuseAlpha,
         {{"t0", 1}, {"t1", 1}, {"atirage128", 1}, {"tnotsupported", 1}}, {"ATF", "Diff", "DTCC", "Alpha", "ATCC"}},
        {"DiffuseLight", ControlEffectTexts::DiffuseLight, {{"t0", 1}, {"t1", 1}, {"t2", 1}, {"atirage128", 1}},
         {"ATF", "Diff", "DTCC", "Light", "LTCC"}},
        {"DiffuseEnvironment", ControlEffectTexts::DiffuseEnvironment, {{"t0", 1}, {"t1", 1}, {"t2", 1}},
         {"ATF", "Diff", "DTCC", "Env"}},
        {"Environment", ControlEffectTexts::Environment, {{"t0", 1}}, {"Env"}},
        {"DiffuseEnvironmentAlpha", ControlEffectTexts::DiffuseEnvironmentAlpha,
         {{"t0", 1}, {"t1", 2}, {"SimpleEnvironment", 1}}, {"ATF", "Diff", "DTCC", "Env", "EnvAlpha", "EATCC"}},
        {"DiffuseProjection", ControlEffectTexts::DiffuseProjection, {{"t0", 1}, {"t1", 1}},
         {"ATF", "Diff", "DTCC", "Projection"}},
        {"AlphaProjection", ControlEffectTexts::AlphaProjection, {{"t0", 1}}, {"ATF", "Alpha", "DTCC", "Projection"}},
        {"Projection", ControlEffectTexts::Projection, {{"t0", 1}, {"t1", 1}}, {"Projection"}},
        {"DiffuseProjectionEnvironmentAlpha", ControlEffectTexts::DiffuseProjectionEnvironmentAlpha,
         {{"t0", 2}, {"t1", 2}, {"t2", 1}}, {"ATF", "Diff", "DTCC", "Projection", "Env", "EnvAlpha", "EATCC"}},
        {"DiffuseLightEnvironment", ControlEffectTexts::DiffuseLightEnvironment, {{"t0", 2}, {"t1", 1}},
         {"ATF", "Diff", "DTCC", "Light", "LightTCI", "Env"}},
        {"DiffuseLightProjection", ControlEffectTexts::DiffuseLightProjection, {{"t0", 1}, {"t1", 2}, {"t2", 1}},
         {"ATF", "Diff", "DTCC", "Light", "LTCC", "Projection"}},
    };
    return s_Classes;
}

// Returns whatever could be read and hands the parser's complaints back through pMessages, which
// must not be null. An empty string there means there were none.
CControlTechniqueList ReadText(const char* pszText, std::string* pMessages)
{
    CControlTechniqueList list;
    std::istringstream stream(pszText);
    *pMessages = ParseControlTechniques(list, stream);
    return list;
}

// Checks all twelve rows the same way: no parser messages, valid techniques, the right names and
// pass counts in order, and the right placeholders.
TEST(ControlEffectTexts, EveryTextReadsWholeWithItsTechniquesAndPlaceholders)
{
    for (const TextClass& c : TextClasses())
    {
        SCOPED_TRACE(c.name);
        std::string messages;
        const CControlTechniqueList list = ReadText(c.text, &messages);
        EXPECT_EQ(messages, "");
        std::vector<std::pair<std::string, int>> techniques;
        std::set<std::string> placeholders;
        for (const CControlTechnique& t : list.m_Techniques)
        {
            EXPECT_TRUE(t.IsValid()) << t.GetName();
            techniques.emplace_back(t.GetName(), t.GetPassCount());
            // A placeholder used by several techniques enters the set once, so the comparison
            // cannot tell which technique uses it.
            for (const CVariable* pVariable : t.GetVariables())
                placeholders.insert(pVariable->m_Name);
        }
        EXPECT_EQ(techniques, c.techniques);
        EXPECT_EQ(placeholders, c.placeholders);
    }
}

// Looks inside a few chosen passes where a lost statement would still leave names and pass counts
// correct.
TEST(ControlEffectTexts, PassesHoldTheStatementsTheirSetUpsNeed)
{
    std::string messages;
    // The particles' technique in full.
    const CControlTechniqueList diffuse = ReadText(ControlEffectTexts::Diffuse, &messages);
    const CControlPass& t0 = diffuse.m_Techniques[0].GetPasses()[0];
    // The texture factor is the only render state; its alpha is where the map's opacity goes.
    ASSERT_EQ(t0.GetRenderStates().size(), 1u);
    EXPECT_EQ(t0.GetRenderStates()[0].m_State, D3DRS_TEXTUREFACTOR);
    // Flattened to stage, type and value so that the whole pass is compared at once, order
    // included.
    std::vector<std::tuple<DWORD, DWORD, DWORD>> stages;
    for (const ControlStageStateEntry& e : t0.GetStageStates())
        stages.emplace_back(e.m_Stage, e.m_Type, e.m_Value);
    // Colour is texture times vertex colour, and alpha is texture times texture factor. Stage 1 is
    // disabled for both, which ends the chain after stage 0.
    const std::vector<std::tuple<DWORD, DWORD, DWORD>> kExpected = {
        {0, D3DTSS_COLORARG1, D3DTA_TEXTURE}, {0, D3DTSS_COLORARG2, D3DTA_DIFFUSE}, {0, D3DTSS_COLOROP, D3DTOP_MODULATE},
        {0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE}, {0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR}, {0, D3DTSS_ALPHAOP, D3DTOP_MODULATE},
        {0, D3DTSS_TEXCOORDINDEX, 0},         {1, D3DTSS_COLOROP, D3DTOP_DISABLE},  {1, D3DTSS_ALPHAOP, D3DTOP_DISABLE}};
    EXPECT_EQ(stages, kExpected);
    ASSERT_EQ(t0.GetSamplerStates().size(), 2u);
    EXPECT_EQ(t0.GetSamplerStates()[1].m_Type, D3DSAMP_ADDRESSV);
    EXPECT_EQ(t0.GetSamplerStates()[1].m_Value, static_cast<DWORD>(D3DTADDRESS_WRAP));

    // Every technique of the particles' effect binds two stages, the second
    // with nothing: a device of one texture at a time takes none of them.
    for (const CControlTechnique& t : diffuse.m_Techniques)
    {
        const std::vector<ControlTextureEntry>& textures = t.GetPasses()[0].GetTextures();
        ASSERT_EQ(textures.size(), 2u) << t.GetName();
        EXPECT_EQ(textures[1].m_Stage, 1u);
        // The empty second binding is fixed in the text and is no placeholder, so no map can fill
        // it.
        EXPECT_FALSE(textures[1].m_bPlaceholder);
    }

    // FogEnable has no name: the fallback's first pass sets blending only.
    const CControlTechniqueList environmentAlpha = ReadText(ControlEffectTexts::DiffuseEnvironmentAlpha, &messages);
    std::vector<DWORD> states;
    for (const ControlRenderStateEntry& e : environmentAlpha.m_Techniques[1].GetPasses()[0].GetRenderStates())
        states.push_back(e.m_State);
    EXPECT_EQ(states, (std::vector<DWORD>{D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND, D3DRS_DESTBLEND}));

    // The last resort of the diffuse-alpha effect turns both stages off.
    const CControlTechniqueList diffuseAlpha = ReadText(ControlEffectTexts::DiffuseAlpha, &messages);
    const CControlTechnique& last = diffuseAlpha.m_Techniques.back();
    // With no placeholders none of the maps can take part, which makes this technique independent
    // of their textures.
    EXPECT_TRUE(last.GetVariables().empty());
    const CControlPass& off = last.GetPasses()[0];
    EXPECT_EQ(off.GetTextureCount(), 2);
    for (const ControlStageStateEntry& e : off.GetStageStates())
        EXPECT_EQ(e.m_Value, static_cast<DWORD>(D3DTOP_DISABLE));
}

// Puts the state manager over a recording device and starts each test with no technique chosen.
// The two helpers read the recorded calls, so tests clear those after building effects and before
// the Apply they mean to check.
class ControlEffectTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Set before any effect exists, because the constructors choose a technique by this limit.
        // Eight leaves room for the preferred technique of each effect.
        m_Device.m_Caps.MaxSimultaneousTextures = 8;
        // The effects' calls as they make them: the maps' textures are no
        // objects a filtering cache could hold until a draw.
        GraphicsTest::FreshStateManager(&m_Device)->SetPassEverything(true);
        ResetControlEffectTechniques();
    }
    void TearDown() override
    {
        // Techniques are reset first, then the manager is dropped while m_Device, which it works
        // on, is still there.
        ResetControlEffectTechniques();
        CDeviceStateManager::SetInstance(nullptr);
    }

    // Textures bound since the calls were cleared: (stage, texture).
    std::vector<std::pair<uint64_t, uint64_t>> Bindings() const
    {
        // A recorded SetTexture has the stage as its first argument and the texture's address as
        // its second. Order and repeats are kept, and 0 means unbound.
        std::vector<std::pair<uint64_t, uint64_t>> out;
        for (const DeviceCall& call : m_Device.CallsOf("SetTexture"))
            out.emplace_back(call.args[0], call.args[1]);
        return out;
    }
    // Values in the order they were written. An empty result means that no factor was written at
    // all, which differs from a factor of 0.
    std::vector<uint64_t> TextureFactors() const
    {
        std::vector<uint64_t> out;
        for (const DeviceCall& call : m_Device.CallsOf("SetRenderState"))
            if (call.args[0] == D3DRS_TEXTUREFACTOR)
                out.push_back(call.args[1]);
        return out;
    }

    CRecordingDevice m_Device;
};

// Three objects of one class are applied in turn. They share a technique, so each Apply has to
// fill in its own texture, channel and opacity or the previous object's values would remain.
TEST_F(ControlEffectTest, EachDiffuseEffectDrawsWithItsOwnMap)
{
    // Opacity 64 is 0x40, expected as the top byte of the factor, 0x40000000. The third map has no
    // texture.
    CFakeMap opaque(0x1000, 1, 255), faint(0x2000, 2, 64), empty(0, 0, 255);
    CDiffuseEffect first(&m_Device, &opaque), second(&m_Device, &faint), none(&m_Device, &empty);
    EXPECT_EQ(first.GetPassCount(), 1);

    // Building the effects made calls of its own while techniques were tried; they are dropped
    // here.
    m_Device.ClearCalls();
    EXPECT_TRUE(first.Apply(&m_Device, 0));
    EXPECT_TRUE(second.Apply(&m_Device, 0));
    EXPECT_TRUE(none.Apply(&m_Device, 0));
    // Shared technique, own values: the opacity is the factor's alpha.
    EXPECT_EQ(TextureFactors(), (std::vector<uint64_t>{0xFF000000u, 0x40000000u, 0xFF000000u}));
    // Each Apply binds its map to stage 0 and then empties stage 1. A map without a texture still
    // applies and binds null, so the texture of the effect before it does not stay.
    EXPECT_EQ(Bindings(), (std::vector<std::pair<uint64_t, uint64_t>>{
                              {0, 0x1000}, {1, 0}, {0, 0x2000}, {1, 0}, {0, 0}, {1, 0}}));
    std::vector<uint64_t> channels;
    for (const DeviceCall& call : m_Device.CallsOf("SetTextureStageState"))
        if (call.args[0] == 0 && call.args[1] == D3DTSS_TEXCOORDINDEX)
            channels.push_back(call.args[2]);
    EXPECT_EQ(channels, (std::vector<uint64_t>{1, 2, 0}));
    // Exactly one entry since the map was made: Apply updates it for stage 0, and the constructor
    // does not touch it.
    EXPECT_EQ(opaque.m_UpdatedStages, std::vector<int>{0});

    // No such pass: nothing at all.
    m_Device.ClearCalls();
    // With one pass, index 1 is already past the end. Both bad indices return false before
    // anything reaches the device.
    EXPECT_FALSE(first.Apply(&m_Device, 1));
    EXPECT_FALSE(first.Apply(&m_Device, -1));
    EXPECT_TRUE(m_Device.Calls().empty());
}

// Follows a class from having no technique to finding one. Failure is not remembered as final:
// each new object tries again, and a success serves the objects made before it.
TEST_F(ControlEffectTest, WithoutATechniqueNothingIsDrawnAndTheClassTriesAgain)
{
    // One texture is too few for any technique of this text, since each binds stages 0 and 1.
    m_Device.m_Caps.MaxSimultaneousTextures = 1;
    CFakeMap map(0x1000);
    LogCapture log;
    CDiffuseEffect first(&m_Device, &map);
    CDiffuseEffect second(&m_Device, &map);
    // Each object tries every technique again and says so.
    EXPECT_EQ(log.CountLine("DiffuseEffect: no techniques were validated!"), 2) << log.Text();
    EXPECT_EQ(first.GetPassCount(), 0);

    // A second capture, so that the messages of drawing are counted apart from those of the
    // constructors.
    LogCapture drawLog;
    m_Device.ClearCalls();
    EXPECT_FALSE(first.Apply(&m_Device, 0));
    EXPECT_FALSE(second.Apply(&m_Device, 0));
    EXPECT_TRUE(m_Device.Calls().empty()) << "the device is left as it is";
    // Two objects failed to draw, yet one line is expected: the message is given once for the
    // class, not once per object.
    EXPECT_EQ(drawLog.CountLine("DiffuseEffect: no technique to draw with; nothing is drawn"), 1)
        << "said once, not at every draw:\n" << drawLog.Text();

    // A device that takes the texts: the next object finds the technique for
    // the whole class.
    m_Device.m_Caps.MaxSimultaneousTextures = 8;
    CDiffuseEffect third(&m_Device, &map);
    // The first object was built without a technique and now reports a pass, because it looks at
    // the class's shared choice and keeps no copy of its own.
    EXPECT_EQ(first.GetPassCount(), 1);
    EXPECT_TRUE(first.Apply(&m_Device, 0));
}

TEST_F(ControlEffectTest, AFallbackTechniqueWithoutTheOpacity)
{
    // Refuses only the first validation, so t0 fails and the next technique in the text is
    // accepted.
    m_Device.Script("ValidateDevice", D3DERR_UNSUPPORTEDALPHAOPERATION, 1);
    // The opacity is not 255, so a factor written by mistake would stand out in the calls.
    CFakeMap map(0x1000, 0, 64);
    LogCapture log;
    CDiffuseEffect effect(&m_Device, &map);
    EXPECT_TRUE(log.HasLine("ValidateDevice on tech t0 failed(Error: D3DERR_UNSUPPORTEDALPHAOPERATION)"))
        << log.Text();
    m_Device.ClearCalls();
    ASSERT_TRUE(effect.Apply(&m_Device, 0));
    // The fallback has no place for the opacity, so 64 is not passed on and no factor is written.
    EXPECT_TRUE(TextureFactors().empty());
    EXPECT_EQ(Bindings().front(), (std::pair<uint64_t, uint64_t>{0, 0x1000}));
    // Stage 1 tells the techniques apart: t0 disables it, while the one now in use modulates
    // there.
    EXPECT_EQ(CDeviceStateManager::GetInstance()->GetTextureStageState(1, D3DTSS_COLOROP),
              static_cast<DWORD>(D3DTOP_MODULATE));
}

// One environment map has a cube and the other only a flat texture. The effect must look at the
// map at each draw, because both objects share one technique.
TEST_F(ControlEffectTest, EnvironmentWithACubeOrAsASphereMap)
{
    CFakeMap diffuse(0x1000), withCube(0x3000), withoutCube(0x4000);
    withCube.m_pCube = reinterpret_cast<IDirect3DCubeTexture9*>(0x5000);
    CDiffuseEnvironmentEffect cubed(&m_Device, &diffuse, &withCube), flat(&m_Device, &diffuse, &withoutCube);

    m_Device.ClearCalls();
    ASSERT_TRUE(cubed.Apply(&m_Device, 0));
    // A cube is looked up by direction and needs no texture matrix from the effect.
    EXPECT_EQ(m_Device.CountCalls("SetTransform"), 0u);
    EXPECT_EQ(Bindings()[1], (std::pair<uint64_t, uint64_t>{1, 0x5000}));
    // The map is updated for stage 1, where it is bound; stage 0 belongs to the diffuse map.
    EXPECT_EQ(withCube.m_UpdatedStages, std::vector<int>{1});

    m_Device.ClearCalls();
    ASSERT_TRUE(flat.Apply(&m_Device, 0));
    const std::vector<DeviceCall> transforms = m_Device.CallsOf("SetTransform");
    // One transform, for stage 1. The fake maps set none, so it comes from the effect.
    ASSERT_EQ(transforms.size(), 1u);
    EXPECT_EQ(transforms[0].args[0], static_cast<uint64_t>(D3DTS_TEXTURE1));
    EXPECT_EQ(Bindings()[1], (std::pair<uint64_t, uint64_t>{1, 0x4000}));
    // For a sphere map the effect sets the transform itself and does not ask the map to update.
    EXPECT_TRUE(withoutCube.m_UpdatedStages.empty());

    // The cube-only effect binds the cube, or nothing.
    CEnvironmentEffect cubeOnly(&m_Device, &withCube), noCube(&m_Device, &withoutCube);
    m_Device.ClearCalls();
    ASSERT_TRUE(cubeOnly.Apply(&m_Device, 0));
    ASSERT_TRUE(noCube.Apply(&m_Device, 0));
    // The second map does have a flat texture at 0x4000, but this effect takes cubes only and
    // binds null instead.
    EXPECT_EQ(Bindings(), (std::vector<std::pair<uint64_t, uint64_t>>{{0, 0x5000}, {0, 0}}));
}

// Refuses the first technique of two effects in turn and checks that a fallback touches just those
// maps its current pass names, with no stray bindings, factors or updates for the others.
TEST_F(ControlEffectTest, TwoPassFallbacksFillOnlyWhatEachPassDraws)
{
    // The richest technique of each is refused.
    m_Device.Script("ValidateDevice", D3DERR_TOOMANYOPERATIONS, 1);
    CFakeMap diffuse(0x1000, 1), environment(0x2000), environmentAlpha(0x3000, 2), light(0x4000, 3);
    environment.m_pCube = reinterpret_cast<IDirect3DCubeTexture9*>(0x2200);
    CDiffuseEnvironmentAlphaEffect blend(&m_Device, &diffuse, &environment, &environmentAlpha);
    // Two passes show that the fallback t1 was taken; the refused t0 has one.
    ASSERT_EQ(blend.GetPassCount(), 2);

    m_Device.ClearCalls();
    ASSERT_TRUE(blend.Apply(&m_Device, 0));
    // The first pass draws the diffuse map alone, and the two environment maps stay without an
    // update.
    EXPECT_EQ(Bindings().front(), (std::pair<uint64_t, uint64_t>{0, 0x1000}));
    EXPECT_TRUE(TextureFactors().empty());
    EXPECT_EQ(diffuse.m_UpdatedStages, std::vector<int>{0});
    EXPECT_TRUE(environment.m_UpdatedStages.empty());
    EXPECT_TRUE(environmentAlpha.m_UpdatedStages.empty());

    m_Device.ClearCalls();
    ASSERT_TRUE(blend.Apply(&m_Device, 1));
    // In the second pass the cube moves to stage 0 and its alpha map to stage 1, although the cube
    // shares its pass with the diffuse map in the richer technique.
    EXPECT_EQ(Bindings()[0], (std::pair<uint64_t, uint64_t>{0, 0x2200}));
    EXPECT_EQ(Bindings()[1], (std::pair<uint64_t, uint64_t>{1, 0x3000}));
    // The factor is the half grey in all four bytes; the diffuse map's opacity has no part in it.
    EXPECT_EQ(TextureFactors(), std::vector<uint64_t>{0x7F7F7F7Fu});
    // The lists were not cleared between the passes, so the single 0 here is still that of the
    // first pass: the second did not update the diffuse map.
    EXPECT_EQ(diffuse.m_UpdatedStages, std::vector<int>{0});
    EXPECT_EQ(environment.m_UpdatedStages, std::vector<int>{0});
    EXPECT_EQ(environmentAlpha.m_UpdatedStages, std::vector<int>{1});

    // The light-environment fallback has neither light nor environment.
    m_Device.Script("ValidateDevice", D3DERR_TOOMANYOPERATIONS, 1);
    // The missing variables are reported while the effect is constructed, so the capture has to
    // start before it.
    LogCapture log;
    CDiffuseLightEnvironmentEffect plain(&m_Device, &diffuse, &light, &environment);
    EXPECT_TRUE(log.Contains("CDiffuseLightEnvironmentEffect: Can't find \"Light\" variable\n"
                             "CDiffuseLightEnvironmentEffect: Can't find \"Environment\" variable\n"))
        << log.Text();
    // The fallback still has the diffuse placeholder, so no complaint about it may appear.
    EXPECT_FALSE(log.Contains("\"Diffuse\""));
    // These two hold entries from the effect above. The light map was not used there and needs no
    // clearing.
    diffuse.m_UpdatedStages.clear();
    environment.m_UpdatedStages.clear();
    ASSERT_EQ(plain.GetPassCount(), 1);
    ASSERT_TRUE(plain.Apply(&m_Device, 0));
    EXPECT_EQ(diffuse.m_UpdatedStages, std::vector<int>{0});
    EXPECT_TRUE(light.m_UpdatedStages.empty());
    EXPECT_TRUE(environment.m_UpdatedStages.empty());
}

// Runs eleven effects with their preferred techniques and checks that no map handed to a
// constructor is forgotten: each must be bound and updated in at least one pass, and each pass
// must write the expected factor.
TEST_F(ControlEffectTest, EveryEffectBindsAndUpdatesEachOfItsMaps)
{
    // Distinct addresses and channels keep the maps apart. Opacity 200 is 0xC8, which gives the
    // factor 0xC8000000 wherever the diffuse opacity is used.
    CFakeMap a(0x1000, 1, 200), b(0x2000, 2), c(0x3000, 3), d(0x4000, 4);
    // With the cube set, GetTexture reports 0x3300, so that is the address looked for among the
    // bindings.
    c.m_pCube = reinterpret_cast<IDirect3DCubeTexture9*>(0x3300);
    struct Case
    {
        const char* name;
        std::unique_ptr<CControlEffect> effect;
        std::vector<CFakeMap*> maps;
        std::vector<uint64_t> factors; // one per pass, 0 for none
    };
    std::vector<Case> cases;
    // Takes ownership of the effect passed in. The number of factors doubles as the expected pass
    // count, so a two-pass technique needs two entries, with 0 where a pass writes none.
    auto add = [&](const char* name, CControlEffect* p, std::vector<CFakeMap*> maps, std::vector<uint64_t> factors) {
        cases.push_back(Case{name, std::unique_ptr<CControlEffect>(p), std::move(maps), std::move(factors)});
    };
    add("DiffuseAlpha", new CDiffuseAlphaEffect(&m_Device, &a, &b), {&a, &b}, {0xC8000000});
    add("DiffuseLight", new CDiffuseLightEffect(&m_Device, &a, &b), {&a, &b}, {0xC8000000});
    add("DiffuseEnvironment", new CDiffuseEnvironmentEffect(&m_Device, &a, &c), {&a, &c}, {0xC8000000});
    add("Environment", new CEnvironmentEffect(&m_Device, &c), {&c}, {0});
    add("DiffuseEnvironmentAlpha", new CDiffuseEnvironmentAlphaEffect(&m_Device, &a, &c, &b), {&a, &b, &c},
        {0x7F7F7F7F});
    add("DiffuseProjection", new CDiffuseProjectionEffect(&m_Device, &a, &d), {&a, &d}, {0xC8000000});
    add("AlphaProjection", new CAlphaProjectionEffect(&m_Device, &b, &d), {&b, &d}, {0x7F7F7F7F});
    add("Projection", new CProjectionEffect(&m_Device, &d), {&d}, {0});
    // Here the grey factor has an alpha of 0xFF, unlike the 0x7F7F7F7F of the other grey ones, and
    // it belongs to the second pass only.
    add("DiffuseProjectionEnvironmentAlpha",
        new CDiffuseProjectionEnvironmentAlphaEffect(&m_Device, &a, &d, &c, &b), {&a, &b, &c, &d}, {0, 0xFF7F7F7F});
    add("DiffuseLightEnvironment", new CDiffuseLightEnvironmentEffect(&m_Device, &a, &b, &c), {&a, &b, &c},
        {0, 0xC8000000});
    add("DiffuseLightProjection", new CDiffuseLightProjectionEffect(&m_Device, &a, &b, &d), {&a, &b, &d},
        {0xC8000000});
    for (Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        // The same four maps serve all the cases, so updates from the previous case must go before
        // this one is judged.
        for (CFakeMap* pMap : {&a, &b, &c, &d})
            pMap->m_UpdatedStages.clear();
        ASSERT_EQ(k.effect->GetPassCount(), static_cast<int>(k.factors.size()));
        // Collected over all passes, because a two-pass technique may bind a map in just one of
        // them.
        std::set<uint64_t> bound;
        for (int pass = 0; pass < k.effect->GetPassCount(); ++pass)
        {
            m_Device.ClearCalls();
            // Puts the factor at a known value before the pass. The second ClearCalls removes this
            // write from the record, so only factors written by Apply are counted.
            CDeviceStateManager::GetInstance()->SetRenderState(D3DRS_TEXTUREFACTOR, 0);
            m_Device.ClearCalls();
            ASSERT_TRUE(k.effect->Apply(&m_Device, pass));
            const std::vector<uint64_t> factors = TextureFactors();
            // The last write is the one that would be in force at a draw. A pass without any
            // counts as 0, matching the table.
            EXPECT_EQ(factors.empty() ? 0 : factors.back(), k.factors[pass]) << pass;
            for (const auto& binding : Bindings())
                bound.insert(binding.second);
        }
        for (CFakeMap* pMap : k.maps)
        {
            EXPECT_TRUE(bound.count(reinterpret_cast<uintptr_t>(pMap->GetTexture())))
                << std::hex << reinterpret_cast<uintptr_t>(pMap->GetTexture());
            EXPECT_FALSE(pMap->m_UpdatedStages.empty()) << std::hex << reinterpret_cast<uintptr_t>(pMap->GetTexture());
        }
    }
}

// Needs no effect and so does without the fixture, setting up its own device and manager.
TEST(ControlEffectUnbind, TheFirstFourStagesLoseTheirTextures)
{
    CRecordingDevice device;
    CDeviceStateManager* pCache = GraphicsTest::FreshStateManager(&device);
    UnbindControlTextures(&device);
    // This manager is not told to pass everything on, so the changes are committed before the
    // calls are read.
    pCache->CommitStates();
    std::vector<std::vector<uint64_t>> calls;
    for (const DeviceCall& call : device.CallsOf("SetTexture"))
        calls.push_back(call.args);
    // Exactly stages 0 to 3, in order and each with null; a call for a fifth stage would fail the
    // comparison too.
    EXPECT_EQ(calls, (std::vector<std::vector<uint64_t>>{{0, 0}, {1, 0}, {2, 0}, {3, 0}}));
    // The device is local to this test, so the shared manager that works on it is dropped before
    // the device goes.
    CDeviceStateManager::SetInstance(nullptr);
}
} // namespace
