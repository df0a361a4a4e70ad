// Pack archives: the archive table, patch merging, name lookup and reading entries through stdio (the indexes are
// read in CPackIndex.cpp).
#include "files/CPackFile.h"

#include "foundation/CSerializer.h"
#include "foundation/Log.h"
#include "foundation/StringUtil.h"
#include "platform/ConfinedPath.h"
#include "platform/HostPath.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <unordered_set>

namespace tavmere
{

namespace
{

using EntryMap = CPackFile::EntryMap;

// An archive's entries in the order of the hash of their folded names (FoldCase in the character set charset).
// The entries are nodes of the archive's map, which stays as it is while the archive is mounted.
struct CFoldedIndex
{
    int charset = -1;
    std::vector<std::pair<std::size_t, const EntryMap::value_type *>> entries;
};

// Process-wide: mounted archives by the path they were mounted under, names no archive holds, and the
// archive that every lookup tries first. A path that did not open is not remembered: an archive put there later (a
// patch the game downloads, an archive copied in while it runs) is found at the next lookup.
struct CPackState
{
    std::unordered_map<std::string, EntryMap> archives{11};
    // The lengths of the paths in archives, so that a name's leading parts are looked for only where one is as long.
    std::unordered_set<std::size_t> archiveLengths;
    std::unordered_set<std::string> notFound{11};
    std::size_t notFoundBytes = 0;
    std::string currentArchive = "root.pfs";
    // Streams of archive files whose entries were opened, so that opening an entry opens no file. Kept
    // to a few, since a game may have many patch archives; entries still open keep their own stream.
    std::unordered_map<std::string, std::shared_ptr<CFile::CStream>> streams;
    // Asked between archives: true ends a search at once (the player quit).
    std::function<bool()> stopAsked;
    // Per archive mounted with its patches, the patches that mounted, in the order they were merged.
    std::unordered_map<std::string, std::vector<std::string>> patches;
    // Per archive searched for a name in another letter case, its entries by the hash of their folded names, made
    // at the first such search: a name missing beside an archive of many thousand entries then costs a few
    // comparisons instead of a pass over every entry.
    std::unordered_map<std::string, CFoldedIndex> folded;
    // The lookup rounds alive, and the archive paths found missing in them.
    int rounds = 0;
    std::unordered_set<std::string> missingThisRound;
};

constexpr std::size_t kMaxCachedStreams = 16;
// The names remembered as found nowhere are forgotten beyond this many bytes (a game naming ever new files).
constexpr std::size_t kMaxRememberedNotFoundBytes = 16u << 20;

CPackState &State()
{
    static CPackState state;
    return state;
}

bool SearchStopped()
{
    const std::function<bool()> &stop = State().stopAsked;
    return stop && stop();
}

const char kArchiveSuffix[] = ".pfs";

std::string NormaliseName(const std::string &name, bool &hasSeparator)
{
    std::string normalised = name;
    hasSeparator = false;
    for (char &c : normalised)
    {
        if (c == '/')
        {
            c = '\\';
            hasSeparator = true;
        }
        else if (c == '\\')
        {
            hasSeparator = true;
        }
    }
    return normalised;
}

// Where the components of a normalised name end: the offset of each separator, then the name's length. The name is
// split as SplitTokens splits it (a Shift_JIS trail byte 0x5C is no separator; the name ends at a NUL byte), so that
// the leading part of k components is name.substr(0, ends[k - 1]) and the rest name.substr(ends[k - 1] + 1).
std::vector<std::size_t> ComponentEnds(const std::string &name)
{
    std::vector<std::size_t> ends;
    const char *text = name.c_str();
    std::size_t i = 0;
    while (text[i] != '\0')
    {
        if (text[i] == '\\')
        {
            ends.push_back(i);
            ++i;
            continue;
        }
        i += CharLength(text, i, CHARSET::SJIS);
    }
    ends.push_back(i);
    return ends;
}

// The name with its ASCII letters in lower case; multibyte characters (whose Shift_JIS trail bytes may be letters)
// are kept as they are.
std::string FoldCase(const std::string &name, int charset)
{
    std::string folded = name;
    for (std::size_t i = 0; i < folded.size();)
    {
        const std::size_t length = CharLength(folded, i, charset);
        if (length <= 1 && folded[i] >= 'A' && folded[i] <= 'Z')
        {
            folded[i] = static_cast<char>(folded[i] - 'A' + 'a');
        }
        i += length == 0 ? 1 : length;
    }
    return folded;
}

// The archive's index of folded names, made (or made again for another character set) when first asked for.
const CFoldedIndex &FoldedIndexOf(const std::string &archive, const EntryMap &entries, int charset)
{
    CFoldedIndex &index = State().folded[archive];
    if (index.charset != charset || index.entries.size() != entries.size())
    {
        const std::hash<std::string> hash;
        index.charset = charset;
        index.entries.clear();
        index.entries.reserve(entries.size());
        for (const auto &entry : entries)
        {
            index.entries.emplace_back(hash(FoldCase(entry.first, charset)), &entry);
        }
        std::stable_sort(index.entries.begin(), index.entries.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
    }
    return index;
}

} // namespace

void CPackFile::CHeader::Save(CSerializer &archive) const
{
    archive.WriteString(m_archivePath, 0);
    archive.WriteInt32(m_offset, 0);
    archive.WriteInt32(m_size, 0);
}

void CPackFile::CHeader::Load(CSerializer &archive)
{
    archive.ReadString(m_archivePath, 0);
    archive.ReadInt32(m_offset, 0);
    archive.ReadInt32(m_size, 0);
}

CPackFile::CLookupRound::CLookupRound()
{
    ++State().rounds;
}

CPackFile::CLookupRound::~CLookupRound()
{
    if (--State().rounds == 0)
    {
        State().missingThisRound.clear();
    }
}

void CPackFile::ClearCache()
{
    State().missingThisRound.clear();
    State().folded.clear();
    State().patches.clear();
    State().archives.clear();
    State().archiveLengths.clear();
    State().notFound.clear();
    State().notFoundBytes = 0;
    State().streams.clear();
}

void CPackFile::SetCurrentArchivePath(const std::string &path)
{
    State().currentArchive = path;
}

void CPackFile::SetSearchStop(std::function<bool()> stopAsked)
{
    State().stopAsked = std::move(stopAsked);
}

std::string CPackFile::GetCurrentArchivePath()
{
    return State().currentArchive;
}

std::shared_ptr<CFile> CPackFile::Clone(bool copyState) const
{
    auto file = std::make_shared<CPackFile>();
    if (copyState)
    {
        file->CopyFrom(*this);
    }
    return file;
}

void CPackFile::CopyFrom(const CPackFile &other)
{
    CFile::CopyFrom(other);
    m_header = other.m_header;
    m_size = other.m_size;
    m_position = other.m_position;
}

bool CPackFile::OpenEntry(const CHeader &header, const std::string &name)
{
    CPackState &state = State();
    std::shared_ptr<CStream> stream;
    const auto cached = state.streams.find(header.m_archivePath);
    if (cached != state.streams.end())
    {
        stream = cached->second;
    }
    else
    {
        stream = OpenStream(header.m_archivePath);
        if (!stream)
        {
            Log(LOG_WARNING, "pack archive %s no longer opens; %s is not read", header.m_archivePath.c_str(),
                name.c_str());
            return Fail();
        }
        stream->m_position = -1;
        if (state.streams.size() >= kMaxCachedStreams)
        {
            state.streams.clear();
        }
        state.streams.emplace(header.m_archivePath, stream);
    }
    AdoptStream(stream, name);
    SetRefusal("");
    m_header = header;
    m_size = header.m_size;
    m_position = header.m_offset;
    return false;
}

bool CPackFile::Fail()
{
    // Mount attempts may have left an archive open on this object; a failed open leaves it closed.
    if (IsOpen())
    {
        Close();
    }
    return true;
}

bool CPackFile::Open(const std::string &name)
{
    bool hasSeparator = false;
    const std::string normalised = NormaliseName(name, hasSeparator);

    if (!CFile::Open(normalised))
    {
        const int64_t known = GetStream()->m_openSize;
        const int64_t size = known >= 0 ? known : CFile::GetSize64();
        m_size = size < 0 ? 0 : size;
        // The header's 32 bits describe archive entries; a loose file's length is m_size.
        m_header = CHeader(0, static_cast<uint32_t>(std::min<int64_t>(m_size, UINT32_MAX)));
        m_position = 0;
        return false;
    }

    // What kept a loose file that is there from opening is told, whatever the archives then say.
    const std::string refusal = GetRefusal();
    // A name refused for its form leads out of the game: no archive is looked for along it.
    if (IsNameRefused() || OpenInArchives(normalised, hasSeparator))
    {
        Fail();
        SetRefusal(refusal);
        return true;
    }
    return false;
}

bool CPackFile::OpenNotLoose(const std::string &name)
{
    // What an open that found no loose file leaves: nothing open, no reason.
    Refuse("");
    bool hasSeparator = false;
    const std::string normalised = NormaliseName(name, hasSeparator);
    if (OpenInArchives(normalised, hasSeparator))
    {
        // An archive that did not mount says nothing of the name.
        SetRefusal("");
        return true;
    }
    return false;
}

bool CPackFile::OpenInArchives(const std::string &normalised, bool hasSeparator)
{
    CPackState &state = State();
    const std::string current = state.currentArchive;
    if (!LoadArchive(current))
    {
        const EntryMap &entries = state.archives[current];
        const auto found = entries.find(normalised);
        if (found != entries.end())
        {
            return OpenEntry(found->second, normalised);
        }
    }

    if (!hasSeparator || state.notFound.count(normalised) != 0)
    {
        return Fail();
    }

    // The leading parts are found by where they end, so the work on a name stays linear in its length: a part is
    // made into a string only where an archive may be. A leading part longer than the system takes names no file.
    const std::vector<std::size_t> ends = ComponentEnds(normalised);
    const std::size_t searched =
        static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end(), platform::kLongestPath) - ends.begin());
    const std::size_t suffixLength = sizeof(kArchiveSuffix) - 1;
    const auto rest = [&](std::size_t split) {
        return split < ends.size() ? normalised.substr(ends[split - 1] + 1, ends.back() - ends[split - 1] - 1)
                                   : std::string();
    };
    const auto lookIn = [&](const std::string &archive, std::size_t split) -> const CHeader * {
        const auto mounted = state.archives.find(archive);
        if (mounted == state.archives.end())
        {
            return nullptr;
        }
        const auto found = mounted->second.find(rest(split));
        return found == mounted->second.end() ? nullptr : &found->second;
    };

