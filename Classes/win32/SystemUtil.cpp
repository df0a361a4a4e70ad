// Operating-system helpers over the platform layer.
#include "win32/SystemUtil.h"

#include "foundation/Log.h"
#include "foundation/StringUtil.h"
#include "platform/Directory.h"
#include "platform/FileTime.h"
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
    for (size_t i = 0; i < path.size(); ++i)
    {
        const unsigned char byte = static_cast<unsigned char>(path[i]);
        int trail = 0;
        if (IsLeadByte(byte, &trail, SJIS) && i + 1 < path.size())
        {
            current += path[i];
            current += path[i + 1];
            ++i;
            continue;
        }
        if (byte == '/' || byte == '\\')
        {
            parts.push_back(current);
            current.clear();
            continue;
        }
        current += path[i];
    }
    parts.push_back(current);
    return parts;
}

// "\" and "/" both become "/"; the rest of the name is kept as it is.
std::string ToHostPath(const std::string &gamePath)
{
    std::string host;
    const std::vector<std::string> parts = SplitGamePath(gamePath);
    for (size_t i = 0; i < parts.size(); ++i)
    {
        if (i != 0)
        {
            host += '/';
        }
        host += parts[i];
    }
    return host;
}

bool IsInside(const std::string &path, const std::string &root)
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

// A host path for a game path that must stay inside the game or save directory: relative paths (taken
// from the game's working directory) and absolute paths below one of those directories, with no ".."
// step anywhere. "" when the path leads elsewhere.
std::string ConfinedHostPath(const std::string &gamePath, std::vector<std::string> *components)
{
    if (gamePath.empty())
    {
        return "";
    }
    std::vector<std::string> parts = SplitGamePath(gamePath);
    const bool absolute = parts.front().empty();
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
    if (absolute && !IsInside(host, GetGameDirectory()) && !IsInside(host, GetSaveDirectory()) &&
        !IsInside(host, platform::GetCurrentDirectory()))
    {
        return "";
    }
    if (components != nullptr)
    {
        *components = parts;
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
    if (!library.Open(gameDirectory + "/" + relative))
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
    const std::string host = ToHostPath(path);
    int64_t seconds = 0;
    if (!platform::GetFileWriteTime(host, seconds))
    {
        return 0;
    }
    platform::BrokenDownTime local = platform::ToLocalTime(seconds);
    local.dayOfYear = 0;
    local.daylightSaving = 0;
    if (out != nullptr)
    {
        const int fields[9] = {local.second,       local.minute,    local.hour,
                               local.dayOfMonth,   local.monthFromZero, local.yearFrom1900,
                               local.dayOfWeek,    local.dayOfYear,     local.daylightSaving};
        for (int i = 0; i < 9; ++i)
        {
            out[i] = fields[i];
        }
    }
    return platform::FromLocalTime(local);
}

void SetWorkingDirectory(const std::string &path)
{
    const std::string host = ToHostPath(path);
    platform::SetCurrentDirectory(host);
}

bool CreateFileWithDirectories(const std::string &path, FILE **out)
{
    if (out != nullptr)
    {
        *out = nullptr;
    }
    std::vector<std::string> parts;
    const std::string host = ConfinedHostPath(path, &parts);
    if (host.empty())
    {
        Log(LOG_WARNING, "files are created only below the game or save directory; refused: %s", path.c_str());
        return true;
    }
    std::string directory;
    for (size_t i = 0; i + 1 < parts.size(); ++i)
    {
        if (i != 0)
        {
            directory += '/';
        }
        directory += parts[i];
        if (!directory.empty() && directory != "/")
        {
            platform::MakeDirectory(directory); // an existing directory is no failure
        }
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
    return platform::GetDirectoryPart(platform::GetExecutablePath());
}

std::string GetSaveDirectory()
{
    return "";
}

} // namespace tavmere
