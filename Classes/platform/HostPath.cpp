// The host-path mapper: game names ('\', game character set, case-insensitive) to host paths.
#include "platform/HostPath.h"

#include "foundation/Log.h"
#include "foundation/StringUtil.h"
#include "platform/Charset.h"
#include "platform/ConfinedPath.h"
#include "platform/QuitRequest.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tavmere
{

namespace
{

int g_charset = CHARSET::SJIS;

// A directory's entries, exact and by their case-folded names. A listing is trusted while the
// directory's modification time is unchanged and was already older than the coarsest time stamps of
// common file systems (2 s on FAT) when the listing was read, so that an entry made within the same
// time stamp as the listing is never missed. Until then every miss reads the directory again.
struct CDirectoryListing
{
    timespec modified{};
    bool trusted = false;
    std::unordered_set<std::string> exactNames;
    std::unordered_map<std::string, std::string> byFoldedName;
};

// Listings by the directory's device and inode: the same folder reached by a path or held open is listed once.
struct CFolderKey
{
    dev_t device;
    ino_t inode;
    bool operator==(const CFolderKey &other) const { return device == other.device && inode == other.inode; }
};

struct CFolderKeyHash
{
    std::size_t operator()(const CFolderKey &key) const
    {
        return std::hash<unsigned long long>()(static_cast<unsigned long long>(key.inode) * 31u +
                                               static_cast<unsigned long long>(key.device));
    }
};

std::unordered_map<CFolderKey, CDirectoryListing, CFolderKeyHash> g_listings;

constexpr long long kRacyWindowNs = 3LL * 1000 * 1000 * 1000;

// The lower-case partner of a letter that Windows' upper-case table folds, for the letters game names can
// hold: ASCII, Latin-1, Greek, Cyrillic, Roman numerals and full-width Latin (the last four are in
// Shift_JIS). Anything else is its own partner; width and accents are not case.
char32_t FoldLetter(char32_t c)
{
    if ((c >= 0x41 && c <= 0x5A) || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) ||
        (c >= 0x410 && c <= 0x42F) || (c >= 0xFF21 && c <= 0xFF3A))
    {
        return c + 0x20;
    }
    if (c >= 0x400 && c <= 0x40F)
    {
        return c + 0x50;
    }
    if (c >= 0x2160 && c <= 0x216F)
    {
        return c + 0x10;
    }
    // Final sigma has the same capital as sigma.
    return c == 0x3C2 ? 0x3C3 : c;
}

// The key under which names that differ only in case meet. Host names are UTF-8; only two- and three-byte
// sequences hold foldable letters, every other byte (also of invalid sequences) is kept as it is.
std::string FoldCase(const std::string &text)
{
    std::string folded;
    folded.reserve(text.size());
    for (std::size_t i = 0; i < text.size();)
    {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const auto trail = [&](std::size_t k) {
            return i + k < text.size() && (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80
                       ? static_cast<char32_t>(static_cast<unsigned char>(text[i + k]) & 0x3F)
                       : char32_t(0xFFFFFFFF);
        };
        char32_t c = lead;
        std::size_t length = 1;
        if (lead >= 0xC2 && lead <= 0xDF && trail(1) != 0xFFFFFFFF)
        {
            c = (static_cast<char32_t>(lead & 0x1F) << 6) | trail(1);
            length = 2;
        }
        else if (lead >= 0xE0 && lead <= 0xEF && trail(1) != 0xFFFFFFFF && trail(2) != 0xFFFFFFFF)
        {
            c = (static_cast<char32_t>(lead & 0x0F) << 12) | (trail(1) << 6) | trail(2);
            length = c >= 0x800 ? 3 : 1;
        }
        if (length == 1)
        {
            c = lead < 0x80 ? FoldLetter(lead) : lead;
            folded += static_cast<char>(c);
        }
        else
        {
            AppendUtf8(folded, FoldLetter(c));
        }
        i += length;
    }
    return folded;
}

bool SameTime(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool IsOldEnough(const timespec &modified, const timespec &now)
{
    const long long diff = (static_cast<long long>(now.tv_sec) - modified.tv_sec) * 1000000000LL +
                           (static_cast<long long>(now.tv_nsec) - modified.tv_nsec);
    return diff > kRacyWindowNs;
}

bool Exists(const std::string &path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// The components of a path between two looks at the player's quit.
constexpr std::size_t kQuitLookInterval = 64;

// Reads the listing from an open directory stream (which it closes); null leaves the listing untrusted and empty.
void ReadListing(DIR *dir, const struct stat &info, CDirectoryListing &listing)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    listing.byFoldedName.clear();
    listing.exactNames.clear();
    listing.modified = info.st_mtim;
    listing.trusted = IsOldEnough(info.st_mtim, now);
    if (!dir)
    {
        listing.trusted = false;
        return;
    }
    while (const dirent *entry = readdir(dir))
    {
        const std::string entryName = entry->d_name;
        if (entryName == "." || entryName == "..")
        {
            continue;
        }
        listing.exactNames.insert(entryName);
        auto inserted = listing.byFoldedName.emplace(FoldCase(entryName), entryName);
        if (!inserted.second && entryName < inserted.first->second)
        {
            inserted.first->second = entryName;
        }
    }
    closedir(dir);
}

// Whether the listing kept for a directory can still be trusted.
bool IsCurrent(const CDirectoryListing *listing, const struct stat &info)
{
    return listing != nullptr && listing->trusted && SameTime(listing->modified, info.st_mtim);
}

// The listing of a directory, read again unless it can be trusted.
const CDirectoryListing &ListingOf(const struct stat &info, const std::function<DIR *()> &open)
{
    CDirectoryListing &listing = g_listings[CFolderKey{info.st_dev, info.st_ino}];
    if (!IsCurrent(&listing, info))
    {
        ReadListing(open(), info, listing);
    }
    return listing;
}

// The exact name when the listing holds it, else the entry whose name equals it apart from the case of letters
// (of several, the one that sorts first by bytes, so the choice does not depend on the listing's order).
bool FindInListing(const CDirectoryListing &listing, const std::string &name, std::string &found)
{
    if (listing.exactNames.count(name) != 0)
    {
        found = name;
        return true;
    }
    const auto it = listing.byFoldedName.find(FoldCase(name));
    if (it == listing.byFoldedName.end())
    {
        return false;
    }
    found = it->second;
    return true;
}

// Lists a folder held open (its descriptor stays open).
DIR *OpenListing(int folder)
{
    const int listed = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = listed < 0 ? nullptr : fdopendir(listed);
    if (dir == nullptr && listed >= 0)
    {
        close(listed);
    }
    return dir;
}

// Finds one component in a folder held open: the exact name when present, else the entry whose name equals it
// apart from the case of letters. False when there is none.
bool FindInHeldFolder(int folder, const std::string &name, std::string &found)
{
    struct stat info;
    if (fstat(folder, &info) != 0 || !S_ISDIR(info.st_mode))
    {
        return false;
    }
    const auto known = g_listings.find(CFolderKey{info.st_dev, info.st_ino});
    // Without a listing that can be trusted, the exact name is asked of the file system first.
    struct stat entry;
    if (!IsCurrent(known == g_listings.end() ? nullptr : &known->second, info) &&
        fstatat(folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0)
    {
        found = name;
        return true;
    }
    return FindInListing(ListingOf(info, [folder]() { return OpenListing(folder); }), name, found);
}

// '\' to '/', stepping over whole multibyte characters so that a trail byte 0x5C stays as it is.
std::string MapSeparators(const std::string &gameName, int charset)
{
    std::string mapped;
    mapped.reserve(gameName.size());
    for (std::string::size_type i = 0; i < gameName.size(); ++i)
    {
        const std::size_t length = CharLength(gameName, i, charset);
        if (length > 1)
        {
            mapped.append(gameName, i, length);
            i += length - 1;
        }
        else
        {
            mapped += gameName[i] == '\\' ? '/' : gameName[i];
        }
    }
    return mapped;
}

bool HasHighBytes(const std::string &text)
{
    for (const char c : text)
    {
        if (static_cast<unsigned char>(c) >= 0x80)
        {
            return true;
        }
    }
    return false;
}

std::string ToUtf8(const std::string &name, int charset)
{
    if (charset == CHARSET::UTF8 || !HasHighBytes(name))
    {
        return name;
    }
    std::string converted;
    if (TryConvertText(name, GetCharsetEncoding(charset), TEXT_ENCODING::UTF8, converted))
    {
        return converted;
    }
    // A name that is not valid in the game's character set is passed on byte for byte.
    return name;
}

// Resolves each missing component of path against its directory, ignoring case. Each folder is held open while the
// next component is looked up in it (links followed, as the kernel follows them), so the work stays linear in the
// path's length; the player's quit ends the look-up, the rest kept as named.
std::string ResolveCase(const std::string &path)
{
    const std::vector<std::string> components = SplitHostPath(path);
    int folder = open(!path.empty() && path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    std::string resolved;
    std::size_t i = 0;
    for (; i < components.size(); ++i)
    {
        const std::string &component = components[i];
        if (i % kQuitLookInterval == kQuitLookInterval - 1 && platform::IsQuitRequested())
        {
            break;
        }
        std::string match = component;
        const bool same = component.empty() || component == ".";
        if (!same && component != ".." && (folder < 0 || !FindInHeldFolder(folder, component, match)))
        {
            // Nothing matches: the rest stays as named.
            break;
        }
        resolved += (i > 0 ? "/" : "") + match;
        if (!same && i + 1 < components.size() && folder >= 0)
        {
            const int next = openat(folder, match.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            close(folder);
            folder = next;
        }
    }
    for (; i < components.size(); ++i)
    {
        resolved += (i > 0 ? "/" : "") + components[i];
    }
    if (folder >= 0)
    {
        close(folder);
    }
    return resolved;
}

} // namespace

std::vector<std::string> SplitHostPath(const std::string &hostPath)
{
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (true)
    {
        const std::string::size_type slash = hostPath.find('/', start);
        parts.push_back(hostPath.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos)
        {
            return parts;
        }
        start = slash + 1;
    }
}

void SetHostPathCharset(int charset)
{
    g_charset = charset;
}

int GetHostPathCharset()
{
    return g_charset;
}

std::string MapGameName(const std::string &gameName)
{
    return ToUtf8(MapSeparators(gameName, g_charset), g_charset);
}

std::string ToHostPath(const std::string &gameName)
{
    const std::string mapped = MapGameName(gameName);
    if (mapped.empty() || Exists(mapped))
    {
        return mapped;
    }
    return ResolveCase(mapped);
}

bool FindInFolder(int folder, const std::string &name, std::string &found)
{
    struct stat info;
    if (fstat(folder, &info) != 0 || !S_ISDIR(info.st_mode))
    {
        return false;
    }
    return FindInListing(ListingOf(info, [folder]() { return OpenListing(folder); }), name, found);
}

std::vector<bool> FolderHolds(int folder, const std::vector<std::string> &names)
{
    std::vector<bool> holds(names.size(), false);
    struct stat info;
    if (fstat(folder, &info) != 0 || !S_ISDIR(info.st_mode))
    {
        return holds;
    }
    const CDirectoryListing &listing = ListingOf(info, [folder]() { return OpenListing(folder); });
    std::string found;
    for (size_t i = 0; i < names.size(); ++i)
    {
        holds[i] = FindInListing(listing, names[i], found);
    }
    return holds;
}

void RefuseKind(unsigned mode, const std::string &name)
{
    const char *kind = S_ISDIR(mode)                    ? "a folder"
                       : S_ISFIFO(mode)                 ? "a FIFO (a named pipe)"
                       : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                       : S_ISSOCK(mode)                 ? "a socket"
                                                        : "no regular file";
    if (!S_ISDIR(mode))
    {
        Log(LOG_WARNING, "%s is %s, not a file; it is not opened", name.c_str(), kind);
    }
    platform::SetOpenFailure(S_ISDIR(mode) ? EISDIR : EINVAL, std::string("it is ") + kind + ", not a file");
}

bool KeepRegularFile(int descriptor, const std::string &name)
{
    struct stat info
    {};
    if (fstat(descriptor, &info) != 0)
    {
        const int failure = errno;
        close(descriptor);
        errno = failure;
        return false;
    }
    if (!S_ISREG(info.st_mode))
    {
        close(descriptor);
        RefuseKind(info.st_mode, name);
        return false;
    }
    const int status = fcntl(descriptor, F_GETFL);
    if (status == -1 || fcntl(descriptor, F_SETFL, status & ~O_NONBLOCK) == -1)
    {
        const int failure = errno;
        close(descriptor);
        errno = failure;
        return false;
    }
    return true;
}

std::FILE *OpenRegularHostFile(const std::string &hostPath, bool forWriting)
{
    // Opened without blocking (a FIFO without a writer would block the open itself), then the kind is
    // checked on the open descriptor: a FIFO, device, socket or folder is no file of the game's.
    const int flags = (forWriting ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // A reason an earlier open left is not this open's.
    platform::SetOpenFailure(0, std::string());
    const int descriptor = open(hostPath.c_str(), flags, 0666);
    if (descriptor < 0)
    {
        return nullptr;
    }
    if (!KeepRegularFile(descriptor, hostPath))
    {
        return nullptr;
    }
    std::FILE *handle = fdopen(descriptor, forWriting ? "wb" : "rb");
    if (!handle)
    {
        close(descriptor);
    }
    return handle;
}

std::string MapGameNameFrom(const std::string &gameName, const std::string &base)
{
    // Only the game's name is mapped: the base is a host path already, in whatever bytes the system gave it.
    std::string mapped = MapGameName(gameName);
    if (!base.empty() && !mapped.empty() && mapped[0] != '/')
    {
        mapped = base + '/' + mapped;
    }
    return mapped;
}

std::FILE *OpenHostFileForReading(const std::string &gameName, int64_t *size,
                                  const std::vector<std::string> *confinement, const std::string &base)
{
    if (gameName.empty())
    {
        return nullptr;
    }
    const std::string mapped = MapGameNameFrom(gameName, base);
    // A confined open matches the case of the missing parts in its own walk.
    std::FILE *handle =
        confinement ? platform::OpenConfinedGameFile(mapped, *confinement) : OpenRegularHostFile(mapped, false);
    if (!handle && !confinement && (errno == ENOENT || errno == ENOTDIR))
    {
        const std::string resolved = ResolveCase(mapped);
        if (resolved != mapped)
        {
            handle = OpenRegularHostFile(resolved, false);
        }
    }
    if (handle && size)
    {
        *size = HostFileSize(handle);
    }
    return handle;
}

int64_t HostFileSize(std::FILE *handle)
{
    struct stat info;
    if (!handle || fstat(fileno(handle), &info) != 0 || !S_ISREG(info.st_mode))
    {
        return -1;
    }
    return static_cast<int64_t>(info.st_size);
}

void ClearHostPathCache()
{
    g_listings.clear();
}

} // namespace tavmere
