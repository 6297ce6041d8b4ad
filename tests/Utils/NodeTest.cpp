#include "Engine/Node.h"

#include "Engine/Log.h"

#include "RegistryTools.h"
#include "Harness/WineTestEnv.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>
#include <string>

// Live heap blocks of the whole program, to see that a dropped subtree is freed.
static std::atomic<long> g_nLiveBlocks{0};

void* operator new(size_t nSize)
{
    void* p = std::malloc(nSize ? nSize : 1);
    if (!p)
        throw std::bad_alloc();
    ++g_nLiveBlocks;
    return p;
}

static void ReleaseBlock(void* p)
{
    if (p)
        --g_nLiveBlocks;
    std::free(p);
}

void operator delete(void* p) noexcept
{
    ReleaseBlock(p);
}

void operator delete(void* p, size_t) noexcept
{
    ReleaseBlock(p);
}

namespace
{
const char kKey[] = "Software\\TorvellaTest\\Settings";
const char kCopyKey[] = "Software\\TorvellaTest\\SettingsCopy";

// Seeds a REG_SZ value (sub-key relative to kKey).
void RegAdd(const std::string& subKey, const std::string& value, const std::string& data)
{
    ASSERT_TRUE(RegistryTools::SetValue(HKEY_CURRENT_USER, std::string(kKey) + (subKey.empty() ? "" : "\\" + subKey),
                                        value, REG_SZ, data));
}

// The stored text of a value, as the registry holds it (key under HKCU).
std::string StoredText(const std::string& key, const std::string& value)
{
    return RegistryTools::StoredText(HKEY_CURRENT_USER, key, value);
}

std::string TextForm(const Node& node)
{
    std::ostringstream out;
    node.WriteToStream(out, "");
    return out.str();
}

std::string TempPath(const char* pszName)
{
    return TestEnv::RunPath(pszName);
}

class NodeRegistryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        RegDeleteTreeA(HKEY_CURRENT_USER, kKey);
        RegDeleteTreeA(HKEY_CURRENT_USER, kCopyKey);
    }
    void TearDown() override { SetUp(); }
};

TEST(NodeTest, GetValueCreatesPathsOnce)
{
    Node tree;
    NodeValue& value = tree.GetValue("Monitor/Width");
    EXPECT_EQ(value.GetType(), NodeValue::TypeEmpty);
    EXPECT_TRUE(tree.HasValueOfType("Monitor", NodeValue::TypeNode));
    EXPECT_EQ(&tree.GetValue("Monitor/Width"), &value);

    value = NodeValue(1024);
    EXPECT_EQ(tree.GetValue("Monitor/Width").GetInt(), 1024);
    EXPECT_EQ(tree.GetValue("Monitor").GetNode()->GetValue("Width").GetInt(), 1024);
}

TEST(NodeTest, PathBelowAPlainValueThrowsAndCreatesNothing)
{
    Node tree;
    tree.GetValue("Volume") = NodeValue(50);
    const std::string before = TextForm(tree);
    EXPECT_THROW(tree.GetValue("Volume/Left"), Node::KeyNotFound);
    EXPECT_FALSE(tree.HasValueOfType("Volume/Left", NodeValue::TypeEmpty));
    EXPECT_EQ(TextForm(tree), before);
    EXPECT_EQ(tree.GetValue("Volume").GetInt(), 50);
}

TEST(NodeTest, GettersDoNotConvert)
{
    NodeValue f(0.5f), i(3), s("text"), e;
    EXPECT_EQ(f.GetInt(), 0);
    EXPECT_FALSE(f.GetBool());
    EXPECT_EQ(i.GetFloat(), 0.0f);
    EXPECT_TRUE(i.GetBool());
    EXPECT_EQ(i.GetString(), "");
    EXPECT_EQ(s.GetNode(), nullptr);
    EXPECT_EQ(e.GetType(), NodeValue::TypeEmpty);
}

TEST(NodeTest, FallbackCreatesTheFirstPath)
{
    Node tree;
    tree.GetValue("Resolution") = NodeValue("800x600");
    EXPECT_EQ(tree.GetValueOrFallback("Monitor1/Resolution", "Resolution").GetString(), "800x600");
    EXPECT_TRUE(tree.HasValueOfType("Monitor1/Resolution", NodeValue::TypeEmpty));

    tree.GetValue("Monitor1/Resolution") = NodeValue("1024x768");
    EXPECT_EQ(tree.GetValueOrFallback("Monitor1/Resolution", "Resolution").GetString(), "1024x768");
}

