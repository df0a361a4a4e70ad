// The operating system's installed fonts, the last font of every renderer: it accepts every face name (a name
// that is not installed is drawn with a substitute), so a text layer always has a font. Glyphs come with GDI's
// metrics: 65-level grey or 1-bit bitmaps, the cell as high as the font size, spaces by the average width.
#pragma once

#include "foundation/StringUtil.h"
#include "text/CFont.h"

#include <memory>
#include <string>
#include <vector>

namespace tavmere
{

namespace platform
{
class CSystemFontFace;
}

class CSystemFont : public CFont
{
public:
    CSystemFont();
    ~CSystemFont() override;

    // Always succeeds. face is in the font's character set (else taken as Shift_JIS, the set of the engine's
    // default face); gdiCharset 128 (Shift_JIS) asks for a face that covers Japanese when the name is not
    // installed. Underline and strike-out are the renderer's, never the face's.
    bool Create(const std::string &face, int gdiCharset, uint8_t size, bool bold, bool italic, bool mono) override;
    bool GetGlyph(uint16_t code, CGlyph &glyph) override;
    // Drops the faces made so far and the glyph buffer; the metrics stay until the next Create.
    void Release();

    // The installed face drawn (UTF-8), empty without one.
    std::string GetFamily() const;
    int GetAscent() const { return m_ascent; }
    int GetSpaceAdvance() const { return m_spaceAdvance; }
    int GetWideSpaceAdvance() const { return m_wideSpaceAdvance; }

private:
    // A face made before, with what it was made from.
    struct CKnownFace
    {
        std::string face;
        int charset = 0;
        uint8_t size = 0;
        bool bold = false;
        bool italic = false;
        bool japanese = false;
        std::unique_ptr<platform::CSystemFontFace> made;
    };
    // Faces kept for the next Create at most: message text switches between its text and ruby faces for every
    // ruby word, and finding and opening a face each time would cost more than the text's glyphs.
    static constexpr size_t MAX_KNOWN_FACES = 4;

    // The face of these arguments: a known one (moved to the front), else a new one.
    platform::CSystemFontFace *FindOrMake(const std::string &face, uint8_t size, bool bold, bool italic, bool japanese);

    // The most recently used first. m_face is the one the last Create found (the front one), null when it found none.
    std::vector<CKnownFace> m_faces;
    platform::CSystemFontFace *m_face = nullptr;
    bool m_mono = false;
    int m_ascent = 0;
    int m_spaceAdvance = 0;
    int m_wideSpaceAdvance = 0;
    std::unique_ptr<uint8_t[]> m_buffer;
    int m_capacity = 0;
};

// Appends to list the installed face names that pass the filters, each once, in the given CHARSET (names that do
// not convert are left out): skipVertical leaves out names beginning with '@', trueTypeOnly faces without
// scalable outlines, fixedPitchOnly proportional faces, shiftJisOnly faces that do not cover Japanese.
void EnumFontFaces(std::vector<std::string> &list, bool skipVertical, bool trueTypeOnly, bool fixedPitchOnly,
                   bool shiftJisOnly, int charset = CHARSET::SJIS);

} // namespace tavmere
