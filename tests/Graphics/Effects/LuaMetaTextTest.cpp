// Lua blocks in effect texts, run in the effect manager's interpreter: how a
// text is split and expanded, the script functions, Lua libraries from the
// program's resources, what a script cannot reach, and meta effects.
#include "Engine/Effect.h"
#include "Engine/EffectManager.h"
#include "Engine/LuaMetaText.h"
#include "Engine/Storage.h"
#include "Harness/LogCapture.h"
#include "Harness/WineTestEnv.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

namespace
{
// Expands effect texts containing Lua blocks with the interpreter of an EffectManager and compares
// the resulting text, the missing variables and the log. Most tests go through Expand, which hands
// the interpreter and the text to a CLuaMetaText, parses it and then updates it with a variable
// map. The later tests give such a text to an Effect, which knows its name and conditions at once
// but gets techniques only after its text has been updated and built. Tests that check the log
// create a LogCapture before the step whose messages they want.
class LuaMetaTextTest : public testing::Test
{
protected:
    // The order is fixed: interpreter and text first, then Parse, then Update, which runs the
    // blocks. Without a map an empty one is used, so every variable a script reads is missing. The
    // set behind pMissing is replaced and not added to.
    std::string Expand(const std::string& text, LuaVariableMap* pVariables = nullptr,
                       std::set<std::string>* pMissing = nullptr)
    {
        CLuaMetaText meta;
        meta.SetLuaState(m_Manager.GetLuaState());
        meta.SetText(text.data(), static_cast<int>(text.size()));
        meta.Parse();
        LuaVariableMap none;
        CLuaMetaText::UpdateResult result = meta.Update(pVariables ? pVariables : &none);
        EXPECT_TRUE(meta.IsUpdated());
        EXPECT_EQ(result.text, meta.GetResult());
        if (pMissing)
            *pMissing = result.missingVariables;
        return result.text;
    }

