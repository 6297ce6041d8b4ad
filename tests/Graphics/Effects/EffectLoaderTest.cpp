// The effect loader on small documents: what a sound document builds, each
// message of the loader, and broken or hostile documents, which build nothing.
#include "Engine/Effect.h"
#include "Engine/EffectLoader.h"
#include "Harness/LogCapture.h"
#include "Harness/WineTestEnv.h"
#include "Utils/NestedXml.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Feeds XML text to the effect loader and checks what ends up in the Effect, the return value and
// the messages left behind. Most tests go through this helper, which makes a new loader for each
// call, passes the text with its explicit length and copies the messages out before the loader is
// destroyed. No message from an earlier document can therefore reach a later check. The last two
// tests hold a loader of their own, because they call it several times or go through a disk file.
// Counts are asserted before elements are indexed, so a short list ends the test instead of being
// read past its end.
bool Load(const std::string& text, Effect* pEffect, std::vector<std::string>* pMessages = nullptr)
{
    EffectLoader loader;
    bool bResult = loader.LoadFromMemory(text.data(), text.size(), pEffect);
    // The assignment replaces the old contents, so a caller that reuses one vector sees the
    // messages of the latest load only.
    if (pMessages)
        *pMessages = loader.GetMessages();
    return bResult;
}

// Mixes the forms the loader must accept: a Texture with and without Type, an element it does not
// know, and a second technique whose tags are in another letter case. The size limit test pads
// this same text, so changes here must keep it valid and free of messages.
const char kValid[] = R"(<?xml version="1.0" encoding="windows-1251"?>
<!-- diffuse map with an optional glow -->
<Effect>
  <Name>BasicDiffuse</Name>
  <Description>Diffuse texture, lit by the vertex colour</Description>
  <Condition>
    <Texture Type="2D">Diffuse</Texture>
    <Texture>Light</Texture>
    <Texture></Texture>
  </Condition>
  <Technique>
    <Name>Main</Name>
    <Pass>
      <RenderState State="AlphaBlendEnable" Value="TRUE"/>
      <RenderState State="TextureFactor" Value="Variable:Tint"/>
      <Stage>
        <TextureStageState State="ColorOp" Value="Modulate"/>
        <Texture Value="Variable:Diffuse"/>
        <SamplerState State="MagFilter" Value="Linear"/>
      </Stage>
      <Stage>
        <TextureStageState State="ColorArg1" Value="variable:Arg"/>
      </Stage>
      <Transform State="Texture0" Value="Variable:DiffuseTransformMatrix"/>
      <Unknown Value="ignored"/>
    </Pass>
    <Pass>
      <RenderState State="ZWriteEnable" Value="False"/>
      <RenderState State="TextureFactor" Value="Variable:Tint"/>
    </Pass>
  </Technique>
  <TECHNIQUE>
    <name>Fallback</name>
    <pass><renderstate State="Lighting" Value="false"/></pass>
  </TECHNIQUE>
</Effect>)";

