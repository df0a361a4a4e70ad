// The game's files as scripts, save files and peers name them, kept inside the game and save folders.
#include "files/GameFiles.h"

#include "files/CFile.h"
#include "foundation/Log.h"
#include "platform/ConfinedPath.h"
#include "platform/Directory.h"
#include "platform/FileTime.h"
#include "platform/HostPath.h"
#include "platform/Paths.h"

#include <cerrno>
#include <cstring>

namespace tavmere
{
namespace
{

// How many bytes of path are the directory's text and the separator after it ('/' and '\\' alike); 0 when
// path does not begin inside the directory.
size_t DirectoryPrefixLength(const std::string &path, const std::string &directory)
{
    std::string root = directory;
    while (root.size() > 1 && root.back() == '/')
    {
        root.pop_back();
    }
    if (root.empty() || root[0] != '/' || path.size() <= root.size())
    {
        return 0;
    }
    const auto same = [](char a, char b) { return a == b || ((a == '/' || a == '\\') && (b == '/' || b == '\\')); };
    for (size_t i = 0; i < root.size(); ++i)
    {
        if (!same(path[i], root[i]))
        {
            return 0;
        }
    }
    if (root == "/")
    {
        return 1;
    }
    return path[root.size()] == '/' || path[root.size()] == '\\' ? root.size() + 1 : 0;
}

} // namespace

std::string ConfinedGamePath(const std::string &path, const CGameFolders &folders)
{
    if (path.empty())
    {
        return "";
    }
    if (path[0] == '/' || path[0] == '\\')
    {
        // An absolute name is accepted only as the engine builds one: the game or save directory (as
        // named or as resolved) and a name below it. Of two that match, the deeper directory confines.
        std::string base;
        size_t prefix = 0;
        for (const std::string &directory : {folders.GetGame(), folders.GetSave()})
        {
            for (const std::string &form : {directory, platform::RealFolderPath(directory)})
            {
                const size_t length = DirectoryPrefixLength(path, form);
                if (length > prefix)
                {
                    base = form;
                    prefix = length;
                }
            }
        }
        return prefix == 0 ? std::string() : platform::ConfinedHostPath(base, path.substr(prefix));
    }
    // A relative name counts from the working directory, which must itself be inside one of them.
    // A working folder of the folders' own is named as given; the process's current folder is a real path already.
    const std::string current =
        folders.HasWorking() ? platform::RealFolderPath(folders.GetWorking()) : platform::GetCurrentDirectory();
    for (const std::string &directory : {folders.GetGame(), folders.GetSave()})
    {
        const std::string real = platform::RealFolderPath(directory);
        if (platform::IsPathBelow(current, real, true))
        {
            return platform::ConfinedHostPath(current, path);
        }
    }
    return "";
}

bool IsConfinedGameName(const std::string &name, const CGameFolders &folders)
{
    // A relative name also passes below the working directory, which is the game's folder while the engine
    // runs (and a scratch folder in tests that set no game directory); the helper refuses the escapes there.
    return !ConfinedGamePath(name, folders).empty() || !platform::ConfinedHostPath(folders.GetWorking(), name).empty();
}

void ConfineToGameFolders(CFile &file, const CGameFolders &folders)
{
    file.ConfineTo(folders.All());
    file.CountFrom(folders.HasWorking() ? folders.GetWorking() : std::string());
}

bool OpenConfinedFile(CFile &file, const std::string &name, const CGameFolders &folders)
{
    // The open is the check: the name is mapped once and walked once, from the game folder it lies in, and what
    // leads out of them opens nothing and leaves its reason.
    ConfineToGameFolders(file, folders);
    return file.Open(name);
}

CConfinedSpellings::CConfinedSpellings(const std::string &name, const std::vector<std::string> &extensions,
                                       const CGameFolders &folders)
    : m_folders(folders.Settled())
{
    m_names.reserve(extensions.size() + 1);
    m_names.push_back(name);
    for (const std::string &extension : extensions)
    {
        m_names.push_back(name + "." + extension);
    }
}

bool CConfinedSpellings::Open(CFile &file, size_t i)
{
    ConfineToGameFolders(file, m_folders);
    if (m_mayBeLoose.empty())
    {
        m_mayBeLoose = file.ProbeLooseSpellings(m_names);
    }
    return i < m_mayBeLoose.size() && !m_mayBeLoose[i] ? file.OpenNotLoose(m_names[i]) : file.Open(m_names[i]);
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

std::string HoldGameFileFolder(const std::string &path, platform::CConfinedFolder &folder, const CGameFolders &folders)
{
    platform::SetOpenFailure(0, std::string());
    const std::string host = ConfinedGamePath(path, folders);
    if (host.empty())
    {
        // A name too long for the system keeps that reason; any other refused name leads out.
        if (errno != ENAMETOOLONG)
        {
            platform::SetOpenFailure(EACCES, "files are written only below the game or save directory");
        }
        return "";
    }
    std::string name;
    return folder.OpenFolderOf(host, folders.All(), true, name) ? std::string() : folder.PathOf(name);
}

bool DeleteGameFile(const std::string &path, const CGameFolders &folders)
{
    const std::string host = ConfinedGamePath(path, folders);
    if (host.empty())
    {
        Log(LOG_WARNING, "files are deleted only below the game or save directory; refused: %s", path.c_str());
        return true;
    }
    // Removed through its held folder: a folder swapped for a link meanwhile leads to no other file.
    platform::CConfinedFolder folder;
    std::string name;
    if (folder.OpenFolderOf(host, folders.All(), false, name))
    {
        return true;
    }
    return !platform::RemoveFile(folder.PathOf(name));
}

std::string GetGameDirectory()
{
    return CGameFolders::OfProcess().GetGame();
}

std::string GetSaveDirectory()
{
    return CGameFolders::OfProcess().GetSave();
}

} // namespace tavmere
