// Keeps the files that scripts, save files and peers name inside the game's or the save directory. Every
// such name passes here before it is created, written, deleted or read; nothing else decides it.
#pragma once

#include <string>

namespace tavmere
{
namespace platform
{

// The host path of a game name below a base directory (a host path, normally the game or the save
// directory), or "" when the name is refused. The name is relative, with '\' or '/' between folders, in
// the game's character set, and looked up ignoring case as every game name is (ToHostPathBelow).
// Refused: an empty name or one holding a NUL byte; an absolute name ("/x", "\x", or a drive such as
// "C:"); a ".." component anywhere; a name whose last component is empty or "." (it names no entry); a
// base that does not exist; and a name that leads out of the base through a symbolic link: the real path
// of the named entry must lie below the real path of the base, or, while the entry does not exist yet,
// the real path of its deepest existing folder must be the base or lie below it. A link that leads
// nowhere is refused too, since creating through it would make its target. Nothing is opened or made.
std::string ConfinedHostPath(const std::string &baseDirectory, const std::string &gameName);

// Whether a host path lies below a directory, comparing the texts ("/a/bc" is not below "/a/b"). Equal
// paths count only when orEqual is true.
bool IsPathBelow(const std::string &path, const std::string &directory, bool orEqual);

} // namespace platform
} // namespace tavmere