TEST(EffectLoader, ReadsASoundDocumentIntoTheEffect)
{
    Effect effect;
    std::vector<std::string> messages;
    ASSERT_TRUE(Load(kValid, &effect, &messages));
    // The Unknown element is passed over silently; an unfamiliar element does not count as a
    // problem.
    EXPECT_EQ(messages, std::vector<std::string>());
    EXPECT_EQ(effect.GetName(), "BasicDiffuse");
    ASSERT_EQ(effect.GetConditions().size(), 2u); // the empty Texture adds none
    EXPECT_EQ(effect.GetConditions()[0].texture, "Diffuse");
    EXPECT_EQ(effect.GetConditions()[0].type, "2D");
    EXPECT_EQ(effect.GetConditions()[1].texture, "Light");
    // A missing Type attribute is not an error and reads as an empty type.
    EXPECT_EQ(effect.GetConditions()[1].type, "");
    ASSERT_EQ(effect.GetTechniqueCount(), 2);

    Technique& main = *effect.GetTechnique(0);
    EXPECT_EQ(main.GetName(), "Main");
    EXPECT_EQ(main.GetEffectName(), "BasicDiffuse");
    ASSERT_EQ(main.GetPassCount(), 2);
    const Pass& first = *main.GetPass(0);
    ASSERT_EQ(first.GetRenderStates().size(), 2u);
    EXPECT_EQ(first.GetRenderStates()[0].state, static_cast<DWORD>(D3DRS_ALPHABLENDENABLE));
    // A literal value is wrapped in a variable as well, so a pass reads literals and references
    // the same way. Here the text TRUE becomes the number 1.
    EXPECT_EQ(first.GetRenderStates()[0].variable->GetName(), "LocalRenderState");
    EXPECT_EQ(first.GetRenderStates()[0].variable->GetDWORD(), 1u);
    // This compares pointers, not values: the pass must hold the very variable in the technique's
    // table, so that setting it there reaches the pass.
    EXPECT_EQ(first.GetRenderStates()[1].variable, main.GetVariable("Tint").variable);

    // The states of both Stage elements share one list, and each entry carries its stage number,
    // counted from 0 in document order.
    ASSERT_EQ(first.GetTextureStageStates().size(), 2u);
    EXPECT_EQ(first.GetTextureStageStates()[0].stage, 0);
    EXPECT_EQ(first.GetTextureStageStates()[0].type, static_cast<DWORD>(D3DTSS_COLOROP));
    EXPECT_EQ(first.GetTextureStageStates()[0].variable->GetDWORD(), static_cast<DWORD>(D3DTOP_MODULATE));
    EXPECT_EQ(first.GetTextureStageStates()[1].stage, 1);
    EXPECT_EQ(first.GetTextureStageStates()[1].variable, main.GetVariable("Arg").variable);
    ASSERT_EQ(first.GetSamplerStates().size(), 1u);
    EXPECT_EQ(first.GetSamplerStates()[0].variable->GetDWORD(), static_cast<DWORD>(D3DTEXF_LINEAR));
    ASSERT_EQ(first.GetTextures().size(), 1u);
    EXPECT_EQ(first.GetTextures()[0].state, 0u);
    EXPECT_EQ(first.GetTextures()[0].variable, main.GetVariable("Diffuse").variable);
    ASSERT_EQ(first.GetTransforms().size(), 1u);
    EXPECT_EQ(first.GetTransforms()[0].state, static_cast<DWORD>(D3DTS_TEXTURE0));

    // Variables are the technique's own, named in the effect, declared per pass.
    EXPECT_EQ(main.GetVariables().size(), 4u);
    EXPECT_EQ(main.GetVariable("Diffuse").variable->GetEffectName(), "BasicDiffuse");
    EXPECT_TRUE(main.IsVariableUsedInPass(0, "Tint"));
    EXPECT_TRUE(main.IsVariableUsedInPass(1, "Tint"));
    // Use is recorded per pass: the first pass alone refers to Diffuse, although the whole
    // technique owns the variable.
    EXPECT_FALSE(main.IsVariableUsedInPass(1, "Diffuse"));
    // The second reference to Tint found the existing variable instead of making another, so one
    // assignment serves both passes.
    EXPECT_EQ(main.GetPass(1)->GetRenderStates()[1].variable, main.GetVariable("Tint").variable);

    // Reaching this technique at all shows that element names are matched without regard to letter
    // case, since its tags are written TECHNIQUE, name, pass and renderstate.
    Technique& fallback = *effect.GetTechnique(1);
    EXPECT_EQ(fallback.GetName(), "Fallback");
    ASSERT_EQ(fallback.GetPassCount(), 1);
    EXPECT_EQ(fallback.GetPass(0)->GetRenderStates()[0].state, static_cast<DWORD>(D3DRS_LIGHTING));
}

