#include "Engine/TuningControl.h"

#include "Engine/Log.h"
#include "Engine/Storage.h"
#include "Harness/LogCapture.h"
#include "Harness/WineTestEnv.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cfloat>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
std::string TempPath(const std::string& name)
{
    return TestEnv::RunPath(name);
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void RemoveWithBackups(const std::string& path)
{
    DeleteFileA(path.c_str());
    DeleteFileA((path + ".tmp").c_str());
    for (int i = 1; i <= 6; ++i)
        DeleteFileA((path + ".bak" + std::to_string(i)).c_str());
}

// Parameter lines of a saved file (without the state lines).
std::string Saved(TuningControl& control, const std::string& name)
{
    const std::string path = TempPath(name);
    RemoveWithBackups(path);
    EXPECT_TRUE(control.SaveFile(path));
    std::string text = ReadText(path);
    RemoveWithBackups(path);
    return text;
}

const int kKeep = TuningControl::CStructLoader::ParseKeepDisabled;

class RecordingHandler : public TuningControl::CChangeHandler
{
public:
    void OnTuningChanged(const std::string& name, const float& value) override
    {
        m_Calls.push_back(name + "=" + std::to_string(value));
    }
    std::vector<std::string> m_Calls;
};

TEST(TuningControlTest, HeldValueSurvivesEditsAndReloads)
{
    TuningControl control;
    const std::string path = TempPath("torvella_reload.txt");
    WriteText(path, "Fire.Rate[] 1; 2; 3\n");
    ASSERT_TRUE(control.LoadFile(path, kKeep));
    float& rate = control.GetValue("Fire.Rate");
    EXPECT_EQ(rate, 1.0f);

    TuningControl::CLeaf* pLeaf = control.GetRoot().FindLeafByPath({"Fire", "Rate"});
    pLeaf->RemoveValue(0);
    EXPECT_EQ(rate, 2.0f);
    pLeaf->InsertValue(-1);
    pLeaf->ChangeValue(0, 4);
    EXPECT_EQ(rate, 4.0f);
    for (int i = 0; i < 20; ++i)
        pLeaf->InsertValue(0);

    // A reload with fewer values, then one with more.
    WriteText(path, "Fire.Rate 7\n");
    EXPECT_TRUE(control.LoadFile(path, kKeep));
    EXPECT_EQ(rate, 7.0f);
    WriteText(path, "Fire.Rate[] 8; 9; 10; 11; 12; 13; 14; 15; 16; 17; 18; 19; 20; 21; 22; 23; 24; 25; 26; 27; 28\n");
    EXPECT_TRUE(control.LoadFile(path, kKeep));
    EXPECT_EQ(rate, 8.0f);
    rate = 3.5f;
    EXPECT_EQ(control.GetValue("Fire.Rate"), 3.5f);
    DeleteFileA(path.c_str());
}

TEST(TuningControlTest, AskingEnablesADisabledParameter)
{
    TuningControl control;
    const std::string path = TempPath("torvella_disabled.txt");
    WriteText(path, "#Fire.Size 3 1000\nFire.Rate 2\n");
    ASSERT_TRUE(control.LoadFile(path, kKeep));
    DeleteFileA(path.c_str());
    EXPECT_EQ(Saved(control, "torvella_s1.txt"), "#Fire.Size 3.0000000000 1000.0000000000\n"
                                                 "#Fire.Rate 2.0000000000\n");
    EXPECT_EQ(control.GetValue("Fire.Size"), 3.0f);
    EXPECT_EQ(Saved(control, "torvella_s2.txt"), "Fire.Size 3.0000000000 1000.0000000000\n"
                                                 "#Fire.Rate 2.0000000000\n");
}

TEST(TuningControlTest, DefaultsOnlyForNewParameters)
{
    TuningControl control;
    EXPECT_FALSE(control.HasChanges());
    EXPECT_EQ(control.GetValue("A.b", 2.5f), 2.5f);
    EXPECT_TRUE(control.HasChanges());
    EXPECT_EQ(control.GetValue("A.b", 9.0f), 2.5f);
    EXPECT_EQ(control.GetValue("A.c"), 0.0f);
    EXPECT_TRUE(control.HasParameter("A.c"));
    EXPECT_FALSE(control.HasParameter("A.d"));

    TuningControl::CValue* pValue = control.GetParameter("A.e", 4.0f);
    EXPECT_EQ(pValue->m_fValue, 4.0f);
    EXPECT_TRUE(pValue->m_bUsed);
    EXPECT_EQ(control.GetParameter("A.e", 1.0f), pValue);

    EXPECT_EQ(control.GetValues("V.list"), std::vector<float>{0.0f});
    EXPECT_TRUE(control.GetRoot().FindLeafByPath({"V", "list"})->IsVector());
}

TEST(TuningControlTest, BindingToSeveralNames)
{
    TuningControl control;
    RecordingHandler handler;
    control.SetChangeHandler(&handler);
    std::vector<std::vector<float>> calls;
    control.Bind("C.x", "C.y", "C.z", [&](float x, float y, float z) { calls.push_back({x, y, z}); });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::vector<float>{0, 0, 0}));
    // Created last name first.
    auto& leaves = control.GetRoot().FindBranch("C")->m_Leaves;
    EXPECT_EQ(leaves.front().first, "z");
    EXPECT_TRUE(handler.m_Calls.empty());

    control.GetValue("C.y") = 5;
    control.OnValueChanged(5, "C.y");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], (std::vector<float>{0, 5, 0}));
    EXPECT_EQ(handler.m_Calls, std::vector<std::string>{"C.y=5.000000"});

    control.NotifyAll();
    EXPECT_EQ(calls.size(), 5u);

    control.Unbind("C\\.[xz]");
    control.OnValueChanged(5, "C.x");
    EXPECT_EQ(calls.size(), 5u);
    control.OnValueChanged(5, "C.y");
    EXPECT_EQ(calls.size(), 6u);
}

