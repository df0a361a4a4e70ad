// What of an author's mistakes reaches standard error: each warning and error once per place, a hundred of one
// kind of warning and a hundred errors per file, a bounded number of files and of lines for the whole run, and the
// counts of what was held back, told when the engine ends. A generated scenario, a loop over new names or a file
// called under ever new spellings would otherwise write without end, and a flood of one kind would hide the first
// line of another.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tavmere
{

class CMistakeLimits
{
public:
    // Notes of one scenario load (its parser errors and unclosed tags, failing Lua chunks) written at most: a line
    // then says how many more there were.
    static constexpr size_t LOAD_NOTE_LIMIT = 100;
    // Warnings of one kind in one file, and errors at different places of one file, written at most.
    static constexpr size_t KIND_LIMIT = 100;
    static constexpr size_t ERROR_LIMIT = 100;
    // The bytes of a kind that name it, and the kinds of one file told apart before the rest are "other".
    static constexpr size_t KIND_LENGTH = 80;
    static constexpr size_t KINDS_PER_FILE = 32;
    // The files told apart: the mistakes of any further file count as those of one file, "other files".
    static constexpr size_t FILE_LIMIT = 256;
    // Lines written in the whole run at most; the rest are only counted. It bounds the lines kept to count their
    // repeats and the places kept to write each once.
    static constexpr size_t RUN_LIMIT = 5000;

    // A line to write: an error's or a warning's.
    struct CLine
    {
        bool error;
        std::string text;
    };

    // Whether the warning about a place (file, line, and what about it) is to be written, and if so it counts as
    // written: once per place, and no more than KIND_LIMIT of one kind for one file. The kind is a short name that
    // reads in "50 more "number" warnings". The caller writes the line at once, without TakeLine. The first
    // warning past a limit adds, to said, the line that says so.
    bool TakePlace(const std::string &file, int line, const std::string &what, const std::string &kind,
                   std::vector<CLine> &said);
    // Whether a line is to be written: the first time it comes, while its file has written fewer than ERROR_LIMIT
    // errors, or fewer than KIND_LIMIT warnings of its kind (CMistake::Kind: the message, without place and tag).
    // Its repeats, and the lines of a file past a limit, are counted; the first one past a limit adds, to said,
    // the line that says so.
    bool TakeLine(bool error, const std::string &file, const std::string &kind, const std::string &line,
                  std::vector<CLine> &said);
    // Whether an error line of the file would be held back by the limits on its file's errors or on the run's lines
    // (a line written before is held back too, as a repeat, which this does not tell).
    bool IsErrorPastLimits(const std::string &file) const;
    // The counts of what was held back (lines past a limit, repeats of a written line), as lines to write; the
    // counts start again. The places and lines written stay known, so nothing is written twice in a run.
    std::vector<CLine> TakeCounts();

    // The file a name leads to, as the limits count it: "./a.iet", "a//b/../a.iet" and "A.IET" are one file
    // ("a.iet"), since loose files are found whatever their letter case.
    static std::string FileKey(const std::string &name);

private:
    struct CCounts
    {
        size_t written = 0;
        size_t withheld = 0;
    };
    struct CWritten
    {
        bool error;
        size_t repeats;
    };

    // The name a file's counts are kept under: the first spelling of its FileKey, or "other files" past
    // FILE_LIMIT.
    std::string CountedFile(const std::string &file);
    // Whether the run may write one more line; the first one past RUN_LIMIT adds the line that says so.
    bool TakeRunLine(bool error, std::vector<CLine> &said);
    bool TakeKind(const std::string &file, const std::string &kind, std::vector<CLine> &said);
    // The kind cut to KIND_LENGTH, or "other" past the KINDS_PER_FILE of the file.
    std::string BoundedKind(const std::string &file, const std::string &kind) const;

    std::unordered_set<std::string> m_places;
    // Per FileKey, the name its counts are kept under.
    std::unordered_map<std::string, std::string> m_files;
    // Per file, per kind of warning; per file, the errors.
    std::map<std::string, std::map<std::string, CCounts>> m_warnings;
    std::map<std::string, CCounts> m_errors;
    // The lines written, each with the times it came again.
    std::map<std::string, CWritten> m_written;
    // The lines of the run: written, and held back past RUN_LIMIT.
    CCounts m_run;
};

} // namespace tavmere
