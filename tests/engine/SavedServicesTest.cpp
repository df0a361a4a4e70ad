// The engine's services write and read their own fields of a game save: each run round-trips alone, the bytes of a
// small state show the order of the fields, an absent field keeps its member, and the music's block is taken only
// while the music plays but checked whenever it is there.
#include "engine/CBacklogSettings.h"
#include "engine/CEngineSound.h"
#include "engine/CEventHandlers.h"
#include "engine/CLuaHooks.h"
#include "engine/CMessageTextState.h"
#include "engine/CReadingModes.h"
#include "engine/CSaveData.h"
#include "engine/CSaveFields.h"
#include "foundation/CSerializer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace tavmere;

namespace
{

// Copies out exactly GetSize() bytes of the archive's buffer, so the text holds what was written
// and not the buffer's spare room; an archive with no buffer gives the empty string.
std::string Bytes(CSerializer &archive)
{
    const std::shared_ptr<CMemory> buffer = archive.GetBuffer();
    return buffer ? std::string(reinterpret_cast<const char *>(buffer->GetData()), buffer->GetSize()) : std::string();
}

// Four bytes with the lowest byte first, the way the archive writes its words: U32(258) is 02 01
// 00 00.
std::string U32(uint32_t value)
{
    std::string out;
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(value >> (8 * i)));
    return out;
}

// A string as the expected bytes of an archive show it, its length word before its characters:
// Text("ui") is 02 00 00 00 'u' 'i'.
std::string Text(const std::string &text)
{
    return U32(static_cast<uint32_t>(text.size())) + text;
}

// A tracking block: the index (ids ascending, each with its value's position from the start of the block), then the
// values in the order written.
std::string Block(const std::vector<std::pair<uint32_t, std::string>> &written)
{
    std::vector<std::pair<uint32_t, uint32_t>> index;
    // Positions count from the start of the block, so the first value lies past the count word and
    // one 8-byte id/position pair per field: with two fields it is at 4 + 16 = 20, and the second
    // at 20 plus the size of the first value.
    uint32_t position = 4 + 8 * static_cast<uint32_t>(written.size());
    std::string values;
    for (const auto &field : written)
    {
        // Each position is taken in written order before the sort, so every id keeps the place
        // where its own value lies.
        index.emplace_back(field.first, position);
        position += static_cast<uint32_t>(field.second.size());
        values += field.second;
    }
    // Only the index is sorted by id; the values stay in the order given. Comparing a service's
    // bytes with this block therefore checks both its id order and its write order.
    std::sort(index.begin(), index.end());
    std::string out = U32(static_cast<uint32_t>(index.size()));
    for (const auto &entry : index)
        out += U32(entry.first) + U32(entry.second);
    return out + values;
}

CSerializer &Over(CSerializer &reader, const std::string &bytes)
{
    // Puts the bytes into a fresh buffer of their size and makes it the reader's, returning the
    // reader so a call can read from it in place.
    auto memory = std::make_shared<CMemory>(static_cast<uint32_t>(bytes.size()));
    if (!bytes.empty())
        std::copy(bytes.begin(), bytes.end(), memory->GetData());
    // The size is set after the copy so the reader sees exactly the given bytes; for empty input
    // nothing is copied and the size is zero.
    memory->SetSize(static_cast<uint32_t>(bytes.size()));
    reader.SetBuffer(memory);
    return reader;
}

class SavedServicesTest : public ::testing::Test
{
protected:
    // Text tween lists go into archives through the save data's extension.
    void SetUp() override { RegisterSerializerExtension(m_tweens); }
    // The same instance is unregistered that SetUp registered, so the extension does not stay in
    // force for tests after this one.
    void TearDown() override { UnregisterSerializerExtension(m_tweens); }

    // Held as a shared pointer so registration and unregistration are given one and the same
    // object.
    std::shared_ptr<ISerializerExtension> m_tweens = std::make_shared<CSaveData::CTweenInfoSerializer>();
};

