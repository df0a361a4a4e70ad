// Operating-system helpers over the platform layer.
#include "win32/SystemUtil.h"

#include "foundation/CDynamicVariables.h"
#include "foundation/Log.h"
#include "foundation/StringUtil.h"
#include "platform/Directory.h"
#include "platform/FileTime.h"
#include "platform/HostPath.h"
#include "platform/NativeLibrary.h"
#include "platform/OpenUrl.h"
#include "platform/Paths.h"

#include <vector>

namespace tavmere
{
namespace
{

// Splits a game path at "/" and "\"; a Shift_JIS double-byte character is never split, since its trail
// byte may equal "\".
std::vector<std::string> SplitGamePath(const std::string &path)
{
    std::vector<std::string> parts;
    std::string current;
    for (size_t i = 0; i < path.size();)
    {
        const size_t length = CharLength(path, i, SJIS);
        if (length == 1 && (path[i] == '/' || path[i] == '\\'))
        {
            parts.push_back(current);
            current.clear();
        }
        else
        {
            current.append(path, i, length);
        }
        i += length;
    }
    parts.push_back(current);
    return parts;
}

bool IsBelow(const std::string &path, const std::string &root)
{
    if (root.empty() || root[0] != '/')
    {
        return false;
    }
    std::string prefix = root;
    if (prefix.back() != '/')
    {
        prefix += '/';
    }
    return path.compare(0, prefix.size(), prefix) == 0 && path.size() > prefix.size();
}

// Below the directory as named or as the file system resolves it (the working directory is always
// reported resolved).
bool IsInside(const std::string &path, const std::string &root)
{
    return IsBelow(path, root) || IsBelow(path, platform::CanonicalPath(root));
}

// A host path for a game path that must stay inside the game or save directory: relative paths are taken
// from the working directory, and the result, relative or absolute, must lie below one of those
// directories, with no ".." step anywhere. "" when the path leads elsewhere.
std::string ConfinedHostPath(const std::string &gamePath)
{
    if (gamePath.empty())
    {
        return "";
    }
    std::vector<std::string> parts = SplitGamePath(gamePath);
    for (size_t i = 0; i < parts.size(); ++i)
    {
        if (parts[i] == "..")
        {
            return "";
        }
        // A drive letter names another disk.
        if (i == 0 && parts[i].size() == 2 && parts[i][1] == ':')
        {
            return "";
        }
    }
    if (parts.back().empty())
    {
        return ""; // no file name
    }
    const std::string host = ToHostPath(gamePath);
    const std::string full = !host.empty() && host[0] == '/' ? host : platform::GetCurrentDirectory() + "/" + host;
    if (!IsInside(full, GetGameDirectory()) && !IsInside(full, GetSaveDirectory()))
    {
        return "";
    }
    return host;
}

} // namespace

std::string IntToString(int value)
{
    return std::to_string(value);
}

bool IsWindows9x()
{
    return false;
}

std::string GetSpecialFolderPath(int csidl)
{
    return platform::GetSpecialFolder(csidl);
}

void OpenUrl(const std::string &url)
{
    platform::OpenUrl(url);
}

std::string CallNativeFunction(const std::string &module, const std::string &function, const std::string &parameter)
{
    const std::string gameDirectory = GetGameDirectory();
    std::string relative;
    for (const std::string &part : SplitGamePath(module))
    {
        if (part.empty() || part == "." || part == "..")
        {
            Log(LOG_WARNING, "native libraries load only from the game's directory; refused: %s", module.c_str());
            return "";
        }
        relative += relative.empty() ? "" : "/";
        relative += part;
    }
    if (gameDirectory.empty())
    {
        return "";
    }
    platform::CNativeLibrary library;
    // The directory is a host path already; only the module's own name is the game's.
    const std::string directory = gameDirectory.back() == '/' ? gameDirectory : gameDirectory + "/";
    if (!library.Open(directory + relative))
    {
        Log(LOG_WARNING, "native library %s: %s", module.c_str(), library.GetError().c_str());
        return "";
    }
    using TextFunction = const char *(*)(const char *);
    using DeleteFunction = void (*)(const char *);
    auto call = reinterpret_cast<TextFunction>(library.GetSymbol(function));
    if (call == nullptr)
    {
        return "";
    }
    const char *returned = call(parameter.c_str());
    if (returned == nullptr)
    {
        return "";
    }
    std::string copy(returned);
    auto release = reinterpret_cast<DeleteFunction>(library.GetSymbol("Delete"));
    if (release == nullptr)
    {
        // Without "Delete" the text cannot be given back; it is dropped.
        return "";
    }
    release(returned);
    return copy;
}

int64_t GetFileModificationTime(const std::string &path, int *out)
{
    int64_t seconds = 0;
    if (!platform::GetFileWriteTime(ToHostPath(path), seconds))
    {
        return 0;
    }
    const platform::BrokenDownTime local = platform::ToLocalTime(seconds);
    if (out != nullptr)
    {
        // Day of year and the daylight-saving flag are always given as 0.
        const int fields[9] = {local.second,
                               local.minute,
                               local.hour,
                               local.dayOfMonth,
                               local.monthFromZero,
                               local.yearFrom1900,
                               local.dayOfWeek,
                               0,
                               0};
        for (int i = 0; i < 9; ++i)
        {
            out[i] = fields[i];
        }
    }
    // The file's own calendar time. Reading the broken-down local time back as standard time would put
    // every time written during daylight saving an hour late.
    return seconds;
}

void SetWorkingDirectory(const std::string &path)
{
    platform::SetCurrentDirectory(ToHostPath(path));
}

bool CreateFileWithDirectories(const std::string &path, FILE **out)
{
    if (out != nullptr)
    {
        *out = nullptr;
    }
    const std::string host = ConfinedHostPath(path);
    if (host.empty())
    {
        Log(LOG_WARNING, "files are created only below the game or save directory; refused: %s", path.c_str());
        return true;
    }
    // The host path is UTF-8, where '/' is never part of a character.
    const size_t lastSlash = host.rfind('/');
    if (lastSlash != std::string::npos && lastSlash != 0)
    {
        platform::MakeDirectories(host.substr(0, lastSlash));
    }
    FILE *file = std::fopen(host.c_str(), "wb");
    if (file == nullptr)
    {
        return true;
    }
    if (out != nullptr)
    {
        *out = file;
    }
    else
    {
        std::fclose(file);
    }
    return false;
}

std::string GetGameDirectory()
{
    const std::string board = CDynamicVariables::GetInstance()->GetString("GameDataPath");
    if (!board.empty())
    {
        return board;
    }
    return platform::GetDirectoryPart(platform::GetExecutablePath());
}

std::string GetSaveDirectory()
{
    return CDynamicVariables::GetInstance()->GetString("SaveDataPath");
}

} // namespace tavmere
