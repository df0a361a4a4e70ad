// The terminal the program may have been started from, through POSIX.
#include "platform/Console.h"

#include <sys/stat.h>
#include <unistd.h>

namespace tavmere
{
namespace platform
{

bool StandardStreamsShareTerminal()
{
    struct stat out = {};
    struct stat err = {};
    return isatty(STDOUT_FILENO) != 0 && fstat(STDOUT_FILENO, &out) == 0 && fstat(STDERR_FILENO, &err) == 0 &&
           out.st_dev == err.st_dev && out.st_ino == err.st_ino;
}

} // namespace platform
} // namespace tavmere