TEST(NodeTest, AssigningOverASubtreeFreesIt)
{
    Node tree;
    for (int i = 0; i < 100; ++i)
        tree.GetValue("Big/Item" + std::to_string(i)) = NodeValue(std::string(200, 'x'));
    const long nBefore = g_nLiveBlocks;
    tree.GetValue("Big") = NodeValue(1);
    EXPECT_LT(g_nLiveBlocks, nBefore - 100);
    EXPECT_EQ(tree.GetValue("Big").GetInt(), 1);
}

TEST(NodeTest, CopiesOfASubtreeValueShareIt)
{
    Node tree;
    tree.GetValue("Sub/A") = NodeValue(1);
    NodeValue copy = tree.GetValue("Sub");
    tree.GetValue("Sub") = NodeValue(2);
    ASSERT_NE(copy.GetNode(), nullptr);
    EXPECT_EQ(copy.GetNode()->GetValue("A").GetInt(), 1);
}

TEST_F(NodeRegistryTest, ValuesAreStoredAsTypedTexts)
{
    Node tree;
    tree.GetValue("Speed") = NodeValue(0.5f);
    tree.GetValue("Volume") = NodeValue(50);
    tree.GetValue("Name") = NodeValue("Hearth 2");
    tree.GetValue("Empty") = NodeValue("");
    tree.GetValue("Unset");
    tree.GetValue("Monitor1/Mode") = NodeValue(-3);
    ASSERT_TRUE(tree.SaveToRegistry(HKEY_CURRENT_USER, kKey));

    EXPECT_EQ(StoredText(kKey, "Speed"), "1: 0.500000");
    EXPECT_EQ(StoredText(kKey, "Volume"), "2: 50");
    EXPECT_EQ(StoredText(kKey, "Name"), "3: Hearth 2");
    EXPECT_EQ(StoredText(kKey, "Empty"), "<missing>");
    EXPECT_EQ(StoredText(kKey, "Unset"), "<missing>");
    EXPECT_EQ(StoredText(std::string(kKey) + "\\Monitor1", "Mode"), "2: -3");
}

struct LoadCase
{
    const char* name;
    const char* data;
    NodeValue::Type type;
    float fValue;
    int nValue;
    const char* text;
};

class NodeLoadTest : public NodeRegistryTest, public testing::WithParamInterface<LoadCase>
{
};

