// The terminal the program may have been started from, through POSIX.
#include "platform/Console.h"

#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace tavmere
{
namespace platform
{

namespace
{

extern "C" void OnBrokenPipe(int) {}

} // namespace

void KeepRunningOnBrokenPipe()
{
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = &OnBrokenPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &action, nullptr);
}

bool StandardStreamsShareTerminal()
{
    struct stat out = {};
    struct stat err = {};
    return isatty(STDOUT_FILENO) != 0 && fstat(STDOUT_FILENO, &out) == 0 && fstat(STDERR_FILENO, &err) == 0 &&
           out.st_dev == err.st_dev && out.st_ino == err.st_ino;
}

} // namespace platform
} // namespace tavmere
