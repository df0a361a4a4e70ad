// The save files: the global, system and game-save kinds, their fields, writing them safely and restoring a
// game from one.
#include "engine/CSaveData.h"

#include "engine/CBacklogSettings.h"
#include "engine/CEngineSound.h"
#include "engine/CEventHandlers.h"
#include "engine/CLayerRecords.h"
#include "engine/CLuaHooks.h"
#include "engine/CMessageTextState.h"
#include "engine/CPageRecords.h"
#include "engine/CReadMarks.h"
#include "engine/CReadingModes.h"
#include "engine/EngineMessages.h"
#include "engine/ISaveContext.h"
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
#include "script/CScenarioBlocks.h"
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

// Reads a save's list of macro files as far as the engine keeps it: its first `limit` distinct names, in order. The
// names past them are passed over unread, so a crafted list of millions costs one pass over its bytes; with
// mayStop (the check before a restore), the pass looks at the quit every few thousand names and stops there; the
// restore itself reads no further than the names it keeps. An absent field keeps the list as
// it was.
struct CMacroFileListRead
{
    // The names the save lists, duplicates included, as far as the read went.
    size_t listed = 0;
    bool stopped = false;
};

CMacroFileListRead ReadMacroFileList(CSerializer &archive, uint32_t id, std::vector<std::string> &list, size_t limit,
                                     bool mayStop)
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
        if (list.size() == limit)
        {
            if (!mayStop)
            {
                // The read that restores the game follows the check, which went over every name already; the
                // fields are found by the save's index, so the rest of the list is left where it lies.
                read.listed = count;
                return read;
            }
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
// The engine's own fields go through the call operator; a service's run of fields through Run, which it writes or
// reads itself.
class CFieldWriter
{
public:
    static constexpr bool RESTORING = false;
    explicit CFieldWriter(CSerializer &archive) : m_archive(archive) {}
    template <class T> void operator()(uint32_t id, T &value) { m_archive.Write(value, id); }
    template <class Service, class... Part> void Run(Service &service, Part... part)
    {
        service.Save(m_archive, part...);
    }
    void MacroFiles(uint32_t id, std::vector<std::string> &list, size_t) { m_archive.Write(list, id); }

private:
    CSerializer &m_archive;
};

class CFieldReader
{
public:
    static constexpr bool RESTORING = true;
    explicit CFieldReader(CSerializer &archive) : m_archive(archive) {}
    template <class T> void operator()(uint32_t id, T &value) { m_archive.Read(value, id); }
    template <class Service, class... Part> void Run(Service &service, Part... part)
    {
        service.Load(m_archive, part...);
    }
    // The check has read the list whole already: this read goes to its end.
    void MacroFiles(uint32_t id, std::vector<std::string> &list, size_t limit)
    {
        m_listedMacroFiles = ReadMacroFileList(m_archive, id, list, limit, false).listed;
    }
    size_t GetListedMacroFiles() const { return m_listedMacroFiles; }

private:
    CSerializer &m_archive;
    size_t m_listedMacroFiles = 0;
};

// Reads every field into a value of its own, and every service's run into a service of its own, which are then
// thrown away: the engine is not touched until the whole save is known to be sound.
class CFieldChecker
{
public:
    static constexpr bool RESTORING = false;
    explicit CFieldChecker(CSerializer &archive) : m_archive(archive) {}
    template <class T> void operator()(uint32_t id, T &)
    {
        T scratch{};
        m_archive.Read(scratch, id);
        Check(scratch);
    }
    template <class Service, class... Part> void Run(Service &, Part... part)
    {
        Service scratch;
        scratch.Load(m_archive, part...);
    }
    void Run(CReadingModes &, CReadingModes::SAVED_PART part)
    {
        CReadingModes scratch;
        if (part == CReadingModes::PART_SWITCHES)
        {
            // The key roles are read into a configuration of their own.
            scratch.m_keyConfig = std::make_shared<CTavmereKeyConfig>();
        }
        scratch.Load(m_archive, part);
    }
    void MacroFiles(uint32_t id, std::vector<std::string> &, size_t limit)
    {
        std::vector<std::string> scratch;
        m_stopped = ReadMacroFileList(m_archive, id, scratch, limit, true).stopped;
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

template <class Io> void CSaveData::VisitStateFields(Io &io, CSoundRecords &soundRecords)
{
    ISaveContext &context = *m_context;
    CReadingModes &modes = context.GetModes();
    CMessageTextState &text = context.GetMessageText();
    CSavedEngineValues values = context.GetEngineValues();
    io.Run(modes, CReadingModes::PART_SWITCHES);
    io.MacroFiles(FIELD_MACRO_FILES, context.GetMacroFiles(), context.GetMacroFileLimit());
    io.Run(modes, CReadingModes::PART_TRACKING);
    io(FIELD_CARET, context.GetCaret());
    io(FIELD_CALL_STACK, context.GetCallStack());
    io.Run(modes, CReadingModes::PART_RCLICK);
    io(FIELD_IN_RCLICK, values.inRclick);
    io(FIELD_RCLICK_DEPTH, values.rclickDepth);
    io.Run(modes, CReadingModes::PART_AUTOSAVE);
    io(FIELD_DEBUG_MODE, values.debugMode);
    io(FIELD_DEBUG_LEVEL, values.debugLevel);
    io.Run(modes, CReadingModes::PART_RULES);
    io.Run(text, CMessageTextState::PART_SETTINGS);
    io.Run(modes, CReadingModes::PART_HIDE);
    io.Run(context.GetBacklogSettings());
    io.Run(text, CMessageTextState::PART_GLYPHS);
    io.Run(context.GetEventHandlers());
    io.Run(context.GetLuaHooks());
    CPageRecords &pages = PageRecords();
    io(FIELD_MESSAGE_RECORDS, pages.messages);
    io(FIELD_PAGE_FONT_STACKS, pages.fontStacks);
    io(FIELD_CARRIED_INDENTS, pages.carriedIndents);
    io(FIELD_PAGE_INDENTS, pages.pageIndents);
    io(FIELD_LAYER_RECORDS, LayerRecords().GetLists());
    io.Run(soundRecords);
    if constexpr (Io::RESTORING)
    {
        context.SetEngineValues(values);
    }
}

int64_t CSaveData::MaxFileSize(char kind) const
{
    return kind == KIND_GLOBAL || kind == KIND_SYSTEM ? m_systemFileLimit : MAX_FILE_SIZE;
}

bool CSaveData::SaveGame(const std::string &file, bool withBacklog)
{
    m_folderFailureTold = false;
    m_gameSaveBefore = true;
    // Before the state is gathered: what the hook sets (a variable holding the game's Lua state) is in the save.
    CallSaveHook(file);
    CSerializer archive(true);
    WriteState(archive, withBacklog);
    return WriteFile(file, KIND_GAME, archive);
}

void CSaveData::WriteState(CSerializer &archive, bool withBacklog)
{
    ISaveContext &context = *m_context;
    // The blocks around each caret's place let a later load find the place again after the scenario changed:
    // the block each caller will return to, and the one that ran last (the "call", the "save", the wait).
    for (CCaret &caret : context.GetCallStack())
    {
        KeepPlace(caret);
    }
    KeepPlace(context.GetCaret());

    // The sound records are written as they are heard now, fades under way included; the records the tags keep are
    // left as they are.
    CSoundRecords soundRecords = SoundRecords();
    NoteSoundFades(soundRecords);
    CFieldWriter writer(archive);
    VisitStateFields(writer, soundRecords);
    archive.WriteObject(context.GetVariables(), FIELD_VARIABLES);
    std::vector<std::string> attached = context.GetAttachedMessageLayers();
    std::sort(attached.begin(), attached.end());
    archive.WriteContainer(attached, FIELD_ATTACHED_MESSAGE_LAYERS);
    if (withBacklog)
    {
        context.WriteBacklog(archive, FIELD_BACKLOG);
    }
}

void CSaveData::CallSaveHook(const std::string &file)
{
    m_context->CallFileHook("onSave", m_context->GetLuaHooks().m_onSave, file);
}

bool CSaveData::WriteFile(const std::string &file, char kind, CSerializer &archive)
{
    // A save folder removed or replaced while the game ran is made again; else the real reason is told, where the
    // name's check below would only find the name outside a folder that is not there.
    std::string folderFailure;
    bool remade = false;
    if (RemakeSaveFolder(folderFailure, remade))
    {
        if (!m_folderFailureTold)
        {
            m_folderFailureTold = true;
            m_context->LogAtRunningTag(ERROR, "save file not written: " + file + " (" + folderFailure + ")");
        }
        return true;
    }
    if (remade)
    {
        m_context->LogAtRunningTag(WARNING,
                                   "the save folder " + GetSaveDirectory() + " was gone: made again for " + file);
    }
    const std::string path = SaveFileHostPath(file);
    if (path.empty() && errno == ENAMETOOLONG)
    {
        LogLine(ERROR, false, "save file not written: %s (%s)",
                ShortenedForLine(file, SHOWN_NAME_CHARS, m_context->GetCharset()).c_str(),
                platform::DescribeOpenFailure(errno).c_str());
        return true;
    }
    if (path.empty())
    {
        LogLine(ERROR, false, "save file not written: the name must stay inside the save directory: %s", file.c_str());
        return true;
    }
    const std::shared_ptr<CMemory> bytes = archive.GetBuffer();
    const size_t size = bytes ? bytes->GetSize() : 0;
    const int64_t limit = MaxFileSize(kind);
    if (static_cast<uint64_t>(size) + HEADER_SIZE > static_cast<uint64_t>(limit))
    {
        // A load would refuse the file: the old one, still loadable, is kept instead.
        LogLine(ERROR, false, "save file not written: %s would be larger than the %lld bytes a load reads",
                file.c_str(), static_cast<long long>(limit));
        return true;
    }
    uint8_t header[HEADER_SIZE] = {MAGIC[0], MAGIC[1], MAGIC[2], static_cast<uint8_t>(kind)};
    WriteLe32(header + 4, FORMAT_NUMBER);
    // Everything happens in the folder held open: a folder swapped for a link meanwhile leads nowhere else.
    platform::CConfinedFolder folder;
    std::string name;
    if (OpenSaveFolder(path, folder, name))
    {
        LogLine(ERROR, false, "save file not written: %s (%s)", file.c_str(),
                platform::DescribeOpenFailure(errno).c_str());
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
        LogLine(ERROR, false, "save file not written: %s (%s)", file.c_str(), std::strerror(errno));
        return true;
    }
    const bool written = std::fwrite(header, 1, HEADER_SIZE, out) == HEADER_SIZE &&
                         (size == 0 || std::fwrite(bytes->GetData(), 1, size, out) == size) &&
                         platform::FlushToDisk(out);
    int error = 0;
    if (!platform::CommitTemporary(out, written, temporary, target, error))
    {
        // The old file, if any, is untouched.
        LogLine(ERROR, false, "save file not written: %s (%s)", file.c_str(), std::strerror(error));
        return true;
    }
    platform::SyncDirectory(folder.GetPath());
    return false;
}

bool CSaveData::Load(const std::string &file, std::string *quiet)
{
    const std::string path = SaveFileHostPath(file);
    if (path.empty() && errno == ENAMETOOLONG)
    {
        LogLine(ERROR, false, "save file not read: %s (%s)",
                ShortenedForLine(file, SHOWN_NAME_CHARS, m_context->GetCharset()).c_str(),
                platform::DescribeOpenFailure(errno).c_str());
        return true;
    }
    if (path.empty() && !GetSaveDirectory().empty() && !platform::IsDirectory(GetSaveDirectory()))
    {
        // The save folder went away while the game ran: no save is there, as for a slot never written.
        if (quiet != nullptr)
        {
            *quiet = "it is not there: the save folder " + GetSaveDirectory() + " is gone";
        }
        return true;
    }
    if (path.empty())
    {
        LogLine(ERROR, false, "save file not read: the name must stay inside the save directory: %s", file.c_str());
        return true;
    }
    // The engine's own global or system file that the store holds already, as the engine wrote or read it last and
    // nothing changed since, on either side: reading it would set every value to what it is.
    if ((file == GLOBAL_FILE && IsCurrent(m_globalSync, GLOBAL_FILE, true)) ||
        (file == SYSTEM_FILE && IsCurrent(m_systemSync, SYSTEM_FILE, false)))
    {
        m_context->CallFileHook("onLoad", m_context->GetLuaHooks().m_onLoad, file);
        return false;
    }
    // Only a regular file: a FIFO would block the game.
    std::FILE *in = platform::OpenConfinedHostFile(path, {SaveBaseDirectory()}, false);
    if (in == nullptr)
    {
        // A save that is not there is no mistake (a slot not written yet); one that is there but refused is.
        if (errno != ENOENT)
        {
            LogLine(ERROR, false, "save file not read: %s (%s)", file.c_str(),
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
            LogLine(ERROR, false, "save file not read: larger than %lld bytes: %s",
                    static_cast<long long>(MAX_FILE_SIZE), file.c_str());
        }
        return true;
    }
    auto bytes = CMemory::Unfilled(static_cast<uint32_t>(size));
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
    ISaveContext &context = *m_context;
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
        LogLine(ERROR, false, "save file not read: larger than %lld bytes: %s",
                static_cast<long long>(MaxFileSize(kind)), file.c_str());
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
                              m_globalSync.marks == context.GetAlreadyRead().GetGeneration();
    // In the file's order: a list costs far less than a table built name by name, and the store hashes them anyway.
    CTavmereVariables::ValueList values;
    if (sound && (kind == KIND_GLOBAL || kind == KIND_SYSTEM))
    {
        if (kind == KIND_GLOBAL)
        {
            // Files written before the marks were stored as runs hold single indices.
            hasMarks = !marksCurrent && (alreadyRead.LoadRuns(archive, FIELD_GLOBAL_READ_RUNS) ||
                                         alreadyRead.Load(archive, FIELD_GLOBAL_ALREADY_READ));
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
            LogLine(ERROR, false, "save file not read: a game is being restored already: %s", file.c_str());
            return true;
        }
        sound = CheckState(archive);
        // The check looks at the quit while it reads a long list: a player who wants out is not kept for it.
        if (!sound && platform::IsQuitRequested())
        {
            LogLine(ERROR, true, "save file not read: %s (stopped there to quit)", file.c_str());
            return true;
        }
    }
    if (!sound)
    {
        LogLine(ERROR, false, "save file damaged, nothing loaded: %s", file.c_str());
        return true;
    }

    switch (kind)
    {
    case KIND_GLOBAL:
    {
        // A file without the marks field keeps the marks the engine has.
        const bool marksFromFile = marksCurrent || hasMarks || context.GetAlreadyRead().GetFiles().empty();
        if (hasMarks)
        {
            context.GetAlreadyRead().Take(std::move(alreadyRead));
        }
        const size_t count = values.size();
        context.GetVariables().SetValues(std::move(values));
        // The store holds what the file holds when it has no other "g." names; the marks likewise.
        m_globalSync = CFileSync();
        if (ownFile && context.GetVariables().CountWithPrefix("g.") == count)
        {
            KeepSync(m_globalSync, GLOBAL_FILE, true, stamp);
            m_globalSync.marksCurrent = marksFromFile;
        }
        break;
    }
    case KIND_SYSTEM:
    {
        const size_t count = values.size();
        context.GetVariables().SetValues(std::move(values));
        m_systemSync = CFileSync();
        if (ownFile && context.GetVariables().CountWithPrefix("s.") == count)
        {
            KeepSync(m_systemSync, SYSTEM_FILE, false, stamp);
        }
        break;
    }
    case KIND_GAME:
        m_restoring = true;
        ReadState(archive, file);
        m_restoring = false;
        context.GetLuaHooks().NoteLoadedFrom(file);
        break;
    default:
        // Another kind loads nothing, and still counts as loaded.
        break;
    }

    context.CallFileHook("onLoad", context.GetLuaHooks().m_onLoad, file);
    return false;
}

bool CSaveData::CheckState(CSerializer &archive)
{
    CFieldChecker checker(archive);
    VisitStateFields(checker, SoundRecords());
    if (checker.WasStopped())
    {
        return false;
    }
    CTavmereVariables::CheckSaved(archive, FIELD_VARIABLES);
    std::vector<std::string> attached;
    archive.ReadContainer(attached, FIELD_ATTACHED_MESSAGE_LAYERS);
    m_context->ReadBacklog(archive, FIELD_BACKLOG, false);
    return checker.IsSound() && !archive.IsDamaged();
}

void CSaveData::ReadState(CSerializer &archive, const std::string &file)
{
    ISaveContext &context = *m_context;
    context.Boot();

    CFieldReader reader(archive);
    VisitStateFields(reader, SoundRecords());
    // The engine never writes a longer list: only a crafted or damaged save has one.
    const size_t listed = reader.GetListedMacroFiles();
    if (listed > context.GetMacroFileLimit())
    {
        LogLine(WARNING, false, "%s: the save lists %zu macro files, more than the %zu a game may have: %zu kept",
                file.c_str(), listed, context.GetMacroFileLimit(), context.GetMacroFiles().size());
    }

    // A new store: the saved game's own variables, then the global and system values of the files on disk.
    auto variables = std::make_shared<CTavmereVariables>();
    variables->SetCharset(static_cast<CHARSET>(context.GetCharset()));
    variables->AddQuoteCharacter('\'');
    archive.ReadObject(*variables, FIELD_VARIABLES);
    // The "g." and "s." values are those on disk. A file whose values the store holds already (the boot just read
    // it, or nothing changed since it was written) gives them up to the new store instead of being read again:
    // a load costs what the game's own save holds, however many global and system values there are.
    const struct
    {
        CFileSync &sync;
        const char *file;
        const char *prefix;
        bool withMarks;
        CTavmereVariables::SCOPE scope;
    } files[] = {{m_globalSync, GLOBAL_FILE, "g.", true, CTavmereVariables::GLOBAL},
                 {m_systemSync, SYSTEM_FILE, "s.", false, CTavmereVariables::SYSTEM}};
    for (const auto &held : files)
    {
        if (!IsCurrent(held.sync, held.file, held.withMarks))
        {
            continue;
        }
        // The new store holds what the file holds when the save brought no names of the file's own.
        const bool alone = variables->CountWithPrefix(held.prefix) == 0;
        variables->TakeValuesWithPrefix(context.GetVariables(), held.prefix);
        if (alone)
        {
            held.sync.storeId = variables->GetStoreId();
            held.sync.changes = variables->GetChanges(held.scope);
        }
        else
        {
            // Read again, over the save's names, as ever.
            held.sync = CFileSync();
        }
    }
    context.ReplaceVariables(variables);
    const bool systemHeld = m_systemSync.valuesCurrent && m_systemSync.storeId == variables->GetStoreId();
    if (!systemHeld)
    {
        // The boot's volumes and automode wait, for a game whose system file is missing.
        variables->SetInt("s.bgmvol", 1000);
        variables->SetInt("s.sevol", 1000);
        variables->SetInt("s.automodewait", 1000);
    }
    // Either file is read as ever unless the store took its values: then only its hook runs (Load).
    context.LoadSystemData();
    context.SetSystemVariables();

    context.ReadBacklog(archive, FIELD_BACKLOG, true);

    std::vector<std::string> attached;
    archive.ReadContainer(attached, FIELD_ATTACHED_MESSAGE_LAYERS);

    // The carets take the names the files are stored under (a save may spell a file "./sub.iet"). The loads may
    // run Lua chunks, which may change the call stack: nothing of it is held across them.
    std::deque<CCaret> &callStack = context.GetCallStack();
    for (size_t i = 0; i < callStack.size(); ++i)
    {
        const std::string named = callStack[i].m_fileName;
        std::string name = named;
        context.LoadScenario(name);
        if (i < callStack.size() && callStack[i].m_fileName == named)
        {
            callStack[i].m_fileName = name;
        }
    }
    CCaret &caret = context.GetCaret();
    const std::string named = caret.m_fileName;
    std::string current = named;
    context.LoadScenario(current);
    if (caret.m_fileName == named)
    {
        caret.m_fileName = current;
    }

    RepairCarets();

    context.SetStatus(STATUS::LOADING);
    Replay(attached);
    context.RunQueuedBlocks();
    context.SwitchModesOff();
}

} // namespace tavmere