TEST(TuningControlTest, SingleBindingsRunInOrder)
{
    TuningControl control;
    std::vector<std::string> calls;
    control.Bind("A.v", [&](float v) { calls.push_back("first " + std::to_string(static_cast<int>(v))); });
    control.Bind("A.v", [&](float v) { calls.push_back("second " + std::to_string(static_cast<int>(v))); });
    control.GetValue("A.v") = 3;
    control.NotifyParameter("A.v");
    control.OnValueChanged(8, "A.v");
    EXPECT_EQ(calls, (std::vector<std::string>{"first 0", "second 0", "first 3", "second 3", "first 8", "second 8"}));
}

TEST(TuningControlTest, RenameRuleSharesOneParameter)
{
    TuningControl control;
    float fLogs = -1, fStones = -1, fOther = -1;
    control.Bind("Scene.Materials.Bump_Logs_01.Shininess", [&](float v) { fLogs = v; });
    control.Bind("Scene.Materials.bump_Logs_02.Shininess", [&](float v) { fStones = v; });
    control.Bind("Scene.Materials.Plain.Shininess", [&](float v) { fOther = v; });
    control.GetValue("BumpMaterials.Logs.Shininess", 0) = 0;
    fLogs = fStones = -1;

    control.AddRenameRule(".*Materials\\.[Bb]ump_(.+?)_.+\\.(.+)", "BumpMaterials.\\1.\\2");
    EXPECT_EQ(fLogs, 0.0f);
    EXPECT_EQ(fStones, 0.0f);
    EXPECT_EQ(fOther, 0.0f);
    EXPECT_TRUE(control.GetRoot()
                    .FindLeafByPath({"Scene", "Materials", "Bump_Logs_01", "Shininess"})
                    ->GetDescription()
                    .m_bDisabled);

    control.GetValue("BumpMaterials.Logs.Shininess") = 40;
    control.OnValueChanged(40, "BumpMaterials.Logs.Shininess");
    EXPECT_EQ(fLogs, 40.0f);
    EXPECT_EQ(fStones, 40.0f);

    // Bindings made after the rule keep their names.
    float fLater = -1;
    control.Bind("Scene.Materials.Bump_Logs_03.Shininess", [&](float v) { fLater = v; });
    control.OnValueChanged(41, "BumpMaterials.Logs.Shininess");
    EXPECT_EQ(fLater, 0.0f);
}

