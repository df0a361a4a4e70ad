// The store of scenario files: the name a file is kept under, the load and parse with the notes told of what was
// read, the release of the least recently used files past the budget, the macro files' lookup, and the message that
// says why a jump or call found no file.
#include "engine/CScenarioStore.h"

#include "engine/CMistakeLimits.h"
#include "engine/CTavmereNames.h"
#include "engine/EngineMessages.h"

#include "files/CTavmerePackFile.h"
#include "files/GameFiles.h"
#include "foundation/StringUtil.h"
#include "platform/Charset.h"
#include "platform/ConfinedPath.h"
#include "platform/QuitRequest.h"
#include "platform/TextBuffer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tavmere
{

namespace
{

// The name without its "." parts and doubled slashes; a leading and a trailing slash, and "..", stay as they are
// (what ".." leads to is the file layer's to say).
std::string WithoutDotParts(const std::string &name)
{
    if (name.find("./") == std::string::npos && name.find("//") == std::string::npos)
    {
        return name;
    }
    std::string result = name[0] == '/' ? "/" : "";
    size_t start = 0;
    while (start < name.size())
    {
        size_t end = name.find('/', start);
        end = end == std::string::npos ? name.size() : end;
        if (end > start && name.compare(start, end - start, ".") != 0)
        {
            if (!result.empty() && result.back() != '/')
            {
                result += '/';
            }
            result.append(name, start, end - start);
        }
        start = end + 1;
    }
    if (name.back() == '/' && !result.empty() && result.back() != '/')
    {
        result += '/';
    }
    return result.empty() || result == "/" ? name : result;
}

// A fingerprint of a file's text that is quick to take over tens of megabytes: eight bytes at a step, mixed by
// multiplication. It tells whether a released file changed before it is read again, not a guard against forgery.
size_t TextFingerprint(const char *text, size_t size)
{
    uint64_t hash = 0x9E3779B97F4A7C15ull ^ size;
    size_t at = 0;
    for (; at + 8 <= size; at += 8)
    {
        uint64_t word = 0;
        std::memcpy(&word, text + at, 8);
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
        hash ^= hash >> 32;
    }
    for (; at < size; ++at)
    {
        hash = (hash ^ static_cast<unsigned char>(text[at])) * 0xFF51AFD7ED558CCDull;
    }
    return static_cast<size_t>(hash ^ (hash >> 29));
}

// The name a scenario is read and kept under. A name longer than any path the system takes is left as written, so
// that its open refuses it for its length, as every other file's open does, instead of reading it as what its "."
// parts lead to.
std::string StoredScenarioName(const std::string &name)
{
    return name.size() <= platform::kLongestPath ? WithoutDotParts(name) : name;
}

} // namespace

CScenarioStore::CScenarioStore(IScenarioStoreHost &host) : m_host(host)
{
    m_labels.rehash(11);
}

bool CScenarioStore::Load(std::string &name)
{
    // However a game spells a file ("./sub.iet", "././sub.iet", "a//b.iet"), it is read and kept once.
    name = StoredScenarioName(name);
    if (m_files.count(name) != 0)
    {
        m_uses[name] = ++m_useCount;
        return false;
    }
    const std::string withExtension = name + ".iet";
    if (m_files.count(withExtension) != 0)
    {
        name = withExtension;
        m_uses[name] = ++m_useCount;
        return false;
    }

    // Scenario names come from scripts and saves: they stay inside the game (and its archives).
    CTavmerePackFile file;
    std::string opened = name;
    if (OpenConfinedFile(file, name))
    {
        std::string refusal = file.GetRefusal();
        if (OpenConfinedFile(file, withExtension))
        {
            if (refusal.empty() && !file.GetRefusal().empty())
            {
                refusal = withExtension + ": " + file.GetRefusal();
            }
            m_lastRefusal = {name, refusal};
            return true;
        }
        opened = withExtension;
    }
    // The text is read into pages of its own, given back as the parser goes past them: a long file is not held whole
    // beside the blocks made of it.
    platform::CTextBuffer text;
    const bool read = CFile::ReadWhole(file, text);
    file.Close();
    if (!read)
    {
        return true;
    }
    name = opened;
    // A file released from the store is read again as it was read first: its Lua chunks ran and its notes were
    // told then. Its text is looked at: a file changed meanwhile is read as it is now, and the author hears why
    // the places in it may have moved.
    const std::pair<size_t, size_t> fingerprint(text.Length(), TextFingerprint(text.Data(), text.Length()));
    const auto released = m_released.find(opened);
    const bool again = released != m_released.end();
    const bool changed = again && released->second != fingerprint;
    if (changed)
    {
        // Told at the tag that reads it (a jump, a call, a macro's use, a load): that is where the game now goes
        // into text other than the one it first read.
        m_host.Report(ERROR, m_host.ReadingPlace(),
                      opened + " changed since it was read first; it is read again as it is now: its new [lua] "
                               "blocks run, and its mistakes are told",
                      true);
    }
    WarnOfWrongCharset(opened, text.Data(), text.Length());

    CTavmereParser parser;
    parser.SetText(text.Data(), static_cast<CHARSET>(m_host.GetCharset()));
    parser.SetStopCheck([] { return platform::IsQuitRequested(); });
    parser.SetReadProgress([&text](const char *point) { text.ReleaseBefore(point); });
    parser.Parse();
    if (parser.WasStopped())
    {
        // Half a file is no file: it is not stored (whatever asks for it again reads it whole), and the close
        // that follows writes its autosave as usual.
        m_host.Report(ERROR, CPlace{opened, parser.GetLineNumber(), std::string()},
                      "the scenario was being read; stopped there to quit", true);
        return true;
    }
    if (text.WasCut())
    {
        // Another program cut the file while it was read (an editor that writes in place): what was read ends at
        // a page that was no longer there. It is not stored; whatever asks for it next reads it as it is then.
        m_host.Report(ERROR, m_host.ReadingPlace(),
                      opened + " was cut short by another program while it was read; it is read again when next "
                               "asked for",
                      true);
        return true;
    }
    BlockList blocks;
    parser.TakeBlocks(blocks);
    text.Free();

    // Lua chunks run once, when their file is loaded; the block stays in place and does nothing when run. The
    // block's line is that of its "[/lua]"; its code begins on the line of the "[lua]".
    struct CChunk
    {
        int32_t line;
        int32_t codeLine;
        std::string script;
    };
    std::vector<CChunk> chunks;
    for (const size_t i : blocks.FindBlocks("lua"))
    {
        std::string script = blocks[i].GetAttribute("script");
        const auto lines = static_cast<int32_t>(std::count(script.begin(), script.end(), '\n'));
        chunks.push_back({blocks.GetLine(i), blocks.GetLine(i) - lines, std::move(script)});
        blocks.ClearValue(i, "script");
    }

    m_files[name] = std::move(blocks);
    // The labels written twice are listed before the table is handed over: the list is read from it.
    const std::vector<CTavmereParser::CRepeatedLabel> repeated = parser.GetRepeatedLabels();
    m_labels[name] = parser.TakeLabels();
    m_uses[name] = ++m_useCount;
    m_released.erase(name);
    m_releasedMacroLabels.erase(name);
    m_beingRead.push_back(name);
    struct CBeingRead
    {
        std::vector<std::string> &files;
        ~CBeingRead() { files.pop_back(); }
    } beingRead{m_beingRead};
    m_fingerprints[name] = fingerprint;
    Release();
    if (again && !changed)
    {
        return false;
    }
    // Of a file changed while released, the chunks that ran before stay run (the state they made is the game's
    // now), and those that are new run: each chunk counts by its code, wherever it stands in the file now.
    std::vector<const CChunk *> toRun;
    if (!chunks.empty())
    {
        std::vector<size_t> &ranChunks = m_ranChunks[name];
        // How many chunks of each code ran before: two alike that ran stay run, a third like them runs.
        std::unordered_map<size_t, size_t> ranBefore;
        for (const size_t print : ranChunks)
        {
            ++ranBefore[print];
        }
        for (const CChunk &chunk : chunks)
        {
            const size_t print = TextFingerprint(chunk.script.data(), chunk.script.size());
            const auto before = ranBefore.find(print);
            if (before != ranBefore.end() && before->second != 0)
            {
                --before->second;
                continue;
            }
            toRun.push_back(&chunk);
            ranChunks.push_back(print);
        }
    }
    // The file is stored before its chunks run: a chunk that jumps or calls into its own file finds it there
    // instead of loading it again and running itself again without end. Chunks may load or reload files, so
    // nothing of the store is held across them.
    size_t failures = 0;
    for (size_t i = 0; i < toRun.size(); ++i)
    {
        if (i % 64 == 63 && platform::IsQuitRequested())
        {
            m_host.Report(ERROR, CPlace{name, toRun[i]->line, std::string()},
                          "the Lua chunks of the scenario were being run; stopped there to quit", true);
            break;
        }
        if (m_host.RunLuaChunk(toRun[i]->script, name, toRun[i]->codeLine) &&
            ++failures <= CMistakeLimits::LOAD_NOTE_LIMIT)
        {
            m_host.TellLuaChunkFailure(name, toRun[i]->line, toRun[i]->codeLine);
        }
    }
    TellNotes(name, parser, failures, repeated);
    return false;
}

void CScenarioStore::TellNotes(const std::string &name, const CTavmereParser &parser, size_t failures,
                               const std::vector<CTavmereParser::CRepeatedLabel> &repeated)
{
    // A generated or broken file can earn a note on every line: the first ones show where to look, and the
    // rest are only counted. The notes are the load's own, apart from the errors of the file's running blocks.
    size_t notes = failures;
    // The parser keeps the text of its first mistakes only, more than are told here, and counts the rest.
    static_assert(CTavmereParser::KEPT_MISTAKES >= CMistakeLimits::LOAD_NOTE_LIMIT, "every told mistake is kept");
    for (const CTavmereParser::CParseMistake &mistake : parser.GetMistakes())
    {
        if (++notes <= CMistakeLimits::LOAD_NOTE_LIMIT)
        {
            m_host.Report(mistake.warning ? WARNING : ERROR, CPlace{name, mistake.line, mistake.tag}, mistake.message,
                          true);
        }
    }
    notes += parser.GetMistakeCount() - parser.GetMistakes().size();
    for (const int32_t line : parser.GetTagsWithBracketInside())
    {
        if (++notes <= CMistakeLimits::LOAD_NOTE_LIMIT)
        {
            m_host.Report(ERROR, CPlace{name, line, std::string()}, MSG_TAG_NOT_CLOSED, true);
        }
    }
    if (notes > CMistakeLimits::LOAD_NOTE_LIMIT)
    {
        m_host.Report(ERROR, CPlace(),
                      name + ": " + std::to_string(notes - CMistakeLimits::LOAD_NOTE_LIMIT) +
                          " more notes of this file were not written",
                      true);
    }
    WarnOfRepeatedLabels(name, repeated);
    m_host.TellValueNotes(name, parser);
}

void CScenarioStore::Release()
{
    std::unordered_set<std::string> inUse(m_beingRead.begin(), m_beingRead.end());
    m_host.AddFilesInUse(inUse);
    std::vector<std::pair<uint64_t, const std::string *>> others;
    size_t held = 0;
    for (const auto &file : m_files)
    {
        if (inUse.count(file.first) == 0)
        {
            held += file.second.GetMemoryBytes();
            others.emplace_back(m_uses[file.first], &file.first);
        }
    }
    if (held <= m_cacheBytes)
    {
        return;
    }
    std::sort(others.begin(), others.end());
    for (const auto &other : others)
    {
        if (held <= m_cacheBytes)
        {
            break;
        }
        const std::string name = *other.second;
        const auto file = m_files.find(name);
        held -= file->second.GetMemoryBytes();
        m_files.erase(file);
        const auto labels = m_labels.find(name);
        // A macro file is listed by its name or its name without ".iet".
        const bool macroFile =
            std::any_of(m_macroFiles.begin(), m_macroFiles.end(),
                        [&name](const std::string &listed) { return listed == name || listed + ".iet" == name; });
        if (labels != m_labels.end() && macroFile)
        {
            std::vector<size_t> &names = m_releasedMacroLabels[name];
            names.clear();
            for (const auto &label : labels->second)
            {
                names.push_back(std::hash<std::string>()(label.first));
            }
            std::sort(names.begin(), names.end());
        }
        m_labels.erase(name);
        m_uses.erase(name);
        const auto fingerprint = m_fingerprints.find(name);
        if (fingerprint != m_fingerprints.end())
        {
            m_released[name] = fingerprint->second;
            m_fingerprints.erase(fingerprint);
        }
    }
}

const CScenarioStore::BlockList *CScenarioStore::Find(const std::string &name)
{
    auto file = m_files.find(name);
    if (file == m_files.end() && m_released.count(name) != 0)
    {
        std::string stored = name;
        if (!Load(stored))
        {
            file = m_files.find(stored);
        }
    }
    return file == m_files.end() ? nullptr : &file->second;
}

void CScenarioStore::Forget()
{
    m_files.clear();
    // Every file is read anew, as at its first reading.
    m_uses.clear();
    m_fingerprints.clear();
    m_released.clear();
    m_ranChunks.clear();
    m_releasedMacroLabels.clear();
    // Files may have been added as well as edited.
    m_missingMacroFiles.clear();
}

void CScenarioStore::WarnOfRepeatedLabels(const std::string &file,
                                          const std::vector<CTavmereParser::CRepeatedLabel> &repeated)
{
    for (const CTavmereParser::CRepeatedLabel &label : repeated)
    {
        // Told at the writing that jumps reach: the last one.
        const int32_t reached = label.lines.back();
        std::string lines;
        for (size_t i = 0; i < label.lines.size(); ++i)
        {
            lines += i == 0 ? "" : i + 1 == label.lines.size() ? " and " : ", ";
            lines += std::to_string(label.lines[i]);
        }
        const std::string times = label.lines.size() == 2 ? "twice" : std::to_string(label.lines.size()) + " times";
        const std::string others =
            label.lines.size() == 2 ? "line " + std::to_string(label.lines.front()) : std::string("the others");
        m_host.WarnOnce(CPlace{file, reached, std::string()}, "*" + label.name, "label", [&] {
            return "the label *" + label.name + " is written " + times + ", at lines " + lines +
                   ": jumps and calls reach this one, line " + std::to_string(reached) + ", not " + others;
        });
    }
}

void CScenarioStore::WarnOfWrongCharset(const std::string &name, const char *text, size_t length)
{
    // Read as Shift_JIS, UTF-8 text is garbled and a click wait at a line's end can vanish into a character;
    // read as UTF-8, Shift_JIS text shows as boxes: the author hears why at once.
    const int charset = m_host.GetCharset();
    if (charset == CHARSET::SJIS && IsMultibyteUtf8(text, length))
    {
        if (m_charsetWarned.insert(name).second)
        {
            m_host.Report(ERROR, CPlace{name, CPlace::NO_LINE, std::string()}, MSG_UTF8_IN_SHIFT_JIS_GAME, false);
        }
        return;
    }
    if (charset != CHARSET::UTF8)
    {
        return;
    }
    const size_t invalid = FindInvalidUtf8(text, length);
    if (invalid != std::string::npos && m_charsetWarned.insert(name).second)
    {
        // A whole file in another character set and one stray byte in a UTF-8 file look alike from here: the
        // first byte is named at its line, where either shows (a stray lead byte can take in what follows it).
        const auto line = static_cast<int32_t>(std::count(text, text + invalid, '\n') + 1);
        char byte[8];
        std::snprintf(byte, sizeof(byte), "0x%02X", static_cast<unsigned>(static_cast<unsigned char>(text[invalid])));
        m_host.Report(ERROR, CPlace{name, line, std::string()},
                      std::string(MSG_NOT_UTF8_IN_UTF8_GAME) + " (its first byte that is not UTF-8, " + byte +
                          ", is on this line)",
                      false);
    }
}

std::string CScenarioStore::MissingPlaceMessage(const std::string &named) const
{
    // A file that was read is stored under its name, or under its name with ".iet" added.
    const std::string file = StoredScenarioName(named);
    if (file.empty() || Holds(file))
    {
        return GameText(MSG_PLACE_NOT_FOUND);
    }
    if (m_lastRefusal.first == file && !m_lastRefusal.second.empty())
    {
        return GameText(MSG_SCENARIO_NOT_FOUND) + " (" + m_lastRefusal.second + ")";
    }
    return GameText(MSG_SCENARIO_NOT_FOUND) + m_host.MissingFileNote(file, {"iet"});
}

CScenarioStore::MACRO_LOOKUP CScenarioStore::FindMacroFile(const std::string &label, std::string &file)
{
    if (m_missingMacroFilesOf != m_macroFiles)
    {
        m_missingMacroFiles.clear();
        m_missingMacroFilesOf = m_macroFiles;
        // Only the files of the list are told gone.
        for (auto released = m_releasedMacroLabels.begin(); released != m_releasedMacroLabels.end();)
        {
            const std::string &name = released->first;
            const bool listed = std::any_of(m_macroFiles.begin(), m_macroFiles.end(), [&name](const std::string &file) {
                return file == name || file + ".iet" == name;
            });
            released = listed ? std::next(released) : m_releasedMacroLabels.erase(released);
        }
    }
    // The first file of the list that had the label when it was released and no longer opens.
    std::string gone;
    const auto hadLabel = [this, &label](const std::string &listed) {
        for (const std::string &name : {listed, listed + ".iet"})
        {
            const auto released = m_releasedMacroLabels.find(name);
            if (released != m_releasedMacroLabels.end() &&
                std::binary_search(released->second.begin(), released->second.end(), std::hash<std::string>()(label)))
            {
                return true;
            }
        }
        return false;
    };
    // By index: loading a macro file may run Lua that changes the list.
    for (size_t i = 0; i < m_macroFiles.size(); ++i)
    {
        const std::string listed = m_macroFiles[i];
        if (m_missingMacroFiles.count(listed) != 0)
        {
            if (gone.empty() && hadLabel(listed))
            {
                gone = listed;
            }
            continue;
        }
        file = listed;
        // Loading is where the time goes: a player who wants out is not kept for the rest of the list, and the
        // tag is not reported, since it was not looked up.
        if (!Holds(file) && platform::IsQuitRequested())
        {
            return MACRO_LOOKUP::STOPPED;
        }
        if (Load(file))
        {
            // A load the quit stopped says nothing of the file.
            if (!platform::IsQuitRequested())
            {
                m_missingMacroFiles.insert(listed);
                if (gone.empty() && hadLabel(listed))
                {
                    gone = listed;
                }
            }
            continue;
        }
        // The first file that has the label is the macro's.
        const auto labels = m_labels.find(file);
        if (labels != m_labels.end() && labels->second.count(label) != 0)
        {
            return MACRO_LOOKUP::FOUND;
        }
    }
    if (!gone.empty())
    {
        file = gone;
        return MACRO_LOOKUP::GONE;
    }
    return MACRO_LOOKUP::NOT_FOUND;
}

std::string CScenarioStore::GameText(const char *utf8) const
{
    const int charset = m_host.GetCharset();
    return charset == CHARSET::UTF8 ? std::string(utf8) : Utf8ToCharset(utf8, charset);
}

} // namespace tavmere