    for (std::size_t split = 1; split <= searched; ++split)
    {
        const std::size_t end = ends[split - 1];
        const bool named = state.archiveLengths.count(end) != 0;
        if (!named && state.archiveLengths.count(end + suffixLength) == 0)
        {
            continue;
        }
        std::string archive = normalised.substr(0, end);
        if (!named || state.archives.count(archive) == 0)
        {
            archive += kArchiveSuffix;
            if (state.archives.count(archive) == 0)
            {
                continue;
            }
        }
        if (const CHeader *header = lookIn(archive, split))
        {
            const CHeader copy = *header;
            return OpenEntry(copy, normalised);
        }
    }

    // A name many folders deep could name as many archives: one walk down its folders tells which leading parts are
    // files at all, and only those are opened. A player who quits is let out between two.
    std::vector<uint8_t> possible = ProbeLeadingFiles(normalised.substr(0, ends.back()), kArchiveSuffix);
    if (possible.size() != ends.size())
    {
        possible.assign(ends.size(), platform::LEADING_ANY);
    }
    for (std::size_t split = 1; split <= searched; ++split)
    {
        const uint8_t may = possible[split - 1];
        if (may == 0)
        {
            continue;
        }
        if (SearchStopped())
        {
            return Fail();
        }
        std::string archive = normalised.substr(0, ends[split - 1]);
        if ((may & platform::LEADING_AS_NAMED) == 0 || LoadArchive(archive))
        {
            archive += kArchiveSuffix;
            if ((may & platform::LEADING_SUFFIXED) == 0 || LoadArchive(archive))
            {
                continue;
            }
        }
        if (const CHeader *header = lookIn(archive, split))
        {
            const CHeader copy = *header;
            return OpenEntry(copy, normalised);
        }
    }

