// Views of glyph images inside pre-rendered font files.
#include "text/CRenderedFontFile.h"

#include "files/CFileFactory.h"
#include "foundation/ByteOrder.h"
#include "foundation/CIni.h"
#include "foundation/Log.h"

#include <cstring>
#include <map>
#include <vector>

namespace tavmere
{

namespace
{

// A closed span of codes whose entries follow one another in the table, so its size is last -
// first + 1.
struct CRange
{
    uint16_t first;
    uint16_t last;
};

// Shift_JIS tables: ASCII, half-width katakana, the two double-byte blocks and the user-defined rows.
const CRange kRanges0[] = {{0x21, 0x7E}, {0xA1, 0xDF}, {0x8141, 0x9FFC}, {0xE040, 0xEAA4}, {0xF040, 0xF9FC}};
const CRange kRanges1[] = {{0x21, 0x7E}, {0xA1, 0xDF}, {0x8140, 0x9FFC}, {0xE040, 0xEAA4}, {0xF040, 0xF9FC}};
// "rft3": entry 0 is the header.
const CRange kRanges3[] = {{0, 0}, {0x21, 0x7E}, {0xA1, 0xDF}, {0x8140, 0x9FFC}, {0xE040, 0xEAA4}, {0xF040, 0xF9FC}};
// UTF-8 "rft3": UTF-16 units without controls, space, DEL and surrogates.
const CRange kRanges3Utf8[] = {{0, 0}, {0x21, 0x7E}, {0x80, 0xD7FF}, {0xE000, 0xFFFF}};

// Adds up the sizes of the ranges before the one holding code, then adds code's place inside it.
// For kRanges0, 0xA1 lies in the second range after the 94 codes 0x21..0x7E, giving entry 94. In
// kRanges3 the header's range comes first, so 0x21 gives entry 1 there.
template <size_t N> int IndexIn(const CRange (&ranges)[N], uint16_t code)
{
    int before = 0;
    for (const CRange &range : ranges)
    {
        if (code >= range.first && code <= range.last)
            return before + (code - range.first);
        before += range.last - range.first + 1;
    }
    // A code that falls between the ranges, such as 0x20, has no entry.
    return -1;
}

// Per name as given to Open: whether an "rft3" file's header names UTF-8. Read once, never refreshed.
std::map<std::string, bool> &Utf8Fonts()
{
    // A function-local static shared by every view and keyed by the name exactly as passed, so "a"
    // and "a.rft" are cached apart even when both open the same file.
    static std::map<std::string, bool> fonts;
    return fonts;
}

} // namespace

CRenderedFontFile::CRenderedFontFile(std::shared_ptr<CFileFactory> fileFactory) : m_fileFactory(std::move(fileFactory))
{}

int CRenderedFontFile::EntryIndex(int version, bool utf8, uint16_t code)
{
    switch (version)
    {
    case 0:
        return IndexIn(kRanges0, code);
    case 1:
        return IndexIn(kRanges1, code);
    case 3:
        return utf8 ? IndexIn(kRanges3Utf8, code) : IndexIn(kRanges3, code);
    default:
        return -1;
    }
}

// Without copyState the new view is unopened: m_inner is null, so Read returns 0 and Seek returns
// -1 until Open. With copyState both views hold the same inner file object, so seeking through one
// moves the position the other reads from.
std::shared_ptr<CFile> CRenderedFontFile::Clone(bool copyState) const
{
    auto view = std::make_shared<CRenderedFontFile>(m_fileFactory);
    if (copyState)
    {
        view->CopyFrom(*this);
        view->m_inner = m_inner;
        view->m_start = m_start;
        view->m_length = m_length;
        view->m_version = m_version;
        view->m_color32 = m_color32;
    }
    return view;
}

bool CRenderedFontFile::Open(const std::string &)
{
    return true;
}

// Reads the next four bytes of the whole file, not of the window, as a little-endian word; false
// on a short read.
bool CRenderedFontFile::ReadWord(uint32_t &value)
{
    uint8_t bytes[4];
    if (m_inner->Read(bytes, 4) != 4)
        return false;
    value = ReadLe32(bytes);
    return true;
}

// Entry 0 of an "rft3" table locates the header, so its offset and length are read right after the
// magic. The text must lie inside the file and be at most MAX_HEADER_BYTES long before it is read.
// Any failure caches false, which selects the Shift_JIS ranges.
bool CRenderedFontFile::IsUtf8Font(const std::string &name)
{
    auto known = Utf8Fonts().find(name);
    if (known != Utf8Fonts().end())
        return known->second;
    bool utf8 = false;
    uint32_t offset = 0;
    uint32_t length = 0;
    const int32_t size = m_inner->GetSize();
    if (m_inner->Seek(4, 0) == 0 && ReadWord(offset) && ReadWord(length) && size >= 0 && offset <= uint32_t(size) &&
        length <= uint32_t(size) - offset && length <= MAX_HEADER_BYTES && m_inner->Seek(int32_t(offset), 0) == 0)
    {
        // The extra zero byte ends the text for CIni::Parse.
        std::vector<char> text(length + 1, '\0');
        if (m_inner->Read(text.data(), length) == int32_t(length))
        {
            CIni ini;
            ini.Parse(text.data());
            utf8 = ini.GetString("FONT", "CHARSET") == "UTF-8";
        }
    }
    Utf8Fonts()[name] = utf8;
    return utf8;
}

bool CRenderedFontFile::Open(const std::string &name, uint16_t code)
{
    // Every field is reset first, so a failed Open leaves an empty window and default version and
    // colour flag.
    m_start = 0;
    m_length = 0;
    m_version = 0;
    m_color32 = false;
    m_inner = m_fileFactory ? m_fileFactory->Create() : nullptr;
    // CFile::Open returns true on failure, so the inner file is dropped only when both the bare
    // name and name + ".rft" fail to open.
    if (!m_inner || (m_inner->Open(name) && m_inner->Open(name + ".rft")))
    {
        m_inner.reset();
        return true;
    }
    char magic[4] = {};
    if (m_inner->Read(magic, 4) != 4)
    {
        m_inner.reset();
        return true;
    }
    bool utf8 = false;
    if (std::memcmp(magic, "rft0", 4) == 0)
        m_version = 0;
    else if (std::memcmp(magic, "rft1", 4) == 0)
        m_version = 1;
    else if (std::memcmp(magic, "rft2", 4) == 0)
    {
        // "rft2" uses the "rft1" code ranges; only the colour flag differs.
        m_version = 1;
        m_color32 = true;
    }
    else if (std::memcmp(magic, "rft3", 4) == 0)
    {
        m_version = 3;
        utf8 = IsUtf8Font(name);
    }
    else
    {
        m_inner.reset();
        return true;
    }

    // Entry i's two words start at byte 4 + 8i: in a UTF-8 "rft3" file, code 0x41 is entry 1 + 32
    // = 33, read at byte 268.
    const int index = EntryIndex(m_version, utf8, code);
    uint32_t start = 0;
    uint32_t length = 0;
    const int32_t size = m_inner->GetSize();
    if (index < 0 || m_inner->Seek(4 + 8 * index, 0) != 0 || !ReadWord(start) || !ReadWord(length))
    {
        m_inner.reset();
        return true;
    }
    // The window must lie inside the file, so that no read through it reaches past the file's end.
    if (size < 0 || start > uint32_t(size) || length > uint32_t(size) - start)
    {
        Log(LOG_WARNING, "pre-rendered font %s: the entry of code 0x%04X (%u bytes at %u) lies outside the file",
            name.c_str(), code, length, start);
        m_inner.reset();
        return true;
    }
    m_start = int32_t(start);
    m_length = int32_t(length);
    // Puts the inner file at the window's first byte, so the first read returns the start of the
    // glyph image.
    Seek(0, 0);
    return false;
}

int32_t CRenderedFontFile::Read(void *buffer, uint32_t count)
{
    if (!m_inner)
        return 0;
    const int32_t position = Tell();
    if (position < 0)
        return 0;
    // Tell keeps position within 0..m_length, so left cannot wrap; at the window's end it is 0 and
    // nothing is read.
    const uint32_t left = uint32_t(m_length - position);
    return m_inner->Read(buffer, count < left ? count : left);
}

int32_t CRenderedFontFile::Seek(int32_t offset, int origin)
{
    if (!m_inner)
        return -1;
    int64_t target = offset;
    switch (origin)
    {
    case 0:
        target += m_start;
        break;
    case 1:
    {
        // The target is checked against the window in whole-file terms before anything moves.
        const int32_t position = m_inner->Tell();
        target += position;
        if (position < 0 || target < m_start || target > int64_t(m_start) + m_length)
            return 0;
        break;
    }
    case 2:
        target += int64_t(m_start) + m_length;
        break;
    default:
        break;
    }
    // Summing in 64 bits keeps offset + m_start + m_length from overflowing before this range
    // check.
    if (target < 0 || target > INT32_MAX)
        return -1;
    return m_inner->Seek(int32_t(target), 0);
}

int32_t CRenderedFontFile::Tell()
{
    if (!m_inner)
        return -1;
    const int32_t position = m_inner->Tell();
    if (position < 0 || position < m_start || int64_t(position) > int64_t(m_start) + m_length)
        return -1;
    return position - m_start;
}

int32_t CRenderedFontFile::Close()
{
    // Close keeps the version and colour flag; it returns -1 when nothing is open.
    if (!m_inner)
        return -1;
    m_inner.reset();
    m_start = 0;
    m_length = 0;
    return 0;
}

} // namespace tavmere
