// Reading scenario files: the name a file is kept under, the load and parse with the warnings of what was read,
// and the message that says why a jump or call found no file.
#include "engine/CTavmere.h"

#include "engine/EngineMessages.h"
#include "engine/FileNotes.h"

#include "files/CTavmerePackFile.h"
#include "files/GameFiles.h"
#include "foundation/StringUtil.h"
#include "platform/Charset.h"
#include "platform/ConfinedPath.h"
#include "platform/QuitRequest.h"
#include "platform/TextBuffer.h"
#include "script/CTavmereVariables.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tavmere
{

namespace
{

// The last scenario name that did not load and what refused it (a FIFO, a path too long...), for MissingPlaceMessage;
// the reason is "" when nothing was there. Scenarios load on the game's thread only.
std::pair<std::string, std::string> &LastScenarioRefusal()
{
    static std::pair<std::string, std::string> refusal;
    return refusal;
}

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

bool CTavmere::LoadScenario(std::string &name)
{
    // However a game spells a file ("./sub.iet", "././sub.iet", "a//b.iet"), it is read and kept once.
    name = StoredScenarioName(name);
    if (m_scenarios.count(name) != 0)
    {
        m_scenarioUses[name] = ++m_scenarioUseCount;
        return false;
    }
    const std::string withExtension = name + ".iet";
    if (m_scenarios.count(withExtension) != 0)
    {
        name = withExtension;
        m_scenarioUses[name] = ++m_scenarioUseCount;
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
            LastScenarioRefusal() = {name, refusal};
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
    const auto released = m_releasedScenarios.find(opened);
    const bool again = released != m_releasedScenarios.end();
    if (again && released->second != fingerprint)
    {
        LogUnfilteredAt(ERROR, CPlace{opened, CPlace::NO_LINE, std::string()},
                        "the scenario changed since it was read first; it is read again as it is now");
    }
    WarnOfWrongCharset(opened, text.Data(), text.Length());

    CTavmereParser parser;
    parser.SetText(text.Data(), static_cast<CHARSET>(m_charset));
    parser.SetStopCheck([] { return platform::IsQuitRequested(); });
    parser.SetReadProgress([&text](const char *point) { text.ReleaseBefore(point); });
    parser.Parse();
    if (parser.WasStopped())
    {
        // Half a file is no file: it is not stored (whatever asks for it again reads it whole), and the close
        // that follows writes its autosave as usual.
        LogUnfilteredAt(ERROR, CPlace{opened, parser.GetLineNumber(), std::string()},
                        "the scenario was being read; stopped there to quit");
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

    m_scenarios[name] = std::move(blocks);
    m_labels[name] = parser.GetLabels();
    m_scenarioUses[name] = ++m_scenarioUseCount;
    m_releasedScenarios.erase(name);
    m_scenariosBeingRead.push_back(name);
    struct CBeingRead
    {
        std::vector<std::string> &files;
        ~CBeingRead() { files.pop_back(); }
    } beingRead{m_scenariosBeingRead};
    m_scenarioFingerprints[name] = fingerprint;
    ReleaseScenarios();
    if (again)
    {
        return false;
    }
    // The file is stored before its chunks run: a chunk that jumps or calls into its own file finds it there
    // instead of loading it again and running itself again without end. Chunks may load or reload files, so
    // nothing of the store is held across them.
    // A generated or broken file can earn a note on every line: the first ones show where to look, and the
    // rest are only counted. The notes are the load's own, apart from the errors of the file's running blocks.
    size_t notes = 0;
    for (size_t i = 0; i < chunks.size(); ++i)
    {
        if (i % 64 == 63 && platform::IsQuitRequested())
        {
            LogUnfilteredAt(ERROR, CPlace{name, chunks[i].line, std::string()},
                            "the Lua chunks of the scenario were being run; stopped there to quit");
            break;
        }
        if (m_luaCalls.RunChunk(chunks[i].script, name, chunks[i].codeLine) &&
            ++notes <= CMistakeLimits::LOAD_NOTE_LIMIT)
        {
            m_luaCalls.LogFailure(CPlace{name, chunks[i].line, std::string()}, "",
                                  CPlace{name, chunks[i].codeLine, std::string()}.Text() + " [lua]");
        }
    }
    for (const CTavmereParser::CParseMistake &mistake : parser.GetMistakes())
    {
        if (++notes <= CMistakeLimits::LOAD_NOTE_LIMIT)
        {
            LogUnfilteredAt(mistake.warning ? WARNING : ERROR, CPlace{name, mistake.line, mistake.tag}, "%s",
                            mistake.message.c_str());
        }
    }
    for (const int32_t line : parser.GetTagsWithBracketInside())
    {
        if (++notes <= CMistakeLimits::LOAD_NOTE_LIMIT)
        {
            LogUnfilteredAt(ERROR, CPlace{name, line, std::string()}, "%s", MSG_TAG_NOT_CLOSED);
        }
    }
    if (notes > CMistakeLimits::LOAD_NOTE_LIMIT)
    {
        LogUnfiltered(ERROR, "%s: %zu more notes of this file were not written", name.c_str(),
                      notes - CMistakeLimits::LOAD_NOTE_LIMIT);
    }
    WarnOfRepeatedLabels(name, parser);
    WarnOfLoneEscapes(*this, name, parser);
    return false;
}

void CTavmere::ReleaseScenarios()
{
    std::unordered_set<std::string> inUse(m_scenariosBeingRead.begin(), m_scenariosBeingRead.end());
    inUse.insert(m_caret.m_fileName);
    for (const CCaret &caret : m_callStack)
    {
        inUse.insert(caret.m_fileName);
    }
    std::vector<std::pair<uint64_t, const std::string *>> others;
    size_t held = 0;
    for (const auto &file : m_scenarios)
    {
        if (inUse.count(file.first) == 0)
        {
            held += file.second.GetMemoryBytes();
            others.emplace_back(m_scenarioUses[file.first], &file.first);
        }
    }
    if (held <= m_scenarioCacheBytes)
    {
        return;
    }
    std::sort(others.begin(), others.end());
    for (const auto &other : others)
    {
        if (held <= m_scenarioCacheBytes)
        {
            break;
        }
        const std::string name = *other.second;
        const auto file = m_scenarios.find(name);
        held -= file->second.GetMemoryBytes();
        m_scenarios.erase(file);
        m_labels.erase(name);
        m_scenarioUses.erase(name);
        const auto fingerprint = m_scenarioFingerprints.find(name);
        if (fingerprint != m_scenarioFingerprints.end())
        {
            m_releasedScenarios[name] = fingerprint->second;
            m_scenarioFingerprints.erase(fingerprint);
        }
    }
}

const CTavmere::BlockList *CTavmere::FindScenario(const std::string &name)
{
    auto file = m_scenarios.find(name);
    if (file == m_scenarios.end() && m_releasedScenarios.count(name) != 0)
    {
        std::string stored = name;
        if (!LoadScenario(stored))
        {
            file = m_scenarios.find(stored);
        }
    }
    return file == m_scenarios.end() ? nullptr : &file->second;
}

void CTavmere::WarnOfRepeatedLabels(const std::string &file, const CTavmereParser &parser)
{
    for (const CTavmereParser::CRepeatedLabel &label : parser.GetRepeatedLabels())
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
        WarnAtPlace(CPlace{file, reached, std::string()}, "*" + label.name, "label",
                    "the label *%s is written %s, at lines %s: jumps and calls reach this one, line %d, not %s",
                    label.name.c_str(), times.c_str(), lines.c_str(), reached, others.c_str());
    }
}

void CTavmere::WarnOfWrongCharset(const std::string &name, const char *text, size_t length)
{
    // Read as Shift_JIS, UTF-8 text is garbled and a click wait at a line's end can vanish into a character;
    // read as UTF-8, Shift_JIS text shows as boxes: the author hears why at once.
    if (m_charset == CHARSET::SJIS && IsMultibyteUtf8(text, length))
    {
        if (m_charsetWarnedFiles.insert(name).second)
        {
            LogAt(ERROR, CPlace{name, CPlace::NO_LINE, std::string()}, "%s", MSG_UTF8_IN_SHIFT_JIS_GAME);
        }
        return;
    }
    if (m_charset != CHARSET::UTF8)
    {
        return;
    }
    const size_t invalid = FindInvalidUtf8(text, length);
    if (invalid != std::string::npos && m_charsetWarnedFiles.insert(name).second)
    {
        // A whole file in another character set and one stray byte in a UTF-8 file look alike from here: the
        // first byte is named at its line, where either shows (a stray lead byte can take in what follows it).
        const auto line = static_cast<int32_t>(std::count(text, text + invalid, '\n') + 1);
        LogAt(ERROR, CPlace{name, line, std::string()},
              "%s (its first byte that is not UTF-8, 0x%02X, is on this line)", MSG_NOT_UTF8_IN_UTF8_GAME,
              static_cast<unsigned>(static_cast<unsigned char>(text[invalid])));
    }
}

std::string CTavmere::MissingPlaceMessage(const std::string &named) const
{
    // A file that was read is stored under its name, or under its name with ".iet" added.
    const std::string file = StoredScenarioName(named);
    const bool read = file.empty() || m_scenarios.count(file) != 0 || m_scenarios.count(file + ".iet") != 0;
    if (read)
    {
        return GameText(MSG_PLACE_NOT_FOUND);
    }
    const std::pair<std::string, std::string> &refusal = LastScenarioRefusal();
    if (refusal.first == file && !refusal.second.empty())
    {
        return GameText(MSG_SCENARIO_NOT_FOUND) + " (" + refusal.second + ")";
    }
    return GameText(MSG_SCENARIO_NOT_FOUND) + MissingFileNote(*this, file, {"iet"});
}

} // namespace tavmere
