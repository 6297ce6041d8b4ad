// The effect manager over the effect files among this program's resources:
// the scan, the search by name pattern and condition, meta effects built per
// set of values and cached, rebuilt files told to observers, the program's
// manager and what it does not read.
#include "Engine/EffectLoader.h"
#include "Engine/EffectManager.h"
#include "Engine/Storage.h"
#include "Harness/LogCapture.h"
#include "Harness/WineTestEnv.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <sys/utime.h>

#include <fstream>
#include <string>
#include <vector>

namespace
{
// Checks the effect manager from the first search to live reloading, mostly over the effect files
// in the program's resources. A search by name pattern and texture set makes the manager scan its
// storage, then returns an effect that the manager owns and builds when it is first needed. Meta
// effects are copied, expanded for given values and put in a cache keyed by file name and values,
// which is emptied when a file changes. Tests that need changing files use a disk folder of their
// own. This helper turns a null result into "(none)", so tables can expect a failed search and
// failures print names instead of pointers.
std::string NameOf(const Effect* pEffect)
{
    return pEffect ? pEffect->GetName() : "(none)";
}

class EffectManagerTest : public testing::Test
{
protected:
    // The storage must be declared before the manager, which keeps its address: members are
    // constructed in this order and destroyed in reverse. Each test gets a new pair, so scans,
    // caches and material set names do not carry over.
    Storage::CMainStorage m_Storage;
    EffectManager m_Manager{&m_Storage};
};

TEST_F(EffectManagerTest, FindsTheFirstEffectWhoseWholeNameMatchesAndWhoseConditionIsTheOfferedSet)
{
    struct Case
    {
        std::vector<std::string> textures;
        const char* pszPattern;
        const char* pszExpected;
    };
    // The order of the offered textures does not matter, but the set must equal the condition:
    // Diffuse alone does not find an effect that also wants Light. Letter case counts in both
    // patterns and texture names.
    const Case cases[] = {
        // Neither XBasicDiffuse (whole name) nor BasicDiffuseLight (condition).
        {{"Diffuse"}, "Basic.*", "BasicDiffuse"},
        {{"Diffuse", "Light"}, "Basic.*", "BasicDiffuseLight"},
        {{"Light", "Diffuse"}, "Basic.*", "BasicDiffuseLight"},
        {{"Diffuse", "Bump"}, "Basic.*", "BasicBumpDiffuse"},
        // A map offered twice is not another map.
        {{"Diffuse", "Diffuse"}, "Basic.*", "(none)"},
        {{"Diffuse", "Light", "Light"}, "Basic.*", "(none)"},
        {{}, "Basic.*", "BasicNothing"},
        {{"Diffuse"}, "XBasic.*", "XBasicDiffuse"},
        {{"Diffuse"}, "basic.*", "(none)"},
        {{"Diffuse"}, "Diffuse", "(none)"},
        {{"diffuse"}, "Basic.*", "(none)"},
        {{"Diffuse", "Diffuse2"}, "MatDiffMix.*", "MatDiffMixDiffuse2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NameOf(m_Manager.FindEffect(c.textures, c.pszPattern)), c.pszExpected) << c.pszPattern;

    // Every .xml resource was scanned once, the others not at all.
    EXPECT_EQ(m_Manager.GetEffectFileCount(), 9u);
    LogCapture log;
    // The unclosed parenthesis makes the pattern an invalid regular expression. The search must
    // answer with null and a log line, not with an exception.
    EXPECT_EQ(m_Manager.FindEffect({"Diffuse"}, "Basic("), nullptr);
    EXPECT_TRUE(log.HasLine("Error: bad effect name pattern \"Basic(\"")) << log.Text();
}

TEST_F(EffectManagerTest, AnEffectIsBuiltOnFirstUseAndStaysTheSame)
{
    Effect* pEffect = m_Manager.FindEffect({"Diffuse"}, "BasicDiffuse");
    ASSERT_NE(pEffect, nullptr);
    // Scanned resources carry their names in upper case, and this spelling is the one used as
    // cache key for meta effects.
    EXPECT_EQ(pEffect->GetFileName(), "BASICDIFFUSE.XML");
    ASSERT_EQ(pEffect->GetTechniqueCount(), 1);
    EXPECT_EQ(pEffect->GetTechnique(0)->GetPass(0)->GetTextures().size(), 1u);
    // A wider pattern leads to the same object, so pointers from earlier searches and later ones
    // can be compared directly.
    EXPECT_EQ(m_Manager.FindEffect({"Diffuse"}, "Basic.*"), pEffect);
    EXPECT_EQ(m_Manager.GetEffectByName("BasicDiffuse"), pEffect);
    EXPECT_EQ(m_Manager.GetEffectByName("Basic"), nullptr);
}

TEST_F(EffectManagerTest, AFileThatDoesNotLoadGivesAnEffectWithoutTechniquesAndItsMessages)
{
    LogCapture log;
    // The effect is found by name and condition although its document is not valid XML, so those
    // two are read apart from the build. The failed build then leaves an effect without
    // techniques, not a null pointer.
    Effect* pEffect = m_Manager.FindEffect({"Alpha"}, "BasicBroken");
    ASSERT_NE(pEffect, nullptr);
    EXPECT_EQ(pEffect->GetTechniqueCount(), 0);
    EXPECT_TRUE(log.Contains("Messages on load effect file BASICBROKEN.XML:\nError: effect document is not valid XML"))
        << log.Text();
}

TEST_F(EffectManagerTest, TheMaterialSetsEffectsComeFirstOverAllFiles)
{
    m_Manager.SetMaterialSetName("Hearth");
    // The pattern does not mention the set, yet it finds the effect with the prefix Hearth. The
    // set's own effect wins over the plain BasicDiffuse.
    EXPECT_EQ(NameOf(m_Manager.FindEffect({"Diffuse"}, "Basic.*")), "Hearth.BasicDiffuse");
    // Where the set has no effect for these textures, the search falls back to the plain ones.
    EXPECT_EQ(NameOf(m_Manager.FindEffect({"Diffuse", "Light"}, "Basic.*")), "BasicDiffuseLight");
    EXPECT_EQ(NameOf(m_Manager.GetEffectByName("BasicDiffuse")), "Hearth.BasicDiffuse");
    EXPECT_EQ(NameOf(m_Manager.GetEffectByName("BasicNothing")), "BasicNothing");
    LogCapture log;
    m_Manager.SetMaterialSetName("Other");
    EXPECT_TRUE(log.HasLine("EffectManager::SetMaterialSetName(): Material set name is already set. Loaded "
                            "materials won't be changed."))
        << log.Text();
    // The second name does take effect despite the logged notice: Hearth is no longer preferred,
    // and with no match for Other the plain effect is returned.
    EXPECT_EQ(NameOf(m_Manager.FindEffect({"Diffuse"}, "Basic.*")), "BasicDiffuse");
}

// What a material does with a meta effect: expand it for its values, build
// it, and keep it in the manager's cache for materials with the same values.
class MetaEffectBuilder
{
public:
    explicit MetaEffectBuilder(EffectManager& manager) : m_Manager(manager) {}

    // The value is taken by copy because the expansion below needs the address of a variable that
    // this call owns.
    Effect* Get(const Effect& meta, DWORD mixType)
    {
        const CompiledEffectValues values = {{"MatDiffMixType", mixType}};
        if (Effect* pCached = m_Manager.FindCompiledEffect(meta.GetFileName(), values))
            return pCached;
        // The work is done on a copy, so the meta effect stays unbuilt and can be expanded again
        // for other values.
        Effect built(meta);
        LuaVariableMap variables = {{"MatDiffMixType", &mixType}};
        // The text must be expanded before it is built, since the build reads the expanded text.
        // The map points at the parameter and is not used after this call.
        built.GetMetaText()->Update(&variables);
        built.BuildFromMetaText();
        ++m_nBuilds;
        m_Manager.AddCompiledEffect(meta.GetFileName(), values, built);
        // The local effect ends with this function, so the caller is given the cached one, which
        // also makes later calls return the same pointer.
        return m_Manager.FindCompiledEffect(meta.GetFileName(), values);
    }

    int m_nBuilds = 0;

private:
    EffectManager& m_Manager;
};

TEST_F(EffectManagerTest, AMetaEffectIsFoundUnbuiltAndBuiltOncePerSetOfValues)
{
    Effect* pMeta = m_Manager.FindEffect({"Diffuse2", "Diffuse"}, "MatDiffMix.*");
    ASSERT_NE(pMeta, nullptr);
    EXPECT_TRUE(pMeta->IsMeta());
    EXPECT_FALSE(pMeta->IsBuilt());
    // A meta effect has no techniques until its text has been expanded for some values.
    EXPECT_EQ(pMeta->GetTechniqueCount(), 0);
    EXPECT_EQ(pMeta->GetFileName(), "MATDIFFMIX.XML");

    MetaEffectBuilder builder(m_Manager);
    Effect* pAdd = builder.Get(*pMeta, 1);
    Effect* pSubtract = builder.Get(*pMeta, 2);
    // Asking for value 1 again after value 2 was added must give the old pointer: new cache
    // entries may not move existing ones.
    EXPECT_EQ(builder.Get(*pMeta, 1), pAdd);
    EXPECT_EQ(builder.Get(*pMeta, 2), pSubtract);
    // Four requests with two different values cost two builds.
    EXPECT_EQ(builder.m_nBuilds, 2);
    EXPECT_FALSE(pMeta->IsBuilt());

    struct Expected
    {
        Effect* pEffect;
        const char* pszTechnique;
        DWORD colorOp;
    };
    // Value 1 must give technique Mix1 with an add operation and value 2 Mix2 with a subtract,
    // which proves that the value reached the expanded text.
    for (const Expected& e : {Expected{pAdd, "Mix1", D3DTOP_ADD}, Expected{pSubtract, "Mix2", D3DTOP_SUBTRACT}})
    {
        ASSERT_NE(e.pEffect, nullptr);
        EXPECT_TRUE(e.pEffect->IsBuilt());
        EXPECT_EQ(e.pEffect->GetName(), "MatDiffMixDiffuse2");
        ASSERT_EQ(e.pEffect->GetTechniqueCount(), 1);
        const Technique& technique = *e.pEffect->GetTechnique(0);
        EXPECT_EQ(technique.GetName(), e.pszTechnique);
        const Pass& pass = *e.pEffect->GetTechnique(0)->GetPass(0);
        ASSERT_EQ(pass.GetTextureStageStates().size(), 1u);
        EXPECT_EQ(pass.GetTextureStageStates()[0].variable->GetDWORD(), e.colorOp);
    }
}

TEST_F(EffectManagerTest, TheCacheKeepsOneEffectPerFileAndValues)
{
    Effect first, second, other;
    first.SetName("first");
    second.SetName("second");
    other.SetName("other");
    m_Manager.AddCompiledEffect("A.XML", {{"X", 1}}, first);
    m_Manager.AddCompiledEffect("A.XML", {{"X", 1}}, second);
    m_Manager.AddCompiledEffect("A.XML", {{"X", 1}, {"Y", 0}}, other);
    // Adding under an existing key replaces the effect, so the later one is found.
    EXPECT_EQ(NameOf(m_Manager.FindCompiledEffect("A.XML", {{"X", 1}})), "second");
    // A value of zero is still part of the key: the entry with Y equal to 0 is separate from the
    // one without Y.
    EXPECT_EQ(NameOf(m_Manager.FindCompiledEffect("A.XML", {{"X", 1}, {"Y", 0}})), "other");
    EXPECT_EQ(m_Manager.FindCompiledEffect("A.XML", {{"X", 2}}), nullptr);
    EXPECT_EQ(m_Manager.FindCompiledEffect("B.XML", {{"X", 1}}), nullptr);
    // An empty set of values is a key like any other, not a wildcard for the file.
    EXPECT_EQ(m_Manager.FindCompiledEffect("A.XML", {}), nullptr);
}

TEST_F(EffectManagerTest, OneFileLoadsOutsideTheScan)
{
    std::shared_ptr<Effect> pEffect = m_Manager.LoadEffectFile("BasicDiffuseLight.xml");
    ASSERT_NE(pEffect, nullptr);
    EXPECT_EQ(pEffect->GetName(), "BasicDiffuseLight");
    EXPECT_EQ(pEffect->GetTechniqueCount(), 1);
    // Loading one file directly does not start the scan, so the count is still zero.
    EXPECT_EQ(m_Manager.GetEffectFileCount(), 0u);
    LogCapture log;
    EXPECT_EQ(m_Manager.LoadEffectFile("Missing.xml"), nullptr);
    // The same broken file yields null here, whereas a search returns an effect without
    // techniques. Callers of the two must check different things.
    EXPECT_EQ(m_Manager.LoadEffectFile("BasicBroken.xml"), nullptr);
    EXPECT_TRUE(log.Contains("Error: can't open effect file Missing.xml\n")) << log.Text();
}

TEST(EffectManagerStorage, TheProgramsManagerReadsNothingFromFoldersBesideTheResources)
{
    const std::string folder = TestEnv::RunPath("BesideTheProgram");
    CreateDirectoryA(folder.c_str(), nullptr);
    // The temporary stream is destroyed at the end of the statement, which closes the file before
    // it is looked for.
    std::ofstream(folder + "\\Planted.xml")
        << "<Effect><Name>BasicPlanted</Name><Condition><Texture>Diffuse</Texture></Condition></Effect>";
    Storage::CDiskStorage disk;
    disk.SetRoot(folder.c_str());
    Storage::CMainStorage storage;
    storage.AddStorage(&disk, true);
    // The storage itself can open the planted file. The null results below therefore come from the
    // manager's choice of sources, not from a missing file.
    ASSERT_NE(storage.OpenFile("Planted.xml"), nullptr);

    EffectManager manager(&storage);
    EXPECT_EQ(manager.FindEffect({"Diffuse"}, "BasicPlanted"), nullptr);
    EXPECT_EQ(manager.GetEffectFileCount(), 9u);
    EXPECT_EQ(manager.LoadEffectFile("Planted.xml"), nullptr);
}

// The updates are kept as weak pointers, so recording an effect does not keep it alive.
class CountingObserver : public EffectUpdateObserver
{
public:
    void OnEffectUpdate(const std::weak_ptr<Effect>& effect) override { m_Updates.push_back(effect); }
    std::vector<std::weak_ptr<Effect>> m_Updates;
};

void WriteEffect(const std::string& path, const char* pszTechnique, time_t modified)
{
    std::ofstream(path, std::ios::trunc) << "<Effect><Name>Live</Name><Condition><Texture>Diffuse</Texture>"
                                         << "</Condition><Technique><Name>" << pszTechnique
                                         << "</Name></Technique></Effect>";
    // The time is set by hand because two quick writes could otherwise carry the same time. It
    // must follow the write, which would replace it; the stream above is already closed by then.
    _utimbuf times = {modified, modified};
    ASSERT_EQ(_utime(path.c_str(), &times), 0);
}

TEST(EffectManagerUpdates, AChangedFileIsRebuiltTheCacheEmptiedAndObserversTold)
{
    const std::string folder = TestEnv::RunPath("LiveEffects");
    CreateDirectoryA(folder.c_str(), nullptr);
    WriteEffect(folder + "\\Live.xml", "Before", 1600000000);
    Storage::CDiskStorage disk;
    disk.SetRoot(folder.c_str());
    EffectManager manager(&disk);
    // This first search makes the manager read the file with its old time, which gives the later
    // update something to compare with.
    ASSERT_EQ(NameOf(manager.FindEffect({"Diffuse"}, "Live")), "Live");
    // This entry is planted only so that its disappearance after the update can be observed.
    manager.AddCompiledEffect("Live.xml", {}, Effect());

    CountingObserver observer;
    manager.AddObserver(&observer);
    manager.UpdateEffectFiles();
    // An unchanged file must not be announced, or observers would renew their materials for
    // nothing.
    EXPECT_TRUE(observer.m_Updates.empty());

    WriteEffect(folder + "\\Live.xml", "After", 1600000100);
    LogCapture log;
    manager.UpdateEffectFiles();
    EXPECT_TRUE(log.HasLine("Update effect file: Live")) << log.Text();
    ASSERT_EQ(observer.m_Updates.size(), 1u);
    Effect* pEffect = manager.FindEffect({"Diffuse"}, "Live");
    ASSERT_NE(pEffect, nullptr);
    // Observers receive the same rebuilt effect that a search returns, so both sides work with one
    // object.
    EXPECT_EQ(observer.m_Updates[0].lock().get(), pEffect);
    EXPECT_EQ(pEffect->GetTechnique(0)->GetName(), "After");
    EXPECT_EQ(manager.FindCompiledEffect("Live.xml", {}), nullptr);
    // The observer is declared after the manager and so is destroyed first; it leaves the
    // manager's list while both still exist.
    manager.RemoveObserver(&observer);
}

TEST(EffectManagerStorage, AFileLargerThanAnyEffectIsNotRead)
{
    const std::string folder = TestEnv::RunPath("LargeEffects");
    CreateDirectoryA(folder.c_str(), nullptr);
    std::string large = "<Effect><Name>Large</Name><Condition><Texture>Diffuse</Texture></Condition></Effect>";
    // The padding makes the file one byte larger than the limit.
    large += std::string(EffectLoader::MaxDocumentBytes + 1 - large.size(), ' ');
    std::ofstream(folder + "\\Large.xml", std::ios::binary) << large;
    WriteEffect(folder + "\\Live.xml", "Main", 1600000000);
    Storage::CDiskStorage disk;
    disk.SetRoot(folder.c_str());
    EffectManager manager(&disk);

    LogCapture log;
    EXPECT_EQ(manager.FindEffect({"Diffuse"}, "Large"), nullptr);
    // The small file next to the large one must still be found: a refused file does not end the
    // scan.
    EXPECT_EQ(NameOf(manager.FindEffect({"Diffuse"}, "Live")), "Live");
    EXPECT_EQ(manager.LoadEffectFile("Large.xml"), nullptr);
    const std::string refused = "Error: effect file Large.xml is larger than 1048576 bytes; not loaded\n";
    // The complete log is compared. One line comes from the scan and one from the direct load, so
    // the second search must not have tried the large file again.
    EXPECT_EQ(log.Text(), refused + refused);
}

TEST(EffectManagerInstance, ObserversRegisterWithTheProgramsManagerUntilItIsDeleted)
{
    // Removes any manager left by an earlier test, so that the counts below start without old
    // observers.
    EffectManager::DestroyInstance();
    auto pEffect = std::make_shared<Effect>();
    {
        CountingObserver observer;
        EffectManager* pManager = EffectManager::PeekInstance();
        // Peeking never creates a manager, as the end of this test shows, so it was the observer's
        // construction that brought this one into being.
        ASSERT_NE(pManager, nullptr);
        EXPECT_EQ(EffectManager::GetInstance(nullptr), pManager);
        // A copied observer registers itself too, although it was never passed to AddObserver.
        CountingObserver copy(observer);
        pManager->AddObserver(&observer);
        pManager->NotifyObservers(pEffect);
        // The observer is registered twice, once by its construction and once by the explicit
        // call, and one notice reaches it through each registration.
        EXPECT_EQ(observer.m_Updates.size(), 2u);
        EXPECT_EQ(copy.m_Updates.size(), 1u);
        // Both registrations go.
        pManager->RemoveObserver(&observer);
        pManager->NotifyObservers(pEffect);
        EXPECT_EQ(observer.m_Updates.size(), 2u);
        // The copy gets one notice from each of the two rounds, so removing the original does not
        // affect it.
        EXPECT_EQ(copy.m_Updates.size(), 2u);

        // The program's manager reads the resources of the main storage.
        EXPECT_EQ(NameOf(pManager->FindEffect({"Diffuse"}, "Basic.*")), "BasicDiffuse");

        CountingObserver late;
        // Three observers are still in scope here, and their destructors run after the manager is
        // gone, so they must cope with its absence.
        EffectManager::DestroyInstance();
        EXPECT_EQ(EffectManager::PeekInstance(), nullptr);
    }
    // Observers that outlive the manager do not bring it back.
    EXPECT_EQ(EffectManager::PeekInstance(), nullptr);
}
} // namespace
