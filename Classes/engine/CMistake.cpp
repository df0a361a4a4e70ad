// A line about a place of a scenario, put together from its parts.
#include "engine/CMistake.h"

#include "script/CScriptBlock.h"

namespace tavmere
{

std::string CPlace::Text() const
{
    if (line == NO_LINE)
    {
        return file;
    }
    std::string text;
    text.reserve(file.size() + 16);
    text += file;
    text += '(';
    text += std::to_string(line);
    text += ')';
    return text;
}

std::string TagText(const std::string &name, CShownParameters shown)
{
    std::string text = '[' + name;
    for (const auto &parameter : shown)
    {
        text += ' ';
        text += parameter.first;
        text += "=\"" + parameter.second + '"';
    }
    return text + ']';
}

std::string TagText(const CScriptBlock &block)
{
    std::string text = '[' + block.GetTagName();
    for (const auto &parameter : block.GetAttributes())
    {
        text += ' ' + parameter.first + "=\"" + parameter.second + '"';
    }
    return text + ']';
}

std::string ShowZeroBytes(std::string text)
{
    size_t at = text.find('\0');
    while (at != std::string::npos)
    {
        text.replace(at, 1, "\\0");
        at = text.find('\0', at + 2);
    }
    return text;
}

std::string CMistake::Where() const
{
    return luaCaller.known && !luaCaller.place.empty() ? luaCaller.place : place.Text();
}

std::string CMistake::Head() const
{
    if (luaCaller.known)
    {
        // A tag that Lua code made is named by that code's place, else by its own, and said to come from Lua.
        const std::string head = luaCaller.place.empty() ? place.Text() : luaCaller.place;
        return (head.empty() ? std::string() : head + ": ") + luaCaller.words;
    }
    std::string head = place.Text();
    if (!head.empty())
    {
        head += ": ";
    }
    return head;
}

std::string CMistake::Line() const
{
    std::string line = Head();
    line.reserve(line.size() + place.tag.size() + 1 + message.size());
    if (!place.tag.empty())
    {
        line += place.tag;
        line += ' ';
    }
    line += message;
    return line;
}

std::string CMistake::Kind() const
{
    // A tag that Lua code made counts apart from the same message in the scenario, by its words and its tag.
    const std::string fromLua =
        luaCaller.known ? luaCaller.words + (place.tag.empty() ? std::string() : place.tag + ' ') : std::string();
    return fromLua + message + macroCaller;
}

} // namespace tavmere
