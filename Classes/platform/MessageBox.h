// Message boxes. The text also goes to standard error, so that headless machines keep it.
#pragma once

#include <string>

namespace tavmere
{
namespace platform
{

enum class MESSAGE_BOX_KIND
{
    INFORMATION,
    WARNING,
    ERROR,
};

// Shows a modal box with one OK button (UTF-8 texts). Without a display only standard error gets it. A box shown
// again and again (a game that reloads its scenarios in a loop) leaves its copy on standard error out when echo is
// false.
void ShowMessageBox(const std::string &title, const std::string &text, MESSAGE_BOX_KIND kind, bool echo = true);

} // namespace platform
} // namespace tavmere