struct RenameCase
{
    const char* replacement;
    const char* expected;
};

class RenameExpansionTest : public testing::TestWithParam<RenameCase>
{
};

TEST_P(RenameExpansionTest, Expands)
{
    TuningControl control;
    control.AddRenameRule("(a+)(b*)(x)?", GetParam().replacement);
    EXPECT_EQ(control.ApplyRenameRules("aab"), GetParam().expected);
    EXPECT_EQ(control.ApplyRenameRules("zzz"), "");
}

INSTANTIATE_TEST_SUITE_P(Replacements, RenameExpansionTest,
                         testing::Values(RenameCase{"&.\\1", "aab.aa"}, RenameCase{"[\\2][\\3][\\7]", "[b][][]"},
                                         RenameCase{"\\&\\\\", "&\\"}, RenameCase{"end\\", "end"}));

TEST(TuningControlTest, SaveKeepsFiveBackups)
{
    TuningControl control;
    const std::string path = TempPath("torvella_values.txt");
    RemoveWithBackups(path);
    float& value = control.GetValue("V");
    value = 0;
    ASSERT_TRUE(control.SaveFile(path));
    EXPECT_TRUE(Exists(path));
    EXPECT_FALSE(Exists(path + ".bak1"));
    for (int i = 1; i < 6; ++i)
    {
        value = static_cast<float>(i);
        ASSERT_TRUE(control.SaveFile(path));
    }
    EXPECT_EQ(ReadText(path), "V 5.0000000000\n");
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(ReadText(path + ".bak" + std::to_string(i)), "V " + std::to_string(5 - i) + ".0000000000\n");
    EXPECT_FALSE(Exists(path + ".bak6"));
    EXPECT_FALSE(Exists(path + ".tmp"));
    RemoveWithBackups(path);

    EXPECT_FALSE(control.SaveFile(TempPath("no\\such\\folder\\values.txt")));
}

TEST(TuningControlTest, SaveWritesStateAndSelection)
{
    TuningControl control;
    const std::string path = TempPath("torvella_state.txt");
    WriteText(path, "A.b 1\nA.v[] 1; 2\n%A\n%A.v[]\n(A.b)\n");
    ASSERT_TRUE(control.LoadFile(path, kKeep));
    EXPECT_EQ(control.GetCurrentName(), "A.b");
    control.GetValue("A.b");
    control.GetValues("A.v");
    EXPECT_EQ(Saved(control, "torvella_state_out.txt"),
              "A.b 1.0000000000\nA.v[] 1.0000000000; 2.0000000000\n%A \n%A.v[] \n(A.b) \n");

    TuningControl fresh;
    fresh.GetValue("A.b");
    EXPECT_EQ(Saved(fresh, "torvella_state_out.txt"), "A.b 0.0000000000\n");
    DeleteFileA(path.c_str());
}

