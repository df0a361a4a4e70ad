// What of an author's mistakes reaches standard error: each warning and error once per place, a hundred of one
// kind of warning and a hundred errors per file, and the counts of what was held back, told when the engine ends.
// A generated scenario or a loop over new names would otherwise write without end, and a flood of one kind would
// hide the first line of another.
#pragma once

#include <cstddef>
#include <map>
#include <string>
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
    // The bytes of a message that name its kind, and the kinds of one file told apart before the rest are "other".
    static constexpr size_t KIND_LENGTH = 80;
    static constexpr size_t KINDS_PER_FILE = 32;

    // A line to write to standard error: an error's or a warning's.
    struct CLine
    {
        bool error;
        std::string text;
    };

    // Whether a warning about a place (file, line, and what about it) is to be written: once per place, and no
    // more than KIND_LIMIT of one kind for one file. The kind is a short name that reads in "50 more "number"
    // warnings". The line this lets through is not held up again by the next TakeLine. The first warning past the
    // limit adds, to said, the line that says so.
    bool TakePlace(const std::string &file, int line, const std::string &what, const std::string &kind,
                   std::vector<CLine> &said);
    // Whether a line bound for standard error is to be written: the first time it comes, while its file has
    // written fewer than ERROR_LIMIT errors, or fewer than KIND_LIMIT warnings of the line's kind (its message,
    // without place and tag). Its repeats, and the lines of a file past a limit, are counted; the first one past a
    // limit adds, to said, the line that says so.
    bool TakeLine(bool error, const std::string &file, const std::string &line, std::vector<CLine> &said);
    // The counts of what was held back (lines past a limit, repeats of a written line), as lines to write; the
    // counts start again. The places stay known.
    std::vector<CLine> TakeCounts();
    // The places warned of are forgotten: their warnings are written again.
    void ForgetPlaces() { m_places.clear(); }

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

    bool TakeKind(const std::string &file, const std::string &kind, std::vector<CLine> &said);
    std::string KindOf(const std::string &file, const std::string &line) const;

    std::unordered_set<std::string> m_places;
    // Per file, per kind of warning; per file, the errors.
    std::map<std::string, std::map<std::string, CCounts>> m_warnings;
    std::map<std::string, CCounts> m_errors;
    // The lines written, each with the times it came again.
    std::map<std::string, CWritten> m_written;
    bool m_placeTaken = false;
};

} // namespace tavmere