    // A search stopped by a quit found nothing for sure.
    if (SearchStopped())
    {
        return Fail();
    }
    if (state.notFoundBytes + normalised.size() > kMaxRememberedNotFoundBytes)
    {
        state.notFound.clear();
        state.notFoundBytes = 0;
    }
    if (state.notFound.insert(normalised).second)
    {
        state.notFoundBytes += normalised.size();
    }
    return Fail();
}

int32_t CPackFile::Read(void *buffer, uint32_t count)
{
    std::FILE *handle = GetHandle();
    if (!handle || !buffer)
    {
        return 0;
    }
    const int64_t position = m_position - static_cast<int64_t>(m_header.m_offset);
    // Outside the entry (reachable by seeking from the start or the end) nothing is read.
    if (position < 0 || position > m_size)
    {
        return 0;
    }
    const int64_t remaining = m_size - position;
    uint32_t wanted = static_cast<int64_t>(count) < remaining ? count : static_cast<uint32_t>(remaining);
    if (wanted > static_cast<uint32_t>(INT32_MAX))
    {
        wanted = static_cast<uint32_t>(INT32_MAX);
    }
    if (wanted == 0)
    {
        return 0;
    }
    CStream &stream = *GetStream();
    if (stream.m_position != m_position)
    {
        if (std::fseek(handle, static_cast<long>(m_position), SEEK_SET) != 0)
        {
            stream.m_position = -1;
            return 0;
        }
        stream.m_position = m_position;
    }
    const std::size_t got = std::fread(buffer, 1, wanted, handle);
    if (got < wanted)
    {
        // A file cut short since it was mounted: the stream's position is no longer certain.
        std::clearerr(handle);
        stream.m_position = -1;
    }
    else
    {
        stream.m_position = m_position + static_cast<int64_t>(got);
    }
    m_position += static_cast<int64_t>(got);
    return static_cast<int32_t>(got);
}

