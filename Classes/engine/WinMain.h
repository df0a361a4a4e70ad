// The program's start and end: the settings board, the game folder, the archive, "system.ini", the screen-saver
// switches, the save directory, the main window with its loop, and the releases at exit.
#pragma once

#include <string>

namespace tavmere
{

// Runs the program. executablePath is the running executable's absolute path; commandLine holds the arguments
// (without the program name) as ParseCommandLine reads them: an optional game folder as the first positional
// argument, and switches. 0 when the game ran (or the screen-saver switches ended it at once), 1 when the start
// failed.
int WinMain(const std::string &executablePath, const std::string &commandLine, int showCommand);

// The archive: "<executable without extension>.pfs" in the home directory, else "root.pfs" there, else the
// executable itself (an archive appended to it). Without a game folder the home directory is the executable's.
std::string ChooseArchivePath(const std::string &executablePath, const std::string &homeDirectory);

// The save directory from "ini.SavePath" and "ini.SavePathCSIDL", with its missing directories created: the home
// directory when the save path is empty, else the save path below the home directory (negative number) or below
// the special folder the number names.
std::string MakeSaveDataPath(const std::string &homeDirectory);

// Why a game screen of WIDTH x HEIGHT pixels (the settings) cannot be made: a side or the whole past what a surface
// may hold, told with both settings and the bounds. "" when it can (0 or less takes the window's size).
std::string ScreenSizeRefusal(int width, int height);

// The text of the box that reports a failed start once the window exists.
std::string StartupFailureText();

} // namespace tavmere
