// What each tag of the vocabulary reads of its parameters, made from the vocabulary's parameter column, and the
// parameter that a name the tag does not read most likely meant.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tavmere
{

class CTagParameters
{
public:
    // The parameters of a tag of the vocabulary; null for a name that is not in it.
    static const CTagParameters *Find(const std::string &tag);

    // Whether the tag reads the parameter. The names the parser makes for its own use count as read.
    bool Reads(const std::string &name) const;
    // The tag takes any parameter (it hands them all on, or ignores them all).
    bool TakesAny() const { return m_any; }
    // The tag runs as an event block, whose handler tag receives every parameter of the block.
    bool HandsOn() const { return m_handsOn; }
    // The names read; a name followed by a number is written with "#" for the number ("key#").
    const std::set<std::string> &GetNames() const { return m_names; }

    // The name read here (or by other, when given) nearest to name, or "" when none is near enough to be
    // what was meant.
    std::string Nearest(const std::string &name, const CTagParameters *other = nullptr) const;

    // Reads a parameter column: names separated by blanks; "name#" for the name followed by a number; "<font>"
    // for the font keys, "<layer>" for the display properties, "<event>" for an event block's file, label, call
    // and handler; "=tag" for every parameter of that tag of the vocabulary; "*" for any parameter.
    static CTagParameters Parse(const std::string &column);

private:
    std::set<std::string> m_names;
    // The plain names again, by their length: every dispatched block asks, and most of its names are read.
    std::vector<std::vector<std::string>> m_byLength;
    bool m_any = false;
    bool m_handsOn = false;
};

// A parameter of a block that its tag does not read: its key, and what the author is told of it (the tag with the
// parameter as written, why it is not read, and the parameter most likely meant).
struct CUnreadParameter
{
    std::string key;
    std::string told;
};

// The parameters of a block of a tag of the vocabulary that the tag does not read, in the block's order. An event
// block hands its parameters to its handler: those the handler tag reads are read, and a handler that isTag does not
// know as a tag of the engine's (a macro, or a tag of the game's Lua) may read them all. A block that holds an
// opening bracket in a parameter is a tag whose "]" was left out, told as such: its parameters are not looked at.
std::vector<CUnreadParameter> FindUnreadParameters(const std::string &tag,
                                                   const std::map<std::string, std::string> &parameters,
                                                   const std::function<bool(const std::string &)> &isTag);

// How many one-letter edits (an insertion, a deletion, a replacement or two neighbours swapped) make one name
// from the other; letters compare without regard to case.
size_t NameDistance(const std::string &a, const std::string &b);

} // namespace tavmere