int32_t CPackFile::Tell()
{
    if (!IsOpen())
    {
        return -1;
    }
    const int64_t relative = m_position - static_cast<int64_t>(m_header.m_offset);
    if (relative < 0 || relative > m_size || relative > INT32_MAX)
    {
        return -1;
    }
    return static_cast<int32_t>(relative);
}

int32_t CPackFile::Seek(int32_t offset, int origin)
{
    if (!IsOpen())
    {
        return -1;
    }
    const int64_t start = m_header.m_offset;
    const int64_t end = start + m_size;
    int64_t target = 0;
    switch (origin)
    {
    case 0:
        target = start + offset;
        break;
    case 2:
        target = end + offset;
        break;
    case 1:
        target = m_position + offset;
        // From the current position only targets inside the entry are taken; others leave it unmoved.
        if (target < start || target > end)
        {
            return 0;
        }
        break;
    default:
        target = offset;
        break;
    }
    if (target < 0)
    {
        return -1;
    }
    // The stream itself moves when this object next reads.
    m_position = target;
    return 0;
}

int32_t CPackFile::GetSize()
{
    if (!IsOpen())
    {
        return -1;
    }
    return m_size > INT32_MAX ? -1 : static_cast<int32_t>(m_size);
}

int64_t CPackFile::GetSize64()
{
    return IsOpen() ? m_size : -1;
}

int32_t CPackFile::Close()
{
    if (!IsOpen())
    {
        return -1;
    }
    m_header = CHeader();
    m_size = 0;
    m_position = 0;
    return CFile::Close();
}

bool CPackFile::ListEntries(const std::string &archive, std::vector<std::string> &list)
{
    if (LoadArchive(archive))
    {
        return true;
    }
    list.clear();
    for (const auto &entry : State().archives[archive])
    {
        list.push_back(entry.first);
    }
    return false;
}

