// Paths on Linux: /proc/self/exe, the XDG directories and the password database.
#include "platform/Paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace tavmere
{
namespace platform
{
namespace
{

// The size check keeps a lone "/" as it is, while "/a//" becomes "/a".
std::string TrimTrailingSeparators(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
    {
        path.pop_back();
    }
    return path;
}

// An XDG variable counts only when it holds an absolute path.
std::string AbsoluteEnvironment(const char *name)
{
    const char *value = std::getenv(name);
    // An unset, empty or relative value gives "", which every caller treats as the variable being
    // unset.
    if (value == nullptr || value[0] != '/')
    {
        return "";
    }
    return TrimTrailingSeparators(value);
}

std::string ConfigHome(const std::string &home)
{
    std::string config = AbsoluteEnvironment("XDG_CONFIG_HOME");
    return config.empty() ? home + "/.config" : config;
}

// Reads one entry of user-dirs.dirs: lines of the form XDG_DESKTOP_DIR="$HOME/Desktop".
std::string UserDirectory(const std::string &home, const std::string &key)
{
    // The file is opened and read anew on each call.
    const std::string file = ConfigHome(home) + "/user-dirs.dirs";
    FILE *in = std::fopen(file.c_str(), "r");
    if (in == nullptr)
    {
        return "";
    }
    std::string result;
    char line[4096];
    while (std::fgets(line, sizeof line, in) != nullptr)
    {
        std::string text(line);
        // Both the newline and a carriage return are stripped, so that the closing quote is the
        // line's last character.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        {
            text.pop_back();
        }
        const std::string prefix = key + "=\"";
        // The size check keeps a line made only of key=" from taking its opening quote as its
        // closing one.
        if (text.compare(0, prefix.size(), prefix) != 0 || text.size() < prefix.size() + 1 || text.back() != '"')
        {
            continue;
        }
        // This is the text between the two quotes.
        std::string value = text.substr(prefix.size(), text.size() - prefix.size() - 1);
        // Only a leading $HOME is expanded: with home "/home/u", "$HOME/Desktop" becomes
        // "/home/u/Desktop".
        if (value.compare(0, 5, "$HOME") == 0)
        {
            value = home + value.substr(5);
        }
        // Relative values are passed over; because the loop reads on, a later matching line
        // replaces an earlier one.
        if (!value.empty() && value[0] == '/')
        {
            result = TrimTrailingSeparators(value);
        }
    }
    std::fclose(in);
    return result;
}

} // namespace

std::string GetExecutablePath()
{
    std::vector<char> buffer(4096);
    for (;;)
    {
        // readlink writes no terminator, and a length equal to the buffer size may be cut short,
        // so the buffer is doubled and the read tried again.
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
        {
            return "";
        }
        if (static_cast<size_t>(length) < buffer.size())
        {
            return std::string(buffer.data(), static_cast<size_t>(length));
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string GetDirectoryPart(const std::string &path)
{
    // "/usr/bin/x" gives "/usr/bin" and "/x" gives "/".
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
    {
        return "";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string GetCurrentDirectory()
{
    std::vector<char> buffer(4096);
    // Any failure doubles the buffer; after a try with 2 MiB the size exceeds 1 MiB and "" is
    // returned.
    while (getcwd(buffer.data(), buffer.size()) == nullptr)
    {
        if (buffer.size() > (1u << 20))
        {
            return "";
        }
        buffer.resize(buffer.size() * 2);
    }
    return std::string(buffer.data());
}

bool SetCurrentDirectory(const std::string &path)
{
    // An empty path is refused without calling chdir.
    return !path.empty() && chdir(path.c_str()) == 0;
}

std::string GetHomeDirectory()
{
    std::string home = AbsoluteEnvironment("HOME");
    if (!home.empty())
    {
        return home;
    }
    passwd entry{};
    passwd *found = nullptr;
    std::vector<char> buffer(16384);
    // found stays null when there is no entry; the home must be absolute to be used.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/')
    {
        return TrimTrailingSeparators(found->pw_dir);
    }
    return "";
}

std::string GetSpecialFolder(int csidl)
{
    const std::string home = GetHomeDirectory();
    switch (csidl)
    {
    // Both application-data numbers give the same folder.
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA:
    {
        const std::string data = AbsoluteEnvironment("XDG_DATA_HOME");
        if (!data.empty())
        {
            return data;
        }
        return home.empty() ? "" : home + "/.local/share";
    }
    case CSIDL_PERSONAL:
    {
        if (home.empty())
        {
            return "";
        }
        const std::string documents = UserDirectory(home, "XDG_DOCUMENTS_DIR");
        return documents.empty() ? home + "/Documents" : documents;
    }
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
    {
        if (home.empty())
        {
            return "";
        }
        const std::string desktop = UserDirectory(home, "XDG_DESKTOP_DIR");
        return desktop.empty() ? home + "/Desktop" : desktop;
    }
    // CSIDL_PROGRAMS, CSIDL_WINDOWS, CSIDL_SYSTEM and the common folders fall here.
    default:
        return "";
    }
}

} // namespace platform
} // namespace tavmere
