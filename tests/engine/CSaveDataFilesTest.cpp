// Save files: header bytes and field order, the format range, the global and system files and when they are
// written, restoring a game (variables, layers, call stack, self-repair), damaged and hostile files, a full
// disk, save names confined to the save directory, and files built independently of the engine.
#include "SaveTestSupport.h"

#include "foundation/PackArchiveWriter.h"
#include "platform/ConfinedPath.h"
#include "support/FifoProbe.h"
#include "support/StepwiseWalk.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>

namespace tavmere
{
namespace test
{
namespace
{

using testing::U32;

// Everything a player would notice of a restored game, as name -> text, so that two states compare field by
// field. Temporary variables and the "g." and "s." scopes are left out: they follow rules of their own.
std::map<std::string, std::string> GameState(CSaveTestEngine &engine)
{
    // Each key starts with a kind word ("var", "local", "layer", "stack", and so on), so a
    // mismatch reported by EXPECT_EQ on two such maps names the field that differs.
    std::map<std::string, std::string> state;
    std::map<std::string, std::string> variables;
    engine.GetVariables().GetAll(variables);
    for (const auto &variable : variables)
    {
        // The first two characters pick the scope. A name shorter than two characters yields a
        // shorter prefix, matches none of the three, and is kept.
        const std::string prefix = variable.first.substr(0, 2);
        if (prefix != "g." && prefix != "s." && prefix != "t.")
            state["var " + variable.first] = variable.second;
    }
    // The frame count is recorded even when it is zero, but only the frame GetLocalFrame returns
    // is listed value by value.
    state["frames"] = std::to_string(engine.GetVariables().GetLocalFrameCount());
    if (CTavmereVariables *frame = engine.GetVariables().GetLocalFrame())
    {
        std::map<std::string, std::string> local;
        frame->GetAll(local);
        for (const auto &variable : local)
            state["local " + variable.first] = variable.second;
    }
    for (const auto &layer : engine.layers)
        for (const auto &property : layer.second)
            state["layer " + layer.first + " " + property.first] = property.second;
    // A caret becomes "file:index:status", with the status cast to int, so the file, the place and
    // the run state all take part in the comparison.
    auto caret = [](const CCaret &c) {
        return c.m_fileName + ":" + std::to_string(c.m_index) + ":" + std::to_string(int(c.GetStatus()));
    };
    state["caret"] = caret(engine.GetCaret());
    for (size_t i = 0; i < engine.GetCallStack().size(); ++i)
        state["stack " + std::to_string(i)] = caret(engine.GetCallStack()[i]);
    // Key bindings are compared as the raw bytes their own Save produces, not entry by entry. The
    // std::string below takes an explicit size, so zero bytes inside the buffer are kept.
    CSerializer keys;
    engine.GetServices().modes.GetKeyConfig().Save(keys);
    const std::shared_ptr<CMemory> keyBytes = keys.GetBuffer();
    state["keys"] = std::string(reinterpret_cast<const char *>(keyBytes->GetData()), keyBytes->GetSize());
    state["autosave"] = std::to_string(engine.GetServices().modes.m_autosaveMode);
    state["skip unread"] = std::to_string(engine.GetServices().modes.m_skipUnread);
    state["rclick file"] = engine.GetServices().modes.m_rclickFile;
    state["message layer"] = engine.m_messageLayer;
    // Lists are joined with a trailing ';' per item. Order therefore matters, an empty list leaves
    // no key at all, and a list holding one empty name gives ";".
    for (const std::string &name : engine.m_messageLayerStack)
        state["message layer stack"] += name + ";";
    for (const std::string &name : engine.GetServices().modes.m_hideWithWindow)
        state["hide with window"] += name + ";";
    for (const auto &push : engine.GetServices().eventHandlers.push)
        state["push " + std::to_string(push.first)] = CSaveTestEngine::Describe(push.second);
    state["hide in"] = CSaveTestEngine::Describe(engine.GetServices().eventHandlers.modes[EVENT_HIDE_IN]);
    for (const auto &glyph : engine.m_glyphs)
        state["glyph " + glyph.first] = glyph.second.m_linePath + "," + std::to_string(glyph.second.m_homing) + "," +
                                        std::to_string(glyph.second.m_pagePosition.GetY());
    state["default font size"] = std::to_string(engine.GetServices().messageText.m_defaultFont.m_size);
    // The four tween maps share one loop. Each tween becomes nine comma-separated numbers ending
    // in ';', appended per layer, so both the order and the count of tweens within a layer are
    // compared.
    const std::pair<const char *, const std::map<std::string, std::vector<CTextLayer::CTweenInfo>> *> lists[] = {
        {"in", &engine.m_inTweens},
        {"out", &engine.m_outTweens},
        {"show", &engine.m_showTweens},
        {"hide", &engine.m_hideTweens}};
    for (const auto &list : lists)
        for (const auto &layer : *list.second)
            for (const CTextLayer::CTweenInfo &info : layer.second)
                state[std::string(list.first) + " tweens " + layer.first] +=
                    std::to_string(info.m_param) + "," + std::to_string(info.m_entire) + "," +
                    std::to_string(info.m_ease) + "," + std::to_string(info.m_diff) + "," +
                    std::to_string(info.m_time) + "," + std::to_string(info.m_delay) + "," +
                    std::to_string(info.m_randomDelay) + "," + std::to_string(info.m_roundTrip) + "," +
                    std::to_string(info.m_out) + ";";
    // Layer records, sound records and the music block are compared through Describe, which turns
    // each script block into text.
    for (const auto &layer : engine.GetServices().layerRecords.GetLists())
        for (const CScriptBlock &block : layer.second)
            state["record " + layer.first] += CSaveTestEngine::Describe(block) + ";";
    for (const auto &sound : engine.GetServices().saveData->GetSoundRecords())
        state["sound " + sound.first] = CSaveTestEngine::Describe(sound.second);
    state["music"] = CSaveTestEngine::Describe(engine.GetServices().saveData->GetMusicBlock());
    return state;
}

// Lowers the largest file this process may write, as a full disk would stop it; writes beyond it fail with
// EFBIG instead of raising SIGXFSZ.
class CFileSizeLimit
{
public:
    // SIGXFSZ is ignored before the limit drops, so a write past the limit fails instead of ending
    // the test process. Only the soft limit changes; the hard limit is carried over from the
    // current values.
    explicit CFileSizeLimit(rlim_t bytes)
    {
        m_oldHandler = signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit is restored while the signal is still ignored, and only then the old handler, so
    // no write in between can raise the signal with its default action.
    ~CFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        signal(SIGXFSZ, m_oldHandler);
    }
    // Copying is deleted so each saved limit and handler is restored exactly once.
    CFileSizeLimit(const CFileSizeLimit &) = delete;
    CFileSizeLimit &operator=(const CFileSizeLimit &) = delete;

private:
    // The limit in force before construction, restored by the destructor.
    rlimit m_old{};
    sighandler_t m_oldHandler;
};

TEST_F(SaveTest, EveryKindStartsWithItsHeaderAndAGameSaveWritesItsFieldsInOrder)
{
    Play("[var name=g.seen data=1]\n[stop]\n");
    // SaveGame, SaveSystemData and Load return false on success and true on failure, throughout
    // these tests.
    ASSERT_FALSE(Save().SaveGame("slot.dat", false));
    ASSERT_FALSE(Save().SaveSystemData(true));
    // All three kinds share the same header layout: four magic bytes that differ only in the
    // fourth letter, then the same four format bytes.
    EXPECT_EQ(ReadSave("slot.dat").substr(0, 8), std::string("BOWS\xE8\x03\x00\x00", 8));
    EXPECT_EQ(ReadSave("saveg.dat").substr(0, 8), std::string("BOWG\xE8\x03\x00\x00", 8));
    EXPECT_EQ(ReadSave("system.dat").substr(0, 8), std::string("BOWX\xE8\x03\x00\x00", 8));
    // FieldIndex maps each field id to its byte offset in the file. The global file has two
    // indexed fields, the system file one.
    EXPECT_EQ(FieldIndex(ReadSave("saveg.dat")).size(), 2u);
    EXPECT_EQ(FieldIndex(ReadSave("system.dat")).size(), 1u);

    // These are the field ids a game save without music or backlog must contain, listed in the
    // order their data must appear. Only their offsets are compared; the ids themselves are not
    // interpreted.
    const std::vector<uint32_t> order = {1,  72, 19, 2,  73, 74, 65, 36, 71, 3,  4,  6,  51, 7,  8,  5,
                                         9,  39, 57, 58, 35, 68, 11, 12, 63, 13, 14, 59, 60, 15, 16, 62,
                                         52, 61, 17, 37, 20, 18, 56, 40, 41, 42, 43, 44, 45, 46, 47, 48,
                                         49, 33, 34, 38, 50, 69, 70, 24, 25, 66, 67, 26, 53, 28, 30, 64};
    std::map<uint32_t, uint32_t> index = FieldIndex(ReadSave("slot.dat"));
    // Music off and no backlog asked for: neither the music block nor the backlog.
    EXPECT_EQ(index.count(29), 0u);
    EXPECT_EQ(index.count(31), 0u);
    // The equal size, together with strictly increasing offsets along the list, shows that every
    // listed field is present, in this order, and that no other field was written.
    ASSERT_EQ(index.size(), order.size());
    for (size_t i = 1; i < order.size(); ++i)
        EXPECT_LT(index[order[i - 1]], index[order[i]]) << order[i - 1] << " before " << order[i];

    // With music on and true passed as the second argument, field 29 appears between 28 and 30 and
    // field 31 after 64, which is the last field of the plain list.
    Save().SetMusicPlaying(true);
    Save().GetMusicBlock() = CScriptBlock("splay", "file", "theme");
    ASSERT_FALSE(Save().SaveGame("slot.dat", true));
    index = FieldIndex(ReadSave("slot.dat"));
    EXPECT_LT(index[28], index[29]);
    EXPECT_LT(index[29], index[30]);
    EXPECT_LT(index[64], index[31]);
}

TEST_F(SaveTest, FormatNumbersFrom1000To1099AreRead)
{
    // The score is saved as "7" so that a successful load can be told apart from the "0" set
    // before each case.
    Variables().SetString("g.score", "7");
    ASSERT_FALSE(Save().SaveSystemData(true));
    const std::string global = ReadSave("saveg.dat");
    struct Case
    {
        const char *name;
        std::string bytes;
        bool fails;
    };
    // Keeps the magic (bytes 0 to 3) and everything from byte 8 on, and replaces only the four
    // format bytes. Each case therefore differs from a good file in its format number alone.
    auto withFormat = [&](uint32_t format) { return global.substr(0, 4) + U32(format) + global.substr(8); };
    // 999 and 1100 bracket the accepted range 1000 to 1099. -1000 stored unsigned becomes a very
    // large number. "BOX" overwrites the first three magic bytes. The last two cases are too short
    // to hold a full header.
    const std::vector<Case> cases = {
        {"999", withFormat(999), true},
        {"1000", withFormat(1000), false},
        {"1099", withFormat(1099), false},
        {"1100", withFormat(1100), true},
        {"0", withFormat(0), true},
        {"-1000 as a signed number", withFormat(static_cast<uint32_t>(-1000)), true},
        {"another magic", "BOX" + global.substr(3), true},
        {"seven bytes", global.substr(0, 7), true},
        {"empty file", "", true},
    };
    for (const Case &c : cases)
    {
        WriteSave("saveg.dat", c.bytes);
        // Resetting the score before each case proves that an accepted file brings "7" back, and
        // that a refused one leaves "0".
        Variables().SetString("g.score", "0");
        DebuggerText(Engine()).clear();
        EXPECT_EQ(Save().Load("saveg.dat"), c.fails) << c.name;
        EXPECT_EQ(Var("g.score"), c.fails ? "0" : "7") << c.name;
        // A file that is not a save of this engine fails silently: the caller decides.
        EXPECT_TRUE(Lines().empty()) << c.name << ": " << DebuggerText(Engine());
    }
    // The number of the last file that had one, refused or not.
    EXPECT_EQ(Save().GetLastFormatNumber(), static_cast<uint32_t>(-1000));
    // A missing file counts as a failure and, like a refused one, logs nothing.
    EXPECT_TRUE(Save().Load("missing.dat"));
    EXPECT_TRUE(Lines().empty());
}

TEST_F(SaveTest, AnUnknownKindLoadsNothingButCountsAsLoaded)
{
    Variables().SetString("g.score", "7");
    ASSERT_FALSE(Save().SaveSystemData(true));
    std::string file = ReadSave("saveg.dat");
    // Only the fourth magic letter changes, giving a kind of file the reader does not know, while
    // format and body stay valid.
    file[3] = 'Q';
    WriteSave("other.dat", file);
    Variables().SetString("g.score", "0");
    Engine().m_onLoad = "loadHook";
    // Load reports success although no value comes back.
    EXPECT_FALSE(Save().Load("other.dat"));
    EXPECT_EQ(Var("g.score"), "0");
    // The hook still ran (and, naming no function, failed and was dropped).
    EXPECT_EQ(LinesWith("[Lua] onLoad loadHook:").size(), 1u);
    // The hook name is cleared after it failed, so later loads do not call it again.
    EXPECT_TRUE(Engine().m_onLoad.empty());
}

TEST_F(SaveTest, AnEmptyGameSaveRebootsTheEngineToBootValues)
{
    Write("macro.iet", "");
    Play("[var name=plain data=1]\n[stop]\n");
    Variables().SetString("g.kept", "1");
    ASSERT_FALSE(Save().SaveSystemData(true));
    // Mode, tween and layer record state set after the system save; the empty game save must clear
    // each of them.
    Engine().GetServices().modes.m_autosaveMode = 2;
    Engine().GetServices().modes.m_rclickFile = "other.iet";
    Engine().m_showTweens["a"] = {CTextLayer::CTweenInfo()};
    Save().LayerRecords().Add(CScriptBlock("lyc", "id", "a"), true);
    // A game save made of the eight header bytes alone.
    WriteSave("empty.dat", std::string("BOWS\xE8\x03\x00\x00", 8));
    // Loading it reboots to boot values: autosave 0, the default rclick file, no tweens, no layer
    // records, the caret at index 0 of main.iet and status RUN. Plain variables are dropped, while
    // "g." values survive.
    ASSERT_FALSE(Save().Load("empty.dat"));
    EXPECT_EQ(Engine().GetServices().modes.m_autosaveMode, 0);
    EXPECT_EQ(Engine().GetServices().modes.m_rclickFile, "rclick.iet");
    EXPECT_TRUE(Engine().m_showTweens.empty());
    EXPECT_EQ(Var("plain"), "");
    EXPECT_EQ(Var("g.kept"), "1");
    EXPECT_EQ(Var("s.bgmvol"), "1000");
    EXPECT_TRUE(Save().LayerRecords().GetLists().empty());
    EXPECT_EQ(Engine().GetCaret().m_fileName, "main.iet");
    EXPECT_EQ(Engine().GetCaret().m_index, 0);
    EXPECT_EQ(Engine().GetStatus(), STATUS::RUN);
    // Strings in expressions still take the apostrophe.
    EXPECT_EQ(Variables().Compute("'a'+'b'"), "ab");
}

TEST_F(SaveTest, SystemFilesAreWrittenWhenForcedOrWhenAGlobalValueChanged)
{
    // With the dirty flag cleared, nothing is due, so an unforced call writes neither file.
    Variables().SetDirty(false);
    EXPECT_FALSE(Save().SaveSystemData(false));
    EXPECT_FALSE(SaveExists("saveg.dat"));
    EXPECT_FALSE(SaveExists("system.dat"));

    // A system value alone does not make the global data due.
    Variables().SetString("s.volume", "3");
    EXPECT_FALSE(Save().SaveSystemData(false));
    EXPECT_FALSE(SaveExists("system.dat"));

    // A "g." value sets the dirty flag. The unforced call then writes both files, not only the
    // global one, and clears the flag.
    Variables().SetString("g.flag", "1");
    EXPECT_TRUE(Variables().IsDirty());
    EXPECT_FALSE(Save().SaveSystemData(false));
    EXPECT_TRUE(SaveExists("saveg.dat"));
    EXPECT_TRUE(SaveExists("system.dat"));
    EXPECT_FALSE(Variables().IsDirty());

    // With both files removed and nothing dirty, only the force flag brings them back.
    std::filesystem::remove(SavePath() + "/saveg.dat");
    std::filesystem::remove(SavePath() + "/system.dat");
    EXPECT_FALSE(Save().SaveSystemData(true));
    EXPECT_TRUE(SaveExists("saveg.dat"));
    EXPECT_TRUE(SaveExists("system.dat"));

    // Each written file reads back as what was written: read blocks, "g." and "s." values.
    Engine().m_alreadyRead.Mark("main.iet", 4);
    Engine().m_alreadyRead.Mark("main.iet", 0);
    ASSERT_FALSE(Save().SaveSystemData(true));
    const std::unique_ptr<CSaveTestEngine> other = MakeEngine();
    ASSERT_FALSE(other->GetServices().saveData->Load("saveg.dat"));
    ASSERT_FALSE(other->GetServices().saveData->Load("system.dat"));
    EXPECT_EQ(other->GetVariables().GetString("g.flag"), "1");
    EXPECT_EQ(other->GetVariables().GetString("s.volume"), "3");
    EXPECT_EQ(other->m_alreadyRead.GetMarks("main.iet"), (std::vector<int32_t>{0, 4}));
    // Loading the files does not mark the values as changed, so a close right after a load writes
    // nothing on its own.
    EXPECT_FALSE(other->GetVariables().IsDirty());
}

// A file that already holds exactly what would be written is left as it is (the system files are written at every
// close, and each write waits for the disk); anything changed is written whole as ever.
TEST_F(SaveTest, AFileThatAlreadyHoldsTheBytesIsNotWrittenAgain)
{
    // Returns the inode, or 0 when stat fails. A changed inode shows the file was replaced rather
    // than left as it was.
    const auto inode = [this](const char *file) {
        struct stat info
        {};
        return stat((SavePath() + "/" + file).c_str(), &info) == 0 ? info.st_ino : ino_t(0);
    };
    Variables().SetString("g.flag", "1");
    Variables().SetString("s.volume", "3");
    ASSERT_FALSE(Save().SaveSystemData(true));
    ASSERT_FALSE(Save().SaveGame("slot.dat", false));
    const ino_t global = inode("saveg.dat");
    const ino_t system = inode("system.dat");
    const ino_t slot = inode("slot.dat");
    const std::string globalBytes = ReadSave("saveg.dat");
    // Without this check, two failed stat calls would both return 0 and the equality checks below
    // would pass for nothing.
    ASSERT_NE(global, ino_t(0));

    EXPECT_FALSE(Save().SaveSystemData(true));
    EXPECT_FALSE(Save().SaveGame("slot.dat", false));
    EXPECT_EQ(inode("saveg.dat"), global);
    EXPECT_EQ(inode("system.dat"), system);
    EXPECT_EQ(inode("slot.dat"), slot);

    // Only a system value changes, so only system.dat gets a new inode, and the new value reads
    // back in a fresh engine.
    Variables().SetString("s.volume", "4");
    EXPECT_FALSE(Save().SaveSystemData(true));
    EXPECT_EQ(inode("saveg.dat"), global) << "the global values did not change";
    EXPECT_NE(inode("system.dat"), system);
    const std::unique_ptr<CSaveTestEngine> other = MakeEngine();
    ASSERT_FALSE(other->GetServices().saveData->Load("system.dat"));
    EXPECT_EQ(other->GetVariables().GetString("s.volume"), "4");

    // A file of another length, or of the same length with other bytes, is replaced.
    std::string damaged = globalBytes;
    // Flipping the lowest bit of the last byte keeps the length and changes the content, so a
    // length comparison alone cannot skip the write.
    damaged.back() ^= 0x01;
    // Both the longer file and the same-length one are overwritten with exactly the bytes the
    // current values produce.
    for (const std::string &content : {globalBytes + "x", damaged})
    {
        WriteSave("saveg.dat", content);
        EXPECT_FALSE(Save().SaveSystemData(true));
        EXPECT_EQ(ReadSave("saveg.dat"), globalBytes);
    }
}

// The same values and read marks make the same bytes whatever order they came in, so that a close after which
// nothing changed finds its files already written.
TEST_F(SaveTest, TheSameGlobalAndSystemValuesMakeTheSameBytes)
{
    // Since 17 and 40 share no factor, (i*17)%40 visits each of 0 to 39 once, in the order 0, 17,
    // 34, 11, and so on: a permutation, not ascending input.
    std::vector<int32_t> blocks;
    for (int32_t i = 0; i < 40; ++i)
        blocks.push_back((i * 17) % 40);
    std::vector<std::string> names;
    // Likewise (i*7)%30 is a permutation of v0 to v29, which gives unsorted names.
    for (int i = 0; i < 30; ++i)
        names.push_back("g.v" + std::to_string((i * 7) % 30));
    std::string firstBytes;
    for (int round = 0; round < 2; ++round)
    {
        if (round == 1)
        {
            // The second round marks and sets everything in reverse order, so only the insertion
            // order differs between the two rounds.
            std::reverse(blocks.begin(), blocks.end());
            std::reverse(names.begin(), names.end());
        }
        // A fresh engine per round, so no state from the first round carries into the second.
        const std::unique_ptr<CSaveTestEngine> engine = MakeEngine();
        for (int32_t block : blocks)
            engine->m_alreadyRead.Mark("main.iet", block);
        engine->m_alreadyRead.Mark("other.iet", 3);
        for (const std::string &name : names)
        {
            engine->GetVariables().SetString(name, name);
            // "g.v7" becomes "s.v7", so each round fills the system scope in the same order as the
            // global one.
            engine->GetVariables().SetString("s" + name.substr(1), name);
        }
        ASSERT_FALSE(engine->GetServices().saveData->SaveSystemData(true));
        // Both files are compared as one string. Each round writes over the same save directory
        // before reading.
        const std::string bytes = ReadSave("saveg.dat") + ReadSave("system.dat");
        if (round == 0)
            firstBytes = bytes;
        else
            EXPECT_EQ(bytes, firstBytes);
    }
}

TEST_F(SaveTest, AGameSaveDoesNotBringBackGlobalOrSystemValues)
{
    // One value in each of the "g.", "s.", plain and "t." scopes at the time of the save.
    Play("[var name=g.route data=a]\n[var name=s.volume data=1]\n[var name=plain data=saved]\n"
         "[var name=t.temp data=1]\n[stop]\n");
    ASSERT_FALSE(Save().SaveGame("slot.dat", false));
    Variables().SetString("g.route", "b");
    Variables().SetString("s.volume", "2");
    Variables().SetString("plain", "changed");
    // The new "g." and "s." values are written to their own files before the game save is loaded.
    ASSERT_FALSE(Save().SaveSystemData(true));
    ASSERT_FALSE(Save().Load("slot.dat"));
    // The game save restores the plain value only. "g." and "s." keep their newer values, and the
    // "t." variable is gone.
    EXPECT_EQ(Var("g.route"), "b");
    EXPECT_EQ(Var("s.volume"), "2");
    EXPECT_EQ(Var("plain"), "saved");
    EXPECT_EQ(Variables().Find("t.temp"), nullptr);
    // The engine's own variables are set again.
    EXPECT_EQ(Var("s.savedataversion"), "1000");
}

TEST_F(SaveTest, ARunningGameComesBackVariableByVariableAndLayerByLayer)
{
    // *scene adds a layer, a looping sound effect and music, then stops inside the macro with its
    // [return] still ahead.
    Write("macro.iet", "*scene\n[lyc id=face file=f]\n[lyprop id=face alpha=128]\n[seplay id=rain file=r loop=1]\n"
                       "[splay file=theme]\n[stop]\n[return]\n");
    // Calling [scene] leaves one caret on the call stack and a local frame holding arg. The line
    // after the call has not run yet when the save is made.
    Play("[var name=plain data=1]\n[var name=text data=\"a,b\"]\n[var name=g.seen data=1]\n[var name=t.temp data=1]\n"
         "[lyc id=bg file=sky]\n[lyprop id=bg left=10]\n[lyprop id=bg top=20 left=15]\n[lyc id=bg.cloud file=c]\n"
         "[scene arg=5]\n[var name=after data=1]\n");
    ASSERT_EQ(Engine().GetStatus(), STATUS::STOP);
    ASSERT_EQ(Engine().GetCallStack().size(), 1u);
    // Each of these mode, glyph and tween settings is part of GameState, so each must come back
    // from the save.
    Engine().GetServices().modes.GetKeyConfig().Bind(DECIDE, 'Z');
    Engine().GetServices().modes.m_autosaveMode = 1;
    Engine().GetServices().modes.m_skipUnread = true;
    Engine().GetServices().modes.m_rclickFile = "menu.iet";
    Engine().m_messageLayer = "talk";
    Engine().m_messageLayerStack = {"", "side"};
    Engine().GetServices().modes.m_hideWithWindow = {"bg.cloud", "face"};
    Engine().GetServices().eventHandlers.push[65] = CScriptBlock("setonpush", "label", "pressed");
    Engine().GetServices().eventHandlers.modes[EVENT_HIDE_IN] = CScriptBlock("setonhidein", "call", "1");
    Engine().m_glyphs["talk"].m_linePath = "glyph";
    Engine().m_glyphs["talk"].m_homing = true;
    Engine().m_glyphs["talk"].m_pagePosition.SetY(-4);
    CTextLayer::CTweenInfo fade;
    fade.m_param = CTextLayer::CTweenInfo::ALPHA;
    fade.m_diff = -255;
    fade.m_time = 300;
    fade.m_delay = 20;
    fade.m_randomDelay = true;
    fade.m_ease = 4;
    CTextLayer::CTweenInfo slide = fade;
    slide.m_param = CTextLayer::CTweenInfo::LEFT;
    slide.m_entire = true;
    slide.m_roundTrip = -1;
    slide.m_out = true;
    Engine().m_inTweens["talk"] = {fade, slide};
    Engine().m_outTweens["talk"] = {slide};
    Engine().m_showTweens[""] = {fade};
    Engine().m_hideTweens["side"] = {slide, fade};
    // The snapshot is taken before the save, so every field GameState lists must come back equal.
    const std::map<std::string, std::string> before = GameState(Engine());
    // Passing true also writes the backlog into the game save.
    ASSERT_FALSE(Save().SaveGame("slot.dat", true));
    ASSERT_FALSE(Save().SaveSystemData(true));

    // As after a restart of the game.
    const std::unique_ptr<CSaveTestEngine> loader = MakeEngine();
    ASSERT_FALSE(loader->GetServices().saveData->Load("slot.dat"));
    EXPECT_EQ(GameState(*loader), before);
    EXPECT_EQ(loader->GetVariables().GetString("g.seen"), "1");
    EXPECT_EQ(loader->GetVariables().Find("t.temp"), nullptr);
    EXPECT_EQ(loader->GetStatus(), STATUS::STOP);
    // The skip-unread mode comes back, yet the loaded engine is not skipping.
    EXPECT_FALSE(loader->IsSkipping());

    // The same engine, its state changed meanwhile, comes back to the saved state too.
    Engine().layers.clear();
    Variables().SetString("plain", "2");
    Engine().GetServices().modes.m_autosaveMode = 0;
    ASSERT_FALSE(Save().Load("slot.dat"));
    EXPECT_EQ(GameState(Engine()), before);

    // The game goes on where it was: the return from the macro, then the rest of main.iet.
    Engine().SetStatus(STATUS::RUN);
    Run();
    EXPECT_EQ(Var("after"), "1");
    EXPECT_EQ(Engine().GetStatus(), STATUS::END);
}

TEST_F(SaveTest, AMovedBlockIsFoundAgainWhenTheGameIsLoaded)
{
    CDynamicVariables::GetInstance()->SetString("ini.Charset", "utf-8");
    // Block 39 calls; the caller comes back to block 40, on line 41.
    std::string main;
    // Thirty-nine single-tag lines are blocks 0 to 38, which puts the call at block 39 and the
    // line after it at block 40.
    for (int i = 0; i < 39; ++i)
        main += "[var name=m data=" + std::to_string(i) + "]\n";
    main += "[call file=sub.iet]\n[var name=where data=back]\n[var name=where data=later]\n";
    Write("sub.iet", "[stop]\n");
    Play(main);
    ASSERT_EQ(Engine().GetCallStack().size(), 1u);
    // The caller's caret holds block 40, the place the return goes back to.
    ASSERT_EQ(Engine().GetCallStack()[0].m_index, 40);
    ASSERT_FALSE(Save().SaveGame("slot.dat", false));

    struct Case
    {
        const char *name;
        std::string firstLine;
        std::string rest;
        std::string line;
        int32_t index;
    };
    const std::string after = "[call file=sub.iet]\n[var name=where data=back]\n[var name=where data=later]\n";
    std::string middle;
    for (int i = 1; i < 39; ++i)
        middle += "[var name=m data=" + std::to_string(i) + "]\n";
    // Two extra tags on the first line shift every later block by two, so 40 becomes 42. A changed
    // block 40, or a file too short to hold it, cannot be matched, and the index stays 40. An
    // unchanged file logs no repair line.
    const std::vector<Case> cases = {
        {"two blocks more on the first line", "[var name=m data=0][var name=n data=1][var name=n data=2]\n",
         middle + after, "ロードデータを自己修復しました file:main.iet index:40->42", 42},
        {"the block changed", "[var name=m data=0]\n", middle + "[call file=sub.iet]\n[var name=where data=new]\n",
         "ロードデータの自己修復に失敗しました file:main.iet index:40", 40},
        {"the file became shorter", "[var name=m data=0]\n", "",
         "ロードデータの自己修復に失敗しました file:main.iet index:40", 40},
        {"nothing moved", "[var name=m data=0]\n", middle + after, "", 40},
    };
    for (const Case &c : cases)
    {
        Write("main.iet", c.firstLine + c.rest);
        // A fresh engine per case, so each edited main.iet is read anew while the same save file
        // is loaded.
        const std::unique_ptr<CSaveTestEngine> loader = MakeEngine();
        ASSERT_FALSE(loader->GetServices().saveData->Load("slot.dat")) << c.name;
        ASSERT_EQ(loader->GetCallStack().size(), 1u) << c.name;
        EXPECT_EQ(loader->GetCallStack()[0].m_index, c.index) << c.name;
        std::vector<std::string> repairs;
        std::istringstream in(DebuggerText(*loader));
        for (std::string line; std::getline(in, line);)
            if (line.find("ロードデータ") != std::string::npos)
                repairs.push_back(line);
        // Indented by the one call on the stack.
        EXPECT_EQ(repairs, c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{"  " + c.line})
            << c.name;
        // Only the shifted case is run on: the return resumes at block 42, so the first line's "n"
        // tags never run and "where" ends as "later". The loop is capped at 100 steps so a wrong
        // resume cannot hang the test.
        if (c.index == 42)
        {
            // The return continues at the block that moved.
            loader->SetStatus(STATUS::RUN);
            for (int steps = 0; loader->GetStatus() == STATUS::RUN && steps < 100; ++steps)
                loader->RunStep();
            EXPECT_EQ(loader->GetVariables().GetString("where"), "later");
            EXPECT_EQ(loader->GetVariables().GetString("n"), "");
        }
    }
}

TEST_F(SaveTest, TheCurrentPlaceIsFoundAgainInAnEditedFileOrTheGameStopsThere)
{
    CDynamicVariables::GetInstance()->SetString("ini.Charset", "utf-8");
    // The save tag is block 2 of main.iet (labels are no blocks); the game goes on at block 3, on line 5.
    const std::string head = "[var name=runs data=\"$runs + 1\"]\n";
    // The save is written while block 2 runs, after head has raised runs to 1. The game goes on at
    // block 3, and [stop] leaves the caret at index 5.
    const std::string save = "[save file=slot.dat]\n[var name=after data=\"$runs\"]\n[stop]\n";
    Play("[var name=runs data=0]\n*menu\n" + head + save);
    ASSERT_EQ(Var("after"), "1");
    ASSERT_EQ(Engine().GetCaret().m_index, 5);

    struct Case
    {
        const char *name;
        std::string edited;
        std::string line;
        int32_t index;
        STATUS status;
    };
    const std::string two = "[var name=patched data=1]\n[var name=patched data=2]\n";
    // Two lines above the label shift the saved place from 3 to 5, one line less moves it to 2,
    // and the same lines repeated below leave it at 3. When the save and its next line appear
    // twice after a shift, the match is ambiguous, so the repair fails and the game stops, as it
    // also does when the save tag is gone.
    const std::vector<Case> cases = {
        {"nothing changed", "[var name=runs data=0]\n*menu\n" + head + save, "", 3, STATUS::RUN},
        {"two lines above the label", two + "[var name=runs data=0]\n*menu\n" + head + save,
         "ロードデータを自己修復しました file:main.iet index:3->5", 5, STATUS::RUN},
        {"a line less above it", "*menu\n" + head + save, "ロードデータを自己修復しました file:main.iet index:3->2", 2,
         STATUS::RUN},
        {"the same lines again below", "[var name=runs data=0]\n*menu\n" + head + save + head + save, "", 3,
         STATUS::RUN},
        {"the save and its next line twice, shifted", two + "*menu\n" + head + save + head + save,
         "ロードデータの自己修復に失敗しました file:main.iet index:3", 3, STATUS::STOP},
        {"the save is gone", "*menu\n" + head + "[var name=after data=\"$runs\"]\n[stop]\n",
         "ロードデータの自己修復に失敗しました file:main.iet index:3", 3, STATUS::STOP},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        Write("main.iet", c.edited);
        const std::unique_ptr<CSaveTestEngine> loader = MakeEngine();
        ASSERT_FALSE(loader->GetServices().saveData->Load("slot.dat"));
        std::vector<std::string> repairs;
        std::istringstream in(DebuggerText(*loader));
        for (std::string line; std::getline(in, line);)
            if (line.find("ロードデータ") != std::string::npos)
                repairs.push_back(line);
        EXPECT_EQ(repairs, c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
        EXPECT_EQ(loader->GetCaret().m_index, c.index);
        // A failed repair leaves the caret at the saved index but sets STOP, so nothing runs at a
        // place that may be wrong.
        EXPECT_EQ(loader->GetStatus(), c.status);
        // Behind the save as saved, or stopped: nothing before the save runs again, and no second save is made.
        for (int steps = 0; loader->GetStatus() == STATUS::RUN && steps < 100; ++steps)
            loader->RunStep();
        // "runs" stays 1 in every case: head never runs again after the load, and the save tag is
        // not reached a second time.
        EXPECT_EQ(loader->GetVariables().GetString("runs"), "1");
        EXPECT_EQ(loader->GetVariables().GetString("patched"), "");
        EXPECT_EQ(loader->GetVariables().GetString("after"), c.status == STATUS::RUN ? "1" : "");
    }
}

TEST_F(SaveTest, ADamagedSaveIsRefusedAndTheGameGoesOnAsItWas)
{
    Write("macro.iet", "*scene\n[lyc id=face file=f]\n[stop]\n");
    Play("[var name=plain data=1]\n[lyc id=bg file=sky]\n[lyprop id=bg left=10]\n[scene]\n");
    ASSERT_FALSE(Save().SaveGame("slot.dat", true));
    const std::string good = ReadSave("slot.dat");
    const std::map<uint32_t, uint32_t> index = FieldIndex(good);

    // Overwrites the four bytes at the given offset with the encoded value, leaving the rest of
    // the good file untouched.
    auto patched = [&](size_t at, uint32_t value) {
        std::string bytes = good;
        bytes.replace(at, 4, U32(value));
        return bytes;
    };
    // Saves whose carets hold statuses no caret can be restored to, written by the engine itself.
    auto withStatus = [&](STATUS current, STATUS inStack) {
        // The file is written by a separate engine, so apart from the chosen statuses it is well
        // formed.
        const std::unique_ptr<CSaveTestEngine> writer = MakeEngine();
        writer->GetCaret().SetStatus(current);
        writer->GetCallStack().push_back(CCaret("main.iet", 1));
        writer->GetCallStack().back().SetStatus(inStack);
        writer->GetServices().saveData->SaveGame("status.dat", false);
        return ReadSave("status.dat");
    };
    struct Case
    {
        const char *name;
        std::string bytes;
    };
    // Offset 8 holds the index count, and offset 16 the offset of the first indexed field. The
    // other cases replace the count or length word at the start of a field with a size far beyond
    // the file. The last four write carets in statuses that cannot be restored.
    const std::vector<Case> cases = {
        {"index count beyond the file", patched(8, 0xFFFFFFFFu)},
        {"index count one too many", patched(8, At32(good, 8) + 1)},
        {"a field past the end", patched(8 + 4 + 4, static_cast<uint32_t>(good.size()))},
        {"caret object longer than the file", patched(index.at(CSaveData::FIELD_CARET), 0x7FFFFFF0u)},
        {"message layer name longer than the file", patched(index.at(CSaveData::FIELD_MESSAGE_LAYER), 1u << 30)},
        {"layer record count beyond the file", patched(index.at(CSaveData::FIELD_LAYER_RECORDS), 0xFFFFFFFFu)},
        {"variable store longer than the file", patched(index.at(CSaveData::FIELD_VARIABLES), 0xFFFFFFF0u)},
        {"backlog page count beyond the file", patched(index.at(CSaveData::FIELD_BACKLOG), 5000)},
        {"caret in LOADING", withStatus(STATUS::LOADING, STATUS::RUN)},
        {"caret in status 99", withStatus(static_cast<STATUS>(99), STATUS::RUN)},
        {"called caret in status 11", withStatus(STATUS::RUN, STATUS::RESERVED_11)},
        {"called caret in status -1", withStatus(STATUS::RUN, static_cast<STATUS>(-1))},
    };
    // A "t." value is not part of GameState but would be erased by a reboot, so it shows that no
    // reboot took place.
    Variables().SetString("t.marker", "kept");
    const std::map<std::string, std::string> before = GameState(Engine());
    auto refused = [&](const std::string &bytes, const std::string &name) {
        // A new file each time: rewriting one file makes the file system flush it on every close.
        const std::string file = "bad" + std::to_string(bytes.size()) + ".dat";
        WriteSave(file, bytes);
        DebuggerText(Engine()).clear();
        EXPECT_TRUE(Save().Load(file)) << name;
        // Each refusal logs exactly one line naming the file.
        EXPECT_EQ(LinesWith("save file damaged, nothing loaded: " + file).size(), 1u) << name;
        // No reboot happened: the boot would have erased every variable.
        EXPECT_EQ(Var("t.marker"), "kept") << name;
        std::filesystem::remove(SavePath() + "/" + file);
    };
    for (const Case &c : cases)
    {
        refused(c.bytes, c.name);
        EXPECT_EQ(GameState(Engine()), before) << c.name;
    }
    // Cut anywhere after the header (eight bytes alone are an empty save).
    for (size_t size = CSaveData::HEADER_SIZE + 1; size < good.size(); ++size)
        refused(good.substr(0, size), "cut to " + std::to_string(size) + " bytes");
    EXPECT_EQ(GameState(Engine()), before);

    // The undamaged file still loads.
    EXPECT_FALSE(Save().Load("slot.dat"));
}

TEST_F(SaveTest, ARestoreCannotStartAnotherOne)
{
    Play("[stop]\n");
    // A crafted save whose records load the save itself again.
    Save().GetSoundRecords()["1"] = CScriptBlock("load", "file", "loop.dat");
    ASSERT_FALSE(Save().SaveGame("loop.dat", false));
    ASSERT_FALSE(Save().Load("loop.dat"));
    // The nested load is refused with one log line, while the outer restore succeeds and leaves
    // the game stopped.
    EXPECT_EQ(LinesWith("save file not read: a game is being restored already: loop.dat").size(), 1u);
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
}

TEST_F(SaveTest, AFullDiskKeepsTheOldSave)
{
    Play("[lyc id=bg file=sky]\n[stop]\n");
    ASSERT_FALSE(Save().SaveGame("slot.dat", false));
    const std::string old = ReadSave("slot.dat");
    // Two hundred records make the new save far larger than the old one plus the 16 spare bytes,
    // so it cannot be written under the limit.
    for (int i = 0; i < 200; ++i)
        Save().LayerRecords().Add(CScriptBlock("lyedit", "id", "layer" + std::to_string(i)), true);
    // Marks the global data as due, for the unforced system save further down.
    Variables().SetString("g.flag", "1");
    {
        const CFileSizeLimit full(old.size() + 16);
        DebuggerText(Engine()).clear();
        // Both writes fail: one would replace an existing save, the other would make a new file.
        EXPECT_TRUE(Save().SaveGame("slot.dat", false));
        EXPECT_TRUE(Save().SaveGame("new.dat", false));
    }
    EXPECT_EQ(LinesWith("save file not written: slot.dat (File too large)").size(), 1u) << DebuggerText(Engine());
    // The old bytes are intact and no ".part" file remains, so a failed write neither harms the
    // existing save nor leaves debris.
    EXPECT_EQ(ReadSave("slot.dat"), old);
    EXPECT_FALSE(SaveExists("new.dat"));
    // No half-written temporary file is left behind.
    for (const auto &entry : std::filesystem::directory_iterator(SavePath()))
        EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();

    // A global file that could not be written stays due.
    {
        // Four bytes cannot hold even the eight-byte header, so the unforced write fails.
        const CFileSizeLimit full(4);
        EXPECT_TRUE(Save().SaveSystemData(false));
    }
    // The dirty flag survives the failure, so the next unforced call writes the files once the
    // disk has room.
    EXPECT_TRUE(Variables().IsDirty());
    EXPECT_FALSE(Save().SaveSystemData(false));
    EXPECT_FALSE(Variables().IsDirty());
}

TEST_F(SaveTest, SaveNamesStayInsideTheSaveDirectory)
{
    std::filesystem::create_directories(m_directory.Path() + "/outside");
    std::filesystem::create_symlink(m_directory.Path() + "/outside", SavePath() + "/out");
    // A file outside the save directory with a valid header. Loading it through the link below
    // would succeed if links were followed out.
    Write("secret.dat", std::string("BOWX\xE8\x03\x00\x00", 8));
    std::filesystem::create_symlink(m_directory.Path() + "/secret.dat", SavePath() + "/secret.dat");
    // Every entry must be refused for both saving and loading: an empty name, parent steps written
    // with either separator, a lone "..", absolute, rooted and drive-letter paths, a name with a
    // zero byte inside (nine bytes long), a folder name, a path through a linked folder, and a
    // linked file.
    const std::vector<std::string> refused = {
        "",
        "../escape.dat",
        "sub/../../escape.dat",
        "sub\\..\\..\\escape.dat",
        "..",
        m_directory.Path() + "/escape.dat",
        "\\escape.dat",
        "C:\\escape.dat",
        std::string("slot\0.dat", 9),
        "sub/",
        "out/escape.dat",
        "secret.dat",
    };
    for (const std::string &name : refused)
    {
        DebuggerText(Engine()).clear();
        EXPECT_TRUE(Save().SaveGame(name, false)) << name;
        EXPECT_EQ(LinesWith("the name must stay inside the save directory").size(), 1u) << name;
        EXPECT_TRUE(Save().Load(name)) << name;
    }
    // Nothing was created next to or outside the save directory.
    EXPECT_FALSE(std::filesystem::exists(m_directory.Path() + "/escape.dat"));
    EXPECT_TRUE(std::filesystem::is_empty(m_directory.Path() + "/outside"));

    // Folders below the save directory are made; names match without regard to letter case, as on the system
    // the games were made for.
    EXPECT_FALSE(Save().SaveGame("slots\\one\\Slot.dat", false));
    EXPECT_TRUE(std::filesystem::is_regular_file(SavePath() + "/slots/one/Slot.dat"));
    // A name differing only in letter case finds the same file.
    EXPECT_FALSE(Save().Load("SLOTS/one/slot.DAT"));
    EXPECT_FALSE(Save().SaveGame("./inside.dat", false));
    EXPECT_TRUE(SaveExists("inside.dat"));

    // A FIFO named as a save neither blocks the game nor loads.
    const std::string fifo = SavePath() + "/pipe.dat";
    ASSERT_TRUE(testing::MakeFifo(fifo));
    bool failed = false;
    EXPECT_TRUE(testing::FinishesWithoutBlocking(fifo, [&]() { failed = Save().Load("pipe.dat"); }));
    EXPECT_TRUE(failed);
}

// A save's folder, or the save itself, swapped for a link out of the save directory exactly between the check of
// the name and the open (through the open's seam) is neither written nor read; a loadable save lies outside.
TEST_F(SaveTest, AFolderOrSaveSwappedForALinkOutAfterTheCheckIsNeitherWrittenNorRead)
{
    namespace fs = std::filesystem;
    const std::string outside = m_directory.Path() + "/outside";
    const std::string slots = SavePath() + "/slots";
    struct Race
    {
        const char *what;
        bool save; // a write, else a load
        std::string swapped;
        std::string linkTo;
    };
    const Race races[] = {
        {"a save into a folder swapped", true, slots, outside + "/slots"},
        {"a load from a folder swapped", false, slots, outside + "/slots"},
        {"a load of a save swapped", false, slots + "/one.dat", outside + "/slots/one.dat"},
    };
    for (const Race &race : races)
    {
        SCOPED_TRACE(race.what);
        fs::remove_all(slots);
        fs::remove_all(outside);
        // A save made inside, copied to the same relative place outside, gives a loadable target
        // for the link.
        ASSERT_FALSE(Save().SaveGame("slots/one.dat", false));
        fs::create_directories(outside + "/slots");
        fs::copy_file(slots + "/one.dat", outside + "/slots/one.dat");
        const std::string saved = testing::ReadFileBytes(outside + "/slots/one.dat");
        ASSERT_FALSE(Save().Load("slots/one.dat")) << "the save itself loads";

        bool swapped = false;
        // The seam runs at the open, after the name was checked. The swapped flag makes the swap
        // happen only on the first open within the call.
        platform::SetConfinedOpenSeam([&](const std::string &) {
            if (!swapped)
            {
                swapped = true;
                // The folder or file is removed and replaced by a link of the same name that
                // points outside.
                fs::remove_all(race.swapped);
                fs::create_symlink(race.linkTo, race.swapped);
            }
        });
        DebuggerText(Engine()).clear();
        const bool refused = race.save ? Save().SaveGame("slots/one.dat", false) : Save().Load("slots/one.dat");
        // The seam is cleared right after the call, so later saves and loads in the loop open
        // files normally.
        platform::SetConfinedOpenSeam(nullptr);
        EXPECT_TRUE(swapped);
        EXPECT_TRUE(refused);
        // The outside save keeps its bytes, and it is still the only regular file there, so
        // neither the write nor a temporary file ended up outside.
        EXPECT_EQ(testing::ReadFileBytes(outside + "/slots/one.dat"), saved);
        size_t entries = 0;
        for (const auto &entry : fs::directory_iterator(outside + "/slots"))
            entries += entry.is_regular_file() ? 1 : 0;
        EXPECT_EQ(entries, 1u) << "nothing else is made outside";
        // Removes the link, so the next round starts from a real folder.
        fs::remove_all(slots);
    }
}

TEST_F(SaveTest, SaveAndLoadHooksAreCalledWithTheFileNameAndAFailingOneIsDropped)
{
    Play("[stop]\n");
    // Each hook logs the file name it receives in p.file, which shows which file each call was
    // made for and in what order.
    ASSERT_FALSE(Engine().GetLua().RunChunk("function saved(lua, p) lua:debug('saving ' .. p.file) end\n"
                                            "function loaded(lua, p) lua:debug('loaded ' .. p.file) end"));
    Engine().m_onSave = "saved";
    Engine().m_onLoad = "loaded";
    ASSERT_FALSE(Save().SaveGame("slot.dat", false));
    ASSERT_FALSE(Save().SaveSystemData(true));
    // The game save brings its hooks back; the system files read while it is restored call the load hook too,
    // the game save's own call comes last.
    ASSERT_FALSE(Save().Load("slot.dat"));
    EXPECT_EQ(LinesWith("Lua: "),
              (std::vector<std::string>{"Lua: saving slot.dat", "Lua: saving saveg.dat", "Lua: saving system.dat",
                                        "Lua: loaded saveg.dat", "Lua: loaded system.dat", "Lua: loaded slot.dat"}));

    DebuggerText(Engine()).clear();
    // An undefined function makes the hook fail.
    Engine().m_onSave = "noSuchHook";
    ASSERT_FALSE(Save().SaveGame("slot.dat", false));
    // A failing hook is logged once and dropped; the file is written all the same.
    EXPECT_EQ(LinesWith("[Lua] onSave noSuchHook: ").size(), 1u);
    EXPECT_TRUE(Engine().m_onSave.empty());
    EXPECT_TRUE(SaveExists("slot.dat"));
    ASSERT_FALSE(Save().SaveSystemData(true));
    // The hook was dropped after its one failure, so the following system save adds no second
    // onSave line.
    EXPECT_EQ(LinesWith("[Lua] onSave").size(), 1u);

    Engine().m_onLoad = "noSuchHook";
    // A failing load hook is also logged once and cleared, and the load itself still succeeds.
    ASSERT_FALSE(Save().Load("system.dat"));
    EXPECT_EQ(LinesWith("[Lua] onLoad noSuchHook: ").size(), 1u);
    EXPECT_TRUE(Engine().m_onLoad.empty());
}

TEST_F(SaveTest, WhatTheSaveHookSetsIsInTheFileItRunsFor)
{
    Play("[stop]\n");
    // The hook sets a different variable for each file, in the scope that file stores.
    ASSERT_FALSE(Engine().GetLua().RunChunk(
        "function keep(lua, p)\n"
        "  if p.file == 'slot.dat' then lua:tag({'var', name = 'kept', data = 'game'}) end\n"
        "  if p.file == 'saveg.dat' then lua:tag({'var', name = 'g.kept', data = 'all'}) end\n"
        "  if p.file == 'system.dat' then lua:tag({'var', name = 's.kept', data = 'sys'}) end\n"
        "end"));
    Engine().m_onSave = "keep";
    ASSERT_FALSE(Save().SaveGame("slot.dat", false));
    ASSERT_FALSE(Save().SaveSystemData(true));

    const std::unique_ptr<CSaveTestEngine> loader = MakeEngine();
    // Loading the game save alone brings back all three values. The system files are read during
    // the restore, so each value set by the hook was stored in the file the hook ran for.
    ASSERT_FALSE(loader->GetServices().saveData->Load("slot.dat"));
    EXPECT_EQ(loader->GetVariables().GetString("kept"), "game");
    EXPECT_EQ(loader->GetVariables().GetString("g.kept"), "all");
    EXPECT_EQ(loader->GetVariables().GetString("s.kept"), "sys");
}

TEST_F(SaveTest, FilesBuiltIndependentlyReadAndTheEngineWritesTheSameBytes)
{
    // tests/engine/fixtures/make_save_fixtures.py builds these with struct, field by field.
    const std::string fixtures = std::string(TAVMERE_TEST_SOURCE_DIR) + "/engine/fixtures/";
    for (const char *name : {"saveg.dat", "system.dat", "game.dat"})
        WriteSave(name, testing::ReadFileBytes(fixtures + name));
    // "saveg.dat" as older versions wrote it (the marks as single indices), and as the engine writes it now.
    const std::string global = testing::ReadFileBytes(fixtures + "saveg_runs.dat");
    // The system fixture as given, kept to compare with what the engine writes later.
    const std::string system = ReadSave("system.dat");
    ASSERT_FALSE(Save().Load("saveg.dat"));
    ASSERT_FALSE(Save().Load("system.dat"));
    EXPECT_EQ(Var("g.score"), "42");
    EXPECT_EQ(Var("s.volume"), "700");
    // The fixture saveg.dat carries the older layout of read marks and still loads to mark 3.
    EXPECT_EQ(Engine().m_alreadyRead.GetMarks("main.iet"), std::vector<int32_t>{3});
    // After the marks are cleared, the file in the current layout gives the same single mark.
    Engine().m_alreadyRead.Clear();
    WriteSave("runs.dat", global);
    ASSERT_FALSE(Save().Load("runs.dat"));
    EXPECT_EQ(Engine().m_alreadyRead.GetMarks("main.iet"), std::vector<int32_t>{3});

    // The same values written by the engine give the same bytes.
    const std::unique_ptr<CSaveTestEngine> writer = MakeEngine();
    writer->GetVariables().SetString("g.score", "42");
    writer->GetVariables().SetString("s.volume", "700");
    writer->m_alreadyRead.Mark("main.iet", 3);
    ASSERT_FALSE(writer->GetServices().saveData->SaveSystemData(true));
    // The engine's own output matches the file in the current layout, not the older fixture, and
    // matches the system fixture byte for byte.
    EXPECT_EQ(ReadSave("saveg.dat"), global);
    EXPECT_EQ(ReadSave("system.dat"), system);

    // Four blocks, with [stop] at block 2 and block 3 after it.
    Write("main.iet", "[var name=a data=0]\n[var name=a data=1]\n[stop]\n[var name=a data=3]\n");
    // The game fixture restores autosave mode 2, the caret at main.iet block 3 in CLICK_WAIT, and
    // the variable "name". No repair line is logged.
    ASSERT_FALSE(Save().Load("game.dat"));
    EXPECT_EQ(Engine().GetServices().modes.m_autosaveMode, 2);
    EXPECT_EQ(Engine().GetCaret().m_fileName, "main.iet");
    // The save is older than the current caret's kept place: the block copy it holds is not looked for.
    EXPECT_EQ(Engine().GetCaret().m_index, 3);
    EXPECT_EQ(DebuggerText(Engine()).find("ロードデータ"), std::string::npos);
    EXPECT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
    EXPECT_EQ(Var("name"), "value");
    // Restoring reruns a select and the saved layer creation, marked "(replay)", which rebuilds
    // the "bg" layer from its file.
    EXPECT_EQ(Engine().ran, (std::vector<std::string>{"select \"\" 0", "lyc file=sky id=bg (replay)"}));
    EXPECT_EQ(Engine().layers["bg"]["file"], "sky");
}

} // namespace
} // namespace test
} // namespace tavmere