bool CPackFile::LoadArchive(const std::string &path, bool asPatch)
{
    CPackState &state = State();
    if (state.archives.count(path) != 0)
    {
        return false;
    }
    // A path that does not open is tried again at the next lookup (a few system calls: the folders that confine are
    // held open); within a lookup round, not again.
    if (state.rounds > 0 && state.missingThisRound.count(path) != 0)
    {
        return true;
    }
    if (CFile::Open(path))
    {
        if (state.rounds > 0)
        {
            state.missingThisRound.insert(path);
        }
        return true;
    }
    // Recorded before anything is read: a file that is no archive stays mounted with no entries.
    state.archiveLengths.insert(path.size());
    const bool failed = MountIndex(path, state.archives.emplace(path, EntryMap(11)).first->second);
    // The index reader moved the stream freely.
    GetStream()->m_position = -1;
    if (failed)
    {
        return true;
    }
    if (asPatch)
    {
        return false;
    }
    // Every number is tried; a later patch replaces entries of earlier ones and of the archive.
    EntryMap &entries = state.archives[path];
    char patchName[32];
    for (int k = 0; k <= 999 && !SearchStopped(); ++k)
    {
        std::snprintf(patchName, sizeof(patchName), ".%03d", k);
        const std::string patch = path + patchName;
        if (!LoadArchive(patch, true))
        {
            for (const auto &entry : state.archives[patch])
            {
                entries[entry.first] = entry.second;
            }
            state.patches[path].push_back(patch);
        }
    }
    return false;
}

CPackFile::CSearch CPackFile::DescribeSearch(const std::string &name)
{
    CSearch search;
    bool hasSeparator = false;
    const std::string normalised = NormaliseName(name, hasSeparator);
    const int charset = GetHostPathCharset();
    CPackState &state = State();
    // An archive searched for the rest of the name; prefix is what the name says before that rest.
    const auto lookIn = [&](const std::string &archive, const std::string &prefix, const std::string &rest) {
        const auto mounted = state.archives.find(archive);
        // A file that is no archive stays mounted with no entries: it was not searched.
        if (mounted == state.archives.end() || mounted->second.empty())
        {
            return;
        }
        search.archives.push_back(archive);
        const auto patches = state.patches.find(archive);
        if (patches != state.patches.end())
        {
            search.archives.insert(search.archives.end(), patches->second.begin(), patches->second.end());
        }
        if (!search.caseName.empty())
        {
            return;
        }
        const std::string folded = FoldCase(rest, charset);
        const CFoldedIndex &index = FoldedIndexOf(archive, mounted->second, charset);
        const std::size_t hash = std::hash<std::string>()(folded);
        auto candidate = std::lower_bound(index.entries.begin(), index.entries.end(), hash,
                                          [](const auto &entry, std::size_t value) { return entry.first < value; });
        for (; candidate != index.entries.end() && candidate->first == hash; ++candidate)
        {
            const auto &entry = *candidate->second;
            if (entry.first.size() == rest.size() && entry.first != rest && FoldCase(entry.first, charset) == folded)
            {
                search.caseName = prefix.empty() ? entry.first : prefix + '\\' + entry.first;
                search.caseArchive = entry.second.m_archivePath;
                return;
            }
        }
    };
    lookIn(state.currentArchive, "", normalised);
    if (hasSeparator)
    {
        // Each leading folder may be an archive of its own; the name is walked once, its parts cut where they end.
        for (std::size_t end = normalised.find('\\'); end != std::string::npos; end = normalised.find('\\', end + 1))
        {
            if (end == 0 || end + 1 >= normalised.size() || normalised[end - 1] == '\\')
            {
                continue;
            }
            const std::string prefix = normalised.substr(0, end);
            const std::string rest = normalised.substr(end + 1);
            lookIn(prefix, prefix, rest);
            lookIn(prefix + kArchiveSuffix, prefix, rest);
        }
    }
    return search;
}

} // namespace tavmere
