// The folders that confine, held open for the confined walk; the steps every walk down a name takes; and the one-walk
// probe of the leading parts of a name, made of those steps.
#include "platform/ConfinedWalk.h"

#include "platform/HostPath.h"
#include "platform/QuitRequest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace tavmere
{
namespace platform
{
namespace confined
{
namespace
{

// Held folders beyond these are let go, the longest unused first (the game's, the save and the working folder
// are three).
constexpr size_t kMaxRoots = 16;

std::vector<std::string> Components(const std::string &path)
{
    std::vector<std::string> parts;
    for (std::string &part : SplitHostPath(path))
    {
        if (!part.empty() && part != ".")
        {
            parts.push_back(std::move(part));
        }
    }
    return parts;
}

// The game's thread alone holds and lets go of them (ConfinedPath.h).
std::vector<std::pair<std::shared_ptr<CRoot>, uint64_t>> g_roots;
uint64_t g_rootUse = 0;

} // namespace

CRoot::~CRoot()
{
    if (descriptor >= 0)
    {
        close(descriptor);
    }
}

RootPtr HoldRoot(const std::string &folder)
{
    if (folder.empty())
    {
        return nullptr;
    }
    std::string named = folder;
    if (named[0] != '/')
    {
        char *current = getcwd(nullptr, 0);
        if (current == nullptr)
        {
            return nullptr;
        }
        named = std::string(current) + "/" + named;
        std::free(current);
    }
    while (named.size() > 1 && named.back() == '/')
    {
        named.pop_back();
    }
    ++g_rootUse;
    for (auto it = g_roots.begin(); it != g_roots.end(); ++it)
    {
        if (it->first->named == named)
        {
            it->second = g_rootUse;
            return it->first;
        }
    }
    const int descriptor = open(named.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
    {
        return nullptr;
    }
    auto root = std::make_shared<CRoot>();
    root->descriptor = descriptor;
    root->named = named;
    char *real = realpath(named.c_str(), nullptr);
    root->real = real != nullptr ? std::string(real) : named;
    std::free(real);
    root->realParts = Components(root->real);
    root->namedParts = Components(root->named);
    if (g_roots.size() >= kMaxRoots)
    {
        auto oldest = g_roots.begin();
        for (auto it = g_roots.begin(); it != g_roots.end(); ++it)
        {
            oldest = it->second < oldest->second ? it : oldest;
        }
        g_roots.erase(oldest);
    }
    g_roots.emplace_back(root, g_rootUse);
    return root;
}

bool ForgetIfRemoved(const std::vector<RootPtr> &roots)
{
    bool removed = false;
    for (const RootPtr &root : roots)
    {
        struct stat info
        {};
        if (fstat(root->descriptor, &info) == 0 && info.st_nlink > 0)
        {
            continue;
        }
        removed = true;
        for (auto it = g_roots.begin(); it != g_roots.end(); ++it)
        {
            if (it->first == root)
            {
                g_roots.erase(it);
                break;
            }
        }
    }
    return removed;
}

std::vector<RootPtr> HoldRoots(const std::vector<std::string> &folders)
{
    std::vector<RootPtr> roots;
    for (const std::string &folder : folders)
    {
        if (RootPtr root = HoldRoot(folder))
        {
            roots.push_back(std::move(root));
        }
    }
    return roots;
}
// The steps every walk takes.

CFolderDescriptor::~CFolderDescriptor()
{
    if (m_descriptor >= 0)
    {
        close(m_descriptor);
    }
}

CFolderDescriptor &CFolderDescriptor::operator=(CFolderDescriptor &&other) noexcept
{
    if (this != &other)
    {
        const int descriptor = other.Release();
        if (m_descriptor >= 0)
        {
            close(m_descriptor);
        }
        m_descriptor = descriptor;
    }
    return *this;
}

bool QuitAt(size_t step)
{
    return step % kQuitLookInterval == 0 && IsQuitRequested();
}

int OpenFolderPart(int folder, const std::string &name)
{
    return openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

int LookUpPart(int folder, const std::string &name, bool ignoreCase, CEntry &entry)
{
    entry.name = name;
    if (fstatat(folder, name.c_str(), &entry.info, AT_SYMLINK_NOFOLLOW) == 0)
    {
        return 0;
    }
    const int error = errno;
    std::string match;
    if (error != ENOENT || !ignoreCase || !FindInFolder(folder, name, match))
    {
        return error;
    }
    entry.name = match;
    return fstatat(folder, match.c_str(), &entry.info, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

std::vector<uint8_t> ProbeLeadingFiles(int root, size_t start, const std::vector<std::string> &parts,
                                       const std::string &suffix)
{
    std::vector<uint8_t> found(parts.size(), LEADING_ANY);
    CWalkFolder folder(root);
    size_t length = start;
    for (size_t k = 0; k < parts.size(); ++k)
    {
        const std::string &name = parts[k];
        length += (length > 0 ? 1 : 0) + name.size();
        if (length > kLongestPath)
        {
            // The system opens nothing this long, and nothing longer below it.
            std::fill(found.begin() + static_cast<std::ptrdiff_t>(k), found.end(), 0);
            return found;
        }
        if (name == ".." || QuitAt(k + 1))
        {
            // Above the walk (or after a quit) anything may lie: the opens find out.
            return found;
        }
        uint8_t may = 0;
        std::string suffixed;
        if (length + suffix.size() <= kLongestPath && FindInFolder(folder.Get(), name + suffix, suffixed))
        {
            struct stat other
            {};
            if (fstatat(folder.Get(), suffixed.c_str(), &other, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(other.st_mode) ||
                S_ISREG(other.st_mode))
            {
                may |= LEADING_SUFFIXED;
            }
        }
        if (NamesOwnFolder(name))
        {
            // The folder named again: no file, and the walk stays in it.
            found[k] = may;
            continue;
        }
        // The part as named, or in another letter case as a confined open would find it.
        CEntry entry;
        const int error = LookUpPart(folder.Get(), name, true, entry);
        const bool present = error == 0;
        if ((!present && error != ENOENT) || (present && S_ISLNK(entry.info.st_mode)))
        {
            // What lies beyond a link (or what cannot be looked at) may be anything: the opens find out.
            return found;
        }
        found[k] = may | (present && S_ISREG(entry.info.st_mode) ? LEADING_AS_NAMED : 0);
        const bool isFolder = present && S_ISDIR(entry.info.st_mode);
        const int next = isFolder ? OpenFolderPart(folder.Get(), entry.name) : -1;
        if (next < 0)
        {
            // Below what is no folder nothing lies; a folder that changed meanwhile may hold anything.
            std::fill(found.begin() + static_cast<std::ptrdiff_t>(k) + 1, found.end(), isFolder ? LEADING_ANY : 0);
            return found;
        }
        folder.Enter(next);
    }
    return found;
}

} // namespace confined
} // namespace platform
} // namespace tavmere