TEST(EffectLoader, EachProblemBecomesOneMessageAndCostsOnlyItsElement)
{
    // Eight elements here are faulty and two are sound, CullMode and ColorOp. The messages are
    // expected in document order, so moving an element also moves its index in the checks below.
    const char kDocument[] = R"(<Effect><Name>Broken</Name><Technique><Pass>
      <RenderState State="Bogus" Value="1"/>
      <RenderState State="ZWriteEnable" Value="UseW"/>
      <RenderState state="ZEnable" Value="TRUE"/>
      <RenderState State="CullMode" Value="None"/>
      <Transform State="World" Value="Variable:World"/>
      <Transform State="View" Value="Identity"/>
      <Stage>
        <SamplerState State="MagFilter" Value="GaussianQuad"/>
        <Texture Value="Diffuse"/>
        <TextureStageState State="ColorOp" Value="SelectArg1"/>
      </Stage>
      <Stage><Texture/></Stage>
    </Pass></Technique></Effect>)";
    Effect effect;
    std::vector<std::string> messages;
    // The load still succeeds with eight messages. Problems inside single elements are only
    // reported; false is kept for a document that cannot be used as a whole.
    ASSERT_TRUE(Load(kDocument, &effect, &messages));
    ASSERT_EQ(messages.size(), 8u);
    // The list of accepted names is long, so only its ends are compared: the first 48 characters
    // reach through the first name, the last 15 cover the final one with its full stop.
    EXPECT_EQ(messages[0].substr(0, 48), "Error: Find: Bogus; expected: ALPHABLENDENABLE, ");
    EXPECT_EQ(messages[0].substr(messages[0].size() - 15), ", ZWRITEENABLE.");
    EXPECT_EQ(messages[1], "Error: Find: UseW; expected: TRUE or FALSE.");
    // Attribute names, unlike element names, are case-sensitive: the lower-case state attribute
    // counts as missing.
    EXPECT_EQ(messages[2], "Error: RenderState without State attribute; the element was skipped.");
    EXPECT_EQ(messages[3], "Error: Find World; Expected: PROJECTION, TEXTURE0, TEXTURE1, TEXTURE2, TEXTURE3, "
                           "TEXTURE4, TEXTURE5, TEXTURE6, TEXTURE7, VIEW\n");
    // The state View is accepted here, but Identity is a literal, and a transform takes nothing
    // but a variable reference.
    EXPECT_EQ(messages[4], "Transformation value must be variable\n");
    EXPECT_EQ(messages[5], "Error: Find: GaussianQuad; expected: ANISOTROPIC, LINEAR, NONE, POINT.");
    EXPECT_EQ(messages[6], "Warning: Texture value is not a variable(\"Diffuse\").");
    // This one is a warning, yet the texture is left out of the pass all the same, as the empty
    // texture list below shows.
    EXPECT_EQ(messages[7], "Error: Texture without Value attribute; the element was skipped.");

    // The sound elements around them stay.
    ASSERT_EQ(effect.GetTechniqueCount(), 1);
    const Pass& pass = *effect.GetTechnique(0)->GetPass(0);
    ASSERT_EQ(pass.GetRenderStates().size(), 1u);
    EXPECT_EQ(pass.GetRenderStates()[0].state, static_cast<DWORD>(D3DRS_CULLMODE));
    EXPECT_TRUE(pass.GetTransforms().empty());
    EXPECT_TRUE(pass.GetSamplerStates().empty());
    EXPECT_TRUE(pass.GetTextures().empty());
    ASSERT_EQ(pass.GetTextureStageStates().size(), 1u);
    // The refused World transform did name a variable. It must not be declared, or the technique
    // would ask for a value that no state uses.
    EXPECT_EQ(effect.GetTechnique(0)->GetVariables().size(), 0u);
}

