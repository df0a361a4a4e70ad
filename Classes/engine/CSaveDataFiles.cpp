// The save files: the global, system and game-save kinds, their fields, writing them safely and restoring a
// game from one.
#include "engine/CSaveData.h"

#include "engine/CEngineSound.h"

#include "engine/CTavmere.h"
#include "engine/EngineMessages.h"
#include "engine/IEngineStage.h"
#include "files/GameFiles.h"
#include "foundation/ByteOrder.h"
#include "foundation/CMemory.h"
#include "foundation/CSerializer.h"
#include "foundation/Log.h"
#include "foundation/StringUtil.h"
#include "platform/ConfinedPath.h"
#include "platform/Directory.h"
#include "platform/HostPath.h"
#include "platform/Paths.h"
#include "platform/QuitRequest.h"
#include "platform/TemporaryFile.h"
#include "script/CTavmereVariables.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace tavmere
{

namespace
{

const char *const MSG_REPAIR_FAILED = "ロードデータの自己修復に失敗しました";
const char *const MSG_REPAIRED = "ロードデータを自己修復しました";

const uint8_t MAGIC[3] = {'B', 'O', 'W'};

using STATUS = CCaret::STATUS;

// Whether the file already holds exactly the header and body given: writing it again would change nothing but its
// time, and each write waits for the disk (the system files are written at every close).
bool HoldsSameBytes(const std::string &path, const uint8_t *header, size_t headerSize, const uint8_t *body,
                    size_t bodySize)
{
    std::FILE *in = platform::OpenConfinedHostFile(path, {CSaveData::SaveBaseDirectory()}, false);
    if (in == nullptr)
    {
        return false;
    }
    uint8_t buffer[4096];
    bool same = HostFileSize(in) == static_cast<int64_t>(headerSize + bodySize) && headerSize <= sizeof(buffer) &&
                std::fread(buffer, 1, headerSize, in) == headerSize && std::memcmp(buffer, header, headerSize) == 0;
    for (size_t offset = 0; same && offset < bodySize;)
    {
        const size_t count = std::min(sizeof(buffer), bodySize - offset);
        same = std::fread(buffer, 1, count, in) == count && std::memcmp(buffer, body + offset, count) == 0;
        offset += count;
    }
    std::fclose(in);
    return same;
}

// Reads a save's list of macro files as far as the engine keeps it: its first MACRO_FILE_LIMIT distinct names,
// in order. The names past them are passed over unread, so a crafted list of millions costs one pass over its
// bytes; with mayStop, the pass looks at the quit every few thousand names and stops there. An absent field
// keeps the list as it was.
struct CMacroFileListRead
{
    // The names the save lists, duplicates included, as far as the read went.
    size_t listed = 0;
    bool stopped = false;
};

CMacroFileListRead ReadMacroFileList(CSerializer &archive, uint32_t id, std::vector<std::string> &list, bool mayStop)
{
    constexpr uint32_t QUIT_CHECK_NAMES = 4096;
    CMacroFileListRead read;
    uint32_t count = 0;
    if (!archive.BeginReadElements(id, 4, count))
    {
        return read;
    }
    list.clear();
    std::unordered_set<std::string> seen;
    for (uint32_t i = 0; i < count && !archive.IsDamaged(); ++i)
    {
        if (mayStop && i % QUIT_CHECK_NAMES == QUIT_CHECK_NAMES - 1 && platform::IsQuitRequested())
        {
            read.stopped = true;
            return read;
        }
        ++read.listed;
        if (list.size() == CScenarioStore::MACRO_FILE_LIMIT)
        {
            archive.SkipString();
            continue;
        }
        std::string name;
        archive.Read(name, 0);
        if (seen.insert(name).second)
        {
            list.push_back(std::move(name));
        }
    }
    return read;
}

// The fields a game save holds, visited once to write them, once to check them and once to read them.
class CFieldWriter
{
public:
    static constexpr bool CHECKING = false;
    explicit CFieldWriter(CSerializer &archive) : m_archive(archive) {}
    template <class T> void operator()(uint32_t id, T &value) { m_archive.Write(value, id); }
    void MacroFiles(uint32_t id, std::vector<std::string> &list) { m_archive.Write(list, id); }

private:
    CSerializer &m_archive;
};

class CFieldReader
{
public:
    static constexpr bool CHECKING = false;
    explicit CFieldReader(CSerializer &archive) : m_archive(archive) {}
    template <class T> void operator()(uint32_t id, T &value) { m_archive.Read(value, id); }
    // The check has read the list whole already: this read goes to its end.
    void MacroFiles(uint32_t id, std::vector<std::string> &list)
    {
        m_listedMacroFiles = ReadMacroFileList(m_archive, id, list, false).listed;
    }
    size_t GetListedMacroFiles() const { return m_listedMacroFiles; }

private:
    CSerializer &m_archive;
    size_t m_listedMacroFiles = 0;
};

// Reads every field into a value of its own, which is then thrown away: the engine is not touched until the
// whole save is known to be sound.
class CFieldChecker
{
public:
    static constexpr bool CHECKING = true;
    explicit CFieldChecker(CSerializer &archive) : m_archive(archive) {}
    template <class T> void operator()(uint32_t id, T &)
    {
        T scratch{};
        m_archive.Read(scratch, id);
        Check(scratch);
    }
    void MacroFiles(uint32_t id, std::vector<std::string> &)
    {
        std::vector<std::string> scratch;
        m_stopped = ReadMacroFileList(m_archive, id, scratch, true).stopped;
    }
    bool IsSound() const { return m_sound && !m_stopped; }
    // The player quit while a long field was read: the rest was not.
    bool WasStopped() const { return m_stopped; }

private:
    template <class T> void Check(const T &) {}
    // A caret restored into LOADING would ignore every status change from then on, and 10 and 11 are never
    // entered: no writer produces them.
    static bool IsRestorable(STATUS status)
    {
        return (status >= STATUS::RUN && status <= STATUS::DIALOG) || status == STATUS::END;
    }
    void Check(const CCaret &caret)
    {
        if (!IsRestorable(caret.GetStatus()) || !IsRestorable(caret.GetPreviousStatus()))
        {
            m_sound = false;
        }
    }
    void Check(const std::deque<CCaret> &stack)
    {
        for (const CCaret &caret : stack)
        {
            Check(caret);
        }
    }

    CSerializer &m_archive;
    bool m_sound = true;
    bool m_stopped = false;
};

} // namespace

template <class Io> void CSaveData::VisitStateFields(Io &io)
{
    CTavmere &engine = *m_engine;
    io(FIELD_AUTO_MODE_ALLOWED, engine.m_modes.m_autoModeAllowed);
    io(FIELD_AUTO_MODE, engine.m_modes.m_autoMode);
    io(FIELD_AUTO_MODE_ICONS, engine.m_modes.m_autoModeIcons);
    io(FIELD_SKIP_ALLOWED, engine.m_modes.m_skipAllowed);
    io(FIELD_COMMAND_SKIP, engine.m_modes.m_commandSkip);
    io(FIELD_CONTROL_SKIP, engine.m_modes.m_controlSkip);
    io(FIELD_KEY_CONFIG, *engine.m_modes.m_keyConfig);
    io.MacroFiles(FIELD_MACRO_FILES, engine.GetMacroFiles());
    io(FIELD_ALREADY_READ_TRACKING, engine.m_modes.m_alreadyReadTracking);
    io(FIELD_CARET, engine.m_caret);
    io(FIELD_CALL_STACK, engine.m_callStack);
    io(FIELD_RCLICK_ALLOWED, engine.m_modes.m_rclickAllowed);
    io(FIELD_RCLICK_FILE, engine.m_modes.m_rclickFile);
    io(FIELD_IN_RCLICK, engine.m_inRclick);
    io(FIELD_RCLICK_DEPTH, engine.m_rclickDepth);
    io(FIELD_AUTOSAVE_MODE, engine.m_modes.m_autosaveMode);
    io(FIELD_DEBUG_MODE, engine.m_debugMode);
    io(FIELD_DEBUG_LEVEL, engine.m_debugLevel);
    io(FIELD_AUTO_MODE_STOP_BY_CLICK, engine.m_modes.m_autoModeStopByClick);
    io(FIELD_AUTO_MODE_STOP_BY_STOP, engine.m_modes.m_autoModeStopByStop);
    io(FIELD_AUTO_MODE_SYNC_SE, engine.m_modes.m_autoModeSyncSe);
    io(FIELD_SKIP_UNREAD, engine.m_modes.m_skipUnread);
    io(FIELD_MESSAGE_LAYER, engine.GetMessageText().m_messageLayer);
    io(FIELD_MESSAGE_LAYER_STACK, engine.GetMessageText().m_messageLayerStack);
    io(FIELD_DEFAULT_FONT, engine.GetMessageText().m_defaultFont);
    io(FIELD_IN_TWEENS, engine.GetMessageText().m_inTweens);
    io(FIELD_OUT_TWEENS, engine.GetMessageText().m_outTweens);
    io(FIELD_SHOW_TWEENS, engine.GetMessageText().m_showTweens);
    io(FIELD_HIDE_TWEENS, engine.GetMessageText().m_hideTweens);
    io(FIELD_HIDE_ALLOWED, engine.m_modes.m_hideAllowed);
    io(FIELD_HIDE_WITH_WINDOW, engine.m_modes.m_hideWithWindow);
    io(FIELD_BACKLOG_LAYER, engine.GetBacklogSettings().layer);
    io(FIELD_BACKLOG_WRITE, engine.GetBacklogSettings().write);
    io(FIELD_BACKLOG_INCLUDE_FONT, engine.GetBacklogSettings().includeFont);
    io(FIELD_BACKLOG_ALLOWED, engine.GetBacklogSettings().allowed);
    io(FIELD_BACKLOG_HIDE, engine.GetBacklogSettings().hide);
    io(FIELD_BACKLOG_ICONS, engine.GetBacklogSettings().icons);
    io(FIELD_GLYPHS, engine.GetMessageText().m_glyphs);
    io(FIELD_PUSH_EVENTS, engine.GetEventHandlers().push);
    for (uint32_t i = 0; i < EVENT_BLOCK_COUNT; ++i)
    {
        io(FIELD_EVENT_BLOCKS + i, engine.GetEventHandlers().modes[i]);
    }
    io(FIELD_DIRCHG_BLOCK, engine.GetEventHandlers().dirchg);
    io(FIELD_ON_ENTER_FRAME, engine.m_onEnterFrame);
    io(FIELD_ON_CLICK_WAIT_IN, engine.m_onClickWaitIn);
    io(FIELD_ON_CLICK_WAIT_OUT, engine.m_onClickWaitOut);
    io(FIELD_ON_SAVE, engine.m_onSave);
    io(FIELD_ON_LOAD, engine.m_onLoad);
    io(FIELD_MESSAGE_RECORDS, m_messageRecords);
    io(FIELD_PAGE_FONT_STACKS, m_pageFontStacks);
    io(FIELD_CARRIED_INDENTS, m_carriedIndents);
    io(FIELD_PAGE_INDENTS, m_pageIndents);
    io(FIELD_LAYER_RECORDS, m_layerRecords);
    io(FIELD_SOUND_RECORDS, SoundRecords().effects);
    io(FIELD_MUSIC_PLAYING, SoundRecords().musicPlaying);
    // Read only when the flag just read says music played; checked whenever it is there.
    if (Io::CHECKING || SoundRecords().musicPlaying)
    {
        io(FIELD_MUSIC_BLOCK, SoundRecords().music);
    }
}

int64_t CSaveData::MaxFileSize(char kind)
{
    return kind == KIND_GLOBAL || kind == KIND_SYSTEM ? MAX_SYSTEM_FILE_SIZE : MAX_FILE_SIZE;
}

bool CSaveData::SaveGame(const std::string &file, bool withBacklog)
{
    // Before the state is gathered: what the hook sets (a variable holding the game's Lua state) is in the save.
    CallSaveHook(file);
    CSerializer archive(true);
    WriteState(archive, withBacklog);
    return WriteFile(file, KIND_GAME, archive);
}

void CSaveData::WriteState(CSerializer &archive, bool withBacklog)
{
    CTavmere &engine = *m_engine;
    // The blocks around each caret's place let a later load find the place again after the scenario changed:
    // the block each caller will return to, and the one that ran last (the "call", the "save", the wait).
    for (CCaret &caret : engine.m_callStack)
    {
        KeepPlace(caret);
    }
    KeepPlace(engine.m_caret);

    // The sound records are written as they are heard now, fades under way included; the records the tags keep are
    // left as they are.
    const BlockMap soundRecords = SoundRecords().effects;
    const bool musicPlaying = SoundRecords().musicPlaying;
    const CScriptBlock musicBlock = SoundRecords().music;
    NoteSoundFades(SoundRecords().effects, SoundRecords().musicPlaying, SoundRecords().music);
    CFieldWriter writer(archive);
    VisitStateFields(writer);
    SoundRecords().effects = soundRecords;
    SoundRecords().musicPlaying = musicPlaying;
    SoundRecords().music = musicBlock;
    archive.WriteObject(*engine.m_variables, FIELD_VARIABLES);
    std::vector<std::string> attached = engine.GetStageCalls().GetAttachedMessageLayers();
    std::sort(attached.begin(), attached.end());
    archive.WriteContainer(attached, FIELD_ATTACHED_MESSAGE_LAYERS);
    if (withBacklog)
    {
        engine.GetStageCalls().WriteBacklog(archive, FIELD_BACKLOG);
    }
}

void CSaveData::CallSaveHook(const std::string &file)
{
    CTavmere &engine = *m_engine;
    engine.CallLuaHook("onSave", engine.m_onSave, CScriptBlock::AttributeMap{{"file", file}});
}

bool CSaveData::WriteFile(const std::string &file, char kind, CSerializer &archive)
{
    CTavmere &engine = *m_engine;
    const std::string path = SaveFileHostPath(file);
    if (path.empty() && errno == ENAMETOOLONG)
    {
        engine.Log(ERROR, "save file not written: %s (%s)",
                   ShortenedForLine(file, SHOWN_NAME_CHARS, engine.m_charset).c_str(),
                   platform::DescribeOpenFailure(errno).c_str());
        return true;
    }
    if (path.empty())
    {
        engine.Log(ERROR, "save file not written: the name must stay inside the save directory: %s", file.c_str());
        return true;
    }
    const std::shared_ptr<CMemory> bytes = archive.GetBuffer();
    const size_t size = bytes ? bytes->GetSize() : 0;
    const int64_t limit = MaxFileSize(kind);
    if (static_cast<uint64_t>(size) + HEADER_SIZE > static_cast<uint64_t>(limit))
    {
        // A load would refuse the file: the old one, still loadable, is kept instead.
        engine.Log(ERROR, "save file not written: %s would be larger than the %lld bytes a load reads", file.c_str(),
                   static_cast<long long>(limit));
        return true;
    }
    uint8_t header[HEADER_SIZE] = {MAGIC[0], MAGIC[1], MAGIC[2], static_cast<uint8_t>(kind)};
    WriteLe32(header + 4, FORMAT_NUMBER);
    // Everything happens in the folder held open: a folder swapped for a link meanwhile leads nowhere else.
    platform::CConfinedFolder folder;
    std::string name;
    if (OpenSaveFolder(path, folder, name))
    {
        engine.Log(ERROR, "save file not written: %s (%s)", file.c_str(), platform::DescribeOpenFailure(errno).c_str());
        return true;
    }
    const std::string target = folder.PathOf(name);
    if (HoldsSameBytes(target, header, HEADER_SIZE, size != 0 ? bytes->GetData() : nullptr, size))
    {
        return false;
    }
    std::string temporary;
    std::FILE *out = platform::CreateTemporaryBeside(target, temporary);
    if (out == nullptr)
    {
        engine.Log(ERROR, "save file not written: %s (%s)", file.c_str(), std::strerror(errno));
        return true;
    }
    const bool written = std::fwrite(header, 1, HEADER_SIZE, out) == HEADER_SIZE &&
                         (size == 0 || std::fwrite(bytes->GetData(), 1, size, out) == size) &&
                         platform::FlushToDisk(out);
    int error = 0;
    if (!platform::CommitTemporary(out, written, temporary, target, error))
    {
        // The old file, if any, is untouched.
        engine.Log(ERROR, "save file not written: %s (%s)", file.c_str(), std::strerror(error));
        return true;
    }
    platform::SyncDirectory(folder.GetPath());
    return false;
}

bool CSaveData::Load(const std::string &file, std::string *quiet)
{
    CTavmere &engine = *m_engine;
    const std::string path = SaveFileHostPath(file);
    if (path.empty() && errno == ENAMETOOLONG)
    {
        engine.Log(ERROR, "save file not read: %s (%s)",
                   ShortenedForLine(file, SHOWN_NAME_CHARS, engine.m_charset).c_str(),
                   platform::DescribeOpenFailure(errno).c_str());
        return true;
    }
    if (path.empty())
    {
        engine.Log(ERROR, "save file not read: the name must stay inside the save directory: %s", file.c_str());
        return true;
    }
    // Only a regular file: a FIFO would block the game.
    std::FILE *in = platform::OpenConfinedHostFile(path, {SaveBaseDirectory()}, false);
    if (in == nullptr)
    {
        // A save that is not there is no mistake (a slot not written yet); one that is there but refused is.
        if (errno != ENOENT)
        {
            engine.Log(ERROR, "save file not read: %s (%s)", file.c_str(),
                       platform::DescribeOpenFailure(errno).c_str());
        }
        else if (quiet != nullptr)
        {
            *quiet = "it is not there; looked in: " + DescribeSaveFolder(file);
        }
        return true;
    }
    const int64_t size = HostFileSize(in);
    if (size < 0 || size > MAX_FILE_SIZE)
    {
        std::fclose(in);
        if (size > MAX_FILE_SIZE)
        {
            engine.Log(ERROR, "save file not read: larger than %lld bytes: %s", static_cast<long long>(MAX_FILE_SIZE),
                       file.c_str());
        }
        return true;
    }
    auto bytes = std::make_shared<CMemory>(static_cast<uint32_t>(size));
    const size_t got = size == 0 ? 0 : std::fread(bytes->GetData(), 1, static_cast<size_t>(size), in);
    std::fclose(in);
    bytes->SetSize(static_cast<uint32_t>(got));
    platform::FileStamp stamp;
    const bool stamped = platform::GetFileStamp(path, stamp) && stamp.size == static_cast<int64_t>(got);
    return LoadBytes(file, bytes, quiet, stamped ? &stamp : nullptr);
}

bool CSaveData::LoadBytes(const std::string &file, const std::shared_ptr<CMemory> &bytes, std::string *quiet)
{
    return LoadBytes(file, bytes, quiet, nullptr);
}

bool CSaveData::LoadBytes(const std::string &file, const std::shared_ptr<CMemory> &bytes, std::string *quiet,
                          const platform::FileStamp *stamp)
{
    CTavmere &engine = *m_engine;
    const uint32_t got = bytes ? bytes->GetSize() : 0;
    if (got < HEADER_SIZE || std::memcmp(bytes->GetData(), MAGIC, sizeof(MAGIC)) != 0)
    {
        if (quiet != nullptr)
        {
            *quiet = "it is no save file of this engine";
        }
        return true;
    }
    const uint32_t format = ReadLe32(bytes->GetData() + 4);
    m_lastFormatNumber = format;
    if (static_cast<int32_t>(format) / 100 != static_cast<int32_t>(FORMAT_NUMBER / 100))
    {
        if (quiet != nullptr)
        {
            *quiet = "it was written in save format " + std::to_string(static_cast<int32_t>(format)) +
                     ", which this engine does not read";
        }
        return true;
    }
    const char kind = static_cast<char>(bytes->GetData()[3]);

    if (got > MaxFileSize(kind))
    {
        // Refused whole: the engine keeps what it has, and the file on disk stays as it is until a write.
        engine.Log(ERROR, "save file not read: larger than %lld bytes: %s", static_cast<long long>(MaxFileSize(kind)),
                   file.c_str());
        return true;
    }

    CSerializer archive(true);
    archive.SetBuffer(bytes->MakeView(HEADER_SIZE, got - HEADER_SIZE));
    bool sound = !archive.IsDamaged();
    // The global and system files are read once, into values that take the engine's place when sound.
    CReadMarks alreadyRead;
    bool hasMarks = false;
    // The marks of the very file the engine wrote or read last, while the engine's marks stayed as they were
    // then, are the engine's already: a game load reads "saveg.dat" twice and need not go through them again.
    const bool ownFile = stamp != nullptr && file == (kind == KIND_GLOBAL ? GLOBAL_FILE : SYSTEM_FILE);
    const bool marksCurrent = ownFile && kind == KIND_GLOBAL && m_globalSync.marksCurrent &&
                              m_globalSync.stamp == *stamp &&
                              m_globalSync.marks == engine.m_alreadyRead.GetGeneration();
    // In the file's order: a list costs far less than a table built name by name, and the store hashes them anyway.
    CTavmereVariables::ValueList values;
    if (sound && (kind == KIND_GLOBAL || kind == KIND_SYSTEM))
    {
        if (kind == KIND_GLOBAL)
        {
            hasMarks = !marksCurrent && alreadyRead.Load(archive, FIELD_GLOBAL_ALREADY_READ);
            archive.ReadContainer(values, FIELD_GLOBAL_VARIABLES);
        }
        else
        {
            archive.ReadContainer(values, FIELD_SYSTEM_VARIABLES);
        }
        sound = !archive.IsDamaged();
    }
    else if (sound && kind == KIND_GAME)
    {
        if (m_restoring)
        {
            engine.Log(ERROR, "save file not read: a game is being restored already: %s", file.c_str());
            return true;
        }
        sound = CheckState(archive);
        // The check looks at the quit while it reads a long list: a player who wants out is not kept for it.
        if (!sound && platform::IsQuitRequested())
        {
            engine.LogUnfiltered(ERROR, "save file not read: %s (stopped there to quit)", file.c_str());
            return true;
        }
    }
    if (!sound)
    {
        engine.Log(ERROR, "save file damaged, nothing loaded: %s", file.c_str());
        return true;
    }

    switch (kind)
    {
    case KIND_GLOBAL:
    {
        // A file without the marks field keeps the marks the engine has.
        const bool marksFromFile = marksCurrent || hasMarks || engine.m_alreadyRead.GetFiles().empty();
        if (hasMarks)
        {
            engine.m_alreadyRead.Take(std::move(alreadyRead));
        }
        const size_t count = values.size();
        engine.m_variables->SetValues(std::move(values));
        // The store holds what the file holds when it has no other "g." names; the marks likewise.
        m_globalSync = CFileSync();
        if (ownFile && engine.m_variables->CountWithPrefix("g.") == count)
        {
            KeepSync(m_globalSync, GLOBAL_FILE, true, stamp);
            m_globalSync.marksCurrent = marksFromFile;
        }
        break;
    }
    case KIND_SYSTEM:
    {
        const size_t count = values.size();
        engine.m_variables->SetValues(std::move(values));
        m_systemSync = CFileSync();
        if (ownFile && engine.m_variables->CountWithPrefix("s.") == count)
        {
            KeepSync(m_systemSync, SYSTEM_FILE, false, stamp);
        }
        break;
    }
    case KIND_GAME:
        m_restoring = true;
        ReadState(archive, file);
        m_restoring = false;
        engine.m_hooksLoadedFrom = file;
        engine.m_loadedHookNames = {engine.m_onEnterFrame, engine.m_onClickWaitIn, engine.m_onClickWaitOut,
                                    engine.m_onSave, engine.m_onLoad};
        break;
    default:
        // Another kind loads nothing, and still counts as loaded.
        break;
    }

    engine.CallLuaHook("onLoad", engine.m_onLoad, CScriptBlock::AttributeMap{{"file", file}});
    return false;
}

bool CSaveData::CheckState(CSerializer &archive)
{
    CFieldChecker checker(archive);
    VisitStateFields(checker);
    if (checker.WasStopped())
    {
        return false;
    }
    CTavmereVariables::CheckSaved(archive, FIELD_VARIABLES);
    std::vector<std::string> attached;
    archive.ReadContainer(attached, FIELD_ATTACHED_MESSAGE_LAYERS);
    m_engine->GetStageCalls().ReadBacklog(archive, FIELD_BACKLOG, false);
    return checker.IsSound() && !archive.IsDamaged();
}

void CSaveData::ReadState(CSerializer &archive, const std::string &file)
{
    CTavmere &engine = *m_engine;
    engine.Boot();

    CFieldReader reader(archive);
    VisitStateFields(reader);
    // The engine never writes a longer list: only a crafted or damaged save has one.
    const size_t listed = reader.GetListedMacroFiles();
    if (listed > CScenarioStore::MACRO_FILE_LIMIT)
    {
        engine.Log(WARNING, "%s: the save lists %zu macro files, more than the %zu a game may have: %zu kept",
                   file.c_str(), listed, CScenarioStore::MACRO_FILE_LIMIT, engine.GetMacroFiles().size());
    }

    // A new store: the saved game's own variables, then the global and system values of the files on disk.
    auto variables = std::make_shared<CTavmereVariables>();
    variables->SetCharset(static_cast<CHARSET>(engine.m_charset));
    variables->AddQuoteCharacter('\'');
    archive.ReadObject(*variables, FIELD_VARIABLES);
    engine.m_variables = variables;
    // The boot's volumes and automode wait, for a game whose system file is missing.
    variables->SetInt("s.bgmvol", 1000);
    variables->SetInt("s.sevol", 1000);
    variables->SetInt("s.automodewait", 1000);
    engine.LoadSystemData();
    engine.SetSystemVariables();

    engine.GetStageCalls().ReadBacklog(archive, FIELD_BACKLOG, true);

    std::vector<std::string> attached;
    archive.ReadContainer(attached, FIELD_ATTACHED_MESSAGE_LAYERS);

    // The carets take the names the files are stored under (a save may spell a file "./sub.iet"). The loads may
    // run Lua chunks, which may change the call stack: nothing of it is held across them.
    for (size_t i = 0; i < engine.m_callStack.size(); ++i)
    {
        const std::string named = engine.m_callStack[i].m_fileName;
        std::string name = named;
        engine.LoadScenario(name);
        if (i < engine.m_callStack.size() && engine.m_callStack[i].m_fileName == named)
        {
            engine.m_callStack[i].m_fileName = name;
        }
    }
    const std::string named = engine.m_caret.m_fileName;
    std::string current = named;
    engine.LoadScenario(current);
    if (engine.m_caret.m_fileName == named)
    {
        engine.m_caret.m_fileName = current;
    }

    RepairCarets();

    engine.SetStatus(STATUS::LOADING);
    Replay(attached);
    engine.RunQueuedBlocks();
    engine.SetAutoMode(false, false);
    engine.SetCommandSkip(false, false);
    engine.SetControlSkip(false, false);
}

void CSaveData::KeepPlace(CCaret &caret) const
{
    const CTavmere &engine = *m_engine;
    caret.m_blockCopy.Clear();
    caret.m_blockBefore.Clear();
    caret.m_placeKept = true;
    auto file = engine.GetScenarios().find(caret.m_fileName);
    if (file == engine.GetScenarios().end())
    {
        return;
    }
    const uint32_t index = static_cast<uint32_t>(caret.m_index);
    if (index < file->second.size())
    {
        caret.m_blockCopy = file->second[index];
    }
    if (index >= 1 && index - 1 < file->second.size())
    {
        caret.m_blockBefore = file->second[index - 1];
    }
}

namespace
{

enum class PLACE
{
    UNMOVED,
    MOVED,
    LOST,
};

// Where the caret's kept blocks are in the file as it is now. The block at the saved index, unchanged line
// included, means nothing moved; otherwise the first block equal to the copy, line included; otherwise the one
// place whose blocks are the same steps on other lines (lines were added or removed above). Several such places,
// or none, and the place is lost.
PLACE FindPlace(const CCaret &caret, const CTavmere::BlockList &blocks, uint32_t &found)
{
    const CScriptBlock &at = caret.m_blockCopy;
    const CScriptBlock &before = caret.m_blockBefore;
    const bool hasAt = at.GetLine() > 0;
    const bool hasBefore = caret.m_placeKept && before.GetLine() > 0;
    const uint32_t index = static_cast<uint32_t>(caret.m_index);
    const size_t size = blocks.size();
    auto beforeFits = [&](size_t p, bool exact) {
        return !hasBefore || (p >= 1 && p - 1 < size && blocks.Matches(p - 1, before, exact));
    };
    if (hasAt ? index < size && blocks.Matches(index, at, true) : index <= size && beforeFits(index, true))
    {
        return PLACE::UNMOVED;
    }
    if (hasAt && index < size)
    {
        for (size_t p = 0; p < size; ++p)
        {
            if (blocks.Matches(p, at, true))
            {
                found = static_cast<uint32_t>(p);
                return PLACE::MOVED;
            }
        }
    }
    size_t matches = 0;
    // A place at the end of the file (no block at it) is found by the block before it alone.
    for (size_t p = hasAt ? 0 : 1; p <= size && matches < 2; ++p)
    {
        if (hasAt ? p < size && blocks.Matches(p, at, false) && beforeFits(p, false) : beforeFits(p, false))
        {
            found = static_cast<uint32_t>(p);
            ++matches;
        }
    }
    return matches == 1 ? PLACE::MOVED : PLACE::LOST;
}

} // namespace

void CSaveData::RepairCarets()
{
    CTavmere &engine = *m_engine;
    static const CTavmere::BlockList noBlocks;
    auto repair = [&](CCaret &caret) {
        auto file = engine.GetScenarios().find(caret.m_fileName);
        const CTavmere::BlockList &blocks = file != engine.GetScenarios().end() ? file->second : noBlocks;
        uint32_t found = 0;
        const PLACE place = FindPlace(caret, blocks, found);
        if (place == PLACE::MOVED)
        {
            engine.Log(ERROR, "%s file:%s index:%d->%lu", engine.GameText(MSG_REPAIRED).c_str(),
                       caret.m_fileName.c_str(), caret.m_index, static_cast<unsigned long>(found));
            caret.m_index = static_cast<int32_t>(found);
        }
        else if (place == PLACE::LOST)
        {
            engine.Log(ERROR, "%s file:%s index:%d", engine.GameText(MSG_REPAIR_FAILED).c_str(),
                       caret.m_fileName.c_str(), caret.m_index);
        }
        return place != PLACE::LOST;
    };
    for (CCaret &caret : engine.m_callStack)
    {
        if (caret.m_blockCopy.GetLine() > 0)
        {
            repair(caret);
        }
    }
    // Saves before the current caret kept its place give it nothing to look for.
    CCaret &caret = engine.m_caret;
    if (caret.m_placeKept && (caret.m_blockCopy.GetLine() > 0 || caret.m_blockBefore.GetLine() > 0) && !repair(caret))
    {
        // Run from the saved index, the game would run blocks of another place: whatever stood before the save
        // would run again. It stops instead, on the restored screen, where its links, the menus and a load still
        // work.
        caret.SetStatus(STATUS::STOP);
        caret.SetPreviousStatus(STATUS::STOP);
    }
}

} // namespace tavmere
