// Command-line parsing.
#include "win32/CommandLine.h"

#include <string>

namespace tavmere
{

void ParseCommandLine(const char *text, std::map<std::string, std::string> &arguments)
{
    if (text == nullptr)
    {
        return;
    }
    const char *p = text;
    int positional = 0;
    // Each pass reads one entry: a switch with an optional value, or a positional value. For /w
    // 640 "a b" the map gets w=640 and 0=a b.
    while (*p != '\0')
    {
        while (*p == ' ')
        {
            ++p;
        }
        std::string name;
        if (*p == '/' || *p == '-')
        {
            ++p;
            while (*p != '\0' && *p != ' ')
            {
                name += *p++;
            }
            while (*p == ' ')
            {
                ++p;
            }
            // A switch followed by another switch, or by the end of the text, gets an empty value.
            // For example, /full /w 640 gives full="" and w=640. A value starting with / or - is
            // therefore read as a switch.
            if (*p == '/' || *p == '-')
            {
                arguments[name] = "";
                continue;
            }
        }
        else
        {
            // Positional names count only positional entries: /w 5 x y gives w=5, 0=x and 1=y.
            name = std::to_string(positional++);
        }
        char closing = ' ';
        if (*p == '"' || *p == '\'')
        {
            closing = *p++;
        }
        std::string value;
        while (*p != '\0' && *p != closing)
        {
            value += *p++;
        }
        // The closing mark and the blanks after it are skipped; an unclosed quote has already
        // reached the end of the text.
        if (*p == closing)
        {
            ++p;
            while (*p == ' ')
            {
                ++p;
            }
        }
        arguments[name] = value;
    }
}

std::string BuildCommandLine(int argc, const char *const *argv)
{
    std::string line;
    for (int i = 0; i < argc; ++i)
    {
        const std::string argument = argv[i] != nullptr ? argv[i] : "";
        // Only a leading slash with a later slash counts: /home/x is quoted, while /w stays a
        // switch.
        const bool absolutePath =
            argument.size() > 1 && argument[0] == '/' && argument.find('/', 1) != std::string::npos;
        const bool quote = argument.empty() || argument.find(' ') != std::string::npos || argument[0] == '"' ||
                           argument[0] == '\'' || absolutePath;
        if (!line.empty())
        {
            line += ' ';
        }
        if (!quote)
        {
            line += argument;
            continue;
        }
        // An argument holding a double quote is enclosed in apostrophes instead.
        const char mark = argument.find('"') == std::string::npos ? '"' : '\'';
        line += mark;
        line += argument;
        line += mark;
    }
    return line;
}

} // namespace tavmere
