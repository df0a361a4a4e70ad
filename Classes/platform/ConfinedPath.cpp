// Confinement of named files to the game's folders: the checks of names and the opens on top of the confined walk.
#include "platform/ConfinedPath.h"

#include "platform/ConfinedWalk.h"
#include "platform/Directory.h"
#include "platform/HostPath.h"
#include "platform/Paths.h"

#include "foundation/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tavmere
{
namespace platform
{
namespace
{

const char kAbsoluteName[] = "it is an absolute name; a game names its files from its own folder";

bool Refuse(int error, const std::string &reason)
{
    SetOpenFailure(error, reason);
    return false;
}

// A path of length bytes, longer than the system takes.
bool RefuseLength(size_t length)
{
    return Refuse(ENAMETOOLONG, "its path is " + std::to_string(length) + " bytes, longer than the " +
                                    std::to_string(kLongestPath) + " the system allows");
}

// The name's own form, before any lookup: the mapped name is what the file system will be asked for, its parts
// given when it is acceptable. A name whose path below the base (its real path, baseLength bytes) would be longer
// than the system takes is refused before it is split. False with the reason (SetOpenFailure) when refused.
// The parts of a mapped relative name: refused when they name another drive, climb with "..", or end in a folder.
bool AreAcceptableParts(const std::vector<std::string> &parts)
{
    // A drive letter names another disk.
    if (parts.front().size() == 2 && parts.front()[1] == ':')
    {
        return Refuse(EACCES, "it names a drive; a game names its files from its own folder");
    }
    for (const std::string &part : parts)
    {
        if (part == "..")
        {
            return Refuse(EACCES, "it leads out of the folders a game may use");
        }
    }
    return (!parts.back().empty() && parts.back() != ".") || Refuse(EISDIR, "it names a folder, not a file");
}

bool IsAcceptableName(const std::string &gameName, size_t baseLength, std::vector<std::string> &parts)
{
    if (gameName.empty())
    {
        return Refuse(ENOENT, "it has no name");
    }
    if (gameName.find('\0') != std::string::npos)
    {
        return Refuse(EINVAL, "it holds a NUL byte");
    }
    const std::string mapped = MapGameName(gameName);
    if (mapped.empty() || mapped[0] == '/')
    {
        return Refuse(EACCES, kAbsoluteName);
    }
    const size_t length = baseLength + 1 + mapped.size();
    if (length > kLongestPath)
    {
        return RefuseLength(length);
    }
    parts = SplitHostPath(mapped);
    return AreAcceptableParts(parts);
}

// A game's file named by a mapped name, checked as it is opened: a relative name as IsAcceptableName takes it, an
// absolute one only below one of the folders (as named or as resolved, texts compared: nothing is walked).
bool IsAcceptableGameFile(const std::string &hostPath, const std::vector<std::string> &folders)
{
    if (hostPath.find('\0') != std::string::npos)
    {
        return Refuse(EINVAL, "it holds a NUL byte");
    }
    if (hostPath.empty())
    {
        return true;
    }
    // A name longer than any path is refused before it is split: it costs no more than one that fits. (A shorter one
    // whose whole path is too long is refused by the walk.)
    if (hostPath.size() > kLongestPath)
    {
        return RefuseLength(hostPath[0] == '/' ? hostPath.size() : GetCurrentDirectory().size() + 1 + hostPath.size());
    }
    if (hostPath[0] != '/')
    {
        return AreAcceptableParts(SplitHostPath(hostPath));
    }
    for (const std::string &folder : folders)
    {
        for (const std::string &form : {folder, RealFolderPath(folder)})
        {
            if (!form.empty() && IsPathBelow(hostPath, form, false))
            {
                return AreAcceptableParts(SplitHostPath(hostPath.substr(form.size())));
            }
        }
    }
    return Refuse(EACCES, kAbsoluteName);
}

// How often an open that met a link where its look-up found none starts again from the look-up before the path is
// refused.
constexpr int kWalkAttempts = 3;

// The room a written entry's path keeps for the temporary file written beside it (".part-" and six letters).
constexpr size_t kTemporaryRoom = 12;

std::function<void(const std::string &)> &Seam()
{
    static std::function<void(const std::string &)> seam;
    return seam;
}

struct CFailure
{
    int error = 0;
    std::string reason;
    // The name was refused for its form, before anything was looked up.
    bool nameRefused = false;
};

CFailure &LastFailure()
{
    static thread_local CFailure failure;
    return failure;
}

// The root a host path lies below and its parts below it: by the path's text where it begins with a root (as named
// or by its real path), else by the real path of its deepest existing part (a path named through another link, no
// longer than the system takes). False, with the reason, when it lies below none.
bool LocateHostPath(const std::string &hostPath, const std::vector<confined::RootPtr> &roots, confined::RootPtr &root,
                    std::vector<std::string> &parts)
{
    const std::string absolute = hostPath[0] == '/' ? hostPath : GetCurrentDirectory() + "/" + hostPath;
    if (confined::Locate(absolute, roots, root, parts))
    {
        return true;
    }
    if (absolute.size() > kLongestPath)
    {
        return RefuseLength(absolute.size());
    }
    std::string probe = absolute;
    std::string tail;
    std::string real;
    while ((real = CanonicalPath(probe)).empty())
    {
        const std::string::size_type slash = probe.rfind('/');
        if (slash == 0 || slash == std::string::npos)
        {
            break;
        }
        tail = probe.substr(slash) + tail;
        probe.erase(slash);
    }
    if (!real.empty() && confined::Locate(real + tail, roots, root, parts))
    {
        return true;
    }
    SetOpenFailure(EACCES, "it lies outside the folders a game may use");
    return false;
}

int OpenConfinedOnce(const std::string &hostPath, const std::vector<std::string> &folders,
                     const confined::CRequest &request, std::vector<confined::RootPtr> &roots)
{
    LastFailure() = CFailure();
    if (hostPath.empty())
    {
        SetOpenFailure(ENOENT, "it has no name");
        return -1;
    }
    roots = confined::HoldRoots(folders);
    confined::RootPtr root;
    std::vector<std::string> parts;
    if (roots.empty())
    {
        SetOpenFailure(EACCES, "it lies outside the folders a game may use");
        return -1;
    }
    if (!LocateHostPath(hostPath, roots, root, parts))
    {
        return -1;
    }
    for (int attempt = 0; attempt < kWalkAttempts; ++attempt)
    {
        confined::CResolved resolved;
        if (!confined::Resolve(roots, root, parts, request, resolved))
        {
            return -1;
        }
        if (Seam())
        {
            Seam()(hostPath);
        }
        int descriptor = -1;
        const confined::OPENED opened = confined::OpenResolved(resolved, request.kind, descriptor);
        if (opened == confined::OPENED::DONE)
        {
            return descriptor;
        }
        if (opened == confined::OPENED::FAILED)
        {
            return -1;
        }
    }
    Log(LOG_WARNING, "%s changed while it was opened, each time; it is not opened", hostPath.c_str());
    SetOpenFailure(EACCES, "it changed while it was opened, each time");
    return -1;
}

int OpenConfined(const std::string &hostPath, const std::vector<std::string> &folders,
                 const confined::CRequest &request)
{
    std::vector<confined::RootPtr> roots;
    const int descriptor = OpenConfinedOnce(hostPath, folders, request, roots);
    // A held folder removed meanwhile (and perhaps made again under its name) is opened anew, once.
    if (descriptor < 0 && confined::ForgetIfRemoved(roots))
    {
        return OpenConfinedOnce(hostPath, folders, request, roots);
    }
    return descriptor;
}

confined::CRequest RequestOf(CONFINED_OPEN mode, bool makeFolders)
{
    confined::CRequest request;
    request.kind = mode == CONFINED_OPEN::READ    ? confined::CRequest::KIND::READ
                   : mode == CONFINED_OPEN::WRITE ? confined::CRequest::KIND::WRITE
                                                  : confined::CRequest::KIND::FOLDER;
    request.allowedMissing = mode == CONFINED_OPEN::READ    ? 0
                             : makeFolders                  ? SIZE_MAX
                             : mode == CONFINED_OPEN::WRITE ? 1
                                                            : 0;
    return request;
}

std::FILE *StreamOf(int descriptor, bool forWriting)
{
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

// ProbeSpellings for spellings that share their folder (leaves: their last parts), from the folders as held now;
// root: the held folder the walk began in, when it began.
std::vector<bool> ProbeSpellingsOnce(const std::vector<std::string> &hostPaths, const std::vector<std::string> &leaves,
                                     const std::vector<std::string> &folders, confined::RootPtr &root)
{
    std::vector<bool> may(hostPaths.size(), true);
    root = nullptr;
    const std::vector<confined::RootPtr> roots = confined::HoldRoots(folders);
    std::vector<std::string> parts;
    const std::string &first = hostPaths.front();
    if (roots.empty() || first.empty() || first.size() > kLongestPath ||
        !confined::Locate(first[0] == '/' ? first : GetCurrentDirectory() + "/" + first, roots, root, parts) ||
        parts.empty())
    {
        return may;
    }
    // The folders on the way are looked up as the opens look them up (ignoring case) and entered without following a
    // link; a link, or a file where a folder must be, is left to the opens, which say what stands in the way.
    parts.pop_back();
    size_t length = root->real.size();
    for (const std::string &part : parts)
    {
        length += 1 + part.size();
    }
    confined::CWalkFolder folder(root->descriptor);
    bool missing = false;
    for (const std::string &part : parts)
    {
        if (part == ".." || confined::NamesOwnFolder(part))
        {
            return may;
        }
        confined::CEntry entry;
        const int looked = confined::LookUpPart(folder.Get(), part, true, entry);
        if (looked == ENOENT)
        {
            missing = true;
            break;
        }
        const int next =
            looked != 0 || !S_ISDIR(entry.info.st_mode) ? -1 : confined::OpenFolderPart(folder.Get(), entry.name);
        if (next < 0)
        {
            return may;
        }
        folder.Enter(next);
    }
    // Only a spelling whose open would look it up is answered from the folder's entries; the others' opens say why
    // they are refused.
    std::vector<size_t> asked;
    std::vector<std::string> names;
    for (size_t i = 0; i < leaves.size(); ++i)
    {
        if (!leaves[i].empty() && length + 1 + leaves[i].size() <= kLongestPath &&
            IsAcceptableGameFile(hostPaths[i], folders))
        {
            asked.push_back(i);
            names.push_back(leaves[i]);
        }
    }
    const std::vector<bool> holds = missing ? std::vector<bool>(names.size(), false) : FolderHolds(folder.Get(), names);
    for (size_t k = 0; k < asked.size(); ++k)
    {
        may[asked[k]] = holds[k];
    }
    return may;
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
    LastFailure() = CFailure();
    confined::RootPtr root = confined::HoldRoot(baseDirectory);
    if (!root)
    {
        SetOpenFailure(ENOENT, "the folder it is named in does not exist");
        return "";
    }
    std::vector<std::string> parts;
    if (!IsAcceptableName(gameName, root->real.size(), parts))
    {
        return "";
    }
    confined::CRequest request;
    request.kind = confined::CRequest::KIND::NAME;
    request.allowedMissing = SIZE_MAX;
    request.ignoreCase = true;
    confined::CResolved resolved;
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        if (attempt > 0)
        {
            root = confined::HoldRoot(baseDirectory);
        }
        if (!root || !confined::Resolve({root}, root, parts, request, resolved))
        {
            return "";
        }
        // Found whole, or in a base that is still there.
        if (resolved.existing == resolved.parts.size() || !confined::ForgetIfRemoved({root}))
        {
            break;
        }
    }
    std::string directory = baseDirectory;
    while (directory.size() > 1 && directory.back() == '/')
    {
        directory.pop_back();
    }
    std::string host = directory == "/" ? directory : directory + "/";
    for (size_t i = 0; i < resolved.named.size(); ++i)
    {
        host += (i > 0 ? "/" : "") + resolved.named[i];
    }
    return host;
}

int OpenConfinedDescriptor(const std::string &hostPath, const std::vector<std::string> &folders, CONFINED_OPEN mode,
                           bool makeFolders)
{
    return OpenConfined(hostPath, folders, RequestOf(mode, makeFolders));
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
    return StreamOf(
        OpenConfinedDescriptor(hostPath, folders, forWriting ? CONFINED_OPEN::WRITE : CONFINED_OPEN::READ, makeFolders),
        forWriting);
}

std::FILE *OpenConfinedGameFile(const std::string &hostPath, const std::vector<std::string> &folders)
{
    LastFailure() = CFailure();
    if (!IsAcceptableGameFile(hostPath, folders))
    {
        LastFailure().nameRefused = true;
        return nullptr;
    }
    confined::CRequest request = RequestOf(CONFINED_OPEN::READ, false);
    request.ignoreCase = true;
    return StreamOf(OpenConfined(hostPath, folders, request), false);
}

std::vector<uint8_t> ProbeLeadingFiles(const std::string &hostPath, const std::vector<std::string> &folders,
                                       const std::string &suffix)
{
    std::vector<uint8_t> found(SplitHostPath(hostPath).size(), LEADING_ANY);
    if (folders.empty())
    {
        // Opened as named: a relative path from the working folder, as the kernel looks it up.
        const confined::CFolderDescriptor current(
            hostPath.empty() || hostPath[0] == '/' ? -1 : open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (current.Get() < 0)
        {
            return found;
        }
        return confined::ProbeLeadingFiles(current.Get(), 0, SplitHostPath(hostPath), suffix);
    }
    const std::vector<confined::RootPtr> roots = confined::HoldRoots(folders);
    confined::RootPtr root;
    std::vector<std::string> parts;
    // Only a path that begins with its folder's own text lines its parts up with the name's.
    if (hostPath.empty() || roots.empty() ||
        !confined::Locate(hostPath[0] == '/' ? hostPath : GetCurrentDirectory() + "/" + hostPath, roots, root, parts) ||
        parts.size() > found.size())
    {
        return found;
    }
    const std::vector<uint8_t> below = confined::ProbeLeadingFiles(root->descriptor, root->real.size(), parts, suffix);
    std::copy(below.begin(), below.end(), found.end() - static_cast<std::ptrdiff_t>(below.size()));
    return found;
}

std::vector<bool> ProbeSpellings(const std::vector<std::string> &hostPaths, const std::vector<std::string> &folders)
{
    std::vector<bool> may(hostPaths.size(), true);
    std::string shared;
    std::vector<std::string> leaves;
    for (const std::string &path : hostPaths)
    {
        const size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
        if (leaves.empty())
        {
            shared = folder;
        }
        else if (folder != shared)
        {
            return may;
        }
        leaves.push_back(path.substr(folder.size()));
    }
    if (leaves.empty() || folders.empty())
    {
        return may;
    }
    // The checks leave reasons that belong to no open: the last open's reason stays as it was.
    const CFailure before = LastFailure();
    const int error = errno;
    confined::RootPtr root;
    may = ProbeSpellingsOnce(hostPaths, leaves, folders, root);
    // A held folder removed meanwhile (perhaps made again under its name) is looked at anew, once.
    if (root && std::find(may.begin(), may.end(), false) != may.end() && confined::ForgetIfRemoved({root}))
    {
        may = ProbeSpellingsOnce(hostPaths, leaves, folders, root);
    }
    LastFailure() = before;
    errno = error;
    return may;
}

std::string RealFolderPath(const std::string &folder)
{
    const confined::RootPtr root = confined::HoldRoot(folder);
    return root ? root->real : std::string();
}

std::string DescribeOpenFailure(int error)
{
    const CFailure &failure = LastFailure();
    return failure.error == error && !failure.reason.empty() ? failure.reason : std::string(std::strerror(error));
}

bool WasGameNameRefused()
{
    return LastFailure().nameRefused;
}

void SetOpenFailure(int error, const std::string &reason)
{
    LastFailure().error = error;
    LastFailure().reason = reason;
    errno = error;
}

CConfinedFolder::~CConfinedFolder()
{
    Close();
}

bool CConfinedFolder::Open(const std::string &hostFolder, const std::vector<std::string> &folders, bool makeFolders)
{
    return Hold(hostFolder, folders, RequestOf(CONFINED_OPEN::FOLDER, makeFolders));
}

bool CConfinedFolder::OpenFolderOf(const std::string &hostEntry, const std::vector<std::string> &folders,
                                   bool makeFolders, std::string &name)
{
    const size_t slash = hostEntry.rfind('/');
    name = slash == std::string::npos ? hostEntry : hostEntry.substr(slash + 1);
    if (name.empty() || name == ".")
    {
        Close();
        SetOpenFailure(EISDIR, "its name ends in '/', so it names a folder, not a file");
        return true;
    }
    confined::CRequest request = RequestOf(CONFINED_OPEN::FOLDER, makeFolders);
    request.reserve = 1 + name.size() + kTemporaryRoom;
    return Hold(slash == std::string::npos ? "." : slash == 0 ? "/" : hostEntry.substr(0, slash), folders, request);
}

bool CConfinedFolder::Hold(const std::string &hostFolder, const std::vector<std::string> &folders,
                           const confined::CRequest &request)
{
    Close();
    const int descriptor = OpenConfined(hostFolder, folders, request);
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
        bool inside = false;
        for (const std::string &folder : folders)
        {
            inside = inside || IsPathBelow(m_path, RealFolderPath(folder), true);
        }
        if (m_path.empty() || !inside)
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