TEST(EffectLoader, DisabledDropsItsTechniqueOrPassOrTheRestOfItsStage)
{
    // The place of each Disabled element matters. In the technique it follows the pass, in the
    // first pass it precedes the state, and in the stage it stands between two states, where only
    // what follows it may be lost.
    const char kDocument[] = R"(<Effect><Name>D</Name>
      <Technique><Name>Off</Name>
        <Pass><RenderState State="Nonsense" Value="1"/></Pass>
        <Disabled/>
      </Technique>
      <Technique><Name>On</Name>
        <Pass><Disabled/><RenderState State="Lighting" Value="Variable:Skipped"/></Pass>
        <Pass>
          <RenderState State="Lighting" Value="Variable:Lit"/>
          <Stage>
            <TextureStageState State="ColorOp" Value="Modulate"/>
            <Disabled/>
            <TextureStageState State="AlphaOp" Value="Modulate"/>
          </Stage>
          <Stage><TextureStageState State="ColorOp" Value="Add"/></Stage>
        </Pass>
      </Technique></Effect>)";
    Effect effect;
    std::vector<std::string> messages;
    ASSERT_TRUE(Load(kDocument, &effect, &messages));
    // The disabled technique was read whole before it was dropped.
    ASSERT_EQ(messages.size(), 1u);
    // The first 24 characters are enough to tell which name was refused, without repeating the
    // list of accepted ones.
    EXPECT_EQ(messages[0].substr(0, 24), "Error: Find: Nonsense; e");
    ASSERT_EQ(effect.GetTechniqueCount(), 1);
    Technique& on = *effect.GetTechnique(0);
    EXPECT_EQ(on.GetName(), "On");
    ASSERT_EQ(on.GetPassCount(), 1);
    // The dropped pass did not advance the pass index.
    EXPECT_TRUE(on.IsVariableUsedInPass(0, "Lit"));
    // A dropped pass leaves no trace in the technique's variables either.
    EXPECT_FALSE(on.IsVariableUsed("Skipped"));
    const auto& stages = on.GetPass(0)->GetTextureStageStates();
    // ColorOp of the first stage and ColorOp of the second remain. AlphaOp stood after Disabled
    // and is gone.
    ASSERT_EQ(stages.size(), 2u);
    EXPECT_EQ(stages[0].stage, 0);
    EXPECT_EQ(stages[0].type, static_cast<DWORD>(D3DTSS_COLOROP));
    // A stage cut short by Disabled still uses up its number, so the next one is stage 1, not 0.
    // Dropped passes behave differently, as the pass index above shows.
    EXPECT_EQ(stages[1].stage, 1);
    EXPECT_EQ(stages[1].variable->GetDWORD(), static_cast<DWORD>(D3DTOP_ADD));
}

TEST(EffectLoader, TopLevelEffectsFillOneEffectAndOthersAreIgnored)
{
    // Both top-level elements write to the same Effect: conditions and techniques add up, while
    // the later name replaces the earlier one.
    const char kTwo[] = R"(<effect><Name>First</Name><Condition><Texture>Diffuse</Texture></Condition>
      <Technique><Name>A</Name></Technique></effect>
      <EFFECT><Name>Second</Name><Condition><Texture>Bump</Texture></Condition>
      <Technique><Name>B</Name></Technique></EFFECT>)";
    Effect effect;
    ASSERT_TRUE(Load(kTwo, &effect));
    EXPECT_EQ(effect.GetName(), "Second");
    ASSERT_EQ(effect.GetConditions().size(), 2u);
    EXPECT_EQ(effect.GetConditions()[1].texture, "Bump");
    ASSERT_EQ(effect.GetTechniqueCount(), 2);
    EXPECT_EQ(effect.GetTechnique(1)->GetName(), "B");
    // Each technique carries the name the effect had when it was read.
    EXPECT_EQ(effect.GetTechnique(0)->GetEffectName(), "First");
    EXPECT_EQ(effect.GetTechnique(1)->GetEffectName(), "Second");

    Effect other;
    other.SetName("Untouched");
    std::vector<std::string> messages;
    // A document without an Effect element returns false but gives no message, so a caller cannot
    // rely on messages alone to notice that nothing was loaded.
    EXPECT_FALSE(Load("<Material><Name>M</Name></Material>", &other, &messages));
    EXPECT_EQ(other.GetName(), "Untouched");
    EXPECT_TRUE(messages.empty());
}

