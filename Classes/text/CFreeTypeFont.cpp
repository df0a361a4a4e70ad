// Fonts from font files through FreeType.
#include "text/CFreeTypeFont.h"

#include "files/CFile.h"
#include "files/CFileFactory.h"
#include "foundation/Log.h"
#include "text/CFontRenderer.h"
#include "text/GlyphCode.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_OUTLINE_H

#include <algorithm>
#include <set>

namespace tavmere
{

namespace
{

// Every live object, so that one can find face bytes another has read already.
std::set<CFreeTypeFont *> &LiveFonts()
{
    static std::set<CFreeTypeFont *> fonts;
    return fonts;
}

// The levels FT_Bitmap_Convert leaves (0 .. grays - 1) spread over 0..255.
void SpreadLevels(std::vector<uint8_t> &pixels, int grays)
{
    // A single level (grays 0 or 1) has nothing to spread and would divide by zero at grays - 1,
    // and 256 levels already fill 0..255. With 4 levels, for instance, level 1 becomes 1 * 255 / 3
    // = 85 and level 3 becomes 255.
    if (grays <= 1 || grays == 256)
        return;
    for (uint8_t &v : pixels)
        v = static_cast<uint8_t>(std::min(255, v * 255 / (grays - 1)));
}

} // namespace

CFreeTypeFont::CFreeTypeFont(const std::shared_ptr<CFileFactory> &fileFactory)
    : m_file(fileFactory ? fileFactory->Create() : nullptr)
{
    // The font is registered before FreeType starts, so a font whose library failed is still in
    // the set; its m_faceBytes stays null, so it is never matched in Create.
    LiveFonts().insert(this);
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
    {
        Log(LOG_ERROR, "FreeType could not be started; font files cannot be drawn");
        library = nullptr;
    }
    m_library = library;
}

CFreeTypeFont::~CFreeTypeFont()
{
    // Ends the face too; the bytes it was made from go after it.
    if (m_library)
        FT_Done_FreeType(m_library);
    LiveFonts().erase(this);
}

std::shared_ptr<const std::vector<uint8_t>> CFreeTypeFont::ReadFace(const std::string &face)
{
    // No file object, or a failed open (a nonzero result), gives null without a log: a missing
    // file only means the renderer asks its next font.
    if (!m_file || m_file->Open(face))
        return nullptr;
    const int32_t size = m_file->GetSize();
    if (size < 0 || size > MAX_FILE_BYTES)
    {
        Log(LOG_WARNING, "font file %s: size %d refused (at most %d bytes)", face.c_str(), size, MAX_FILE_BYTES);
        m_file->Close();
        return nullptr;
    }
    // The vector is zero-filled to the full size. A zero-byte file is never read and comes back as
    // an empty vector, which FreeType then refuses in Create.
    auto bytes = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(size));
    const int32_t read = size > 0 ? m_file->Read(bytes->data(), static_cast<uint32_t>(size)) : 0;
    m_file->Close();
    if (read != size)
    {
        Log(LOG_WARNING, "font file %s: %d of %d bytes read", face.c_str(), read, size);
        return nullptr;
    }
    return bytes;
}

bool CFreeTypeFont::Create(const std::string &face, int gdiCharset, uint8_t size, bool bold, bool italic, bool mono)
{
    (void)gdiCharset;
    (void)bold;
    (void)italic;
    // Mono is never served by FreeType here, so the request passes on to the renderer's next font.
    if (mono)
        return true;

    std::shared_ptr<const std::vector<uint8_t>> bytes;
    // m_faceName is set only when a face opened and cleared when it failed, so only fonts that
    // hold a working face are matched. The shared pointer keeps the bytes alive while any face
    // reads them. The font's own bytes are skipped, so asking for its current face again reads the
    // file again.
    for (const CFreeTypeFont *other : LiveFonts())
    {
        if (other != this && other->m_faceBytes && other->m_faceName == face)
        {
            bytes = other->m_faceBytes;
            break;
        }
    }
    if (!bytes)
        bytes = ReadFace(face);
    // When the file cannot be had, the previous face is kept and still draws glyphs.
    if (!bytes)
        return true;

    // The old face reads from the old bytes until it is ended.
    if (m_face)
    {
        FT_Done_Face(m_face);
        m_face = nullptr;
    }
    m_faceBytes = std::move(bytes);
    FT_Face ftFace = nullptr;
    // FreeType reads the face straight from this buffer without copying it, so m_faceBytes must
    // outlive m_face.
    if (!m_library ||
        FT_New_Memory_Face(m_library, m_faceBytes->data(), static_cast<FT_Long>(m_faceBytes->size()), 0, &ftFace) != 0)
    {
        Log(LOG_WARNING, "font file %s: FreeType cannot read it", face.c_str());
        ftFace = nullptr;
    }
    else if (ftFace->units_per_EM == 0)
    {
        // Bitmap-only formats have no em square to scale by.
        Log(LOG_WARNING, "font file %s: no outlines (units per em 0)", face.c_str());
        FT_Done_Face(ftFace);
        ftFace = nullptr;
    }
    if (!ftFace)
    {
        // The old face was already ended, so after this failure the font has no face and GetGlyph
        // fails until a later Create succeeds.
        m_faceBytes.reset();
        m_faceName.clear();
        return true;
    }
    m_face = ftFace;

    FT_Size_RequestRec request = {};
    // A cell request scales ascender minus descender to the height. The height is in 26.6 fixed
    // point (size 24 gives 1536), a zero width means the same as the height, and zero resolutions
    // mean the values are pixels.
    request.type = FT_SIZE_REQUEST_TYPE_CELL;
    request.width = 0;
    request.height = static_cast<FT_Long>(size) * 64;
    request.horiResolution = 0;
    request.vertResolution = 0;
    FT_Request_Size(m_face, &request);

    m_size = size;
    m_faceName = face;
    // Multiplied before dividing, so that precision is lost only once: an ascender of 880 in a
    // 1000-unit em at 20 pixels gives 17600 / 1000 = 17.
    m_baseline = m_face->ascender * m_face->size->metrics.y_ppem / m_face->units_per_EM;
    return false;
}

