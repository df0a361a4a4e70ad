// The one check for files that a script or a server names for the network code: the download target of an
// HTTP request, and the file that web synchronisation downloads or uploads.
#pragma once

#include <string>

namespace tavmere
{

// The host path of a game file name that must stay inside the game or save directory, or "" when it does
// not: an absolute name (or a drive letter), a ".." step, no file name, or a symbolic link somewhere on the
// way that leads out is refused. Relative names start from the working directory. Every network caller
// goes through this one function, so a shared confinement helper can take its place without other changes.
std::string ConfinedNetPath(const std::string &gamePath);

} // namespace tavmere
