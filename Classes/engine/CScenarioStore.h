// The store of scenario files the engine has read: each file's blocks and labels under the name it is kept by, the
// release of the least recently used files past a budget and their reading again, the notes told when a file is read,
// and the list of macro files that a tag the engine does not know is looked up through.
#pragma once

#include "engine/CMistake.h"
#include "script/CScenarioBlocks.h"
#include "script/CTavmereParser.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tavmere
{

// What the store asks of the engine that holds it.
class IScenarioStoreHost
{
public:
    virtual ~IScenarioStoreHost() = default;

    // The game's character set (CHARSET), which files are read in.
    virtual int GetCharset() const = 0;
    // Adds the names of the files the caret and the call stack are in: those are never released.
    virtual void AddFilesInUse(std::unordered_set<std::string> &files) const = 0;
    // A line about a place of a file (CPlace() for none): within the limits on mistakes, or, unfiltered, each time
    // (the notes of a load, which the store bounds itself).
    virtual void Report(int level, const CPlace &place, const std::string &message, bool unfiltered) = 0;
    // A warning told once per place and kind; the message is made only when it is told.
    virtual void WarnOnce(const CPlace &place, const std::string &what, const char *kind,
                          const std::function<std::string()> &message) = 0;
    // Runs the code of a file's "lua" block, which begins on codeLine: true when it failed. The failure is then told
    // at the block's line.
    virtual bool RunLuaChunk(const std::string &code, const std::string &file, int32_t codeLine) = 0;
    virtual void TellLuaChunkFailure(const std::string &file, int32_t line, int32_t codeLine) = 0;
    // The notes of a file just read that are about its tags' values (lone backslashes).
    virtual void TellValueNotes(const std::string &file, const CTavmereParser &parser) = 0;
    // Where a scenario file that did not open was looked for (with the extensions tried); "" when nothing is known.
    virtual std::string MissingFileNote(const std::string &name, const std::vector<std::string> &extensions) const = 0;
    // The place of the tag that reads a file now (a jump, a call, a macro's use, a load), its tag shown; the caret's
    // file when no tag runs.
    virtual CPlace ReadingPlace() const = 0;
};

class CScenarioStore
{
public:
    using BlockList = CScenarioBlocks;
    using LabelMap = CTavmereParser::LabelMap;
    // The bytes the stored files other than those in use (the caret's, the call stack's and those being read) may
    // hold together; past it the least recently used are released, and read again when a jump, a call or a caret
    // needs them ("SCENARIO_CACHE_SIZE").
    static constexpr size_t DEFAULT_CACHE_BYTES = 32u * 1024u * 1024u;
    // Files the macro list holds at most: "macroadd" past it is refused, and a save's longer list is cut to its
    // first entries. Games name a handful; every tag the engine does not know is looked up through the list.
    static constexpr size_t MACRO_FILE_LIMIT = 256;

    explicit CScenarioStore(IScenarioStoreHost &host);
    CScenarioStore(const CScenarioStore &) = delete;
    CScenarioStore &operator=(const CScenarioStore &) = delete;

    const std::map<std::string, BlockList> &GetFiles() const { return m_files; }
    const std::unordered_map<std::string, LabelMap> &GetLabels() const { return m_labels; }
    // Reads the file into the store unless it is there, under its name or its name with ".iet" (the use counts
    // either way); true when it could not be read. name is in and out: on success it holds the name the file is
    // stored under. A file read for the first time runs its Lua chunks and has its notes told. A released file read
    // again as it was runs nothing and tells nothing; changed meanwhile, it is told to have changed at the place
    // that reads it, runs the chunks that did not run before, and has its notes told as at a first reading.
    bool Load(std::string &name);
    // The stored file under the name, read again when it was released; null when it cannot be had.
    const BlockList *Find(const std::string &name);
    // Whether the file named so is stored, under its name or with ".iet" added.
    bool Holds(const std::string &name) const { return m_files.count(name) != 0 || m_files.count(name + ".iet") != 0; }
    void SetCacheBytes(size_t bytes) { m_cacheBytes = bytes; }
    size_t GetCacheBytes() const { return m_cacheBytes; }
    // Every file discarded, to be read anew as at its first reading (a reload of the scenarios); the labels stay
    // until their file is read again, and the macro files that did not open are tried again.
    void Forget();
    // The files gone with the engine, before its other parts.
    void Clear() { m_files.clear(); }

    // Tells the author, once per file, that a scenario (its text of the given length, a NUL after it) is not
    // written in the character set the game reads.
    void WarnOfWrongCharset(const std::string &name, const char *text, size_t length);
    // Why a jump or call to the file failed, in the game's character set: the file could not be read, or it holds
    // no such label.
    std::string MissingPlaceMessage(const std::string &file) const;

    // The macro files, in the order they are looked through.
    std::vector<std::string> &GetMacroFiles() { return m_macroFiles; }
    // What looking up a label through the macro files found.
    enum class MACRO_LOOKUP
    {
        FOUND,     // file holds the name the file with the label is stored under
        NOT_FOUND, // no file of the list has it
        STOPPED,   // a quit stopped the lookup before a file was read: nothing is known
        GONE,      // no file of the list has it, and file, which had it when it was released, no longer opens
    };
    // Looks through the macro files in their order for the first that has the label, reading those not stored. A
    // file that does not open is not tried again until the list changes (every tag the engine does not know comes
    // here).
    MACRO_LOOKUP FindMacroFile(const std::string &label, std::string &file);

private:
    // Labels written more than once in a file just read: each told once, with its lines and the one jumps reach.
    void WarnOfRepeatedLabels(const std::string &file, const std::vector<CTavmereParser::CRepeatedLabel> &repeated);
    // Releases the least recently used stored files not in use until the others fit the budget.
    void Release();
    // Tells the notes of a file just read: its chunks' failures (counted in failures), what the parser found and
    // its labels written more than once (repeated, listed before the parser's labels were taken).
    void TellNotes(const std::string &file, const CTavmereParser &parser, size_t failures,
                   const std::vector<CTavmereParser::CRepeatedLabel> &repeated);
    // A fixed UTF-8 message in the game's character set.
    std::string GameText(const char *utf8) const;

    IScenarioStoreHost &m_host;
    std::map<std::string, BlockList> m_files;
    std::unordered_map<std::string, LabelMap> m_labels;
    // The stored files' last use (a count of uses), for releasing the least recently used first.
    std::unordered_map<std::string, uint64_t> m_uses;
    uint64_t m_useCount = 0;
    // The files released from the store and what their text was (its size and hash): read again, such a file runs
    // no Lua chunks and tells no notes a second time.
    std::unordered_map<std::string, std::pair<size_t, size_t>> m_released;
    std::unordered_map<std::string, std::pair<size_t, size_t>> m_fingerprints;
    // The fingerprints of the Lua chunks each file read ran: a file changed while released runs those of its chunks
    // that are new, and those already run stay run.
    std::unordered_map<std::string, std::vector<size_t>> m_ranChunks;
    // The fingerprints of the label names (sorted) of the macro files released while the list held them: a macro
    // whose file is gone since is told so, not as an unknown tag.
    std::unordered_map<std::string, std::vector<size_t>> m_releasedMacroLabels;
    // The files being read, innermost last (a Lua chunk of one may read another): never released meanwhile.
    std::vector<std::string> m_beingRead;
    size_t m_cacheBytes = DEFAULT_CACHE_BYTES;
    // The last name that did not load and what refused it (a FIFO, a path too long...), for MissingPlaceMessage;
    // the reason is "" when nothing was there.
    std::pair<std::string, std::string> m_lastRefusal;
    // The scenario files already said to be in another character set.
    std::unordered_set<std::string> m_charsetWarned;
    std::vector<std::string> m_macroFiles;
    // The files of the macro list that did not open, and the list they belong to: a tag the engine does not know
    // does not open them again while the list stays as it is.
    std::unordered_set<std::string> m_missingMacroFiles;
    std::vector<std::string> m_missingMacroFilesOf;
};

} // namespace tavmere
