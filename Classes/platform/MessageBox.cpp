// Message boxes through SDL, each drawn by a child process that a quit ends, and named under X11 as the game's
// window is.
#include "platform/MessageBox.h"

#include "foundation/MessageGloss.h"
#include "foundation/StandardStreams.h"
#include "platform/QuitRequest.h"
#include "platform/TextLocale.h"
#include "platform/WindowImpl.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tavmere
{
namespace platform
{
namespace
{

// How often the parent looks whether the child ended or a quit was asked.
constexpr long WAIT_STEP_NANOSECONDS = 10 * 1000 * 1000;
constexpr int WAIT_STEP_MILLISECONDS = 10;

// The dummy and offscreen drivers have no screen to show a box on.
bool IsHeadless()
{
    const char *driver = std::getenv("SDL_VIDEODRIVER");
    return driver != nullptr && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0);
}

// In the child: every inherited descriptor past standard error leads to /dev/null. The parent's connection to the
// display is among them: a request the child's copy of the window system sent there would break the parent's
// conversation with the server.
void DetachInheritedDescriptors()
{
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0)
    {
        return;
    }
    std::vector<int> inherited;
    if (DIR *folder = opendir("/proc/self/fd"))
    {
        while (const dirent *entry = readdir(folder))
        {
            char *end = nullptr;
            const long fd = std::strtol(entry->d_name, &end, 10);
            if (end != entry->d_name && *end == '\0' && fd > 2 && fd != null && fd != dirfd(folder))
            {
                inherited.push_back(static_cast<int>(fd));
            }
        }
        closedir(folder);
    }
    else
    {
        const long limit = std::min(sysconf(_SC_OPEN_MAX), 65536L);
        for (int fd = 3; fd < limit; ++fd)
        {
            if (fd != null && fcntl(fd, F_GETFD) != -1)
            {
                inherited.push_back(fd);
            }
        }
    }
    for (const int fd : inherited)
    {
        dup2(null, fd);
    }
    close(null);
}

uint32_t BoxFlags(MESSAGE_BOX_KIND kind)
{
    if (kind == MESSAGE_BOX_KIND::WARNING)
    {
        return SDL_MESSAGEBOX_WARNING;
    }
    if (kind == MESSAGE_BOX_KIND::ERROR)
    {
        return SDL_MESSAGEBOX_ERROR;
    }
    return SDL_MESSAGEBOX_INFORMATION;
}

void ShowBoxHere(const std::string &title, const std::string &text, MESSAGE_BOX_KIND kind)
{
    // SDL's X11 box sets its locale from the environment while it shows: the environment must name UTF-8 text.
    const CUtf8Environment environment;
    SDL_ShowSimpleMessageBox(BoxFlags(kind), title.c_str(), WithMessageGloss(text).c_str(), nullptr);
}

// In the child of RunInChildUntilQuit. A process of its own shows the box; this one names the box's window as the
// game's window is named, until that process ends.
void ShowNamedBoxInChild(const std::string &title, const std::string &text, MESSAGE_BOX_KIND kind)
{
    window_detail::CX11BoxNamer *namer = window_detail::StartX11BoxNamer(title);
    const pid_t box = namer != nullptr ? fork() : -1;
    if (box == 0)
    {
        window_detail::EndQuietlyOnLostX11Connection();
        ShowBoxHere(title, text, kind);
        _exit(0);
    }
    if (box < 0)
    {
        window_detail::EndX11BoxNamer(namer);
        window_detail::EndQuietlyOnLostX11Connection();
        ShowBoxHere(title, text, kind);
        return;
    }
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(box, &status, WNOHANG)) == 0 || (ended < 0 && errno == EINTR))
    {
        window_detail::StepX11BoxNamer(namer, WAIT_STEP_MILLISECONDS);
    }
    window_detail::EndX11BoxNamer(namer);
}

} // namespace

CHILD_OUTCOME RunInChildUntilQuit(const std::function<void()> &work)
{
    const pid_t child = fork();
    if (child < 0)
    {
        return CHILD_OUTCOME::NOT_STARTED;
    }
    if (child == 0)
    {
        // A group of its own: a box that starts a helper of its own (a dialog program) goes with it.
        setpgid(0, 0);
        DetachInheritedDescriptors();
        work();
        _exit(0);
    }
    setpgid(child, child);
    const timespec step{0, WAIT_STEP_NANOSECONDS};
    for (;;)
    {
        int status = 0;
        const pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child || (ended < 0 && errno != EINTR))
        {
            return CHILD_OUTCOME::FINISHED;
        }
        if (IsQuitRequested())
        {
            kill(-child, SIGKILL);
            kill(child, SIGKILL);
            while (waitpid(child, &status, 0) < 0 && errno == EINTR)
            {}
            return CHILD_OUTCOME::QUIT;
        }
        nanosleep(&step, nullptr);
    }
}

bool ShowMessageBox(const std::string &title, const std::string &text, MESSAGE_BOX_KIND kind, bool echo)
{
    // The terminal's copy and the box's lines carry the glosses of the engine's fixed texts; the box's title stays
    // as written.
    if (echo)
    {
        WriteStandardError(WithMessageGloss(title + ": " + text) + "\n");
    }
    if (IsHeadless())
    {
        return true;
    }
    if (IsQuitRequested())
    {
        return false;
    }
    switch (RunInChildUntilQuit([&] { ShowNamedBoxInChild(title, text, kind); }))
    {
    case CHILD_OUTCOME::FINISHED:
        return true;
    case CHILD_OUTCOME::QUIT:
        return false;
    case CHILD_OUTCOME::NOT_STARTED:
        break;
    }
    // No process to spare: the box shows here, and holds the program until it closes.
    ShowBoxHere(title, text, kind);
    return true;
}

} // namespace platform
} // namespace tavmere
