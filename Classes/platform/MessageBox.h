// Message boxes, which a quit closes. The text also goes to standard error, so that headless machines keep it.
#pragma once

#include <functional>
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

// Shows a modal box with one OK button (UTF-8 texts) and returns when the player closes it, or at once when the
// player asks to quit meanwhile (SIGTERM, SIGINT, the game window's close button): the box then goes and the
// caller goes on as after OK, to a quit. The box is drawn by a child process, so that neither the environment nor
// the locale of this one changes while its other threads run. Without a display only standard error gets it. A box
// shown again and again (a game that reloads its scenarios in a loop) leaves its copy on standard error out when
// echo is false. False when a quit closed it.
bool ShowMessageBox(const std::string &title, const std::string &text, MESSAGE_BOX_KIND kind, bool echo = true);

enum class CHILD_OUTCOME
{
    FINISHED,    // the work returned, or the child ended otherwise
    QUIT,        // the player asked to quit: the child (and any process it started) was ended and reaped
    NOT_STARTED, // no child could be made
};

// Runs work in a child process of its own process group, whose descriptors other than standard input, output and
// error then lead to /dev/null (what it writes on them never reaches what the parent talks to), and waits until
// it ends or a quit is asked. The child ends when the work returns, without running the parent's exit handlers.
CHILD_OUTCOME RunInChildUntilQuit(const std::function<void()> &work);

} // namespace platform
} // namespace tavmere
