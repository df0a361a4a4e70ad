// Pre-rendered fonts from ".rft" files.
#include "text/CRenderedFont.h"

#include "foundation/CIni.h"
#include "foundation/Log.h"
#include "graphics/CImageLoaders.h"
#include "graphics/CSurface.h"
#include "text/CRenderedFontFile.h"

#include <vector>

namespace tavmere
{

CRenderedFont::CRenderedFont(std::shared_ptr<CImageLoaders> imageLoaders, std::shared_ptr<CFileFactory> fileFactory)
    : m_imageLoaders(std::move(imageLoaders)), m_fileFactory(std::move(fileFactory)),
      m_glyphSurface(std::make_shared<CSurface>())
{}

CRenderedFont::~CRenderedFont()
{
    Reset();
}

void CRenderedFont::Reset()
{
    m_fileName.clear();
    m_color32 = false;
}

bool CRenderedFont::Create(const std::string &face, int gdiCharset, uint8_t size, bool bold, bool italic, bool mono)
{
    (void)gdiCharset;
    (void)bold;
    (void)italic;
    if (mono)
        return true;
    Reset();
    // Face "gothic" at size 24 opens "gothic_24.rft".
    m_fileName = face + "_" + std::to_string(size) + ".rft";
    m_renderedSize = size;

    CRenderedFontFile view(m_fileFactory);
    // A zero result means success: the file has an entry for code 0.
    if (!view.Open(m_fileName, 0))
    {
        // Only "rft3" files have an entry for code 0: their header.
        const int32_t length = view.GetSize();
        // One zero byte more than the length, so the text handed to the parser is always
        // terminated.
        std::vector<char> text(static_cast<size_t>(length >= 0 ? length : 0) + 1, '\0');
        // A header that is too long or cannot be read whole is replaced by empty text.
        if (length > int32_t(CRenderedFontFile::MAX_HEADER_BYTES) || view.Read(text.data(), uint32_t(length)) != length)
            text.assign(1, '\0');
        view.Close();
        CIni ini;
        ini.Parse(text.data());
        m_strikeoutSize = ini.GetInt("FONT", "STRIKEOUT_SIZE");
        m_strikeoutPosition = ini.GetInt("FONT", "STRIKEOUT_POSITION");
        m_underlineSize = ini.GetInt("FONT", "UNDERSCORE_SIZE");
        m_underlinePosition = ini.GetInt("FONT", "UNDERSCORE_POSITION");
        m_color32 = ini.GetBool("FONT", "COLOR_32");
        return false;
    }
    // Without a header, opening the entry for 'A' tests that the file exists at all. When it does
    // not, the renderer asks its next font.
    if (view.Open(m_fileName, 'A'))
        return true;
    m_strikeoutSize = m_strikeoutPosition = m_underlineSize = m_underlinePosition = 0;
    m_color32 = view.IsColor32();
    return false;
}

bool CRenderedFont::GetGlyph(uint16_t code, CGlyph &glyph)
{
    auto view = std::make_shared<CRenderedFontFile>(m_fileFactory);
    // A code with no entry gets an empty glyph only for spaces. An ASCII space at size 24 advances
    // (24 + 1) / 2 = 12, at size 25 it advances 13, and an ideographic space advances the full
    // size.
    if (view->Open(m_fileName, code))
    {
        glyph = CGlyph();
        glyph.height = m_renderedSize;
        if (code == 0x20)
            glyph.advance = (m_renderedSize + 1) / 2;
        else if (code == 0x3000 || (code == 0x8140 && m_charset == CHARSET::SJIS))
            glyph.advance = m_renderedSize;
        else
            return true;
        return false;
    }
    if (!m_imageLoaders || m_imageLoaders->Load(m_glyphSurface, view))
        return true;
    const int bytesPerPixel = m_color32 ? 4 : 1;
    const ISurface::PIXEL_BITS expected = m_color32 ? ISurface::BITS_32 : ISurface::BITS_8;
    // The image must have the depth the header or file announced, or the glyph is refused.
    if (m_glyphSurface->GetPixelBits() != expected || !m_glyphSurface->GetLine(0))
    {
        Log(LOG_WARNING, "pre-rendered font %s: the image of code 0x%04X is not %s", m_fileName.c_str(), code,
            m_color32 ? "32-bit colour with alpha" : "8-bit grey");
        return true;
    }
    glyph = CGlyph();
    // The bits point into the one shared glyph surface, so they stay valid only until the next
    // GetGlyph loads over it.
    glyph.bits = m_glyphSurface->GetLine(0);
    glyph.w = glyph.advance = m_glyphSurface->GetWidth();
    glyph.h = glyph.height = m_glyphSurface->GetHeight();
    glyph.bytesPerPixel = bytesPerPixel;
    glyph.pitch = m_glyphSurface->GetPitch();
    return false;
}

} // namespace tavmere