TEST(EffectLoader, VariableReferencesKeepTheNamesLetterCase)
{
    // The prefix is matched in any letter case, but what follows the colon is kept exactly.
    // Diffuse and diffuse are therefore two variables, and the bare prefix counts as a third
    // reference.
    const char kDocument[] = R"(<Effect><Technique><Pass>
      <RenderState State="TextureFactor" Value="variable:Diffuse"/>
      <RenderState State="Ambient" Value="VARIABLE:diffuse"/>
      <RenderState State="FogColor" Value="Variable:"/>
    </Pass></Technique></Effect>)";
    Effect effect;
    ASSERT_TRUE(Load(kDocument, &effect));
    const Technique::VariableTable& variables = effect.GetTechnique(0)->GetVariables();
    EXPECT_EQ(variables.size(), 3u);
    EXPECT_EQ(variables.count("Diffuse"), 1u);
    EXPECT_EQ(variables.count("diffuse"), 1u);
    EXPECT_EQ(variables.count(""), 1u);

    std::string name;
    // The colon belongs to the prefix: the word without it, or with another letter before it, is
    // an ordinary value.
    EXPECT_FALSE(EffectLoader::ReadValue("Variable", &name));
    EXPECT_FALSE(EffectLoader::ReadValue("Variables:X", &name));
    EXPECT_TRUE(EffectLoader::ReadValue("vARIABLE:X", &name));
    EXPECT_EQ(name, "X");
}

TEST(EffectLoader, ABrokenDocumentBuildsNothingAndSaysWhereItBroke)
{
    // Only the start of each message is fixed here, because the rest carries the details of the
    // particular parse error.
    struct Case
    {
        const char* text;
        const char* messageStart;
    };
    const Case cases[] = {
        // The name and the first technique come before the error.
        {"<Effect><Name>Half</Name><Technique><Pass/></Technique>\n<Technique></Techniqe></Effect>",
         "Error: effect document is not valid XML: "},
        {"<Effect><Name>Open</Name><Technique>", "Error: effect document is not valid XML: "},
        {"", "Error: effect document is not valid XML: "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        Effect effect;
        std::vector<std::string> messages;
        EXPECT_FALSE(Load(c.text, &effect, &messages));
        // In the first case a name and a complete technique precede the error, so this holds only
        // if the whole text is parsed before the effect is touched.
        EXPECT_EQ(effect.GetName(), "");
        EXPECT_EQ(effect.GetTechniqueCount(), 0);
        ASSERT_EQ(messages.size(), 1u);
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        EXPECT_EQ(messages[0].rfind(c.messageStart, 0), 0u) << messages[0];
        EXPECT_EQ(messages[0].back(), '\n');
    }
    Effect effect;
    std::vector<std::string> messages;
    Load(cases[0].text, &effect, &messages);
    EXPECT_NE(messages[0].find("(line 2, column"), std::string::npos) << messages[0];
}

// Effect itself is the first level and the loop starts at 1, so Nested(100) writes 99 Technique
// elements and is exactly 100 levels deep.
std::string Nested(unsigned depth)
{
    std::string text = "<Effect><Name>Deep</Name>";
    for (unsigned i = 1; i < depth; ++i)
        text += "<Technique>";
    for (unsigned i = 1; i < depth; ++i)
        text += "</Technique>";
    return text + "</Effect>";
}

TEST(EffectLoader, ADocumentNestedTooDeepIsRefusedBeforeItIsParsed)
{
    Effect effect;
    std::vector<std::string> messages;
    // The limit itself is still accepted; one level more, below, is refused.
    EXPECT_TRUE(Load(Nested(100), &effect, &messages));
    EXPECT_EQ(effect.GetName(), "Deep");

    Effect deep;
    EXPECT_FALSE(Load(Nested(101), &deep, &messages));
    // The name stands before the nesting in the text, so an empty name shows that the refusal came
    // before anything was stored.
    EXPECT_EQ(deep.GetName(), "");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("Error: effect document refused: ", 0), 0u) << messages[0];

    // Far beyond what a recursive reader's stack would survive, plainly or
    // behind nodes that end at their first '>': "<?" that is no declaration,
    // and a declaration that lost its '?'.
    const std::string opened = OpenedXml(6000);
    // The Nested(150) entries close all their elements, so depth is tested there apart from
    // missing end tags.
    const std::string hostile[] = {
        OpenedXml(200000),
        "<?x>" + opened,
        "<?x>" + Nested(150),
        "<?xml version=\"1.0\" encoding=\"UTF-8\">" + opened,
        "<?xml version=\"1.0\" encoding=\"UTF-8\">" + Nested(150),
        "<!DOCTYPE Effect>" + opened,
    };
    for (const std::string& text : hostile)
    {
        SCOPED_TRACE(text.substr(0, 40));
        EXPECT_FALSE(Load(text, &deep, &messages));
        ASSERT_EQ(messages.size(), 1u);
        // The same message is required for each text, including those with a damaged start. A
        // parse error here would mean that the parser ran before the depth check.
        EXPECT_EQ(messages[0], "Error: effect document refused: elements nested deeper than 100 levels\n");
        EXPECT_EQ(deep.GetName(), "");
    }
}

