// What each tag of the vocabulary reads of its parameters, and the parameter a misspelt name most likely meant.
#include "engine/TagParameters.h"

#include "engine/TagVocabulary.h"
#include "foundation/SameBytes.h"
#include "graphics/LayerProperties.h"
#include "script/CTavmereParser.h"
#include "text/CFontProperty.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sstream>
#include <unordered_map>
#include <vector>

namespace tavmere
{

namespace
{

// A known name that ends in this mark stands for its stem followed by any decimal digits.
const char NUMBER_MARK = '#';

// The parameter column of the vocabulary row that holds the tag; null when no row does.
const char *ColumnOf(const std::string &tag)
{
    // The first row naming the tag wins.
    for (const CTagRow &row : GetTagVocabulary())
    {
        for (const char *name : row.names)
        {
            if (tag == name)
            {
                return row.parameters;
            }
        }
    }
    return nullptr;
}

// The name without the decimal digits that end it; "" when it does not end in one or is nothing else.
std::string WithoutNumber(const std::string &name)
{
    // Examples: "page12" gives "page", "page" gives "", and "12" gives "".
    size_t end = name.size();
    while (end > 0 && std::isdigit(static_cast<unsigned char>(name[end - 1])) != 0)
    {
        --end;
    }
    return end == name.size() || end == 0 ? std::string() : name.substr(0, end);
}

// The key the parser gives a word written without "=": its position among such words.
bool IsBareWord(const std::string &key)
{
    return !key.empty() &&
           std::all_of(key.begin(), key.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

} // namespace

// Words are split on whitespace. "=tag" copies another row's column through a recursive Parse, and
// an "=word" whose tag no row holds is kept as a literal name.
CTagParameters CTagParameters::Parse(const std::string &column)
{
    CTagParameters parsed;
    std::istringstream words(column);
    std::string word;
    while (words >> word)
    {
        if (word == "*")
        {
            parsed.m_any = true;
        }
        else if (word == "<font>")
        {
            for (const std::string &name : CFontProperty::GetParameterNames())
            {
                parsed.m_names.insert(name);
            }
        }
        else if (word == "<layer>")
        {
            parsed.m_names.insert(LayerPropertyNames().begin(), LayerPropertyNames().end());
        }
        else if (word == "<event>")
        {
            parsed.m_names.insert({"file", "label", "call", "handler"});
            parsed.m_handsOn = true;
        }
        else if (word[0] == '=' && ColumnOf(word.substr(1)) != nullptr)
        {
            const CTagParameters other = Parse(ColumnOf(word.substr(1)));
            parsed.m_names.insert(other.m_names.begin(), other.m_names.end());
            parsed.m_any = parsed.m_any || other.m_any;
            parsed.m_handsOn = parsed.m_handsOn || other.m_handsOn;
        }
        else
        {
            parsed.m_names.insert(word);
        }
    }
    // Names are bucketed by length so Reads compares only names of the same size. Names ending in
    // the mark are left out because they match only through their stem.
    for (const std::string &name : parsed.m_names)
    {
        if (name.back() != NUMBER_MARK)
        {
            parsed.m_byLength.resize(std::max(parsed.m_byLength.size(), name.size() + 1));
            parsed.m_byLength[name.size()].push_back(name);
        }
    }
    return parsed;
}

const CTagParameters *CTagParameters::Find(const std::string &tag)
{
    // Built once, on the first call. Each row is parsed once and copied to each of its names, and
    // emplace keeps the first row for a repeated name.
    static const std::unordered_map<std::string, CTagParameters> tags = [] {
        std::unordered_map<std::string, CTagParameters> made;
        for (const CTagRow &row : GetTagVocabulary())
        {
            const CTagParameters parameters = Parse(row.parameters);
            for (const char *name : row.names)
            {
                made.emplace(name, parameters);
            }
        }
        return made;
    }();
    // Every block the engine runs asks, and a game runs a few dozen tags over and over: the last name asked at a
    // place picked by its length and its first and last bytes answers most with one comparison.
    struct CRecent
    {
        std::string name;
        const CTagParameters *found = nullptr;
        bool held = false;
    };
    // Example: "wait" picks slot (4*13 + 'w'*7 + 't') % 32 = 1001 % 32 = 9. A collision just
    // overwrites the slot. Misses are cached as null too. The pointers stay valid because the map
    // never changes after it is built.
    static thread_local CRecent recent[32];
    const size_t size = tag.size();
    CRecent &place =
        recent[size == 0
                   ? 0
                   : (size * 13 + static_cast<unsigned char>(tag[0]) * 7 + static_cast<unsigned char>(tag[size - 1])) %
                         32];
    if (place.held && SameBytes(place.name, tag))
    {
        return place.found;
    }
    const auto found = tags.find(tag);
    place.name = tag;
    place.found = found != tags.end() ? &found->second : nullptr;
    place.held = true;
    return place.found;
}

// Checks, in order: any name at all, then an exact match in the length bucket, then a name whose
// first byte is the parser's INDEX_ATTRIBUTE, then a stem plus digits against a name ending in the
// mark.
bool CTagParameters::Reads(const std::string &name) const
{
    if (m_any)
    {
        return true;
    }
    if (name.size() < m_byLength.size())
    {
        for (const std::string &known : m_byLength[name.size()])
        {
            if (SameBytes(known.data(), name.data(), name.size()))
            {
                return true;
            }
        }
    }
    if (!name.empty() && name[0] == CTavmereParser::INDEX_ATTRIBUTE[0])
    {
        return true;
    }
    const std::string stem = WithoutNumber(name);
    return !stem.empty() && m_names.count(stem + NUMBER_MARK) != 0;
}

std::string CTagParameters::Nearest(const std::string &name, const CTagParameters *other) const
{
    // One edit in a short name, two in a longer one: more would offer names that merely share letters.
    const size_t allowed = name.size() <= 4 ? 1 : 2;
    // A name's digits replace the mark in candidates, or "0" when the name has none. So "colr3" is
    // measured against "color3" and not against "color".
    const std::string stem = WithoutNumber(name);
    const std::string digits = stem.empty() ? std::string("0") : name.substr(stem.size());
    std::string nearest;
    // best starts one past the limit, so only candidates within the allowed edits win. A later
    // candidate at the same distance does not replace the first one found.
    size_t best = allowed + 1;
    for (const CTagParameters *parameters : {this, other})
    {
        if (parameters == nullptr)
        {
            continue;
        }
        for (const std::string &known : parameters->m_names)
        {
            const std::string candidate =
                !known.empty() && known.back() == NUMBER_MARK ? known.substr(0, known.size() - 1) + digits : known;
            const size_t distance = NameDistance(name, candidate);
            if (distance < best)
            {
                best = distance;
                nearest = candidate;
            }
        }
    }
    return nearest;
}

std::vector<CUnreadParameter> FindUnreadParameters(const std::string &tag,
                                                   const std::map<std::string, std::string> &parameters,
                                                   const std::function<bool(const std::string &)> &isTag)
{
    std::vector<CUnreadParameter> unread;
    const CTagParameters *reads = CTagParameters::Find(tag);
    // An unknown tag, or one that takes any parameter, reports nothing.
    if (reads == nullptr || reads->TakesAny())
    {
        return unread;
    }
    const CTagParameters *handler = nullptr;
    const auto handlerName = parameters.find("handler");
    // A tag with event parameters also accepts what its handler tag reads. A handler that is not a
    // tag, or that takes any parameter, turns off the report.
    if (reads->HandsOn() && handlerName != parameters.end())
    {
        handler = isTag(handlerName->second) ? CTagParameters::Find(handlerName->second) : nullptr;
        if (handler == nullptr || handler->TakesAny())
        {
            return unread;
        }
    }
    for (const auto &parameter : parameters)
    {
        // A '[' in any key or value leaves the whole block unchecked.
        if (parameter.first.find('[') != std::string::npos || parameter.second.find('[') != std::string::npos)
        {
            return {};
        }
    }
    const std::string who =
        handler == nullptr ? tag + " has no" : "neither " + tag + " nor its handler " + handlerName->second + " has a";
    for (const auto &parameter : parameters)
    {
        const std::string &key = parameter.first;
        if (reads->Reads(key) || (handler != nullptr && handler->Reads(key)))
        {
            continue;
        }
        // A word without "=" is kept under its position ("0", "1" ...), which no tag of the engine reads.
        const bool bare = IsBareWord(key);
        // A bare word's value is the written word itself, so that word is what gets checked and
        // named in the message.
        const std::string &name = bare ? parameter.second : key;
        std::string told = "[" + tag + " " + (bare ? name : key + "=\"" + parameter.second + "\"") + "] ";
        // A bare word that names a parameter the tag reads gets the message about the missing "=".
        // Any other word gets a nearest-name suggestion.
        if (bare && (reads->Reads(name) || (handler != nullptr && handler->Reads(name))))
        {
            told += "the parameter \"" + name + "\" is written without \"=\" and a value: it is ignored";
        }
        else
        {
            const std::string meant = reads->Nearest(name, handler);
            told += who + " parameter \"" + name + "\"" +
                    (meant.empty() ? std::string() : " (did you mean \"" + meant + "\"?)") + ": it is ignored";
        }
        unread.push_back({key, told});
    }
    return unread;
}

// Case-insensitive edit distance that counts a swap of two adjacent letters as one edit. Examples:
// "clor" to "color" is 1, and "lyaer" to "layer" is 1.
size_t NameDistance(const std::string &a, const std::string &b)
{
    auto same = [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    };
    // Three rows of the table of distances between the prefixes of a and b.
    const size_t width = b.size() + 1;
    // before holds row i-2, previous holds row i-1, and current is row i being filled.
    std::vector<size_t> before(width), previous(width), current(width);
    for (size_t j = 0; j < width; ++j)
    {
        previous[j] = j;
    }
    for (size_t i = 1; i <= a.size(); ++i)
    {
        current[0] = i;
        for (size_t j = 1; j < width; ++j)
        {
            const size_t replace = previous[j - 1] + (same(a[i - 1], b[j - 1]) ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, replace});
            if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1]))
            {
                current[j] = std::min(current[j], before[j - 2] + 1);
            }
        }
        // After both swaps, previous holds the finished row and current holds old row i-2, which
        // the next pass overwrites. With a empty, previous[b.size()] is b.size().
        before.swap(previous);
        previous.swap(current);
    }
    return previous[b.size()];
}

} // namespace tavmere
