// Pack archive indexes: the "pf0" table and the "pf1" to "pf3" blocks (plain or scrambled with the key), read
// without ever stepping past what the file holds.
#include "files/CPackFile.h"

#include "foundation/ByteOrder.h"
#include "foundation/CDynamicVariables.h"
#include "foundation/Log.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tavmere
{

const uint8_t kPackIndexKey[20] = {0xEE, 0x88, 0xB3, 0x8A, 0xF2, 0xBE, 0xB9, 0x39, 0x47, 0x84,
                                   0x42, 0x7E, 0xC1, 0xA8, 0xDE, 0x32, 0x4C, 0x59, 0xA6, 0x65};
const char kPackIndexKeySetting[] = "PackIndexKey";

bool ParsePackIndexKey(const std::string &text, uint8_t key[20], std::string &problem)
{
    for (std::size_t i = 0; i < text.size() && i < 40; ++i)
    {
        if (!std::isxdigit(static_cast<unsigned char>(text[i])))
        {
            const unsigned char byte = static_cast<unsigned char>(text[i]);
            char shown[8];
            std::snprintf(shown, sizeof(shown), byte > 0x20 && byte < 0x7F ? "'%c'" : "byte %02X", byte);
            problem = "holds " + std::string(shown) + " at character " + std::to_string(i + 1) + ", not a hex digit";
            return false;
        }
    }
    if (text.size() != 40)
    {
        problem = "has " + std::to_string(text.size()) + " characters, not 40 hex digits";
        return false;
    }
    for (std::size_t i = 0; i < 20; ++i)
    {
        key[i] = static_cast<uint8_t>(std::strtoul(text.substr(i * 2, 2).c_str(), nullptr, 16));
    }
    return true;
}

void GetPackIndexKey(uint8_t key[20])
{
    std::memcpy(key, kPackIndexKey, sizeof(kPackIndexKey));
    std::string text;
    if (CDynamicVariables::GetInstance()->TryGetString(kPackIndexKeySetting, text))
    {
        return;
    }
    uint8_t parsed[20];
    std::string problem;
    if (!ParsePackIndexKey(text, parsed, problem))
    {
        Log(LOG_WARNING, "%s %s; the built-in pack key is used", kPackIndexKeySetting, problem.c_str());
        return;
    }
    std::memcpy(key, parsed, sizeof(parsed));
}
namespace
{

using EntryMap = CPackFile::EntryMap;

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
} // namespace

// Reads the index of the archive open on this object into the table; true when it is no archive or its
// "pf0" index is cut short.
bool CPackFile::MountIndex(const std::string &path, EntryMap &entries)
{
    std::FILE *handle = GetHandle();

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
