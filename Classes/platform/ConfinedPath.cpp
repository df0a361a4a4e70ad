// Confinement of named files to a directory, with symbolic links resolved through POSIX.
#include "platform/ConfinedPath.h"

#include "platform/Directory.h"
#include "platform/HostPath.h"
#include "platform/Paths.h"

#include "foundation/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// How often a walk that met a changed folder starts again from the check before the path is refused.
constexpr int kWalkAttempts = 3;

std::function<void(const std::string &)> &Seam()
{
    static std::function<void(const std::string &)> seam;
    return seam;
}

// The real paths of the folders that confine, those that exist.
std::vector<std::string> RealFolders(const std::vector<std::string> &folders)
{
    std::vector<std::string> real;
    for (const std::string &folder : folders)
    {
        const std::string path = CanonicalPath(folder);
        if (!path.empty())
        {
            real.push_back(path);
        }
    }
    return real;
}

bool IsBelowAny(const std::string &path, const std::vector<std::string> &folders, bool orEqual)
{
    for (const std::string &folder : folders)
    {
        if (IsPathBelow(path, folder, orEqual))
        {
            return true;
        }
    }
    return false;
}

// The outcome of one walk: the descriptor, or why there is none.
enum class WALK
{
    OPENED,
    CHANGED, // a part was a link, vanished or became another kind: the path changed since it was checked
    FAILED,  // errno says why
};

