// Pack archives: mounting, patch merging, name lookup and reading entries through stdio.
#include "foundation/CPackFile.h"

#include "foundation/ByteOrder.h"
#include "foundation/CDynamicVariables.h"
#include "foundation/CSerializer.h"
#include "foundation/Log.h"
#include "foundation/StringUtil.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace tavmere
{

const uint8_t kPackIndexKey[20] = {0xEE, 0x88, 0xB3, 0x8A, 0xF2, 0xBE, 0xB9, 0x39, 0x47, 0x84,
                                   0x42, 0x7E, 0xC1, 0xA8, 0xDE, 0x32, 0x4C, 0x59, 0xA6, 0x65};
const char kPackIndexKeySetting[] = "PackIndexKey";

void GetPackIndexKey(uint8_t key[20])
{
    std::memcpy(key, kPackIndexKey, sizeof(kPackIndexKey));
    std::string text;
    if (CDynamicVariables::GetInstance()->TryGetString(kPackIndexKeySetting, text))
    {
        return;
    }
    uint8_t parsed[20];
    bool valid = text.size() == 40;
    for (std::size_t i = 0; valid && i < 20; ++i)
    {
        const std::string pair = text.substr(i * 2, 2);
        valid =
            std::isxdigit(static_cast<unsigned char>(pair[0])) && std::isxdigit(static_cast<unsigned char>(pair[1]));
        parsed[i] = static_cast<uint8_t>(std::strtoul(pair.c_str(), nullptr, 16));
    }
    if (!valid)
    {
        Log(LOG_WARNING, "%s must be 40 hex digits; the built-in pack key is used", kPackIndexKeySetting);
        return;
    }
    std::memcpy(key, parsed, sizeof(parsed));
}

namespace
{

using EntryMap = std::unordered_map<std::string, CPackFile::CHeader>;

// Process-wide: mounted archives by the path they were mounted under, names no archive holds, and the
// archive that every lookup tries first.
struct CPackState
{
    std::unordered_map<std::string, EntryMap> archives{11};
    std::unordered_set<std::string> notFound{11};
    std::string currentArchive = "root.pfs";
    // Streams of archive files whose entries were opened, so that opening an entry opens no file. Kept
    // to a few, since a game may have many patch archives; entries still open keep their own stream.
    std::unordered_map<std::string, std::shared_ptr<CFile::CStream>> streams;
};

constexpr std::size_t kMaxCachedStreams = 16;

CPackState &State()
{
    static CPackState state;
    return state;
}

const char kArchiveSuffix[] = ".pfs";
constexpr uint32_t kPf0NameSize = 260;
constexpr uint32_t kPf0RecordSize = kPf0NameSize + 8;

// Reads the little-endian values of an index block without ever stepping past its end.
class CIndexCursor
{
public:
    CIndexCursor(const uint8_t *data, std::size_t size) : m_data(data), m_size(size) {}

    std::size_t Remaining() const { return m_size - m_position; }

    bool ReadU32(uint32_t &value)
    {
        if (Remaining() < 4)
        {
            return false;
        }
        value = ReadLe32(m_data + m_position);
        m_position += 4;
        return true;
    }

    bool ReadBytes(std::string &out, uint32_t count)
    {
        if (Remaining() < count)
        {
            return false;
        }
        out.assign(reinterpret_cast<const char *>(m_data + m_position), count);
        m_position += count;
        return true;
    }

    bool Skip(uint64_t count)
    {
        if (Remaining() < count)
        {
            return false;
        }
        m_position += static_cast<std::size_t>(count);
        return true;
    }

    // The field index at the head of a tagged block: a count and that many (id, position) pairs, unused.
    bool SkipFieldIndex()
    {
        uint32_t pairs = 0;
        return ReadU32(pairs) && Skip(static_cast<uint64_t>(pairs) * 8);
    }

private:
    const uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
};

// Counts the damaged entries of an index. A large archive copied only in part has thousands, so the first
// few are logged one by one and the rest in one line when the mount ends.
class CDamagedEntries
{
public:
    explicit CDamagedEntries(const std::string &archive) : m_archive(archive) {}
    ~CDamagedEntries()
    {
        if (m_count > kLoggedOneByOne)
        {
            Log(LOG_WARNING, "pack archive %s: %u more damaged entries", m_archive.c_str(), m_count - kLoggedOneByOne);
        }
    }
    CDamagedEntries(const CDamagedEntries &) = delete;
    CDamagedEntries &operator=(const CDamagedEntries &) = delete;

    // Counts one more; true while it is still to be logged on its own.
    bool Count() { return ++m_count <= kLoggedOneByOne; }

private:
    static constexpr uint32_t kLoggedOneByOne = 10;
    const std::string &m_archive;
    uint32_t m_count = 0;
};

bool EntryFits(const std::string &archive, const std::string &name, uint64_t offset, uint64_t size, uint64_t fileSize,
               CDamagedEntries &damaged)
{
    if (offset + size <= fileSize)
    {
        return true;
    }
    if (damaged.Count())
    {
        Log(LOG_WARNING, "pack archive %s: entry %s lies outside the file (offset %llu, size %llu, file %llu); skipped",
            archive.c_str(), name.c_str(), static_cast<unsigned long long>(offset),
            static_cast<unsigned long long>(size), static_cast<unsigned long long>(fileSize));
    }
    return false;
}

// Parses a plain "pf1" to "pf3" index block: the field index, then the entry count and the records. A
// record that does not fit ends the list (the entries before it stay); a name stored twice keeps its first
// record.
void ParseIndexBlock(const std::string &archive, const std::vector<uint8_t> &block, bool withHeaders, uint64_t fileSize,
                     EntryMap &entries, CDamagedEntries &damaged)
{
    CIndexCursor cursor(block.data(), block.size());
    uint32_t count = 0;
    if (!cursor.SkipFieldIndex() || !cursor.ReadU32(count))
    {
        if (!block.empty())
        {
            Log(LOG_WARNING, "pack archive %s: index block is cut short; no entries", archive.c_str());
        }
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t nameLength = 0;
        std::string name;
        if (!cursor.ReadU32(nameLength) || !cursor.ReadBytes(name, nameLength))
        {
            Log(LOG_WARNING, "pack archive %s: index ends inside entry %u of %u; the rest is ignored", archive.c_str(),
                i, count);
            return;
        }
        uint32_t offset = 0;
        uint32_t size = 0;
        if (withHeaders)
        {
            // The header is an object value: its length, then a tagged block of its own holding the
            // stored archive path (ignored), the offset and the size.
            uint32_t objectLength = 0;
            std::string object;
            if (!cursor.ReadU32(objectLength) || !cursor.ReadBytes(object, objectLength))
            {
                Log(LOG_WARNING, "pack archive %s: index ends inside entry %u of %u; the rest is ignored",
                    archive.c_str(), i, count);
                return;
            }
            CIndexCursor header(reinterpret_cast<const uint8_t *>(object.data()), object.size());
            uint32_t pathLength = 0;
            if (!header.SkipFieldIndex() || !header.ReadU32(pathLength) || !header.Skip(pathLength) ||
                !header.ReadU32(offset) || !header.ReadU32(size))
            {
                if (damaged.Count())
                {
                    Log(LOG_WARNING, "pack archive %s: header of entry %s is cut short; skipped", archive.c_str(),
                        name.c_str());
                }
                continue;
            }
        }
        else if (!cursor.ReadU32(offset) || !cursor.ReadU32(size))
        {
            Log(LOG_WARNING, "pack archive %s: index ends inside entry %u of %u; the rest is ignored", archive.c_str(),
                i, count);
            return;
        }
        if (EntryFits(archive, name, offset, size, fileSize, damaged))
        {
            entries.emplace(name, CPackFile::CHeader(archive, offset, size));
        }
    }
}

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

std::string JoinComponents(const std::vector<std::string> &components, std::size_t begin, std::size_t end)
{
    std::string joined;
    for (std::size_t i = begin; i < end; ++i)
    {
        if (i > begin)
        {
            joined += '\\';
        }
        joined += components[i];
    }
    return joined;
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

void CPackFile::ClearCache()
{
    State().archives.clear();
    State().notFound.clear();
    State().streams.clear();
}

void CPackFile::SetCurrentArchivePath(const std::string &path)
{
    State().currentArchive = path;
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

    // Components are split with Shift_JIS awareness: a trail byte 0x5C is no separator.
    std::vector<std::string> components;
    SplitTokens(normalised.c_str(), components, "\\");

    const auto lookIn = [&](const std::string &archive, std::size_t split) -> const CHeader * {
        const auto mounted = state.archives.find(archive);
        if (mounted == state.archives.end())
        {
            return nullptr;
        }
        const auto found = mounted->second.find(JoinComponents(components, split, components.size()));
        return found == mounted->second.end() ? nullptr : &found->second;
    };

    for (std::size_t split = 1; split <= components.size(); ++split)
    {
        const std::string prefix = JoinComponents(components, 0, split);
        std::string archive = prefix;
        if (state.archives.count(archive) == 0)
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

    for (std::size_t split = 1; split <= components.size(); ++split)
    {
        const std::string prefix = JoinComponents(components, 0, split);
        std::string archive = prefix;
        if (LoadArchive(archive))
        {
            archive += kArchiveSuffix;
            if (LoadArchive(archive))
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

    state.notFound.insert(normalised);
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
    if (CFile::Open(path))
    {
        return true;
    }
    // Recorded before anything is read: a file that is no archive stays mounted with no entries.
    state.archives.emplace(path, EntryMap(11));
    const bool failed = MountIndex(path);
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
    for (int k = 0; k <= 999; ++k)
    {
        std::snprintf(patchName, sizeof(patchName), ".%03d", k);
        const std::string patch = path + patchName;
        if (!LoadArchive(patch, true))
        {
            for (const auto &entry : state.archives[patch])
            {
                entries[entry.first] = entry.second;
            }
        }
    }
    return false;
}

// Reads the index of the archive open on this object into the table; true when it is no archive or its
// "pf0" index is cut short.
bool CPackFile::MountIndex(const std::string &path)
{
    std::FILE *handle = GetHandle();
    EntryMap &entries = State().archives[path];

    if (std::fseek(handle, 0, SEEK_END) != 0)
    {
        return true;
    }
    const long endPosition = std::ftell(handle);
    if (endPosition < 0)
    {
        return true;
    }
    const uint64_t fileSize = static_cast<uint64_t>(endPosition);
    std::fseek(handle, 0, SEEK_SET);

    const auto readAt = [&](uint64_t position, void *buffer, std::size_t count) {
        return position + count <= fileSize && std::fseek(handle, static_cast<long>(position), SEEK_SET) == 0 &&
               std::fread(buffer, 1, count, handle) == count;
    };

    CDamagedEntries damaged(path);
    uint8_t magic[4] = {0, 0, 0, 0};
    if (!readAt(0, magic, 3))
    {
        Log(LOG_TRACE, "pack archive %s: too short to be an archive", path.c_str());
        return true;
    }

    // Behind an executable the archive starts at a base offset: a Windows executable keeps it in its
    // header's reserved word at 28 (or, when that is 0, in the file's last four bytes); for our own ELF
    // executable it is always in the last four bytes.
    uint64_t base = 0;
    uint8_t word[4] = {0, 0, 0, 0};
    const bool windowsExecutable = magic[0] == 'M' && magic[1] == 'Z';
    uint8_t elf[4] = {0, 0, 0, 0};
    const bool elfExecutable = readAt(0, elf, 4) && std::memcmp(elf,
                                                                "\x7f"
                                                                "ELF",
                                                                4) == 0;
    if (windowsExecutable || elfExecutable)
    {
        if (windowsExecutable && readAt(28, word, 4))
        {
            base = ReadLe32(word);
        }
        if (base == 0)
        {
            if (fileSize < 4 || !readAt(fileSize - 4, word, 4))
            {
                return true;
            }
            base = ReadLe32(word);
        }
        std::memset(magic, 0, sizeof(magic));
        if (base == 0 || !readAt(base, magic, 3))
        {
            Log(LOG_TRACE, "pack archive %s: executable with no archive appended", path.c_str());
            return true;
        }
    }

    const int kind = std::memcmp(magic, "pf0", 4) == 0   ? 0
                     : std::memcmp(magic, "pf1", 4) == 0 ? 1
                     : std::memcmp(magic, "pf2", 4) == 0 ? 2
                     : std::memcmp(magic, "pf3", 4) == 0 ? 3
                                                         : -1;
    if (kind < 0)
    {
        Log(LOG_TRACE, "pack archive %s: no archive magic", path.c_str());
        return true;
    }

    // A count or length that cannot be read counts as 0: the file ends inside the 7-byte header.
    uint32_t countOrLength = 0;
    if (readAt(base + 3, word, 4))
    {
        countOrLength = ReadLe32(word);
    }
    else
    {
        Log(LOG_WARNING, "pack archive %s: %llu bytes are too short for the archive header", path.c_str(),
            static_cast<unsigned long long>(fileSize - base));
    }

    if (kind == 0)
    {
        // Records are read up to what the file holds; a count that promises more is a cut-short index.
        const uint64_t available = fileSize - (base + 7 <= fileSize ? base + 7 : fileSize);
        const uint64_t whole = available / kPf0RecordSize;
        const uint32_t records = whole < countOrLength ? static_cast<uint32_t>(whole) : countOrLength;
        std::vector<uint8_t> table(static_cast<std::size_t>(records) * kPf0RecordSize);
        if (records > 0 && !readAt(base + 7, table.data(), table.size()))
        {
            return true;
        }
        for (uint32_t i = 0; i < records; ++i)
        {
            const uint8_t *record = table.data() + static_cast<std::size_t>(i) * kPf0RecordSize;
            const void *terminator = std::memchr(record, 0, kPf0NameSize);
            const std::size_t nameLength =
                terminator ? static_cast<const uint8_t *>(terminator) - record : std::size_t(kPf0NameSize);
            const std::string name(reinterpret_cast<const char *>(record), nameLength);
            if (!terminator && damaged.Count())
            {
                Log(LOG_WARNING, "pack archive %s: entry %u has a name without terminator", path.c_str(), i);
            }
            const uint64_t offset = base + ReadLe32(record + kPf0NameSize);
            const uint32_t size = ReadLe32(record + kPf0NameSize + 4);
            if (EntryFits(path, name, offset, size, fileSize, damaged) && offset <= UINT32_MAX)
            {
                entries[name] = CHeader(path, static_cast<uint32_t>(offset), size);
            }
        }
        if (records < countOrLength)
        {
            Log(LOG_WARNING, "pack archive %s: index announces %u entries, the file holds %u", path.c_str(),
                countOrLength, records);
            return true;
        }
        return false;
    }

    // "pf1" to "pf3": a tagged block of length L. Its offsets count from the start of the file.
    const uint64_t blockStart = base + 7;
    if (blockStart > fileSize)
    {
        return true;
    }
    if (countOrLength > fileSize - blockStart)
    {
        Log(LOG_WARNING, "pack archive %s: index length %u runs past the end of the file", path.c_str(), countOrLength);
        return true;
    }
    std::vector<uint8_t> block(countOrLength);
    if (!block.empty() && !readAt(blockStart, block.data(), block.size()))
    {
        return true;
    }
    if (kind == 3)
    {
        uint8_t key[20];
        GetPackIndexKey(key);
        for (std::size_t i = 0; i < block.size(); ++i)
        {
            block[i] ^= key[i % sizeof(key)];
        }
    }
    ParseIndexBlock(path, block, kind >= 2, fileSize, entries, damaged);
    return false;
}

} // namespace tavmere
