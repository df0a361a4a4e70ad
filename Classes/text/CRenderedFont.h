// Pre-rendered fonts: one ".rft" file per face and pixel size ("<face>_<size>.rft") holding a ready-drawn image
// of every glyph cell, 8-bit grey or 32-bit colour.
#pragma once

#include "text/CFont.h"

#include <memory>
#include <string>

namespace tavmere
{

class CFileFactory;
class CImageLoaders;
class ISurface;

class CRenderedFont : public CFont
{
public:
    CRenderedFont(std::shared_ptr<CImageLoaders> imageLoaders, std::shared_ptr<CFileFactory> fileFactory);
    ~CRenderedFont() override;

    // Succeeds when "<face>_<size>.rft" opens: an "rft3" header gives the line metrics and the colour flag,
    // other versions have no lines. True on failure and for mono (there are no 1-bit forms); gdiCharset, bold
    // and italic are ignored.
    bool Create(const std::string &face, int gdiCharset, uint8_t size, bool bold, bool italic, bool mono) override;
    // Decodes the glyph's image: the whole cell, no offset. Spaces without an entry are present without image
    // (half-width: (size + 1) / 2 wide, full-width: size). An image whose pixel format is not the font's
    // (one byte grey, four bytes colour) is a missing glyph.
    bool GetGlyph(uint16_t code, CGlyph &glyph) override;
    void Reset();

    const std::string &GetFileName() const { return m_fileName; }
    bool IsColor32() const { return m_color32; }

private:
    std::shared_ptr<CImageLoaders> m_imageLoaders;
    std::shared_ptr<CFileFactory> m_fileFactory;
    std::string m_fileName;
    uint8_t m_renderedSize = 0;
    bool m_color32 = false;
    std::shared_ptr<ISurface> m_glyphSurface;
};

} // namespace tavmere