int OpenStep(int folder, const std::string &name)
{
    return openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool IsChange(int error)
{
    return error == ELOOP || error == ENOTDIR || error == ENOENT || error == EEXIST;
}

// Walks the real path of an existing entry (or folder), then the parts still missing below it, each step a
// folder opened without following a link. The last part is opened as the mode asks.
WALK Walk(const std::string &real, const std::vector<std::string> &missing, CONFINED_OPEN mode, int &result)
{
    std::vector<std::string> parts;
    for (const std::string &part : SplitHostPath(real))
    {
        if (!part.empty())
        {
            parts.push_back(part);
        }
    }
    parts.insert(parts.end(), missing.begin(), missing.end());
    const size_t existing = parts.size() - missing.size();
    if (parts.empty() && mode != CONFINED_OPEN::FOLDER)
    {
        errno = EISDIR;
        return WALK::FAILED;
    }
    int folder = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
    {
        return WALK::FAILED;
    }
    const size_t folders = mode == CONFINED_OPEN::FOLDER ? parts.size() : parts.size() - 1;
    for (size_t i = 0; i < folders; ++i)
    {
        if (i >= existing && mkdirat(folder, parts[i].c_str(), 0777) != 0 && errno != EEXIST)
        {
            const int error = errno;
            close(folder);
            errno = error;
            return WALK::FAILED;
        }
        const int next = OpenStep(folder, parts[i]);
        const int error = errno;
        close(folder);
        if (next < 0)
        {
            errno = error;
            return IsChange(error) ? WALK::CHANGED : WALK::FAILED;
        }
        folder = next;
    }
    if (mode == CONFINED_OPEN::FOLDER)
    {
        result = folder;
        return WALK::OPENED;
    }
    // Opened without blocking (a FIFO without a writer would block the open itself); the kind is checked on
    // the descriptor.
    const int flags = (mode == CONFINED_OPEN::WRITE ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY) | O_NOFOLLOW |
                      O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const int file = openat(folder, parts.back().c_str(), flags, 0666);
    const int error = errno;
    close(folder);
    if (file < 0)
    {
        errno = error;
        // A missing file that was there at the check changed; one missing for writing could not be made.
        return error == ELOOP || (error == ENOENT && missing.empty()) ? WALK::CHANGED : WALK::FAILED;
    }
    if (!KeepRegularFile(file, real))
    {
        return WALK::FAILED;
    }
    result = file;
    return WALK::OPENED;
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

int OpenConfinedDescriptor(const std::string &hostPath, const std::vector<std::string> &folders, CONFINED_OPEN mode,
                           bool makeFolders)
{
    const std::vector<std::string> roots = RealFolders(folders);
    if (hostPath.empty() || roots.empty())
    {
        errno = hostPath.empty() ? ENOENT : EACCES;
        return -1;
    }
    const std::string absolute = hostPath[0] == '/' ? hostPath : GetCurrentDirectory() + "/" + hostPath;
    for (int attempt = 0; attempt < kWalkAttempts; ++attempt)
    {
        // The deepest part that exists, by its real path, and the parts below it still to make.
        std::vector<std::string> missing;
        std::string probe = absolute;
        std::string real;
        while ((real = CanonicalPath(probe)).empty())
        {
            const int error = errno;
            struct stat info
            {};
            const bool present = lstat(probe.c_str(), &info) == 0;
            if (present || (error != ENOENT && error != ENOTDIR))
            {
                // A link that leads nowhere, or a part that cannot be looked into.
                errno = present ? EACCES : error;
                return -1;
            }
            const std::string::size_type slash = probe.rfind('/');
            const std::string name = probe.substr(slash + 1);
            if (name == "..")
            {
                errno = EACCES;
                return -1;
            }
            if (!name.empty() && name != ".")
            {
                missing.insert(missing.begin(), name);
            }
            if (slash == 0 || slash == std::string::npos)
            {
                errno = ENOENT;
                return -1;
            }
            probe.erase(slash);
        }
        const size_t allowedMissing = makeFolders ? missing.size() : mode == CONFINED_OPEN::WRITE ? 1 : 0;
        if (missing.size() > allowedMissing)
        {
            errno = ENOENT;
            return -1;
        }
        // The entry itself lies below a folder; a folder that holds what is still to be made may be one.
        const bool entry = missing.empty();
        if (!IsBelowAny(real, roots, !entry || mode == CONFINED_OPEN::FOLDER))
        {
            errno = EACCES;
            return -1;
        }
        if (Seam())
        {
            Seam()(hostPath);
        }
        int result = -1;
        const WALK walk = Walk(real, missing, mode, result);
        if (walk == WALK::OPENED)
        {
            return result;
        }
        if (walk == WALK::FAILED)
        {
            return -1;
        }
    }
    Log(LOG_WARNING, "%s changed while it was opened, each time; it is not opened", hostPath.c_str());
    errno = EACCES;
    return -1;
}

void CloseDescriptor(int descriptor)
{
    if (descriptor >= 0)
    {
        close(descriptor);
    }
}

std::FILE *OpenConfinedHostFile(const std::string &hostPath, const std::vector<std::string> &folders, bool forWriting,
                                bool makeFolders)
{
    const int descriptor =
        OpenConfinedDescriptor(hostPath, folders, forWriting ? CONFINED_OPEN::WRITE : CONFINED_OPEN::READ, makeFolders);
    if (descriptor < 0)
    {
        return nullptr;
    }
    std::FILE *handle = fdopen(descriptor, forWriting ? "wb" : "rb");
    if (handle == nullptr)
    {
        const int error = errno;
        close(descriptor);
        errno = error;
    }
    return handle;
}

CConfinedFolder::~CConfinedFolder()
{
    Close();
}

bool CConfinedFolder::Open(const std::string &hostFolder, const std::vector<std::string> &folders, bool makeFolders)
{
    Close();
    const int descriptor = OpenConfinedDescriptor(hostFolder, folders, CONFINED_OPEN::FOLDER, makeFolders);
    if (descriptor < 0)
    {
        return true;
    }
    m_descriptor = descriptor;
    m_path = "/proc/self/fd/" + std::to_string(descriptor);
    struct stat held
    {
    }, named{};
    if (stat(m_path.c_str(), &named) != 0 || fstat(descriptor, &held) != 0 || named.st_ino != held.st_ino ||
        named.st_dev != held.st_dev)
    {
        // No /proc: the folder's real path, checked as it was a moment ago.
        m_path = CanonicalPath(hostFolder);
        if (m_path.empty() || !IsBelowAny(m_path, RealFolders(folders), true))
        {
            Close();
            errno = EACCES;
            return true;
        }
    }
    return false;
}

void CConfinedFolder::Close()
{
    if (m_descriptor >= 0)
    {
        close(m_descriptor);
    }
    m_descriptor = -1;
    m_path.clear();
}

std::string CConfinedFolder::PathOf(const std::string &name) const
{
    return m_path.empty() ? std::string() : m_path + "/" + name;
}

void SetConfinedOpenSeam(std::function<void(const std::string &hostPath)> seam)
{
    Seam() = std::move(seam);
}

} // namespace platform
} // namespace tavmere
