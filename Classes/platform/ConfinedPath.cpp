// Confinement of named files to a directory, with symbolic links resolved through POSIX.
#include "platform/ConfinedPath.h"

#include "platform/Directory.h"
#include "platform/HostPath.h"

#include <sys/stat.h>

#include <vector>

namespace tavmere
{
namespace platform
{
namespace
{

// The name's own form, before any lookup: the mapped name is what the file system will be asked for.
bool IsAcceptableName(const std::string &gameName)
{
    if (gameName.empty() || gameName.find('\0') != std::string::npos)
    {
        return false;
    }
    const std::string mapped = MapGameName(gameName);
    if (mapped.empty() || mapped[0] == '/')
    {
        return false;
    }
    const std::vector<std::string> parts = SplitHostPath(mapped);
    // A drive letter names another disk.
    if (parts.front().size() == 2 && parts.front()[1] == ':')
    {
        return false;
    }
    for (const std::string &part : parts)
    {
        if (part == "..")
        {
            return false;
        }
    }
    return !parts.back().empty() && parts.back() != ".";
}

} // namespace

bool IsPathBelow(const std::string &path, const std::string &directory, bool orEqual)
{
    if (directory.empty())
    {
        return false;
    }
    if (path == directory)
    {
        return orEqual;
    }
    const std::string prefix = directory.back() == '/' ? directory : directory + "/";
    return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0;
}

std::string ConfinedHostPath(const std::string &baseDirectory, const std::string &gameName)
{
    if (!IsAcceptableName(gameName))
    {
        return "";
    }
    const std::string realBase = CanonicalPath(baseDirectory);
    if (realBase.empty() || !IsDirectory(realBase))
    {
        return "";
    }
    const std::string host = ToHostPathBelow(baseDirectory, gameName);
    // From the named entry up to the first part that exists; the base itself exists, so this ends there
    // at the latest. Only that part's real path matters: what lies below it is made fresh.
    std::string probe = host;
    bool isEntry = true;
    while (true)
    {
        struct stat info
        {};
        if (lstat(probe.c_str(), &info) == 0)
        {
            const std::string real = CanonicalPath(probe);
            return !real.empty() && IsPathBelow(real, realBase, !isEntry) ? host : std::string();
        }
        const std::string::size_type slash = probe.rfind('/');
        if (slash == std::string::npos || slash == 0)
        {
            return "";
        }
        probe.erase(slash);
        isEntry = false;
    }
}

} // namespace platform
} // namespace tavmere