// A reading-modes service with every field that a saved part covers set, so each part's round trip
// carries real values.
CReadingModes FilledModes()
{
    CReadingModes modes;
    modes.m_keyConfig = std::make_shared<CTavmereKeyConfig>();
    modes.m_autoModeAllowed = true;
    modes.m_autoMode = true;
    modes.m_autoModeIcons["msg"].enabled = true;
    modes.m_autoModeIcons["msg"].layer = "auto";
    modes.m_skipAllowed = false;
    modes.m_commandSkip = true;
    modes.m_controlSkip = true;
    modes.m_alreadyReadTracking = false;
    modes.m_rclickAllowed = true;
    modes.m_rclickFile = "menu.iet";
    modes.m_autosaveMode = 2;
    modes.m_autoModeStopByClick = false;
    modes.m_autoModeStopByStop = false;
    modes.m_autoModeSyncSe = {"voice", "bell"};
    modes.m_skipUnread = true;
    modes.m_hideAllowed = true;
    modes.m_hideWithWindow = {"ui", "name"};
    return modes;
}

// The tween maps are keyed by "msg", "side" and the empty layer name, so keys of every kind, the
// empty one included, must survive a round trip.
CMessageTextState FilledText()
{
    CMessageTextState text;
    text.m_messageLayer = "msg";
    text.m_messageLayerStack = {"", "side"};
    text.m_defaultFont.m_size = 31;
    CTextLayer::CTweenInfo tween;
    tween.m_time = 300;
    tween.m_diff = -40;
    text.m_inTweens["msg"] = {tween};
    // Set only after the in-tween list was filled, so the in tweens keep m_out false while the
    // out, show and hide tweens carry true.
    tween.m_out = true;
    text.m_outTweens["msg"] = {tween, tween};
    text.m_showTweens["side"] = {tween};
    text.m_hideTweens[""] = {tween};
    text.m_glyphs["msg"].m_linePath = "glyph/line";
    text.m_glyphs["msg"].m_homing = true;
    return text;
}

CBacklogSettings FilledBacklog()
{
    CBacklogSettings settings;
    settings.layer = "log";
    settings.write = false;
    settings.includeFont = false;
    settings.allowed = true;
    settings.hide = {"ui"};
    settings.icons["msg"].layer = "up";
    return settings;
}

CEventHandlers FilledHandlers()
{
    CEventHandlers handlers;
    // Fills push key 13 and mode entries at EVENT_HIDE_IN and at the last index, EVENT_BLOCK_COUNT
    // - 1, so the highest mode index is written and read as well.
    handlers.push[13] = CScriptBlock("jump", "file", "enter.iet", 4);
    handlers.modes[EVENT_HIDE_IN] = CScriptBlock("call", "file", "hide.iet", 5);
    handlers.modes[EVENT_BLOCK_COUNT - 1] = CScriptBlock("call", "file", "last.iet", 6);
    handlers.dirchg = CScriptBlock("jump", "label", "*turned", 7);
    return handlers;
}

CLuaHooks FilledHooks()
{
    CLuaHooks hooks;
    hooks.m_onEnterFrame = "tick";
    hooks.m_onClickWaitIn = "waitIn";
    hooks.m_onClickWaitOut = "waitOut";
    hooks.m_onSave = "saving";
    hooks.m_onLoad = "loading";
    return hooks;
}

CSoundRecords FilledSounds()
{
    CSoundRecords records;
    records.effects["rain"] = CScriptBlock("seplay", "file", "rain", 8);
    // Music marked as playing, so its block is written and also taken on load.
    records.musicPlaying = true;
    records.music = CScriptBlock("splay", "file", "theme", 9);
    return records;
}

// A service's run written, read into a new service and written again: the bytes are the same, and none are empty.
struct CRoundTrip
{
    const char *name;
    // Writes a filled service into the given archive.
    std::function<void(CSerializer &)> saveFilled;
    // Reads the first archive into a service built fresh and writes that service into the second
    // archive.
    std::function<void(CSerializer &, CSerializer &)> loadIntoNewAndSave;
};

