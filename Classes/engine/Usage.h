// What the executable says about itself on the command line: its usage, its version, and the check that a game
// is there to run.
#pragma once

#include <string>

namespace tavmere
{

// The engine's version number as scripts read it ("s.engineversion").
constexpr int ENGINE_VERSION = 1755;

// The one-line usage, ending with a newline.
const char *UsageLine();

// The whole help text: the usage, the switches the engine reads and the environment switches.
std::string HelpText();

// "tavmere <version> (engine <number>)" and a newline.
std::string VersionText();

// Whether the folder holds a game: its boot scenario opens, loose or from the mounted archive. Called after
// "system.ini" has been read, with the current directory at the game's home.
bool GameIsPresent(const std::string &bootScenario);

} // namespace tavmere