// Numbers at the edge of the float range, the deepest name a line may hold,
// its open branch and its selection: all of it written, read and written
// again gives the same text.
TEST(TuningControlTest, EdgesSurviveSaveAndReload)
{
    const std::string kMax = "340282346638528859811704183484516925440";
    std::string deep = "Edge";
    for (unsigned i = 1; i < TuningControl::CStructLoader::MaxNameParts; ++i)
        deep += ".L" + std::to_string(i);
    const std::string deepBranch = deep.substr(0, deep.rfind('.'));
    const std::string path = TempPath("torvella_edges.txt");
    WriteText(path, "Edge.Max " + kMax + " <-" + kMax + ", " + kMax + ">\n"
                    "Edge.Min -3.4028235e38 1e38\n"
                    "Edge.Vector[] 3.4028235e38; -" + kMax + "; 0\n"
                    "Edge.Int 3.4028235e38 (int)\n"
                    "Edge.Label 1 {Top = 3.4028235e38} {Bottom = -3.4028235e38}\n"
                    "Edge.Fine 1 1e-10\n" +
                    deep + " 1\n"
                    "%Edge\n"
                    "%" + deepBranch + "\n"
                    "(" + deep + ")\n");
    const size_t nLogStart = g_Log.GetText().size();
    TuningControl control;
    ASSERT_TRUE(control.LoadFile(path, kKeep));
    EXPECT_EQ(control.GetCurrentName(), deep);
    // The program asks for them: written enabled, so the selection stays on.
    EXPECT_EQ(control.GetValue("Edge.Max"), FLT_MAX);
    EXPECT_EQ(control.GetValue("Edge.Min"), -FLT_MAX);
    control.GetValue(deep);
    const std::string saved = Saved(control, "torvella_edges_out.txt");
    EXPECT_EQ(saved.find("inf"), std::string::npos) << saved;
    EXPECT_NE(saved.find("(" + deep + ") \n"), std::string::npos) << saved;

    WriteText(path, saved);
    TuningControl reloaded;
    ASSERT_TRUE(reloaded.LoadFile(path, kKeep));
    EXPECT_EQ(reloaded.GetCurrentName(), deep);
    for (const char* pszName : {"Edge.Max", "Edge.Min"})
        reloaded.GetValue(pszName);
    reloaded.GetValue(deep);
    EXPECT_EQ(Saved(reloaded, "torvella_edges_out.txt"), saved);
    EXPECT_EQ(g_Log.GetText().size(), nLogStart) << g_Log.GetText().substr(nLogStart);
    DeleteFileA(path.c_str());
}

TEST(TuningControlTest, LoadFileGoesOnAfterABadLine)
{
    TuningControl control;
    const std::string path = TempPath("torvella_bad.txt");
    WriteText(path, "A.one 1\nA.two 2 junk\nA.three nan\nA.four 4\n");
    const size_t nLogStart = g_Log.GetText().size();
    EXPECT_FALSE(control.LoadFile(path, kKeep));
    // Text after a line's last element is logged; the line is read.
    EXPECT_NE(g_Log.GetText().find("Get : Error: Expected command or object tag [Line: 1; Column: 8]\n", nLogStart),
              std::string::npos);
    EXPECT_EQ(control.GetValue("A.two"), 2.0f);
    // "ошибка описания параметра в строке 3 'A.three nan'"
    const std::string message = "\xEE\xF8\xE8\xE1\xEA\xE0 \xEE\xEF\xE8\xF1\xE0\xED\xE8\xFF "
                                "\xEF\xE0\xF0\xE0\xEC\xE5\xF2\xF0\xE0 \xE2 \xF1\xF2\xF0\xEE\xEA\xE5 3 'A.three nan'\n";
    EXPECT_NE(g_Log.GetText().find(message, nLogStart), std::string::npos);
    EXPECT_TRUE(control.HasParameter("A.four"));
    EXPECT_FALSE(control.HasParameter("A.three"));
    DeleteFileA(path.c_str());

    const size_t nMissingStart = g_Log.GetText().size();
    EXPECT_FALSE(control.LoadFile(path, kKeep));
    EXPECT_NE(g_Log.GetText().find("ERROR: File '" + path + "' not found\n", nMissingStart), std::string::npos);
}

// A file far larger than any control file is refused before a line of it is
// read, by each loader that takes files from outside; what was loaded stays.
TEST(TuningControlTest, FilesFarLargerThanAControlFileAreRefused)
{
    std::string large = "Large.first 1\n";
    while (large.size() <= 1024 * 1024)
        large += "; a comment line, many of which fill the file past the bound\n";
    const std::string folder = TestEnv::RunPath("LargeControl");
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string path = folder + "\\LARGE.TXT";
    WriteText(path, large);
    Storage::CDiskStorage disk;
    disk.SetRoot(folder.c_str());
    Storage::CMainStorage::GetInstance()->AddStorage(&disk, true);

    TuningControl control;
    control.GetValue("Kept", 5.0f);
    LogCapture log;
    EXPECT_FALSE(control.LoadFile(path, kKeep));
    EXPECT_FALSE(control.LoadFileOrResource(path, 107, kKeep));
    EXPECT_FALSE(control.LoadFromStorage("LARGE.TXT", kKeep));
    Storage::CMainStorage::GetInstance()->RemoveStorage(&disk);
    // One refusal per load, in the order of the loads, each naming what it
    // refused and the bound.
    const std::string refused = " is larger than 1048576 bytes; not loaded";
    std::vector<std::string> refusals;
    for (const std::string& line : log.Lines())
        if (line.find("not loaded") != std::string::npos)
            refusals.push_back(line);
    EXPECT_EQ(refusals, (std::vector<std::string>{"ERROR: File '" + path + "'" + refused,
                                                  "ERROR: File '" + path + "'" + refused,
                                                  "ERROR: File 'LARGE.TXT'" + refused}))
        << log.Text();
    EXPECT_FALSE(control.HasParameter("Large.first"));
    EXPECT_EQ(control.GetValue("Kept"), 5.0f);
}