TEST_F(SavedServicesTest, EachRunReadIntoANewServiceIsWrittenAgainByteForByte)
{
    std::vector<CRoundTrip> cases;
    // Every part in this list becomes its own case, saved and loaded with the same part, so each
    // part must round-trip on its own.
    const CReadingModes::SAVED_PART modeParts[] = {CReadingModes::PART_SWITCHES, CReadingModes::PART_TRACKING,
                                                   CReadingModes::PART_RCLICK,   CReadingModes::PART_AUTOSAVE,
                                                   CReadingModes::PART_RULES,    CReadingModes::PART_HIDE};
    for (CReadingModes::SAVED_PART part : modeParts)
    {
        cases.push_back({"modes", [part](CSerializer &out) { FilledModes().Save(out, part); },
                         [part](CSerializer &in, CSerializer &out) {
                             CReadingModes modes;
                             // The new service is given a key config before Load, as the filled
                             // one has.
                             modes.m_keyConfig = std::make_shared<CTavmereKeyConfig>();
                             modes.Load(in, part);
                             modes.Save(out, part);
                         }});
    }
    for (CMessageTextState::SAVED_PART part : {CMessageTextState::PART_SETTINGS, CMessageTextState::PART_GLYPHS})
    {
        cases.push_back({"message text", [part](CSerializer &out) { FilledText().Save(out, part); },
                         [part](CSerializer &in, CSerializer &out) {
                             CMessageTextState text;
                             text.Load(in, part);
                             text.Save(out, part);
                         }});
    }
    cases.push_back({"backlog settings", [](CSerializer &out) { FilledBacklog().Save(out); },
                     [](CSerializer &in, CSerializer &out) {
                         CBacklogSettings settings;
                         settings.Load(in);
                         settings.Save(out);
                     }});
    cases.push_back({"event handlers", [](CSerializer &out) { FilledHandlers().Save(out); },
                     [](CSerializer &in, CSerializer &out) {
                         CEventHandlers handlers;
                         handlers.Load(in);
                         handlers.Save(out);
                     }});
    cases.push_back({"Lua hooks", [](CSerializer &out) { FilledHooks().Save(out); },
                     [](CSerializer &in, CSerializer &out) {
                         CLuaHooks hooks;
                         hooks.Load(in);
                         hooks.Save(out);
                     }});
    cases.push_back({"sound records", [](CSerializer &out) { FilledSounds().Save(out); },
                     [](CSerializer &in, CSerializer &out) {
                         CSoundRecords records;
                         records.Load(in);
                         records.Save(out);
                     }});

    // For each case the filled service is written, the bytes must be non-empty, and they are read
    // back; the reader must stay undamaged, and the rewrite must match the first bytes exactly.
    // The ASSERT stops the whole test at the first case that writes nothing.
    for (const CRoundTrip &trip : cases)
    {
        SCOPED_TRACE(trip.name);
        CSerializer writer(true);
        trip.saveFilled(writer);
        const std::string bytes = Bytes(writer);
        ASSERT_FALSE(bytes.empty());
        CSerializer reader(true);
        CSerializer again(true);
        trip.loadIntoNewAndSave(Over(reader, bytes), again);
        EXPECT_FALSE(reader.IsDamaged());
        EXPECT_EQ(Bytes(again), bytes);
    }
}