bool CFreeTypeFont::GetGlyph(uint16_t code, CGlyph &glyph)
{
    if (!m_face)
        return true;
    const char32_t character = GlyphCodeToUnicode(code, m_charset);
    if (FT_Load_Char(m_face, character, FT_LOAD_NO_HINTING) != 0)
        return true;
    const FT_GlyphSlot slot = m_face->glyph;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE)
    {
        // Measured before rendering: a damaged face can describe glyphs whose bitmaps would take gigabytes.
        FT_BBox box;
        FT_Outline_Get_CBox(&slot->outline, &box);
        if ((box.xMax - box.xMin) / 64 > CFontRenderer::MAX_CELL_SIDE ||
            (box.yMax - box.yMin) / 64 > CFontRenderer::MAX_CELL_SIDE)
            return true;
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
            return true;
    }

    const FT_Bitmap &bitmap = slot->bitmap;
    // Cleared so that no field of an earlier glyph is left over.
    glyph = CGlyph();
    glyph.bytesPerPixel = 1;
    // A positive pitch means rows run downward, so FreeType's buffer is used in place. It stays
    // valid only until the next glyph is loaded on this face.
    if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.pitch >= 0)
    {
        glyph.bits = bitmap.buffer;
        glyph.pitch = bitmap.pitch;
    }
    else if (bitmap.pixel_mode == FT_PIXEL_MODE_BGRA && bitmap.pitch >= 0)
    {
        glyph.bits = bitmap.buffer;
        glyph.pitch = bitmap.pitch;
        glyph.bytesPerPixel = 4;
    }
    else if (bitmap.rows > 0 && bitmap.width > 0)
    {
        // Embedded 1-, 2- or 4-bit strikes, upward rows: converted to one byte a pixel.
        FT_Bitmap grey;
        FT_Bitmap_Init(&grey);
        if (FT_Bitmap_Convert(m_library, &bitmap, &grey, 1) != 0)
        {
            FT_Bitmap_Done(m_library, &grey);
            return true;
        }
        // Copied out because the converted bitmap is freed below. The copy lives until the next
        // converted glyph.
        m_converted.assign(grey.buffer, grey.buffer + static_cast<size_t>(grey.pitch) * grey.rows);
        SpreadLevels(m_converted, grey.num_grays);
        glyph.bits = m_converted.data();
        glyph.pitch = grey.pitch;
        FT_Bitmap_Done(m_library, &grey);
    }
    glyph.advance = static_cast<int>(slot->advance.x >> 6);
    glyph.height = m_size;
    // A bitmap that reaches left of or above the cell is moved in, and the advance and height then
    // grow to hold it. With size 16, baseline 13, bitmap top 15 and 18 rows, y becomes 0 and the
    // height becomes 18.
    glyph.x = std::max(slot->bitmap_left, 0);
    glyph.y = std::max(m_baseline - slot->bitmap_top, 0);
    // With no usable bitmap (zero rows or width, such as a space), the glyph has no pixels but
    // keeps its advance.
    glyph.w = glyph.bits ? static_cast<int>(bitmap.width) : 0;
    glyph.h = glyph.bits ? static_cast<int>(bitmap.rows) : 0;
    glyph.advance = std::max(glyph.advance, glyph.x + glyph.w);
    glyph.height = std::max(glyph.height, glyph.y + glyph.h);
    return false;
}

} // namespace tavmere
