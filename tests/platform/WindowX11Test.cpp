// The window under a real X server (a private Xvfb, skipped where none is installed): a request of the engine that
// the server refuses is logged and the game goes on, where Xlib's own handler would end the process.
#include "platform/Window.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// Xlib's macros (None, Status, Bool) come last: GoogleTest's own names would meet them.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace tavmere
{
namespace test
{
namespace
{

bool XvfbIsInstalled()
{
    const char *path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "";
    for (size_t start = 0; start <= folders.size();)
    {
        size_t end = folders.find(':', start);
        end = end == std::string::npos ? folders.size() : end;
        if (access((folders.substr(start, end - start) + "/Xvfb").c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// A private X server on a free display number, ready once it has said its number.
class CPrivateXServer
{
public:
    CPrivateXServer()
    {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0)
        {
            // The server ends with the process that started it, and holds none of its descriptors: a test process
            // that ends early leaves no server behind and no pipe its runner waits on.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int told = dup(ends[1]); // kept across the exec
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            for (int fd = 3; fd < 1024; ++fd)
                if (fd != told)
                    close(fd);
            const std::string fd = std::to_string(told);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "640x480x24",
                   static_cast<char *>(nullptr));
            _exit(127);
        }
        close(ends[1]);
        std::string number;
        char c = 0;
        while (m_pid > 0 && read(ends[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(ends[0]);
        if (!number.empty() && c == '\n')
            display = ":" + number;
    }
    ~CPrivateXServer() { Stop(); }
    CPrivateXServer(const CPrivateXServer &) = delete;
    CPrivateXServer &operator=(const CPrivateXServer &) = delete;

    void Stop()
    {
        if (m_pid > 0)
        {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

    std::string display;

private:
    pid_t m_pid = -1;
};

int LongTitleRefusedInAFreshProcess()
{
    CPrivateXServer server;
    if (server.display.empty())
        return 2;
    setenv("DISPLAY", server.display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    testing::LogCapture log;
    int result = 3;
    if (platform::Initialize())
    {
        SDL_Window *window = SDL_CreateWindow("probe", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (window != nullptr && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11)
        {
            // More than the largest request the server takes: it answers with BadLength.
            const std::string huge(16u << 20, 'x');
            XChangeProperty(info.info.x11.display, info.info.x11.window, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(huge.data()), static_cast<int>(huge.size()));
            XSync(info.info.x11.display, False);
            // The connection still serves the window.
            SDL_SetWindowTitle(window, "after");
            XSync(info.info.x11.display, False);
            result = 4;
            for (const auto &line : log.lines)
                if (line.level == LOG_WARNING && line.text.find("the X server refused a request") != std::string::npos)
                    result = 0;
        }
    }
    server.Stop();
    return result;
}

TEST(X11ErrorTest, ARequestTheServerRefusesIsLoggedAndTheProcessGoesOn)
{
    if (!XvfbIsInstalled())
        GTEST_SKIP() << "no Xvfb to play against";
    // A process of its own, whose video starts under the x11 driver.
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(std::_Exit(LongTitleRefusedInAFreshProcess()), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace test
} // namespace tavmere