TEST(TuningControlTest, ResourceLoadingStopsAtABadLine)
{
    TuningControl control;
    EXPECT_FALSE(control.LoadFileOrResource(TempPath("torvella_missing.txt"), 107, kKeep));
    EXPECT_TRUE(control.HasParameter("A.first"));
    // Text after the last element does not fail a line; a line that is no
    // statement ends the reading.
    EXPECT_TRUE(control.HasParameter("A.second"));
    EXPECT_FALSE(control.HasParameter("A.third"));
    EXPECT_FALSE(control.HasParameter("A.fourth"));

    TuningControl none;
    EXPECT_FALSE(none.LoadFileOrResource(TempPath("torvella_missing.txt"), 999, kKeep));
}

struct FilterCase
{
    const char* text;
    const char* normalised;
    bool whole;
    size_t words;
};

class FilterTest : public testing::TestWithParam<FilterCase>
{
};

TEST_P(FilterTest, TextIsNormalised)
{
    TuningControl control;
    const FilterCase& c = GetParam();
    EXPECT_EQ(control.GetFilter().SetText(c.text), c.whole);
    EXPECT_EQ(control.GetFilter().GetText(), c.normalised);
    EXPECT_EQ(control.GetFilter().GetWords().size(), c.words);
}

INSTANTIATE_TEST_SUITE_P(Texts, FilterTest,
                         testing::Values(FilterCase{"Fire . Smoke", "Fire.Smoke", false, 2},
                                         FilterCase{"Fire..Smoke", "Fire.Smoke", false, 2},
                                         FilterCase{"Fire.", "Fire.", true, 1}, FilterCase{".", ".", true, 0},
                                         FilterCase{"", "", true, 0}, FilterCase{"Fi-re", "Fi", false, 1}));

TEST(TuningControlTest, FilterSelectsRows)
{
    TuningControl control;
    control.GetValue("Particles.Fire1.Size");
    control.GetValue("Particles.Smoke.Size");
    control.GetValue("Flames.Rate");
    control.GetRoot().SetOpen(true);
    control.GetFilter().SetText("FIRE.SIZE");
    // Root, Particles, Fire1, Size.
    EXPECT_EQ(control.GetRoot().GetRowCount(), 4);
    control.MoveSelection(3);
    EXPECT_EQ(control.GetCurrentName(), "Particles.Fire1.Size");
    EXPECT_FALSE(control.GetFilter().Backspace());
    EXPECT_EQ(control.GetFilter().GetText(), "FIRE.SIZ");
}

TEST(TuningControlTest, SelectionStaysInsideTheRows)
{
    TuningControl control;
    control.MoveSelection(0);
    EXPECT_EQ(control.GetCurrentRow(), 0);
    EXPECT_EQ(control.GetCurrentNode(), &control.GetRoot());

    control.GetValue("A");
    control.GetValue("B");
    control.GetRoot().SetOpen(true);
    control.MoveSelection(-1);
    EXPECT_EQ(control.GetCurrentRow(), 0);
    control.MoveSelection(+5);
    EXPECT_EQ(control.GetCurrentRow(), 2);
    EXPECT_EQ(control.GetCurrentName(), "B");
    EXPECT_TRUE(control.GetCurrentNode()->IsCurrent());
    control.MoveSelection(+1);
    EXPECT_EQ(control.GetCurrentRow(), 2);

    control.SelectParameter({"A"}, -1);
    EXPECT_EQ(control.GetCurrentName(), "A");
}
} // namespace
