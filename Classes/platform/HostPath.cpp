// The host-path mapper: game names ('\', game character set, case-insensitive) to host paths.
#include "platform/HostPath.h"

#include "foundation/StringUtil.h"
#include "platform/Charset.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tavmere
{

namespace
{

int g_charset = CHARSET::SJIS;

// A directory's entries, exact and by their ASCII-lower-cased names. A listing is trusted while the
// directory's modification time is unchanged and was already older than the coarsest time stamps of
// common file systems (2 s on FAT) when the listing was read, so that an entry made within the same
// time stamp as the listing is never missed. Until then every miss reads the directory again.
struct CDirectoryListing
{
    timespec modified{};
    ino_t inode = 0;
    dev_t device = 0;
    bool trusted = false;
    std::unordered_set<std::string> exactNames;
    std::unordered_map<std::string, std::string> byFoldedName;
};

std::unordered_map<std::string, CDirectoryListing> g_listings;

constexpr long long kRacyWindowNs = 3LL * 1000 * 1000 * 1000;

std::string FoldAscii(const std::string &text)
{
    std::string folded = text;
    for (char &c : folded)
    {
        if (c >= 'A' && c <= 'Z')
        {
            c = static_cast<char>(c - 'A' + 'a');
        }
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

void ReadListing(const std::string &key, const struct stat &info, CDirectoryListing &listing)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    listing.byFoldedName.clear();
    listing.exactNames.clear();
    listing.modified = info.st_mtim;
    listing.inode = info.st_ino;
    listing.device = info.st_dev;
    listing.trusted = IsOldEnough(info.st_mtim, now);
    DIR *dir = opendir(key.c_str());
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
        auto inserted = listing.byFoldedName.emplace(FoldAscii(entryName), entryName);
        if (!inserted.second && entryName < inserted.first->second)
        {
            inserted.first->second = entryName;
        }
    }
    closedir(dir);
}

// Finds one component in its directory: the exact name when present, else the entry whose name equals it
// apart from the case of ASCII letters (of several, the one that sorts first by bytes, so the choice does
// not depend on the listing's order). False when there is none.
bool FindInDirectory(const std::string &directory, const std::string &name, const std::string &candidate,
                     std::string &found)
{
    const std::string key = directory.empty() ? std::string(".") : directory;
    struct stat info;
    if (stat(key.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    {
        return false;
    }
    CDirectoryListing &listing = g_listings[key];
    const bool current = listing.trusted && SameTime(listing.modified, info.st_mtim) && listing.inode == info.st_ino &&
                         listing.device == info.st_dev;
    if (!current)
    {
        // Without a listing that can be trusted, the exact name is asked of the file system first.
        if (Exists(candidate))
        {
            found = name;
            return true;
        }
        ReadListing(key, info, listing);
    }
    if (listing.exactNames.count(name) != 0)
    {
        found = name;
        return true;
    }
    const auto it = listing.byFoldedName.find(FoldAscii(name));
    if (it == listing.byFoldedName.end())
    {
        return false;
    }
    found = it->second;
    return true;
}

// '\' to '/', stepping over whole multibyte characters so that a trail byte 0x5C stays as it is.
std::string MapSeparators(const std::string &gameName, int charset)
{
    std::string mapped;
    mapped.reserve(gameName.size());
    for (std::string::size_type i = 0; i < gameName.size(); ++i)
    {
        const unsigned char byte = static_cast<unsigned char>(gameName[i]);
        int trail = 0;
        if (IsLeadByte(byte, &trail, charset))
        {
            const std::string::size_type end = std::min(gameName.size(), i + 1 + static_cast<std::size_t>(trail));
            mapped.append(gameName, i, end - i);
            i = end - 1;
        }
        else
        {
            mapped += byte == '\\' ? '/' : static_cast<char>(byte);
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

// Resolves each missing component against its directory, ignoring ASCII case.
std::string ResolveCase(const std::string &path)
{
    std::vector<std::string> components;
    std::string::size_type start = 0;
    while (true)
    {
        const std::string::size_type slash = path.find('/', start);
        components.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos)
        {
            break;
        }
        start = slash + 1;
    }

    std::string resolved;
    bool first = true;
    for (std::size_t i = 0; i < components.size(); ++i)
    {
        const std::string &component = components[i];
        const std::string directory = resolved;
        std::string candidate = first ? component : resolved + "/" + component;
        first = false;
        if (component.empty() || component == "." || component == "..")
        {
            resolved = candidate;
            continue;
        }
        std::string match;
        if (!FindInDirectory(directory.empty() && i > 0 ? "/" : directory, component, candidate, match))
        {
            // Nothing matches: the rest stays as named.
            for (std::size_t j = i + 1; j < components.size(); ++j)
            {
                candidate += "/" + components[j];
            }
            return candidate;
        }
        resolved = i == 0 ? match : resolved + "/" + match;
    }
    return resolved;
}

std::string MapNameOnly(const std::string &gameName)
{
    return ToUtf8(MapSeparators(gameName, g_charset), g_charset);
}

} // namespace

void SetHostPathCharset(int charset)
{
    g_charset = charset;
}

int GetHostPathCharset()
{
    return g_charset;
}

std::string ToHostPath(const std::string &gameName)
{
    const std::string mapped = MapNameOnly(gameName);
    if (mapped.empty() || Exists(mapped))
    {
        return mapped;
    }
    return ResolveCase(mapped);
}

std::FILE *OpenHostFileForReading(const std::string &gameName, int64_t *size)
{
    if (gameName.empty())
    {
        return nullptr;
    }
    const std::string mapped = MapNameOnly(gameName);
    std::FILE *handle = std::fopen(mapped.c_str(), "rb");
    if (!handle && (errno == ENOENT || errno == ENOTDIR))
    {
        const std::string resolved = ResolveCase(mapped);
        if (resolved != mapped)
        {
            handle = std::fopen(resolved.c_str(), "rb");
        }
    }
    if (!handle)
    {
        return nullptr;
    }
    // fopen opens directories for reading on Linux; a game never reads one as a file.
    struct stat info;
    if (fstat(fileno(handle), &info) != 0 || S_ISDIR(info.st_mode))
    {
        std::fclose(handle);
        return nullptr;
    }
    if (size)
    {
        *size = S_ISREG(info.st_mode) ? static_cast<int64_t>(info.st_size) : -1;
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
