// Confinement of the files the network code writes and uploads.
#include "net/NetPath.h"

#include "foundation/StringUtil.h"
#include "platform/Directory.h"
#include "platform/HostPath.h"
#include "platform/Paths.h"
#include "win32/SystemUtil.h"

namespace tavmere
{
namespace
{

bool IsInsideDirectory(const std::string &resolved, const std::string &root)
{
    const std::string canonicalRoot = platform::CanonicalPath(root);
    if (canonicalRoot.empty())
    {
        return false;
    }
    const std::string prefix = canonicalRoot.back() == '/' ? canonicalRoot : canonicalRoot + "/";
    return resolved.compare(0, prefix.size(), prefix) == 0 || resolved == canonicalRoot;
}

} // namespace

std::string ConfinedNetPath(const std::string &gamePath)
{
    if (gamePath.empty() || gamePath[0] == '/' || gamePath[0] == '\\' || (gamePath.size() >= 2 && gamePath[1] == ':'))
    {
        return "";
    }
    // Components are cut at both separators, stepping over Shift_JIS characters whose trail byte is '\'.
    std::string component;
    for (size_t i = 0; i <= gamePath.size();)
    {
        const size_t length = i < gamePath.size() ? CharLength(gamePath, i, SJIS) : 1;
        if (i == gamePath.size() || (length == 1 && (gamePath[i] == '/' || gamePath[i] == '\\')))
        {
            if (component == "..")
            {
                return "";
            }
            if (i == gamePath.size() && component.empty())
            {
                return ""; // no file name
            }
            component.clear();
        }
        else
        {
            component.append(gamePath, i, length);
        }
        i += length;
    }
    const std::string host = ToHostPath(gamePath);
    if (host.empty() || host[0] == '/')
    {
        return "";
    }
    // The deepest part of the path that exists, with its links resolved, must lie inside a permitted
    // directory; what follows it does not exist yet and is created below it.
    std::string existing = platform::GetCurrentDirectory() + "/" + host;
    std::string resolved;
    while (resolved.empty())
    {
        resolved = platform::CanonicalPath(existing);
        if (!resolved.empty())
        {
            break;
        }
        const std::string::size_type slash = existing.rfind('/');
        if (slash == std::string::npos || slash == 0)
        {
            return "";
        }
        existing.erase(slash);
    }
    if (!IsInsideDirectory(resolved, GetGameDirectory()) && !IsInsideDirectory(resolved, GetSaveDirectory()))
    {
        return "";
    }
    return host;
}

} // namespace tavmere