TEST_F(SavedServicesTest, ARunsBytesFollowTheOrderOfTheSaveNotTheOrderOfItsIds)
{
    CSerializer backlog(true);
    FilledBacklog().Save(backlog);
    CIconInfo icon;
    icon.layer = "up";
    CSerializer iconArchive(true);
    icon.Save(iconArchive);
    const std::string iconBytes = Bytes(iconArchive);
    // Flags take one byte, 0 or 1; the hide list is a count and then texts; the icon map is a
    // count, then a key, then the icon's own saved bytes behind their length.
    EXPECT_EQ(Bytes(backlog),
              Block({{CSaveFields::FIELD_BACKLOG_LAYER, Text("log")},
                     {CSaveFields::FIELD_BACKLOG_WRITE, std::string(1, '\0')},
                     {CSaveFields::FIELD_BACKLOG_INCLUDE_FONT, std::string(1, '\0')},
                     {CSaveFields::FIELD_BACKLOG_ALLOWED, std::string(1, '\1')},
                     {CSaveFields::FIELD_BACKLOG_HIDE, U32(1) + Text("ui")},
                     {CSaveFields::FIELD_BACKLOG_ICONS,
                      U32(1) + Text("msg") + U32(static_cast<uint32_t>(iconBytes.size())) + iconBytes}}));

    CSerializer rules(true);
    FilledModes().Save(rules, CReadingModes::PART_RULES);
    // Saving PART_RULES writes only these four fields and no others of the reading modes.
    EXPECT_EQ(Bytes(rules), Block({{CSaveFields::FIELD_AUTO_MODE_STOP_BY_CLICK, std::string(1, '\0')},
                                   {CSaveFields::FIELD_AUTO_MODE_STOP_BY_STOP, std::string(1, '\0')},
                                   {CSaveFields::FIELD_AUTO_MODE_SYNC_SE, U32(2) + Text("voice") + Text("bell")},
                                   {CSaveFields::FIELD_SKIP_UNREAD, std::string(1, '\1')}}));

    CSerializer hooks(true);
    FilledHooks().Save(hooks);
    EXPECT_EQ(Bytes(hooks), Block({{CSaveFields::FIELD_ON_ENTER_FRAME, Text("tick")},
                                   {CSaveFields::FIELD_ON_CLICK_WAIT_IN, Text("waitIn")},
                                   {CSaveFields::FIELD_ON_CLICK_WAIT_OUT, Text("waitOut")},
                                   {CSaveFields::FIELD_ON_SAVE, Text("saving")},
                                   {CSaveFields::FIELD_ON_LOAD, Text("loading")}}));
}

TEST_F(SavedServicesTest, AnAbsentFieldKeepsItsMember)
{
    CSerializer empty(true);
    // The block holds only the rclick-allowed field, so Load with PART_RCLICK may change that flag
    // and must leave the rclick file as it was filled.
    Over(empty, Block({{CSaveFields::FIELD_RCLICK_ALLOWED, std::string(1, '\0')}}));
    CReadingModes modes = FilledModes();
    modes.Load(empty, CReadingModes::PART_RCLICK);
    EXPECT_FALSE(modes.m_rclickAllowed);
    EXPECT_EQ(modes.m_rclickFile, "menu.iet");

    CSerializer hooksOnly(true);
    // Only the save hook is present; the other hooks must keep their filled names.
    Over(hooksOnly, Block({{CSaveFields::FIELD_ON_SAVE, Text("other")}}));
    CLuaHooks hooks = FilledHooks();
    hooks.Load(hooksOnly);
    EXPECT_EQ(hooks.m_onSave, "other");
    EXPECT_EQ(hooks.m_onEnterFrame, "tick");
    EXPECT_EQ(hooks.m_onLoad, "loading");
}

TEST(LuaHookNames, AScriptSetsTheHookOfTheEventItNamesAndNoOther)
{
    // A null member marks a name that must set no hook. "onenterframe" shows that case matters,
    // and "" shows that an empty name sets nothing.
    struct CCase
    {
        const char *event;
        std::string CLuaHooks::*member;
    };
    // "onClickWait" is the older name of the hook at the start of a click wait.
    const CCase cases[] = {
        {"onEnterFrame", &CLuaHooks::m_onEnterFrame},
        {"onClickWait", &CLuaHooks::m_onClickWaitIn},
        {"onClickWaitIn", &CLuaHooks::m_onClickWaitIn},
        {"onClickWaitOut", &CLuaHooks::m_onClickWaitOut},
        {"onSave", &CLuaHooks::m_onSave},
        {"onLoad", &CLuaHooks::m_onLoad},
        {"onenterframe", nullptr},
        {"", nullptr},
    };
    const std::string CLuaHooks::*all[] = {&CLuaHooks::m_onEnterFrame, &CLuaHooks::m_onClickWaitIn,
                                           &CLuaHooks::m_onClickWaitOut, &CLuaHooks::m_onSave, &CLuaHooks::m_onLoad};
    for (const CCase &test : cases)
    {
        SCOPED_TRACE(test.event);
        CLuaHooks hooks;
        hooks.Set(test.event, "f");
        // Every hook is checked, not just the named one: only the matching member holds "f". Both
        // "onClickWait" and "onClickWaitIn" pick m_onClickWaitIn.
        for (const std::string CLuaHooks::*member : all)
            EXPECT_EQ(hooks.*member, member == test.member ? "f" : "");
    }
}

