// The confined walk over POSIX descriptors: held folders, names looked up below them part by part (or by the
// kernel's openat2, which refuses every link in one call), and the open of what was looked up.
#include "platform/ConfinedWalk.h"

#include "platform/HostPath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>

namespace tavmere
{
namespace platform
{
namespace confined
{
namespace
{

// As many links as the kernel follows in one path.
constexpr int kMaxLinks = 40;

bool g_stepwise = false;

// Whether the kernel has openat2 (Linux 5.6) and lets the process call it (a sandbox may not).
bool KernelRefusesLinks()
{
    static const bool supported = [] {
        open_how how{};
        how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
        how.resolve = RESOLVE_NO_SYMLINKS;
        const long descriptor = syscall(SYS_openat2, AT_FDCWD, "/", &how, sizeof how);
        if (descriptor < 0)
        {
            return false;
        }
        close(static_cast<int>(descriptor));
        return true;
    }();
    return supported && !g_stepwise;
}

// Opens a relative path below a folder in one call, refusing every link on the way and every way out of the
// folder (ELOOP for a link, EXDEV for a way out).
int OpenBeneath(int folder, const std::string &relative, int flags, mode_t mode)
{
    open_how how{};
    how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
    how.mode = (flags & O_CREAT) != 0 ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
    return static_cast<int>(syscall(SYS_openat2, folder, relative.empty() ? "." : relative.c_str(), &how, sizeof how));
}

std::string Join(const std::vector<std::string> &parts, size_t count)
{
    std::string joined;
    for (size_t i = 0; i < count && i < parts.size(); ++i)
    {
        if (i > 0)
        {
            joined += '/';
        }
        joined += parts[i];
    }
    return joined;
}

// The length of the path of parts below a root.
size_t PathLength(const CRoot &root, const std::vector<std::string> &parts)
{
    size_t length = root.real.size();
    for (const std::string &part : parts)
    {
        length += 1 + part.size();
    }
    return length;
}

bool IsLink(int folder, const std::string &name)
{
    struct stat info
    {};
    return fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

bool Fail(int error, const std::string &reason)
{
    SetOpenFailure(error, reason);
    return false;
}

std::string TooLong(size_t length, const CRequest &request)
{
    return std::string("its path") + (request.reserve > 0 ? ", with room for a temporary file beside it," : "") +
           " is " + std::to_string(length) + " bytes, longer than the " + std::to_string(kLongestPath) +
           " the system allows";
}

// Opens an entry of a folder without following a link: errno ELOOP when a link stands there (asked for a folder,
// the kernel says ENOTDIR of a link).
int OpenPart(int folder, const std::string &name, int flags, mode_t mode = 0)
{
    const int descriptor = openat(folder, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    if (descriptor < 0 && errno == ENOTDIR)
    {
        errno = IsLink(folder, name) ? ELOOP : ENOTDIR;
    }
    return descriptor;
}

// Opens parts below a folder without following any link: the folders on the way, then the last part with flags
// (O_NOFOLLOW added). No parts: the folder itself, for O_PATH | O_DIRECTORY. errno ELOOP when a link stands on the
// way.
int OpenBelow(int root, const std::vector<std::string> &parts, size_t count, int flags, mode_t mode)
{
    if (KernelRefusesLinks())
    {
        // The kernel refuses a link at the end too (ELOOP), except for O_PATH with O_NOFOLLOW, which would open
        // the link itself.
        return OpenBeneath(root, Join(parts, count), (flags & O_PATH) != 0 ? flags : flags | O_NOFOLLOW, mode);
    }
    if (count == 0)
    {
        return openat(root, ".", flags | O_CLOEXEC, mode);
    }
    CWalkFolder folder(root);
    for (size_t i = 0; i + 1 < count; ++i)
    {
        const int next = OpenPart(folder.Get(), parts[i], O_PATH | O_DIRECTORY);
        if (next < 0)
        {
            return -1;
        }
        folder.Enter(next);
    }
    return OpenPart(folder.Get(), parts[count - 1], flags, mode);
}

// A part of a path being walked, and the place in the name it came from (-1: from a link's text).
struct CPart
{
    std::string name;
    int own;
    bool matched = false; // already looked up ignoring case
};

// Finds, for an absolute path (its parts), the root it lies in by the text of the root's real path or its path
// as named (the deepest wins; no ".." before it), and leaves the parts below it.
bool Relocate(const std::vector<RootPtr> &roots, std::deque<CPart> &parts, RootPtr &root)
{
    while (!parts.empty() && (parts.front().name.empty() || parts.front().name == "."))
    {
        parts.pop_front();
    }
    std::vector<std::string> names;
    for (const CPart &part : parts)
    {
        if (!part.name.empty() && part.name != ".")
        {
            names.push_back(part.name);
        }
    }
    size_t best = 0;
    RootPtr found;
    for (const RootPtr &candidate : roots)
    {
        for (const std::vector<std::string> *form : {&candidate->realParts, &candidate->namedParts})
        {
            if (form->size() > names.size() || (found && form->size() <= best))
            {
                continue;
            }
            bool matches = true;
            for (size_t i = 0; matches && i < form->size(); ++i)
            {
                matches = names[i] == (*form)[i];
            }
            if (matches)
            {
                best = form->size();
                found = candidate;
            }
        }
    }
    if (!found)
    {
        return false;
    }
    // Drop the root's own parts (the empty and "." ones among them too).
    size_t dropped = 0;
    while (dropped < best)
    {
        const std::string &name = parts.front().name;
        if (!name.empty() && name != ".")
        {
            ++dropped;
        }
        parts.pop_front();
    }
    root = found;
    return true;
}

// The parts with "" and "." left out and ".." taken back; false when ".." would leave the start.
bool Lexical(const std::vector<std::string> &parts, std::vector<std::string> &out)
{
    out.clear();
    for (const std::string &part : parts)
    {
        if (part.empty() || part == ".")
        {
            continue;
        }
        if (part == "..")
        {
            if (out.empty())
            {
                return false;
            }
            out.pop_back();
            continue;
        }
        out.push_back(part);
    }
    return true;
}

// Where the walk part by part begins: at the root, or in a folder below it already opened (its descriptor)
// with the real parts that lead there, the given parts from next on still to walk.
struct CStart
{
    CFolderDescriptor descriptor;
    std::vector<std::string> parts;
    size_t next = 0;
};

// The whole path opened by the kernel in one call that refuses every link. True when that settled it (the entry
// found); false when the walk part by part must tell. When only the last part is missing (or there in another letter
// case), its folder is opened so that the walk goes on from there.
bool ResolveAtOnce(const RootPtr &root, const std::vector<std::string> &parts, CResolved &resolved, CStart &start)
{
    if (!KernelRefusesLinks() || parts.empty())
    {
        return false;
    }
    std::vector<std::string> lexical;
    if (!Lexical(parts, lexical))
    {
        return false;
    }
    const int entry = OpenBeneath(root->descriptor, Join(parts, parts.size()), O_PATH | O_NOFOLLOW, 0);
    if (entry >= 0)
    {
        struct stat info
        {};
        // A link at the end is opened as itself (O_PATH with O_NOFOLLOW); the walk follows it by its text.
        const bool known = fstat(entry, &info) == 0 && !S_ISLNK(info.st_mode);
        close(entry);
        if (!known)
        {
            return false;
        }
        resolved.parts = lexical;
        resolved.existing = lexical.size();
        resolved.kind = info.st_mode & S_IFMT;
        return true;
    }
    const std::string &leaf = parts.back();
    if (errno != ENOENT || leaf.empty() || leaf == "." || leaf == "..")
    {
        return false;
    }
    const int parent = OpenBeneath(root->descriptor, Join(parts, parts.size() - 1), O_PATH | O_DIRECTORY, 0);
    if (parent >= 0)
    {
        lexical.pop_back();
        start.descriptor = CFolderDescriptor(parent);
        start.parts = std::move(lexical);
        start.next = parts.size() - 1;
    }
    return false;
}

// The walk part by part from the start: a folder is opened without following a link, a link is read and its text
// walked instead (an absolute one from the root it names), a missing part is matched ignoring case when asked. It
// keeps the parts still to walk, the real parts walked below the root and the folder they lead to, and the parts
// found missing; each rule is a step of its own.
class CStepwiseWalk
{
public:
    CStepwiseWalk(const std::vector<RootPtr> &roots, RootPtr root, const CRequest &request, CResolved &resolved)
        : m_roots(roots), m_root(std::move(root)), m_request(request), m_lenient(request.kind == CRequest::KIND::NAME),
          m_resolved(resolved), m_folder(m_root->descriptor)
    {}

    // Walks the given parts from the start; false with errno and the reason when refused.
    bool Run(const std::vector<std::string> &given, CStart &&start);

private:
    // Where a step leaves the walk.
    enum class STEP
    {
        ON,     // on with the next part
        ENDED,  // the rest is missing: nothing more to look up
        FAILED, // refused: errno and the reason say why
    };

    STEP Take(CPart &&part);
    STEP StepBack();
    STEP StepAboveRoot();
    STEP Found(CPart &&part, mode_t mode);
    STEP FollowLink(const CPart &part);
    STEP OpenFoundFolder(CPart &&part);
    STEP TakeMissing(CPart &&part);
    bool Finish();
    void EnterFolder(const std::string &name, int descriptor);
    void RestartAtRoot();
    void NoteNamed(const CPart &part);
    STEP Refuse(int error, const std::string &reason)
    {
        Fail(error, reason);
        return STEP::FAILED;
    }

    const std::vector<RootPtr> &m_roots;
    RootPtr m_root;
    const CRequest &m_request;
    // NAME only resolves: only a way out is refused.
    const bool m_lenient;
    CResolved &m_resolved;
    std::deque<CPart> m_todo;
    // The real parts walked below the root, which lead to the folder the walk stands in.
    std::vector<std::string> m_parts;
    CWalkFolder m_folder;
    size_t m_length = 0;
    // The kind of what the parts walked lead to.
    unsigned m_kind = S_IFDIR;
    std::vector<std::string> m_missing;
    bool m_missingFromLink = false;
    int m_links = 0;
    size_t m_steps = 0;
};

bool CStepwiseWalk::Run(const std::vector<std::string> &given, CStart &&start)
{
    for (size_t i = start.next; i < given.size(); ++i)
    {
        m_todo.push_back({given[i], static_cast<int>(i)});
    }
    m_parts = std::move(start.parts);
    if (start.descriptor.Get() >= 0)
    {
        m_folder.Enter(start.descriptor.Release());
    }
    m_length = PathLength(*m_root, m_parts);
    while (!m_todo.empty())
    {
        if (QuitAt(++m_steps))
        {
            return Fail(EINTR, "stopped: the player quit");
        }
        CPart part = std::move(m_todo.front());
        m_todo.pop_front();
        const STEP step = Take(std::move(part));
        if (step == STEP::FAILED)
        {
            return false;
        }
        if (step == STEP::ENDED)
        {
            break;
        }
    }
    return Finish();
}

// One part: the folder named again is passed over, ".." steps back, and any other is looked up (a folder on the
// way opened at once, the rest looked at first), as named or, missing so, ignoring case when asked.
CStepwiseWalk::STEP CStepwiseWalk::Take(CPart &&part)
{
    if (NamesOwnFolder(part.name))
    {
        return STEP::ON;
    }
    if (!m_lenient && m_length > kLongestPath)
    {
        return Refuse(ENAMETOOLONG, TooLong(m_length + 1 + part.name.size() + m_request.reserve, m_request));
    }
    if (part.name == "..")
    {
        return m_parts.empty() ? StepAboveRoot() : StepBack();
    }
    if (!m_todo.empty() || m_request.kind == CRequest::KIND::FOLDER)
    {
        const int next = OpenFolderPart(m_folder.Get(), part.name);
        if (next >= 0)
        {
            NoteNamed(part);
            EnterFolder(part.name, next);
            return STEP::ON;
        }
        if (errno != ENOTDIR && errno != ENOENT && !m_lenient)
        {
            return Refuse(errno, std::strerror(errno));
        }
    }
    CEntry entry;
    const bool matchCase = part.own >= 0 && m_request.ignoreCase && !part.matched;
    const int error = LookUpPart(m_folder.Get(), part.name, matchCase, entry);
    if (entry.name != part.name)
    {
        part.name = entry.name;
        part.matched = true;
    }
    if (error != 0)
    {
        if (error != ENOENT && !m_lenient)
        {
            return Refuse(error, std::strerror(error));
        }
        // Missing: this part and those after it are what is still to be made.
        return TakeMissing(std::move(part));
    }
    NoteNamed(part);
    return Found(std::move(part), entry.info.st_mode);
}

// A part that is there: a link is walked by its text, a folder entered, and a file ends the walk (or refuses it
// when parts follow).
CStepwiseWalk::STEP CStepwiseWalk::Found(CPart &&part, mode_t mode)
{
    const bool last = m_todo.empty();
    if (S_ISLNK(mode))
    {
        return FollowLink(part);
    }
    if (S_ISDIR(mode) && (!last || m_request.kind == CRequest::KIND::FOLDER || m_lenient))
    {
        return OpenFoundFolder(std::move(part));
    }
    if (!last && !m_lenient)
    {
        m_parts.push_back(part.name);
        return Refuse(ENOTDIR, Join(m_parts, m_parts.size()) + " is a file, not a folder");
    }
    if (!last)
    {
        // A file where a folder must be: nothing below it exists, and nothing below it leads anywhere.
        return TakeMissing(std::move(part));
    }
    m_parts.push_back(part.name);
    m_length += 1 + part.name.size();
    m_kind = mode & S_IFMT;
    return STEP::ON;
}

// A folder that was looked at, opened; one that changed between the look and the open is looked at again.
CStepwiseWalk::STEP CStepwiseWalk::OpenFoundFolder(CPart &&part)
{
    const int next = OpenFolderPart(m_folder.Get(), part.name);
    const int error = errno;
    if (next < 0 && (error == ENOENT || error == ENOTDIR || error == ELOOP))
    {
        // Within the bound on links, so that a folder swapped without end does not hold the walk.
        if (++m_links > kMaxLinks)
        {
            return Refuse(ELOOP, "it kept changing while it was looked up");
        }
        m_todo.push_front(std::move(part));
        return STEP::ON;
    }
    if (next < 0 && !m_lenient)
    {
        return Refuse(error, std::strerror(error));
    }
    if (next < 0)
    {
        return TakeMissing(std::move(part));
    }
    EnterFolder(part.name, next);
    return STEP::ON;
}

// A link is read and its text walked in its place: a relative one from the folder it stands in, an absolute one
// from the root it names (none: it leads out).
CStepwiseWalk::STEP CStepwiseWalk::FollowLink(const CPart &part)
{
    if (++m_links > kMaxLinks)
    {
        return Refuse(ELOOP, "it passes through more than " + std::to_string(kMaxLinks) + " links");
    }
    std::string target(PATH_MAX, '\0');
    const ssize_t size = readlinkat(m_folder.Get(), part.name.c_str(), &target[0], target.size());
    if (size < 0 || static_cast<size_t>(size) >= target.size())
    {
        return Refuse(size < 0 ? errno : ENAMETOOLONG, "a link on its way cannot be read");
    }
    target.resize(static_cast<size_t>(size));
    std::deque<CPart> spliced;
    for (const std::string &name : SplitHostPath(target))
    {
        spliced.push_back({name, -1});
    }
    spliced.insert(spliced.end(), m_todo.begin(), m_todo.end());
    if (!target.empty() && target[0] == '/')
    {
        if (!Relocate(m_roots, spliced, m_root))
        {
            return Refuse(EACCES, "a link on its way leads out of the folders a game may use");
        }
        RestartAtRoot();
    }
    m_todo.swap(spliced);
    return STEP::ON;
}

// ".." within the root: the folder above, opened again from the root.
CStepwiseWalk::STEP CStepwiseWalk::StepBack()
{
    m_length -= 1 + m_parts.back().size();
    m_parts.pop_back();
    const int back = OpenBelow(m_root->descriptor, m_parts, m_parts.size(), O_PATH | O_DIRECTORY, 0);
    if (back < 0)
    {
        return Refuse(errno, std::strerror(errno));
    }
    m_folder.Enter(back);
    return STEP::ON;
}

// ".." above the root: on by the text of its real path, which leads into another root or out.
CStepwiseWalk::STEP CStepwiseWalk::StepAboveRoot()
{
    std::deque<CPart> above;
    const std::vector<std::string> &real = m_root->realParts;
    for (size_t i = 0; i + 1 < real.size(); ++i)
    {
        above.push_back({real[i], -1});
    }
    above.insert(above.end(), m_todo.begin(), m_todo.end());
    if (!Relocate(m_roots, above, m_root))
    {
        return Refuse(EACCES, "it leads out of the folders a game may use");
    }
    m_todo.swap(above);
    RestartAtRoot();
    return STEP::ON;
}

// What is left to walk from a part that is missing (or no folder) on: all of it is to be made, and none of it may
// lead out.
CStepwiseWalk::STEP CStepwiseWalk::TakeMissing(CPart &&part)
{
    m_todo.push_front(std::move(part));
    for (const CPart &rest : m_todo)
    {
        if (NamesOwnFolder(rest.name))
        {
            continue;
        }
        if (rest.name == "..")
        {
            return Refuse(EACCES, "it leads out of the folders a game may use");
        }
        m_missingFromLink = m_missingFromLink || rest.own < 0;
        m_missing.push_back(rest.name);
    }
    m_todo.clear();
    return STEP::ENDED;
}

void CStepwiseWalk::EnterFolder(const std::string &name, int descriptor)
{
    m_parts.push_back(name);
    m_length += 1 + name.size();
    m_folder.Enter(descriptor);
    m_kind = S_IFDIR;
}

void CStepwiseWalk::RestartAtRoot()
{
    m_folder.StandIn(m_root->descriptor);
    m_parts.clear();
    m_length = m_root->real.size();
}

// A part of the name itself, as found (another letter case matched).
void CStepwiseWalk::NoteNamed(const CPart &part)
{
    if (part.own >= 0)
    {
        m_resolved.named[static_cast<size_t>(part.own)] = part.name;
    }
}

bool CStepwiseWalk::Finish()
{
    m_resolved.root = m_root;
    m_resolved.existing = m_parts.size();
    m_resolved.kind = m_missing.empty() ? m_kind : 0;
    m_resolved.parts = std::move(m_parts);
    m_resolved.parts.insert(m_resolved.parts.end(), m_missing.begin(), m_missing.end());
    if (m_missingFromLink)
    {
        // Making what a link names would make its target, wherever that is.
        return Fail(EACCES, "it is a link that leads nowhere");
    }
    return true;
}

// What the request allows of what was found; namesFolder: the name ends in '/' or "/.".
bool Check(const CRequest &request, CResolved &resolved, bool namesFolder)
{
    const size_t missing = resolved.parts.size() - resolved.existing;
    if (request.kind == CRequest::KIND::NAME)
    {
        // A name is an entry below the root, not the root itself.
        return !resolved.parts.empty() || Fail(EACCES, "it names the folder itself");
    }
    if (missing > request.allowedMissing)
    {
        return Fail(ENOENT, "it does not exist");
    }
    const size_t length = PathLength(*resolved.root, resolved.parts) + request.reserve;
    if (length > kLongestPath)
    {
        return Fail(ENAMETOOLONG, TooLong(length, request));
    }
    if (missing > 0)
    {
        // What does not exist yet would be made a file where the name asks for a folder.
        return !namesFolder || Fail(EISDIR, "its name ends in '/', so it names a folder, not a file");
    }
    if (request.kind == CRequest::KIND::FOLDER)
    {
        return resolved.kind == S_IFDIR ||
               Fail(ENOTDIR, Join(resolved.parts, resolved.parts.size()) + " is a file, not a folder");
    }
    if (resolved.kind != S_IFREG || resolved.parts.empty())
    {
        RefuseKind(resolved.parts.empty() ? S_IFDIR : resolved.kind,
                   resolved.root->real + "/" + Join(resolved.parts, resolved.parts.size()));
        return false;
    }
    return true;
}

} // namespace

bool Locate(const std::string &absolute, const std::vector<RootPtr> &roots, RootPtr &root,
            std::vector<std::string> &parts)
{
    std::deque<CPart> all;
    for (const std::string &name : SplitHostPath(absolute))
    {
        all.push_back({name, -1});
    }
    if (!Relocate(roots, all, root))
    {
        return false;
    }
    parts.clear();
    for (const CPart &part : all)
    {
        parts.push_back(part.name);
    }
    return true;
}

bool Resolve(const std::vector<RootPtr> &roots, const RootPtr &root, const std::vector<std::string> &parts,
             const CRequest &request, CResolved &resolved)
{
    resolved = CResolved();
    resolved.root = root;
    const size_t length = PathLength(*root, parts) + request.reserve;
    // A name the system could not take whole is refused before it is walked: nothing it names could be opened.
    if (length > kLongestPath)
    {
        return Fail(ENAMETOOLONG, TooLong(length, request));
    }
    resolved.named = parts;
    CStart start;
    if (!ResolveAtOnce(root, parts, resolved, start) &&
        !CStepwiseWalk(roots, root, request, resolved).Run(parts, std::move(start)))
    {
        return false;
    }
    const bool namesFolder = !parts.empty() && (parts.back().empty() || parts.back() == ".");
    return Check(request, resolved,
                 namesFolder && (request.kind == CRequest::KIND::READ || request.kind == CRequest::KIND::WRITE));
}

OPENED OpenResolved(const CResolved &resolved, CRequest::KIND kind, int &descriptor)
{
    const std::vector<std::string> &parts = resolved.parts;
    const int root = resolved.root->descriptor;
    const auto failed = [](int error) {
        if (error == ELOOP)
        {
            return OPENED::LINK_FOUND;
        }
        SetOpenFailure(error, error == ENOENT    ? "it does not exist"
                              : error == ENOTDIR ? "a part of its path is a file, not a folder"
                                                 : std::strerror(error));
        return OPENED::FAILED;
    };
    const int fileFlags =
        (kind == CRequest::KIND::WRITE ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY) | O_NONBLOCK | O_NOCTTY;
    int file = -1;
    if (kind == CRequest::KIND::READ || (kind == CRequest::KIND::WRITE && resolved.existing == parts.size()))
    {
        file = OpenBelow(root, parts, parts.size(), fileFlags, 0666);
        if (file < 0)
        {
            return failed(errno);
        }
    }
    else
    {
        const size_t folders = kind == CRequest::KIND::FOLDER ? parts.size() : parts.size() - 1;
        const size_t existing = std::min(resolved.existing, folders);
        const int opened = OpenBelow(root, parts, existing, O_PATH | O_DIRECTORY, 0);
        if (opened < 0)
        {
            return failed(errno);
        }
        CWalkFolder folder(-1);
        folder.Enter(opened);
        for (size_t i = existing; i < folders; ++i)
        {
            if (mkdirat(folder.Get(), parts[i].c_str(), 0777) != 0 && errno != EEXIST)
            {
                return failed(errno);
            }
            const int next = OpenPart(folder.Get(), parts[i], O_PATH | O_DIRECTORY);
            if (next < 0)
            {
                return failed(errno);
            }
            folder.Enter(next);
        }
        if (kind == CRequest::KIND::FOLDER)
        {
            descriptor = folder.Release();
            return OPENED::DONE;
        }
        file = OpenPart(folder.Get(), parts.back(), fileFlags, 0666);
        if (file < 0)
        {
            return failed(errno);
        }
    }
    if (!KeepRegularFile(file, resolved.root->real + "/" + Join(parts, parts.size())))
    {
        return OPENED::FAILED;
    }
    descriptor = file;
    return OPENED::DONE;
}

} // namespace confined

void SetConfinedWalkStepwise(bool stepwise)
{
    confined::g_stepwise = stepwise;
}

} // namespace platform
} // namespace tavmere
