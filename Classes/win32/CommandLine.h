// The program's command line: switches ("/name" or "-name", with an optional value) and positional
// entries stored under "0", "1", ...
#pragma once

#include <map>
#include <string>

namespace tavmere
{

// Fills the map from a command line without the program name. Only the blank separates; a value may be
// enclosed in double quotes or apostrophes, and an opening quote without its closing one takes the
// rest of the text. A later entry of the same name replaces an earlier one.
void ParseCommandLine(const char *text, std::map<std::string, std::string> &arguments);

// Joins the program's arguments (without the program name) into one command line for ParseCommandLine.
// An argument is enclosed in quotes when it is empty, holds a blank, starts with a quote, or is an
// absolute path (which the switch syntax would otherwise take for a switch).
std::string BuildCommandLine(int argc, const char *const *argv);

} // namespace tavmere
