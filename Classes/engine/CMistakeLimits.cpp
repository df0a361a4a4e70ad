// The limits on what of an author's mistakes reaches standard error.
#include "engine/CMistakeLimits.h"

namespace tavmere
{

bool CMistakeLimits::TakePlace(const std::string &file, int line, const std::string &what, const std::string &kind,
                               std::vector<CLine> &said)
{
    if (!m_places.insert(file + '(' + std::to_string(line) + ") " + kind + ": " + what).second)
    {
        return false;
    }
    m_placeTaken = TakeKind(file, kind, said);
    return m_placeTaken;
}

bool CMistakeLimits::TakeLine(bool error, const std::string &file, const std::string &line, std::vector<CLine> &said)
{
    if (!error && m_placeTaken)
    {
        m_placeTaken = false;
        return true;
    }
    m_placeTaken = false;
    const auto written = m_written.find(line);
    if (written != m_written.end())
    {
        ++written->second.repeats;
        return false;
    }
    // Lines past the limit are counted, not kept: a loop over new names must not grow the engine either.
    if (!error && !TakeKind(file, KindOf(file, line), said))
    {
        return false;
    }
    if (error)
    {
        CCounts &errors = m_errors[file];
        if (errors.written == ERROR_LIMIT)
        {
            if (errors.withheld++ == 0)
            {
                said.push_back({true, file + ": more than " + std::to_string(ERROR_LIMIT) +
                                          " errors of this file: the rest are counted, not written"});
            }
            return false;
        }
        ++errors.written;
    }
    m_written.emplace(line, CWritten{error, 0});
    return true;
}

bool CMistakeLimits::TakeKind(const std::string &file, const std::string &kind, std::vector<CLine> &said)
{
    CCounts &warnings = m_warnings[file][kind];
    if (warnings.written < KIND_LIMIT)
    {
        ++warnings.written;
        return true;
    }
    if (warnings.withheld++ == 0)
    {
        said.push_back({false, file + ": more than " + std::to_string(KIND_LIMIT) + " \"" + kind +
                                   "\" warnings of this file: the rest of them are counted, not written"});
    }
    return false;
}

std::string CMistakeLimits::KindOf(const std::string &file, const std::string &line) const
{
    // "file(line): [tag parameters] message": the message is the kind, so that a loop over ever new layer names
    // fills the limit of "layer not found" and nothing else. The kinds of one file are bounded too: a message
    // with names of its own in it would otherwise make a new kind each time.
    size_t start = line.find("): ");
    start = start == std::string::npos ? 0 : start + 3;
    if (line.compare(start, 1, "[") == 0)
    {
        const size_t close = line.find("] ", start);
        start = close == std::string::npos ? start : close + 2;
    }
    std::string kind = line.substr(start, KIND_LENGTH);
    const auto kinds = m_warnings.find(file);
    if (kinds != m_warnings.end() && kinds->second.size() >= KINDS_PER_FILE && kinds->second.count(kind) == 0)
    {
        kind = "other";
    }
    return kind;
}

std::vector<CMistakeLimits::CLine> CMistakeLimits::TakeCounts()
{
    std::vector<CLine> said;
    for (const auto &file : m_warnings)
    {
        for (const auto &kind : file.second)
        {
            if (kind.second.withheld != 0)
            {
                said.push_back({false, file.first + ": " + std::to_string(kind.second.withheld) + " more \"" +
                                           kind.first + "\" warnings of this file were not written"});
            }
        }
    }
    for (const auto &written : m_written)
    {
        const size_t repeats = written.second.repeats;
        if (repeats != 0)
        {
            // The count goes first: the gloss of the engine's message follows the line.
            said.push_back({written.second.error, "repeated " + std::to_string(repeats) + " more time" +
                                                      (repeats == 1 ? "" : "s") + ": " + written.first});
        }
    }
    for (const auto &file : m_errors)
    {
        if (file.second.withheld != 0)
        {
            said.push_back({true, file.first + ": " + std::to_string(file.second.withheld) +
                                      " more errors of this file were not written"});
        }
    }
    m_warnings.clear();
    m_written.clear();
    m_errors.clear();
    m_placeTaken = false;
    return said;
}

} // namespace tavmere