TEST_P(NodeLoadTest, ReadsTypedTexts)
{
    const LoadCase& c = GetParam();
    RegAdd("", "Value", c.data);
    Node tree;
    tree.GetValue("Value") = NodeValue("default");
    ASSERT_TRUE(tree.LoadFromRegistry(HKEY_CURRENT_USER, kKey));
    const NodeValue& value = tree.GetValue("Value");
    EXPECT_EQ(value.GetType(), c.type);
    EXPECT_EQ(value.GetFloat(), c.fValue);
    EXPECT_EQ(value.GetInt(), c.nValue);
    EXPECT_EQ(value.GetString(), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, NodeLoadTest,
    testing::Values(LoadCase{"Float", "1: 0.500000", NodeValue::TypeFloat, 0.5f, 0, ""},
                    LoadCase{"Int", "2: 50", NodeValue::TypeInt, 0, 50, ""},
                    LoadCase{"Hexadecimal", "2: 0x10", NodeValue::TypeInt, 0, 16, ""},
                    LoadCase{"Octal", "2: 010", NodeValue::TypeInt, 0, 8, ""},
                    LoadCase{"Text", "3: C:\\Music", NodeValue::TypeString, 0, 0, "C:\\Music"},
                    LoadCase{"TextEndsAtTab", "3: before\tafter", NodeValue::TypeString, 0, 0, "before"},
                    LoadCase{"TextKeepsLeadingBlanks", "3:   indented", NodeValue::TypeString, 0, 0, "  indented"},
                    LoadCase{"EmptyText", "3: ", NodeValue::TypeString, 0, 0, ""},
                    LoadCase{"NoPrefix", "C:\\Program Files", NodeValue::TypeString, 0, 0, "default"},
                    LoadCase{"UnknownType", "4: 1", NodeValue::TypeString, 0, 0, "default"},
                    LoadCase{"NoNumber", "2: many", NodeValue::TypeString, 0, 0, "default"}),
    [](const testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

TEST_F(NodeRegistryTest, SubKeyReplacesAValueOfTheSameName)
{
    RegAdd("Monitor1", "Mode", "2: 7");
    Node tree;
    tree.GetValue("Monitor1") = NodeValue(5);
    ASSERT_TRUE(tree.LoadFromRegistry(HKEY_CURRENT_USER, kKey));
    EXPECT_TRUE(tree.HasValueOfType("Monitor1", NodeValue::TypeNode));
    EXPECT_EQ(tree.GetValue("Monitor1/Mode").GetInt(), 7);
}

TEST_F(NodeRegistryTest, MissingKeyFails)
{
    Node tree;
    EXPECT_FALSE(tree.LoadFromRegistry(HKEY_CURRENT_USER, "Software\\TorvellaTest\\Nowhere"));
}

TEST_F(NodeRegistryTest, OverlongValueIsLoggedAndTheRestLoads)
{
    RegAdd("", "Long", "3: " + std::string(3000, 'y'));
    RegAdd("", "Short", "2: 4");
    Node tree;
    ASSERT_TRUE(tree.LoadFromRegistry(HKEY_CURRENT_USER, kKey));
    EXPECT_EQ(tree.GetValue("Short").GetInt(), 4);
    EXPECT_EQ(tree.GetValue("Long").GetType(), NodeValue::TypeEmpty);
    EXPECT_NE(g_Log.GetText().find("Settings value \"Long\""), std::string::npos);
}

TEST_F(NodeRegistryTest, ANumberOrDataInPlaceOfATypedTextIsLoggedAndSkipped)
{
    ASSERT_TRUE(RegistryTools::SetValue(HKEY_CURRENT_USER, kKey, "Gamma", REG_DWORD, "80"));
    // A plain text beside typed values is the program's own and not worth a line.
    RegAdd("", "Folder", "C:\\Program Files");
    Node tree;
    tree.GetValue("Gamma") = NodeValue(50);
    const size_t nLogStart = g_Log.GetText().size();
    ASSERT_TRUE(tree.LoadFromRegistry(HKEY_CURRENT_USER, kKey));
    EXPECT_EQ(tree.GetValue("Gamma").GetInt(), 50);
    EXPECT_FALSE(tree.HasValueOfType("Folder", NodeValue::TypeString));
    const std::string log = g_Log.GetText().substr(nLogStart);
    EXPECT_NE(log.find("Settings value \"Gamma\""), std::string::npos) << log;
    EXPECT_NE(log.find("(registry type 4)"), std::string::npos) << log;
    EXPECT_EQ(log.find("Folder"), std::string::npos) << log;
}

TEST_F(NodeRegistryTest, RoundTripLosesNothing)
{
    RegAdd("", "Speed", "1: 0.125000");
    RegAdd("", "Volume", "2: -7");
    RegAdd("", "Style", "3:  Stone hearth ");
    RegAdd("Monitor1", "Resolution", "3: 1920x1080");
    RegAdd("Monitor1\\Deeper", "Gamma", "1: 2.200000");
    RegAdd("Empty", "Ignored", "plain text");

    Node first;
    ASSERT_TRUE(first.LoadFromRegistry(HKEY_CURRENT_USER, kKey));
    ASSERT_TRUE(first.SaveToRegistry(HKEY_CURRENT_USER, kCopyKey));
    Node second;
    ASSERT_TRUE(second.LoadFromRegistry(HKEY_CURRENT_USER, kCopyKey));

    EXPECT_EQ(TextForm(second), TextForm(first));
    EXPECT_EQ(StoredText(kCopyKey, "Speed"), "1: 0.125000");
    EXPECT_EQ(StoredText(kCopyKey, "Style"), "3:  Stone hearth ");
    EXPECT_EQ(StoredText(std::string(kCopyKey) + "\\Monitor1\\Deeper", "Gamma"), "1: 2.200000");
    EXPECT_EQ(second.GetValue("Monitor1/Resolution").GetString(), "1920x1080");
    EXPECT_TRUE(second.HasValueOfType("Empty", NodeValue::TypeNode));
}

TEST(NodeFileTest, FileRoundTrip)
{
    Node tree;
    tree.GetValue("A/B/Speed") = NodeValue(0.25f);
    tree.GetValue("A/Count") = NodeValue(-12);
    tree.GetValue("Name") = NodeValue("two words");
    tree.GetValue("Unset");
    const std::string path = TempPath("torvella_node.txt");
    ASSERT_TRUE(tree.SaveToFile(path));

    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "A/B/Speed\n1\n0.25\nA/Count\n2\n-12\nName\n3\ntwo words\n");

    Node loaded;
    ASSERT_TRUE(loaded.LoadFromFile(path));
    EXPECT_EQ(TextForm(loaded), TextForm(tree));
    DeleteFileA(path.c_str());
}

TEST(NodeFileTest, OverlongLineIsAFailure)
{
    const std::string path = TempPath("torvella_node_long.txt");
    {
        std::ofstream out(path);
        out << "First\n2\n1\n" << std::string(200, 'n') << "\n2\n5\n";
    }
    Node tree;
    EXPECT_FALSE(tree.LoadFromFile(path));
    EXPECT_EQ(tree.GetValue("First").GetInt(), 1);
    DeleteFileA(path.c_str());
    EXPECT_FALSE(tree.LoadFromFile(path));
}
} // namespace
