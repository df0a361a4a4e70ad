// The walk behind every confined open, inside the platform layer: the folders that confine are held open once, and
// a name below one of them is looked up and opened from its descriptor, one folder at a time or in one call of the
// kernel that refuses every link, so that nothing is spent on the folders above it. For the game's thread only, as
// ConfinedPath.h says.
#pragma once

#include "platform/ConfinedPath.h"

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tavmere
{
namespace platform
{
namespace confined
{

// Parts of a name walked between two looks at the player's quit.
constexpr size_t kQuitLookInterval = 64;

// A folder that confines, held open while its path names it.
struct CRoot
{
    CRoot() = default;
    ~CRoot();
    CRoot(const CRoot &) = delete;
    CRoot &operator=(const CRoot &) = delete;

    std::string named; // absolute, without a trailing separator
    std::string real;  // its real path
    std::vector<std::string> realParts;
    std::vector<std::string> namedParts;
    int descriptor = -1;
};
using RootPtr = std::shared_ptr<const CRoot>;

// The folder at a host path, held: opened once, and again only after ForgetIfRemoved let it go. Null when it is no
// folder.
RootPtr HoldRoot(const std::string &folder);
// Lets go of those of the held folders that were removed since (their paths may name new folders now), so that
// HoldRoot opens them anew; true when any was. Asked after a failure, so that a walk that succeeds costs nothing.
bool ForgetIfRemoved(const std::vector<RootPtr> &roots);
// The folders that exist among these, held.
std::vector<RootPtr> HoldRoots(const std::vector<std::string> &folders);

// A folder's descriptor that a walk opened itself: closed when let go, handed on by moving.
class CFolderDescriptor
{
public:
    CFolderDescriptor() = default;
    explicit CFolderDescriptor(int descriptor) : m_descriptor(descriptor) {}
    ~CFolderDescriptor();
    CFolderDescriptor(CFolderDescriptor &&other) noexcept : m_descriptor(other.Release()) {}
    CFolderDescriptor &operator=(CFolderDescriptor &&other) noexcept;
    CFolderDescriptor(const CFolderDescriptor &) = delete;
    CFolderDescriptor &operator=(const CFolderDescriptor &) = delete;

    int Get() const { return m_descriptor; }
    // The descriptor, handed to the caller to close.
    int Release()
    {
        const int descriptor = m_descriptor;
        m_descriptor = -1;
        return descriptor;
    }

private:
    int m_descriptor = -1;
};

// A folder seen through a descriptor that something else keeps open (a held root, or a CFolderDescriptor): never
// closed through the view.
class CFolderView
{
public:
    explicit CFolderView(int descriptor) : m_descriptor(descriptor) {}
    explicit CFolderView(const CFolderDescriptor &opened) : m_descriptor(opened.Get()) {}

    int Get() const { return m_descriptor; }

private:
    int m_descriptor;
};

// The folder a walk stands in: a held root's, borrowed, or one the walk opened on its way down, which it owns
// until it steps on.
class CWalkFolder
{
public:
    explicit CWalkFolder(int held) : m_folder(held) {}

    int Get() const { return m_folder.Get(); }
    // Steps into a folder the walk opened (the one it stood in, if its own, is closed).
    void Enter(int opened)
    {
        m_opened = CFolderDescriptor(opened);
        m_folder = CFolderView(m_opened);
    }
    // Stands in a folder held elsewhere.
    void StandIn(int held)
    {
        m_opened = CFolderDescriptor();
        m_folder = CFolderView(held);
    }
    // The folder the walk opened, handed to the caller to close.
    int Release()
    {
        m_folder = CFolderView(-1);
        return m_opened.Release();
    }

private:
    CFolderDescriptor m_opened;
    CFolderView m_folder;
};

// The steps every walk down a name takes, one part at a time, so that each rule is written once.

// A part that names the folder it stands in: "" (between two '/') or ".".
inline bool NamesOwnFolder(const std::string &name)
{
    return name.empty() || name == ".";
}
// Whether the walk stops at this step (counted from 1) because the player quit: asked every kQuitLookInterval.
bool QuitAt(size_t step);
// Opens a part of a folder as a folder (O_PATH) without following a link; -1 with errno when it is none.
int OpenFolderPart(int folder, const std::string &name);

// A part of a name looked up in its folder, without following a link.
struct CEntry
{
    std::string name; // as named, or the folder's own entry that matched it ignoring case
    struct stat info
    {};
};
// Looks a part up in a folder without following a link: 0 with its entry, else the errno of the look. ignoreCase:
// the case rule of game names, a part missing as named is the folder's entry that equals it ignoring case.
int LookUpPart(int folder, const std::string &name, bool ignoreCase, CEntry &entry);

// What a walk is asked for.
struct CRequest
{
    // NAME only resolves: the entry may be missing or of any kind, and only a way out is refused.
    enum class KIND
    {
        READ,
        WRITE,
        FOLDER,
        NAME,
    };
    KIND kind = KIND::READ;
    // How many parts at the end may be missing (to be made).
    size_t allowedMissing = 0;
    // Parts of the name that are missing are matched against their folder ignoring case.
    bool ignoreCase = false;
    // Bytes the caller will add to the entry's path (a name and a temporary's suffix): counted against the limit.
    size_t reserve = 0;
};

// Where a name leads: the root and the parts of the real path below it, the first existing ones existing.
struct CResolved
{
    RootPtr root;
    std::vector<std::string> parts;
    size_t existing = 0;
    // The name's own parts as found (another letter case matched), the rest as given.
    std::vector<std::string> named;
    // The kind (S_IFMT bits) of the entry when it exists.
    unsigned kind = 0;
};

// Finds the root a host path lies below (by its text, as named or as its real path; the deepest wins) and the
// parts below it; false when it lies below none of them.
bool Locate(const std::string &absolute, const std::vector<RootPtr> &roots, RootPtr &root,
            std::vector<std::string> &parts);

// Looks the parts up below the root without following a link out: a link inside is followed by its text (an
// absolute one only into one of the roots), a folder part that is a file ends the walk. False with errno and the
// failure's reason (SetOpenFailure) when refused: EACCES a way out or a link that leads nowhere, ENOENT more
// missing than allowed, ENOTDIR a file where a folder must be, ENAMETOOLONG a path past the system's limit,
// ELOOP too many links.
bool Resolve(const std::vector<RootPtr> &roots, const RootPtr &root, const std::vector<std::string> &parts,
             const CRequest &request, CResolved &resolved);

// How opening what was resolved ended.
enum class OPENED
{
    DONE,
    LINK_FOUND, // a link stands where the walk found none: the path changed since it was resolved
    FAILED,     // errno and the reason say why
};

// Opens what Resolve gave, walking its real parts from the root without following any link, and making the
// missing folders: READ and WRITE give the file (opened without blocking), FOLDER the folder (O_PATH).
OPENED OpenResolved(const CResolved &resolved, CRequest::KIND kind, int &descriptor);

// For each part below a folder (a descriptor), whether the parts up to it may name a regular file (LEADING_* bits of
// ConfinedPath.h), looked up in one walk down the folders; see ProbeLeadingFiles there. start: the length of the
// folder's path as the opens count it (0 for a path opened relative to it), so that parts whose path would be longer
// than the system takes are nothing.
std::vector<uint8_t> ProbeLeadingFiles(int folder, size_t start, const std::vector<std::string> &parts,
                                       const std::string &suffix);

} // namespace confined
} // namespace platform
} // namespace tavmere
