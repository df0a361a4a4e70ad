// The limits on what of an author's mistakes reaches standard error.
#include "engine/CMistakeLimits.h"

namespace tavmere
{

namespace
{

const char *const OTHER_FILES = "other files";
// Places held back that are kept, to be counted once each.
constexpr size_t PLACE_LIMIT = 20000;

} // namespace

std::string CMistakeLimits::FileKey(const std::string &name)
{
    // Parts are joined again without the empty ones and ".", and ".." takes back the part before it; what
    // stays above the first part is kept, so that a name that leaves the game counts apart.
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= name.size())
    {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos)
        {
            end = name.size();
        }
        std::string part = name.substr(start, end - start);
        if (part == ".." && !parts.empty() && parts.back() != "..")
        {
            parts.pop_back();
        }
        else if (!part.empty() && part != ".")
        {
            for (char &c : part)
            {
                c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
            }
            parts.push_back(std::move(part));
        }
        start = end + 1;
    }
    std::string key;
    for (const std::string &part : parts)
    {
        key += key.empty() ? "" : "/";
        key += part;
    }
    return key;
}

std::string CMistakeLimits::CountedFile(const std::string &file)
{
    std::string key = FileKey(file);
    const auto known = m_files.find(key);
    if (known != m_files.end())
    {
        return known->second;
    }
    if (m_files.size() >= FILE_LIMIT)
    {
        return OTHER_FILES;
    }
    // Named as it was first written.
    m_files.emplace(std::move(key), file);
    return file;
}

bool CMistakeLimits::TakeRunLine(bool error, std::vector<CLine> &said)
{
    if (m_run.written < RUN_LIMIT)
    {
        ++m_run.written;
        return true;
    }
    if (m_run.withheld++ == 0)
    {
        said.push_back({error, "more than " + std::to_string(RUN_LIMIT) +
                                   " errors and warnings were written: the rest are counted, not written"});
    }
    return false;
}

bool CMistakeLimits::TakePlace(const std::string &file, int line, const std::string &what, const std::string &kind,
                               std::vector<CLine> &said)
{
    const std::string counted = CountedFile(file);
    std::string place = counted + '(' + std::to_string(line) + ") " + kind + ": " + what;
    if (m_places.count(place) != 0)
    {
        return false;
    }
    const bool taken = TakeKind(counted, kind, said) && TakeRunLine(false, said);
    // A place held back is kept too, so that it is counted once, but only up to a bound: past it, a loop over new
    // places must not grow the engine, and its places are counted each time they come.
    if (taken || m_places.size() < PLACE_LIMIT)
    {
        m_places.insert(std::move(place));
    }
    return taken;
}

bool CMistakeLimits::TakeLine(bool error, const std::string &file, const std::string &kind, const std::string &line,
                              std::vector<CLine> &said)
{
    const auto written = m_written.find(line);
    if (written != m_written.end())
    {
        ++written->second.repeats;
        return false;
    }
    const std::string counted = CountedFile(file);
    // Lines past the limit are counted, not kept: a loop over new names must not grow the engine either.
    if (!error && !TakeKind(counted, BoundedKind(counted, kind), said))
    {
        return false;
    }
    if (error)
    {
        CCounts &errors = m_errors[counted];
        if (errors.written == ERROR_LIMIT)
        {
            if (errors.withheld++ == 0)
            {
                said.push_back({true, counted + ": more than " + std::to_string(ERROR_LIMIT) +
                                          " errors of this file: the rest are counted, not written"});
            }
            return false;
        }
        ++errors.written;
    }
    if (!TakeRunLine(error, said))
    {
        return false;
    }
    m_written.emplace(line, CWritten{error, 0});
    return true;
}

bool CMistakeLimits::IsErrorPastLimits(const std::string &file) const
{
    if (m_run.written >= RUN_LIMIT)
    {
        return true;
    }
    const auto known = m_files.find(FileKey(file));
    const std::string counted = known != m_files.end()         ? known->second
                                : m_files.size() >= FILE_LIMIT ? std::string(OTHER_FILES)
                                                               : std::string();
    const auto errors = counted.empty() ? m_errors.end() : m_errors.find(counted);
    return errors != m_errors.end() && errors->second.written >= ERROR_LIMIT;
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

std::string CMistakeLimits::BoundedKind(const std::string &file, const std::string &kind) const
{
    // The kinds of one file are bounded: a message with names of its own in it would otherwise make a new kind
    // each time.
    std::string bounded = kind.substr(0, KIND_LENGTH);
    const auto kinds = m_warnings.find(file);
    if (kinds != m_warnings.end() && kinds->second.size() >= KINDS_PER_FILE && kinds->second.count(bounded) == 0)
    {
        bounded = "other";
    }
    return bounded;
}

std::vector<CMistakeLimits::CLine> CMistakeLimits::TakeCounts()
{
    std::vector<CLine> said;
    for (auto &file : m_warnings)
    {
        for (auto &kind : file.second)
        {
            if (kind.second.withheld != 0)
            {
                said.push_back({false, file.first + ": " + std::to_string(kind.second.withheld) + " more \"" +
                                           kind.first + "\" warnings of this file were not written"});
                kind.second.withheld = 0;
            }
        }
    }
    for (auto &written : m_written)
    {
        const size_t repeats = written.second.repeats;
        if (repeats != 0)
        {
            // The count goes first: the gloss of the engine's message follows the line.
            said.push_back({written.second.error, "repeated " + std::to_string(repeats) + " more time" +
                                                      (repeats == 1 ? "" : "s") + ": " + written.first});
            written.second.repeats = 0;
        }
    }
    for (auto &file : m_errors)
    {
        if (file.second.withheld != 0)
        {
            said.push_back({true, file.first + ": " + std::to_string(file.second.withheld) +
                                      " more errors of this file were not written"});
            file.second.withheld = 0;
        }
    }
    if (m_run.withheld != 0)
    {
        said.push_back({true, std::to_string(m_run.withheld) + " more errors and warnings were not written"});
        m_run.withheld = 0;
    }
    return said;
}

} // namespace tavmere
