// Installed fonts, as the engine's system font sees them: fontconfig finds the face for a name (with the engine's
// rules for Windows face names and a Japanese fallback), FreeType draws it with metrics shaped like GDI's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tavmere
{
namespace platform
{

// GDI's text metrics of a face, in pixels. Line positions count upward from the baseline to the line's top row.
struct CSystemFontMetrics
{
    int ascent = 0;
    int descent = 0;
    int averageWidth = 0;
    int underscoreSize = 0;
    int underscorePosition = 0;
    int strikeoutSize = 0;
    int strikeoutPosition = 0;
};

// GDI's metrics of one glyph: the black box and its top-left corner relative to the pen on the baseline
// (originY upward), and the pen advance.
struct CSystemGlyphMetrics
{
    int blackBoxX = 0;
    int blackBoxY = 0;
    int originX = 0;
    int originY = 0;
    int cellIncX = 0;
};

// One installed face at one cell height (ascent + descent of the face's Windows metrics = height, as GDI maps a
// positive font height).
class CSystemFontFace
{
public:
    // family is UTF-8. A name that matches no installed face and no rule falls back to the default face (for
    // Japanese text the Japanese one) with one log line per name. Null only when no usable face is installed.
    static std::unique_ptr<CSystemFontFace> Create(const std::string &family, int height, bool bold, bool italic,
                                                   bool japanese);
    ~CSystemFontFace();
    CSystemFontFace(const CSystemFontFace &) = delete;
    CSystemFontFace &operator=(const CSystemFontFace &) = delete;

    const CSystemFontMetrics &GetMetrics() const { return m_metrics; }
    // The family and file drawn (UTF-8).
    const std::string &GetFamily() const { return m_family; }
    const std::string &GetFile() const { return m_file; }

    // GetGlyphOutline with GGO_GRAY8_BITMAP (mono false: one byte a pixel, 65 levels 0..64) or GGO_BITMAP (1 bit a
    // pixel, most significant first); rows top to bottom, each padded to four bytes. A character the face lacks
    // comes from the Japanese fallback face, else is the face's default glyph. Returns the bytes written, 0 for a
    // glyph without image (metrics still filled), -1 when it cannot be drawn or does not fit capacity.
    int GetGlyphOutline(char32_t character, bool mono, CSystemGlyphMetrics &metrics, uint8_t *buffer, int capacity);

    struct CImpl;

private:
    CSystemFontFace() = default;

    std::unique_ptr<CImpl> m_impl;
    CSystemFontMetrics m_metrics;
    std::string m_family;
    std::string m_file;
};

// One installed family (UTF-8 name: its Japanese name when it has one).
struct CInstalledFace
{
    std::string family;
    bool outline = false;    // scalable outlines (TrueType or OpenType)
    bool fixedPitch = false; // monospaced or dual-width
    bool japanese = false;   // covers Japanese
};

// Every installed family once, in the order fontconfig lists them.
std::vector<CInstalledFace> ListInstalledFaces();

// Reads fontconfig's configuration and font lists on a thread of its own, so that the first text finds them ready
// instead of waiting for them (a few milliseconds of every start). Started once, after the video driver has
// started: SDL's X11 driver switches the process's locale for a moment while it starts, which fontconfig's
// reading must not meet. FinishLoadingSystemFonts waits for the thread; a process that ends through exit() waits
// for it by itself.
void StartLoadingSystemFonts();
void FinishLoadingSystemFonts();

} // namespace platform
} // namespace tavmere
