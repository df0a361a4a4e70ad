// Small operating-system helpers of the engine: number text, special folders, opening web addresses and
// calling a text function of a game's native library.
#pragma once

#include <string>

namespace tavmere
{

std::string IntToString(int value);

// Always false here; kept for callers that tell old Windows apart.
bool IsWindows9x();

// The folder a CSIDL number stands for, without a trailing separator; "" when there is none.
std::string GetSpecialFolderPath(int csidl);

// Opens an http or https address in the browser; any other address is refused with a log line.
void OpenUrl(const std::string &url);

// Calls function(parameter) of a library in the game's directory: the function takes and returns a
// NUL-terminated byte string, and the library's "Delete" export takes the returned text back. "" when
// the library lies outside the game's directory (platform::ConfinedHostPath) or is missing, the function is missing or
// returns null, or the library has no "Delete".
std::string CallNativeFunction(const std::string &module, const std::string &function, const std::string &parameter);

} // namespace tavmere