TEST_F(SavedServicesTest, TheMusicBlockIsTakenOnlyWhileTheMusicPlaysButItsDamageIsSeenEither)
{
    CSerializer blockArchive(true);
    CScriptBlock("splay", "file", "old", 3).Save(blockArchive);
    const std::string block = Bytes(blockArchive);
    // The music field holds a block as an object: its length word and then the block's own saved
    // bytes.
    const std::string object = U32(static_cast<uint32_t>(block.size())) + block;
    struct CCase
    {
        const char *name;
        bool playing;
        std::string music;
        const char *expected;
        bool damaged;
    };
    // Stopped music leaves the preset block even when the stored one is valid. A length word of
    // 0x7FFFFFF0 is more than the archive holds, so the reader is damaged whether or not the music
    // plays, and the preset block stays.
    const CCase cases[] = {
        {"playing", true, object, "old", false},
        {"stopped", false, object, "kept", false},
        // The object claims more bytes than the archive holds.
        {"stopped, damaged", false, U32(0x7FFFFFF0u) + block, "kept", true},
        {"playing, damaged", true, U32(0x7FFFFFF0u) + block, "kept", true},
    };
    for (const CCase &test : cases)
    {
        SCOPED_TRACE(test.name);
        CSerializer reader(true);
        // U32(0) is an empty effect list, so only the music fields vary between cases.
        Over(reader, Block({{CSaveFields::FIELD_SOUND_RECORDS, U32(0)},
                            {CSaveFields::FIELD_MUSIC_PLAYING, std::string(1, test.playing ? '\1' : '\0')},
                            {CSaveFields::FIELD_MUSIC_BLOCK, test.music}}));
        CSoundRecords records;
        // A preset block shows whether Load replaced it: "kept" means it did not.
        records.music = CScriptBlock("splay", "file", "kept", 1);
        records.Load(reader);
        EXPECT_EQ(records.musicPlaying, test.playing);
        EXPECT_EQ(records.music.GetAttribute("file"), test.expected);
        EXPECT_EQ(reader.IsDamaged(), test.damaged);
    }
}

TEST_F(SavedServicesTest, ALoadedSavesHookNamesAreKeptUntilTheHooksAreReset)
{
    CLuaHooks hooks = FilledHooks();
    EXPECT_FALSE(hooks.WasNamedByLoad("tick"));
    // Before NoteLoadedFrom no name counts as loaded. Afterwards the names held at that moment
    // count, so "tick" stays a loaded name after the member changes, and the new "later" does not.
    hooks.NoteLoadedFrom("slot.dat");
    hooks.m_onEnterFrame = "later";
    EXPECT_TRUE(hooks.WasNamedByLoad("tick"));
    EXPECT_TRUE(hooks.WasNamedByLoad("loading"));
    EXPECT_FALSE(hooks.WasNamedByLoad("later"));
    EXPECT_EQ(hooks.m_loadedFrom, "slot.dat");
    // Reset drops the loaded names along with the hooks themselves, as the emptied save hook
    // shows.
    hooks.Reset();
    EXPECT_FALSE(hooks.WasNamedByLoad("tick"));
    EXPECT_TRUE(hooks.m_onSave.empty());
}

} // namespace
