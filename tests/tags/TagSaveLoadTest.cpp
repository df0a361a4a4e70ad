// The "save" and "load" tags and the autosave: what each writes, which files carry the backlog, and the
// transition a load may start.
#include "engine/SaveTestSupport.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>

namespace tavmere
{
namespace test
{
namespace
{

// Whether a game save carries the backlog (field 31 in its index).
bool HasBacklog(const std::string &file)
{
    return FieldIndex(file).count(CSaveData::FIELD_BACKLOG) != 0;
}

std::vector<std::string> SaveFiles(const std::string &directory)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(directory))
        if (entry.is_regular_file())
            names.push_back(std::filesystem::relative(entry.path(), directory).string());
    std::sort(names.begin(), names.end());
    return names;
}

using ::testing::ElementsAre;
using SaveTagTest = SaveTest;

TEST_F(SaveTagTest, SaveWritesTheGameWithItsBacklogThenTheSystemFiles)
{
    Engine().backlogPages = {"page one", "page two"};
    Play("[var name=plain data=1]\n[save file=slots/first.dat]\n[var name=plain data=2]\n[stop]\n");
    EXPECT_EQ(SaveFiles(SavePath()), (std::vector<std::string>{"saveg.dat", "slots/first.dat", "system.dat"}));
    EXPECT_TRUE(HasBacklog(ReadSave("slots/first.dat")));

    const std::unique_ptr<CSaveTestEngine> loader = MakeEngine();
    ASSERT_FALSE(loader->GetServices().saveData->Load("slots/first.dat"));
    EXPECT_EQ(loader->backlogPages, Engine().backlogPages);
    EXPECT_EQ(loader->GetVariables().GetString("plain"), "1");
}

TEST_F(SaveTagTest, SaveWithoutAFileWritesOnlyTheSystemFiles)
{
    Play("[save]\n[stop]\n");
    EXPECT_EQ(SaveFiles(SavePath()), (std::vector<std::string>{"saveg.dat", "system.dat"}));

    // An empty name counts as given, and is refused.
    std::filesystem::remove_all(SavePath());
    std::filesystem::create_directories(SavePath());
    CScriptBlock save("save", "file", "", 1);
    Engine().DispatchTag(save, false);
    EXPECT_EQ(SaveFiles(SavePath()), (std::vector<std::string>{"saveg.dat", "system.dat"}));
    EXPECT_EQ(LinesWith("save file not written: the name must stay inside the save directory").size(), 1u);
}

TEST_F(SaveTagTest, LoadRestoresTheGameAndItsTransitionRevealsIt)
{
    Play("[var name=plain data=saved]\n[var name=g.count data=1]\n[save file=slot.dat]\n[stop]\n*later\n"
         "[var name=plain data=late]\n[var name=g.count data=2]\n[load file=slot.dat type=1 time=500]\n"
         "[var name=never data=1]\n");
    ASSERT_EQ(Engine().GetStatus(), STATUS::STOP);
    ASSERT_FALSE(Engine().Jump("main.iet", "later"));
    Run();
    // The handler's position became the saved one, behind the "save" tag, where the scenario stops again; the
    // global value is the one written just before the load.
    EXPECT_EQ(Var("plain"), "saved");
    EXPECT_EQ(Var("never"), "");
    EXPECT_EQ(Var("g.count"), "2");
    EXPECT_EQ(Engine().GetCaret().m_index, 4);
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
    std::vector<std::string> transitions;
    for (const std::string &call : Engine().ran)
        if (call.rfind("load", 0) == 0)
            transitions.push_back(call);
    EXPECT_EQ(transitions, std::vector<std::string>{"load file=slot.dat time=500 type=1"});

    // Without "type" no transition runs.
    Engine().ran.clear();
    CScriptBlock load("load", "file", "slot.dat", 1);
    Engine().DispatchTag(load, false);
    for (const std::string &call : Engine().ran)
        EXPECT_NE(call.rfind("load", 0), 0u) << call;
}

TEST_F(SaveTagTest, TagsAfterALoadWriteTheLoadedVariables)
{
    // The load puts a store of its own in place of the engine's: the tags that run after it write there.
    Play("[save file=slot.dat]\n[var name=after data=1]\n[stop]\n*later\n[load file=slot.dat]\n");
    ASSERT_EQ(Var("after"), "1");
    ASSERT_FALSE(Engine().Jump("main.iet", "later"));
    const CTavmereVariables *before = &Engine().GetVariables();
    Run();
    ASSERT_NE(&Engine().GetVariables(), before) << "the load kept the store";
    EXPECT_EQ(Var("after"), "1");
    EXPECT_EQ(Engine().GetCaret().m_index, 3) << "stopped again behind the save";
}

TEST_F(SaveTagTest, ALoadThatFailsLetsTheScenarioGoOn)
{
    Play("[var name=g.mark data=1]\n[load file=missing.dat type=1]\n[var name=after data=1]\n[stop]\n");
    EXPECT_EQ(Var("after"), "1");
    // The system files were written before the attempt; no transition ran, and the missing save is told at its
    // tag with where it was looked for.
    EXPECT_TRUE(SaveExists("saveg.dat"));
    for (const std::string &call : Engine().ran)
        EXPECT_NE(call.rfind("load", 0), 0u) << call;
    EXPECT_THAT(
        LinesWith("save file"),
        ElementsAre("main.iet(2): [load file=\"missing.dat\"] save file not read: missing.dat (it is not there; "
                    "looked in: the save folder " +
                    SavePath() + ")"));
}

// A file that is there but no save of this engine, or one of another save format, is told as such; the start's
// reads of the global and system files that a first run has not written say nothing.
TEST_F(SaveTagTest, ALoadOfAFileThatIsNoSaveSaysWhy)
{
    WriteSave("notes.txt", "plain text, not a save");
    std::string otherFormat = "BOWS";
    for (const char byte : {'\x34', '\x08', '\0', '\0'}) // 2100, little-endian
        otherFormat += byte;
    otherFormat += std::string(64, '\0');
    WriteSave("future.dat", otherFormat);
    Play("[load file=notes.txt]\n[load file=future.dat]\n[stop]\n");
    EXPECT_THAT(LinesWith("save file"),
                ElementsAre("main.iet(1): [load file=\"notes.txt\"] save file not read: notes.txt (it is no save file "
                            "of this engine)",
                            "main.iet(2): [load file=\"future.dat\"] save file not read: future.dat (it was written in "
                            "save format 2100, which this engine does not read)"));
}

TEST_F(SaveTagTest, AutosaveFollowsItsModeAtClickWaitsAndAtClose)
{
    struct Case
    {
        int mode;
        bool atClickWait;
        bool atClose;
    };
    for (const Case c : {Case{0, false, false}, Case{1, false, true}, Case{2, true, true}})
    {
        std::filesystem::remove_all(SavePath());
        std::filesystem::create_directories(SavePath());
        Write("main.iet", "[var name=g.x data=1]\n[@]\n[stop]\n");
        ASSERT_FALSE(Engine().Boot());
        Engine().GetServices().modes.m_autosaveMode = c.mode;
        Run();
        ASSERT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
        EXPECT_EQ(SaveExists("autosave.dat"), c.atClickWait) << c.mode;
        // The click wait wrote the changed global value, not forced.
        EXPECT_TRUE(SaveExists("saveg.dat")) << c.mode;
        if (c.atClickWait)
        {
            EXPECT_FALSE(HasBacklog(ReadSave("autosave.dat"))) << c.mode;
        }

        std::filesystem::remove(SavePath() + "/saveg.dat");
        Engine().SaveAutosaveOnClose();
        EXPECT_EQ(SaveExists("autosave.dat"), c.atClose) << c.mode;
        if (c.atClose)
        {
            EXPECT_TRUE(HasBacklog(ReadSave("autosave.dat"))) << c.mode;
        }
        EXPECT_TRUE(SaveExists("saveg.dat")) << c.mode;
    }

    // Skipping passes click waits without writing anything.
    std::filesystem::remove_all(SavePath());
    std::filesystem::create_directories(SavePath());
    Write("main.iet", "[@]\n[stop]\n");
    ASSERT_FALSE(Engine().Boot());
    Engine().GetServices().modes.m_autosaveMode = 2;
    Engine().GetServices().modeSwitches.SetControlSkip(true, true);
    Run();
    EXPECT_FALSE(SaveExists("autosave.dat"));
    Engine().GetServices().modeSwitches.SetControlSkip(false, true);
}

} // namespace
} // namespace test
} // namespace tavmere
