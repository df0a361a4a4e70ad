// Where things are: the executable, the current directory, the user's home and special folders.
#pragma once

#include <string>

namespace tavmere
{
namespace platform
{

// Folder numbers as Windows names them (CSIDL); games keep these numbers in their settings.
constexpr int CSIDL_DESKTOP = 0x0000;
constexpr int CSIDL_PROGRAMS = 0x0002;
constexpr int CSIDL_PERSONAL = 0x0005;
constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;
constexpr int CSIDL_COMMON_PROGRAMS = 0x0017;
constexpr int CSIDL_COMMON_DESKTOPDIRECTORY = 0x0019;
constexpr int CSIDL_APPDATA = 0x001A;
constexpr int CSIDL_LOCAL_APPDATA = 0x001C;
constexpr int CSIDL_WINDOWS = 0x0024;
constexpr int CSIDL_SYSTEM = 0x0025;

// The running executable's absolute path; "" when it cannot be read.
std::string GetExecutablePath();
// The directory part of a path (without the final separator); "" when the path has none.
std::string GetDirectoryPart(const std::string &path);

std::string GetCurrentDirectory();
// False on failure.
bool SetCurrentDirectory(const std::string &path);

// $HOME, else the password database's home; "" when neither gives one.
std::string GetHomeDirectory();

// The folder a CSIDL number stands for, through the XDG base and user directories, without a trailing
// separator: the application-data folders are $XDG_DATA_HOME (or ~/.local/share), the documents folder
// XDG_DOCUMENTS_DIR (or ~/Documents), the desktop XDG_DESKTOP_DIR (or ~/Desktop). Any other number,
// or no home directory, gives "".
std::string GetSpecialFolder(int csidl);

} // namespace platform
} // namespace tavmere
