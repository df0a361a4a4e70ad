// What an author is told about a line of a scenario, kept as its parts (the place, the Lua code that made the tag,
// the macro use it runs in, the message) until it is written: the limits count it by those parts, and the line
// is put together once, as it is written.
#pragma once

#include <climits>
#include <initializer_list>
#include <string>
#include <utility>

namespace tavmere
{

class CScriptBlock;

// Where a line of a scenario comes from: the file, the line in it (-1 for a tag that Lua code made; NO_LINE
// when only the file is named), and the tag with the parameters a message is about ("[name key=\"value\"]").
struct CPlace
{
    static constexpr int NO_LINE = INT_MIN;

    std::string file;
    int line = NO_LINE;
    std::string tag;

    // "file(line)", "file", or "" for no place.
    std::string Text() const;
    // The same place, about the tag given.
    CPlace WithTag(std::string text) const
    {
        CPlace place = *this;
        place.tag = std::move(text);
        return place;
    }
    // The same file and line (the tag aside).
    bool IsAt(const CPlace &other) const { return file == other.file && line == other.line; }
};

// Parameters of a tag as a message shows them, in order: name and value.
using CShownParameters = std::initializer_list<std::pair<const char *, std::string>>;

// "[name key=\"value\" ...]"; the block's name with every parameter it holds.
std::string TagText(const std::string &name, CShownParameters shown = {});
std::string TagText(const CScriptBlock &block);

// The Lua code that made a running tag: where it stands ("" when neither it nor what ran it is known) and the
// words that say so ("a tag from Lua: ").
struct CLuaOrigin
{
    bool known = false;
    std::string place;
    std::string words;
};

// The text with each zero byte written as \0, as Lua writes it in a string.
std::string ShowZeroBytes(std::string text);

// A line to tell: its level, where it is about, who made the tag (Lua code, a macro use), and the message.
struct CMistake
{
    // ALWAYS, ERROR, WARNING or TRACE, as the log has them.
    int level = 0;
    CPlace place;
    CLuaOrigin luaCaller;
    // " (in the macro \"name\" used at file(line))" while the place is inside a macro.
    std::string macroCaller;
    std::string message;
    // The place goes to standard error only, not to the log (a line of another subsystem, named by the tag that
    // runs).
    bool placeOnTerminalOnly = false;

    // "file(line)" of the place, or where the Lua code that made its tag stands when that is known.
    std::string Where() const;
    // The place as the line begins with it: the Lua code's place for a tag it made, the words that say so.
    std::string Head() const;
    // The line without the macro use: the head, the tag, the message.
    std::string Line() const;
    // What the limits count a warning's kind by: its message and the macro use, without place and tag, so that a
    // loop over ever new layer names fills the limit of "layer not found" and nothing else (a tag that Lua code
    // made: the words that say so and its tag before them).
    std::string Kind() const;
};

} // namespace tavmere
