// Directories through POSIX.
#include "platform/Directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace tavmere
{
namespace platform
{

// Mode 0755 is narrowed by the process umask. Succeeds either by making the folder or by finding
// one already there.
bool MakeDirectory(const std::string &path)
{
    if (path.empty())
    {
        return false;
    }
    if (mkdir(path.c_str(), 0755) == 0)
    {
        return true;
    }
    // EEXIST also comes back when a file, not a folder, stands at the path, so IsDirectory
    // separates the two. Any other errno, such as a missing parent, is a failure.
    return errno == EEXIST && IsDirectory(path);
}

bool MakeDirectories(const std::string &path)
{
    // The search starts at index 1 so that a leading '/' makes no empty prefix. For "/a/b/c" the
    // calls are "/a", then "/a/b", then the whole path. The prefixes' results are ignored, and
    // only the last MakeDirectory decides.
    for (std::string::size_type slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1))
    {
        MakeDirectory(path.substr(0, slash)); // an existing directory is no failure
    }
    return MakeDirectory(path);
}

bool MakeDirectories(const std::string &path, std::string &reason)
{
    // Each pass takes the path up to the next '/'. When no '/' is left, end is npos and substr
    // takes the whole path, so the last pass handles it. For "/a//b" the parts are "/a", "/a/" and
    // "/a//b".
    for (std::string::size_type end = path.find('/', 1);; end = path.find('/', end + 1))
    {
        const std::string part = path.substr(0, end);
        struct stat info
        {};
        if (part.empty() || part.back() == '/')
        {
            // A doubled '/' names the same folder again.
        }
        else if (stat(part.c_str(), &info) == 0)
        {
            // stat follows links, so a link to a folder counts as a folder here.
            if (!S_ISDIR(info.st_mode))
            {
                reason = part + " is a file, not a folder";
                return false;
            }
        }
        else if (errno != ENOENT || (mkdir(part.c_str(), 0755) != 0 && !(errno == EEXIST && IsDirectory(part))))
        {
            reason = "the folder " + part + " cannot be made: " + std::strerror(errno);
            return false;
        }
        // end is npos only on the pass that took the whole path, so reaching it means every part
        // is a folder.
        if (end == std::string::npos)
        {
            return true;
        }
    }
}

bool RemoveFile(const std::string &path)
{
    // unlink refuses a folder. A symbolic link is removed itself, not the file it names.
    return !path.empty() && unlink(path.c_str()) == 0;
}

bool IsDirectory(const std::string &path)
{
    struct stat info
    {};
    // stat follows links, so a link to a folder is a directory here. A dangling link is not.
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsRegularFile(const std::string &path)
{
    struct stat info
    {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string CanonicalPath(const std::string &path)
{
    if (path.empty())
    {
        return "";
    }
    // With a null buffer, realpath allocates the result with malloc, which is why it is released
    // with free below. It fails when any part of the path is missing.
    char *resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
    {
        return "";
    }
    std::string result(resolved);
    std::free(resolved);
    return result;
}

} // namespace platform
} // namespace tavmere