TEST(EffectLoader, ADocumentLargerThanAnyEffectIsRefused)
{
    std::string atLimit = kValid;
    // Trailing spaces bring the document to exactly the limit without changing what it builds.
    atLimit += std::string(EffectLoader::MaxDocumentBytes - atLimit.size(), ' ');
    Effect effect;
    std::vector<std::string> messages;
    EXPECT_TRUE(Load(atLimit, &effect, &messages));
    EXPECT_EQ(effect.GetName(), "BasicDiffuse");

    Effect large;
    // One more space makes 1048577 bytes, the smallest size that is refused.
    EXPECT_FALSE(Load(atLimit + " ", &large, &messages));
    EXPECT_EQ(large.GetName(), "");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Error: effect document refused: larger than 1048576 bytes\n");
}

TEST(EffectLoader, FragmentsGiveTheNameOrTheCondition)
{
    Effect effect;
    EffectLoader loader;
    loader.LoadName("<Name>Glow</Name>", &effect);
    EXPECT_EQ(effect.GetName(), "Glow");
    // The empty Texture adds no condition here either, just as in a full document.
    loader.LoadCondition("<Condition><Texture Type=\"Cube\">Environment</Texture><Texture/></Condition>", &effect);
    ASSERT_EQ(effect.GetConditions().size(), 1u);
    EXPECT_EQ(effect.GetConditions()[0].type, "Cube");
    EXPECT_TRUE(loader.GetMessages().empty());
    loader.LoadName("<Name>Glow</Nam>", &effect);
    EXPECT_EQ(effect.GetName(), "Glow");
    // The two good fragments left no messages, so the single one comes from the mismatched end
    // tag.
    EXPECT_EQ(loader.GetMessages().size(), 1u);
}

TEST(EffectLoader, EffectsLoadFromDiskFilesLoggingTheMessages)
{
    const std::string path = TestEnv::RunPath("Disk.xml");
    FILE* pFile = std::fopen(path.c_str(), "wb");
    ASSERT_NE(pFile, nullptr);
    const char kDocument[] = "<Effect><Name>Disk</Name><Technique><Pass>"
                             "<RenderState State=\"Odd\" Value=\"1\"/></Pass></Technique></Effect>";
    // The size is reduced by one to leave the terminating null out of the file, and the file is
    // closed before loading so that buffered bytes reach the disk.
    std::fwrite(kDocument, 1, sizeof(kDocument) - 1, pFile);
    std::fclose(pFile);

    Effect effect;
    LogCapture log;
    EXPECT_TRUE(effect.LoadFromFile(path));
    EXPECT_EQ(effect.GetName(), "Disk");
    EXPECT_EQ(effect.GetTechniqueCount(), 1);
    // The heading with the path and the first message are matched as one text, which fixes their
    // order. The load counts as a success even though messages are logged.
    EXPECT_TRUE(log.Contains("Messages on load effect file " + path + ":\nError: Find: Odd; expected: "));

    Effect missing;
    EXPECT_FALSE(missing.LoadFromFile(TestEnv::RunPath("Missing.xml")));
    EffectLoader loader;
    EXPECT_TRUE(loader.LoadFile(path, &missing));
    EXPECT_FALSE(loader.LoadFile(TestEnv::RunPath("Missing.xml"), &missing));
    // The previous call on this loader had reported the state Odd. A count of one shows that each
    // file load starts with an empty message list.
    ASSERT_EQ(loader.GetMessages().size(), 1u);
    EXPECT_EQ(loader.GetMessages()[0].rfind("Error: can't open effect file ", 0), 0u);
}
} // namespace
