// System fonts: installed faces with GDI's glyph metrics.
#include "text/CSystemFont.h"

#include "platform/Charset.h"
#include "platform/SystemFonts.h"
#include "text/GlyphCode.h"

#include <algorithm>

namespace tavmere
{

namespace
{

// GDI's character-set value for Shift_JIS; only this value makes Create ask for a face that covers
// Japanese.
constexpr int kShiftJisCharset = 128;

// A face name of game text as UTF-8. The engine's default face is Shift_JIS in every game, so a name that is not
// valid in the game's set is tried as Shift_JIS before its bad bytes are replaced.
std::string FaceToUtf8(const std::string &face, int charset)
{
    std::string utf8;
    if (TryConvertText(face, GetCharsetEncoding(charset), TEXT_ENCODING::UTF8, utf8))
        return utf8;
    if (TryConvertText(face, TEXT_ENCODING::SHIFT_JIS, TEXT_ENCODING::UTF8, utf8))
        return utf8;
    return ConvertText(face, GetCharsetEncoding(charset), TEXT_ENCODING::UTF8);
}

bool IsFullWidthSpace(uint16_t code, int charset)
{
    // Matches U+3000 under any charset, and the Shift_JIS double-byte space only when the text is
    // Shift_JIS.
    return code == 0x3000 || (code == 0x8140 && charset == CHARSET::SJIS);
}

} // namespace

CSystemFont::CSystemFont() = default;

CSystemFont::~CSystemFont()
{
    Release();
}

std::string CSystemFont::GetFamily() const
{
    return m_face ? m_face->GetFamily() : std::string();
}

void CSystemFont::Release()
{
    // m_face points into an entry owned by m_faces, so it is cleared together with them.
    m_face = nullptr;
    m_faces.clear();
    m_buffer.reset();
    m_capacity = 0;
    m_mono = false;
    m_ascent = 0;
}

platform::CSystemFontFace *CSystemFont::FindOrMake(const std::string &face, uint8_t size, bool bold, bool italic,
                                                   bool japanese)
{
    const auto known = std::find_if(m_faces.begin(), m_faces.end(), [&](const CKnownFace &k) {
        // The key includes the current m_charset, so the same face bytes under another charset
        // make a separate face.
        return k.size == size && k.bold == bold && k.italic == italic && k.japanese == japanese &&
               k.charset == m_charset && k.face == face;
    });
    if (known != m_faces.end())
    {
        // rotate moves the found entry to the front and shifts the entries before it back by one,
        // so the back one is always the least recently used.
        std::rotate(m_faces.begin(), known, known + 1);
        return m_faces.front().made.get();
    }
    std::unique_ptr<platform::CSystemFontFace> made =
        platform::CSystemFontFace::Create(FaceToUtf8(face, m_charset), size, bold, italic, japanese);
    // A failed creation is not cached, so the next Create with the same arguments tries again.
    if (!made)
        return nullptr;
    if (m_faces.size() >= MAX_KNOWN_FACES)
        m_faces.pop_back();
    m_faces.insert(m_faces.begin(), CKnownFace{face, m_charset, size, bold, italic, japanese, std::move(made)});
    return m_faces.front().made.get();
}

bool CSystemFont::Create(const std::string &face, int gdiCharset, uint8_t size, bool bold, bool italic, bool mono)
{
    m_face = FindOrMake(face, size, bold, italic, gdiCharset == kShiftJisCharset);
    m_ascent = 0;
    m_size = size;
    m_mono = mono;
    if (m_face)
    {
        // GDI gives line positions upward from the baseline; the renderer wants rows from the top of the cell.
        const platform::CSystemFontMetrics &metrics = m_face->GetMetrics();
        m_ascent = metrics.ascent;
        m_strikeoutSize = metrics.strikeoutSize;
        // For example ascent 20 and a strike-out 7 above the baseline give row 13.
        m_strikeoutPosition = m_ascent - metrics.strikeoutPosition;
        m_underlineSize = metrics.underscoreSize;
        m_underlinePosition = m_ascent - metrics.underscorePosition;
        m_spaceAdvance = metrics.averageWidth;
        m_wideSpaceAdvance = 2 * metrics.averageWidth;
    }
    // Room for two square cells of bytes: size 24 needs 1152. The buffer only grows, so a later
    // smaller size reuses it.
    const int needed = 2 * size * size;
    if (m_capacity < needed)
    {
        m_buffer.reset(new uint8_t[static_cast<size_t>(needed)]);
        m_capacity = needed;
    }
    return false;
}

bool CSystemFont::GetGlyph(uint16_t code, CGlyph &glyph)
{
    if (!m_face)
        return true;
    // Codes are turned into Unicode only for these three sets; under any other charset no glyph is
    // drawn.
    if (m_charset != CHARSET::SJIS && m_charset != CHARSET::EUC && m_charset != CHARSET::UTF8)
        return true;
    // Starts from a default glyph so no field of an earlier glyph is left behind.
    glyph = CGlyph();
    glyph.bytesPerPixel = 1;
    platform::CSystemGlyphMetrics metrics;
    const int bytes =
        m_face->GetGlyphOutline(GlyphCodeToUnicode(code, m_charset), m_mono, metrics, m_buffer.get(), m_capacity);
    if (bytes <= 0)
    {
        // No image: only spaces are glyphs then.
        if (code == 0x20)
            glyph.advance = m_spaceAdvance;
        else if (IsFullWidthSpace(code, m_charset))
            glyph.advance = m_wideSpaceAdvance;
        else
            return true;
        glyph.height = m_size;
        glyph.bytesPerPixel = 0;
        return false;
    }
    glyph.bits = m_buffer.get();
    glyph.advance = metrics.cellIncX;
    glyph.height = m_size;
    // A negative origin is clamped so the image starts at the cell's left edge; the top row is the
    // ascent minus the origin's height above the baseline, e.g. ascent 20 and originY 18 give row
    // 2.
    glyph.x = std::max(metrics.originX, 0);
    glyph.y = std::max(m_ascent - metrics.originY, 0);
    glyph.w = metrics.blackBoxX;
    glyph.h = metrics.blackBoxY;
    // Rows are padded to four bytes: a 1-bit row of width 10 rounds its bits up to one 32-bit
    // word, 4 bytes, width 33 takes 8; a grey row of width 10 takes 12.
    glyph.pitch = m_mono ? ((glyph.w + 31) >> 3) & 0xFFFC : (glyph.w + 3) & 0xFFFC;
    // The cell grows to hold the whole image, so nothing drawn leaves it.
    glyph.advance = std::max(glyph.advance, glyph.x + glyph.w);
    glyph.height = std::max(glyph.height, glyph.y + glyph.h);
    if (!m_mono)
    {
        // 65 grey levels (0..64) spread over 0..255.
        for (int i = 0; i < glyph.h; ++i)
        {
            uint8_t *row = m_buffer.get() + static_cast<size_t>(i) * glyph.pitch;
            for (int j = 0; j < glyph.w; ++j)
                row[j] = static_cast<uint8_t>(std::min(row[j] * 4, 255));
        }
    }
    // True, a missing glyph, when the cell has no width or no height.
    return glyph.advance < 1 || glyph.height < 1;
}

void EnumFontFaces(std::vector<std::string> &list, bool skipVertical, bool trueTypeOnly, bool fixedPitchOnly,
                   bool shiftJisOnly, int charset)
{
    for (const platform::CInstalledFace &face : platform::ListInstalledFaces())
    {
        if ((trueTypeOnly && !face.outline) || (fixedPitchOnly && !face.fixedPitch) || (shiftJisOnly && !face.japanese))
            continue;
        std::string name;
        // Family names are UTF-8; a face whose name does not convert to the caller's charset is
        // left out.
        if (!TryConvertText(face.family, TEXT_ENCODING::UTF8, GetCharsetEncoding(charset), name))
            continue;
        if (skipVertical && !name.empty() && name[0] == '@')
            continue;
        // Names already in list before the call are also kept from being added twice.
        if (std::find(list.begin(), list.end(), name) == list.end())
            list.push_back(name);
    }
}

} // namespace tavmere