    // Must stay ahead of the manager, which is given its address on construction and is destroyed
    // before it.
    Storage::CMainStorage m_Storage;
    EffectManager m_Manager{&m_Storage};
};

TEST_F(LuaMetaTextTest, BlocksArePrintedInPlaceInDocumentOrder)
{
    struct Case
    {
        const char* pszText;
        const char* pszExpanded;
    };
    // Printed arguments are joined without separators or a final line break. A lone line feed
    // becomes a carriage return and line feed, while an existing pair is not doubled. A whole
    // number prints without decimals, so 2.5 * 2 gives 5, and '<' is not escaped.
    const Case cases[] = {
        {"plain text", "plain text"},
        {"", ""},
        {"A<lua>print('x')</lua>B", "AxB"},
        {"<lua>print(1, 'a')</lua><lua>print('b')</lua>", "1ab"},
        {"<lua>print('1\\n2')</lua>", "1\r\n2"},
        {"<lua>print('1\\r\\n2')</lua>", "1\r\n2"},
        {"<lua>print('\\n')</lua>", "\r\n"},
        {"<lua>print('a')\nprint(\n'b')</lua>|<lua></lua>|", "ab||"},
        {"<lua>print(2.5 * 2, '<')</lua>", "5<"},
        // Without its close tag a block is plain text.
        {"A<lua>print('x')", "A<lua>print('x')"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Expand(c.pszText), c.pszExpanded) << c.pszText;
}

TEST_F(LuaMetaTextTest, AFailingBlockIsLoggedWithItsCodeAndKeepsWhatItPrinted)
{
    LogCapture log;
    // The table makes print fail, so x stays and y is never reached; the next block still runs and
    // gives z. The last block does not compile and adds nothing, leaving A, x, B, z and C.
    EXPECT_EQ(Expand("A<lua>print('x') print({}) print('y')</lua>B<lua>print('z')</lua><lua>if then</lua>C"), "AxBzC");
    const std::string text = log.Text();
    EXPECT_NE(text.find("Error CLuaMetaText::Update in block:\nprint('x') print({}) print('y')\n"
                        "Error message: incorrect argument\n"),
              std::string::npos)
        << text;
    // The wording after this prefix comes from the Lua parser, so it is left open.
    EXPECT_NE(text.find("Error CLuaMetaText::Update in block:\nif then\nError message: "), std::string::npos) << text;
}

TEST_F(LuaMetaTextTest, PrintToLogNamesTheFileAndTheBlock)
{
    // The file name is a global that PrintToLog puts in front of its lines, so it is set before
    // the expansion.
    g_LuaCurrentFileName = "GLOW.XML";
    LogCapture log;
    EXPECT_EQ(Expand("<lua></lua><lua>PrintToLog('hot', 3) PrintToLog(true)</lua>"), "");
    // Blocks count from 0, so the second one is 1. Each argument gets its own line with a trailing
    // space, and the boolean is refused, which ends the block with an error.
    EXPECT_NE(log.Text().find("GLOW.XML(1) - hot \nGLOW.XML(1) - 3 \nError CLuaMetaText::Update in block:\n"),
              std::string::npos)
        << log.Text();
    // The global outlives the fixture and would otherwise leak into later tests.
    g_LuaCurrentFileName.clear();
}

TEST_F(LuaMetaTextTest, VariablesAreReadByNameAndMissingOnesAreReported)
{
    const DWORD mixType = 3;
    const DWORD negative = 0xFFFFFFFF;
    // Three cases that look alike in the output: a name with a null value reads as 0 and is not
    // missing, an absent name reads as 0 and is reported, and so is a name in different letter
    // case. The DWORD 0xFFFFFFFF reads as -1, that is, as a signed number.
    LuaVariableMap variables = {{"MatDiffMixType", &mixType}, {"Negative", &negative}, {"Unset", nullptr}};
    std::set<std::string> missing;
    EXPECT_EQ(Expand("<lua>print(Variable.MatDiffMixType, ' ', Variable.Negative, ' ', Variable.Unset, ' ', "
                     "Variable.Absent, ' ', Variable.matdiffmixtype)</lua>",
                     &variables, &missing),
              "3 -1 0 0 0");
    EXPECT_EQ(missing, (std::set<std::string>{"Absent", "matdiffmixtype"}));
    // The next expansion starts with none missing.
    Expand("<lua>print(Variable.MatDiffMixType)</lua>", &variables, &missing);
    // The same set held two names before, so being empty shows that it was overwritten.
    EXPECT_TRUE(missing.empty());
}

TEST_F(LuaMetaTextTest, BlocksOfOneExpansionShareTheInterpreterAndTheNextStartsAfresh)
{
    // Both expansions use the interpreter of the same manager, so the globals that are nil in the
    // second were cleared between them and not lost with the interpreter.
    EXPECT_EQ(Expand("<lua>function F() return 'f' end Kept = 1</lua><lua>print(F(), Kept)</lua>"), "f1");
    EXPECT_EQ(Expand("<lua>print(type(F), type(Kept))</lua>"), "nilnil");
}

TEST_F(LuaMetaTextTest, RequireRunsALibraryOfTheResourcesOncePerExpansion)
{
    // The library is named three times in two calls, yet LoadCount stays at 1. The next expansion
    // names it in two separate blocks with the same result.
    EXPECT_EQ(Expand("<lua>require('MixModes') require('MixModes', 'MixModes') print(LoadCount, MixOp(1))</lua>"),
              "1Add");
    EXPECT_EQ(Expand("<lua>require('MixModes')</lua><lua>require('MixModes') print(LoadCount)</lua>"), "1");
    // The names ignore letter case; a missing library loads nothing and says
    // nothing.
    LogCapture log;
    EXPECT_EQ(Expand("<lua>require('MIXMODES.LUA', 'NoSuchLibrary') print(MixOp(2))</lua>"), "Subtract");
    EXPECT_EQ(log.Text(), "");
}

TEST_F(LuaMetaTextTest, RequireComparesNamesLiterally)
{
    // As patterns, "." would also name MIXMODESXLUA and ".*" every resource.
    EXPECT_EQ(Expand("<lua>require('MixModes.lua') print(tostring(WrongLibrary))</lua>"), "nil");
    LogCapture log;
    // Read as patterns, these names would find libraries and define MixOp or WrongLibrary. Both
    // stay nil.
    EXPECT_EQ(Expand("<lua>require('.*', 'MixModes.?', '[M]ixModes') print(type(MixOp), type(WrongLibrary))</lua>"),
              "nilnil");
    EXPECT_EQ(log.Text(), "");
}

TEST_F(LuaMetaTextTest, ABrokenLibraryIsLoggedAndTheBlockGoesOn)
{
    LogCapture log;
    // An error inside a library does not stop the block that requires it, so 'after' is printed.
    // An argument of the wrong type does stop its block, as it does with print.
    EXPECT_EQ(Expand("<lua>require('Broken') print('after')</lua><lua>require({})</lua>"), "after");
    EXPECT_TRUE(log.Contains("Error LoadLuaLibraries in file 'BROKEN.LUA' = 1 \n")) << log.Text();
    EXPECT_TRUE(log.Contains("Error CLuaMetaText::Update in block:\nrequire({})\nError message: incorrect argument\n"))
        << log.Text();
}

TEST(LuaSandbox, ScriptsReachNoFileAndNoProcess)
{
    // A folder in front of the resources, as the main storage may have one,
    // holding a library and a script.
    const std::string folder = TestEnv::RunPath("LuaSandbox");
    // The result is not examined, so a folder that already exists is accepted.
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string script = folder + "\\OnDisk.lua";
    std::ofstream(script) << "Ran = true\nprint('ran')\n";
    // The target for the remove and rename attempts; its content is read back at the end.
    const std::string victim = folder + "\\Victim.txt";
    std::ofstream(victim) << "keep me";
    const std::string created = folder + "\\Created.txt";

    // Declared ahead of the main storage, which receives its address, so that it is destroyed
    // last.
    Storage::CDiskStorage disk;
    disk.SetRoot(folder.c_str());
    Storage::CMainStorage storage;
    storage.AddStorage(&disk, true);
    EffectManager manager(&storage);
    // Does the work of Expand with the manager of this test, whose storage includes the folder on
    // disk.
    auto expand = [&](const std::string& code) {
        const std::string text = "<lua>" + code + "</lua>";
        CLuaMetaText meta;
        meta.SetLuaState(manager.GetLuaState());
        meta.SetText(text.data(), static_cast<int>(text.size()));
        meta.Parse();
        LuaVariableMap none;
        return meta.Update(&none).text;
    };

    // Success would show in each file or process call: a created file, a changed victim or the end
    // of the test program. The paths stand in long brackets because Lua takes backslashes
    // literally there.
    const std::string kRefused[] = {
        "os.execute([[cmd /c echo x > " + created + "]])",
        "dofile([[" + script + "]])",
        "loadfile([[" + script + "]])()",
        "io.open([[" + created + "]], 'w'):write('x')",
        "os.remove([[" + victim + "]])",
        "os.rename([[" + victim + "]], [[" + created + "]])",
        "os.exit(3)",
        "ffi.load('kernel32')",
        "debug.getregistry()",
    };
    for (const std::string& code : kRefused)
    {
        LogCapture log;
        // Having 'before' without 'after' shows that the call raised an error, and did not just
        // return nothing.
        EXPECT_EQ(expand("print('before') " + code + " print('after')"), "before") << code;
        EXPECT_TRUE(log.Contains("Error CLuaMetaText::Update in block:\n")) << code;
    }
    // Libraries come from the resources only.
    EXPECT_EQ(expand("require('OnDisk', 'OnDisk.lua') print(tostring(Ran))"), "nil");
    // Checked after all attempts, since the shell command, the file opened for writing and the
    // rename would each have produced this file.
    EXPECT_EQ(GetFileAttributesA(created.c_str()), INVALID_FILE_ATTRIBUTES);
    std::string kept;
    std::getline(std::ifstream(victim), kept);
    EXPECT_EQ(kept, "keep me");
    // What libraries use of the system stays.
    EXPECT_EQ(expand("print(type(os.time()), type(os.clock()), type(os.date('%Y')), type(os.getenv))"),
              "numbernumberstringnil");
}

TEST_F(LuaMetaTextTest, AMetaEffectKnowsItsOneLineNameAndConditionBeforeItIsExpanded)
{
    Effect effect;
    effect.GetMetaText()->SetLuaState(m_Manager.GetLuaState());
    const std::string plain = "<Effect><Name>Plain</Name></Effect>";
    effect.SetName("Kept");
    // A text without a Lua block is not a meta text: the call returns false and the name set
    // earlier stays.
    EXPECT_FALSE(effect.SetMetaText(plain.data(), static_cast<int>(plain.size())));
    EXPECT_EQ(effect.GetName(), "Kept");
    EXPECT_FALSE(effect.IsMeta());

    // The name and the conditions each fit on one line, so they can be found before any script
    // runs. The library is required in one block and used in a later one.
    const std::string text = "<Effect>\n<Name>First</Name><Name>Second</Name>\n"
                             "<Condition><Texture>Diffuse</Texture><Texture Type=\"2D\">Light</Texture></Condition>\n"
                             "<lua>require('MixModes')</lua>\n"
                             "<Technique><Name>T<lua>print(MixOp(Variable.MatDiffMixType))</lua></Name></Technique>\n"
                             "</Effect>";
    LogCapture log;
    ASSERT_TRUE(effect.SetMetaText(text.data(), static_cast<int>(text.size())));
    EXPECT_EQ(log.Text(), ""); // a second Name is no error
    EXPECT_TRUE(effect.IsMeta());
    EXPECT_FALSE(effect.IsBuilt());
    EXPECT_EQ(effect.GetName(), "First");
    ASSERT_EQ(effect.GetConditions().size(), 2u);
    EXPECT_EQ(effect.GetConditions()[1].texture, "Light");
    EXPECT_EQ(effect.GetConditions()[1].type, "2D");
    // Techniques may depend on script output, so there are none before the build.
    EXPECT_EQ(effect.GetTechniqueCount(), 0);

    const DWORD mixType = 1;
    LuaVariableMap variables = {{"MatDiffMixType", &mixType}};
    // Update has to come first, because the build works on the expanded text. With a mix type of 1
    // MixOp returns Add, and the name T followed by the block becomes TAdd.
    effect.GetMetaText()->Update(&variables);
    effect.BuildFromMetaText();
    EXPECT_TRUE(effect.IsBuilt());
    ASSERT_EQ(effect.GetTechniqueCount(), 1);
    EXPECT_EQ(effect.GetTechnique(0)->GetName(), "TAdd");
    // Building from a text that contains the conditions again leaves two of them and not four.
    EXPECT_EQ(effect.GetConditions().size(), 2u);
}

TEST_F(LuaMetaTextTest, MetaBlocksOverSeveralLinesOrTwiceAreNotTaken)
{
    Effect effect;
    // The first Condition spans several lines and is passed over without counting as the first.
    // Bump is therefore taken, and Light is the second block that gets reported. An empty Lua
    // block is enough to make this a meta text.
    const std::string text = "<Name>N</Name><Condition>\n<Texture>Diffuse</Texture>\n</Condition>"
                             "<Condition><Texture>Bump</Texture></Condition>"
                             "<Condition><Texture>Light</Texture></Condition><lua></lua>";
    LogCapture log;
    ASSERT_TRUE(effect.SetMetaText(text.data(), static_cast<int>(text.size())));
    ASSERT_EQ(effect.GetConditions().size(), 1u);
    EXPECT_EQ(effect.GetConditions()[0].texture, "Bump");
    EXPECT_TRUE(log.HasLine("Error: second Condition block in meta effect ")) << log.Text();
}

TEST_F(LuaMetaTextTest, ABuildFromTextThatIsNotAnEffectLogsAndLeavesNoTechniques)
{
    Effect effect;
    effect.GetMetaText()->SetLuaState(m_Manager.GetLuaState());
    // There is no Effect element, and the script prints tags that are never closed, so the
    // expanded text cannot be loaded.
    const std::string text = "<Name>Broken</Name><lua>print('<Technique><Pass>')</lua>";
    ASSERT_TRUE(effect.SetMetaText(text.data(), static_cast<int>(text.size())));
    LuaVariableMap none;
    effect.GetMetaText()->Update(&none);
    // Capturing starts after the update, so the log holds what the build reports.
    LogCapture log;
    effect.BuildFromMetaText();
    // A failed build still counts as built. The message names the effect by the name found before
    // the expansion.
    EXPECT_TRUE(effect.IsBuilt());
    EXPECT_EQ(effect.GetTechniqueCount(), 0);
    EXPECT_TRUE(log.Contains("Messages on load meta effect Broken:\n")) << log.Text();
}

TEST_F(LuaMetaTextTest, AMetaEffectWithoutStaticVariablesIsBuiltOnceAndReportsVariablesItReads)
{
    Effect effect;
    effect.GetMetaText()->SetLuaState(m_Manager.GetLuaState());
    const std::string text =
        "<Effect><Name>Once</Name><Technique><Name>T<lua>print(Variable.Anything)</lua></Name></Technique></Effect>";
    ASSERT_TRUE(effect.SetMetaText(text.data(), static_cast<int>(text.size())));
    LogCapture log;
    MakeMetaEffectWithoutStaticVariables(&effect, nullptr);
    // The script reads a variable although the effect is made without any. That is logged, the
    // variable reads as 0, and the technique is still built under the name T0.
    EXPECT_TRUE(log.HasLine("Error in MakeMetaEffectWithoutStaticVariables - pNewAccessedVariables exist "))
        << log.Text();
    ASSERT_EQ(effect.GetTechniqueCount(), 1);
    EXPECT_EQ(effect.GetTechnique(0)->GetName(), "T0");
    // The id is kept as a number because the second call could replace the technique. An unchanged
    // id shows that the effect was not built again.
    const int id = effect.GetTechnique(0)->GetId();
    MakeMetaEffectWithoutStaticVariables(&effect, nullptr);
    EXPECT_EQ(effect.GetTechnique(0)->GetId(), id);
}
} // namespace
