// Opening a web address in the user's browser.
#pragma once

#include <string>

namespace tavmere
{
namespace platform
{

// True for an http or https address (scheme case-insensitive, a host after "//") that holds no blanks
// or control characters.
bool IsWebUrl(const std::string &url);

// Hands a web address to the desktop's browser without a shell; anything but IsWebUrl is refused.
// False on refusal or failure.
bool OpenUrl(const std::string &url);

} // namespace platform
} // namespace tavmere
