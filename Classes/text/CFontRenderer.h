// The glyph renderer: turns a character code, in the style set on it, into a decorated cell (shadow, outline,
// underline, strike-out, colours) of a shared 32-bit atlas page. Cells are cached process-wide and shared by
// every renderer; nothing is ever evicted.
#pragma once

#include "foundation/CRect.h"
#include "foundation/EnumFlags.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace tavmere
{

class CFont;
class ISurface;
class ISurfaceFactory;

class CFontRenderer
{
public:
    // Style bits of the renderer. Text settings use another layout (CTextLayer::CProperty::STYLE).
    enum class STYLE : uint8_t
    {
        NONE = 0,
        BOLD = 0x01,
        ITALIC = 0x02,
        UNDERLINE = 0x04,
        STRIKEOUT = 0x08,
        SHADOW = 0x10,
        OUTLINE = 0x20,
        MONO = 0x40, // 1-bit glyphs
    };

    // The image of one glyph: a rectangle of a shared surface. No surface means no glyph.
    class CClippedSurface
    {
    public:
        CClippedSurface() = default;
        CClippedSurface(std::shared_ptr<ISurface> surface, const CRect &rect)
            : m_surface(std::move(surface)), m_rect(rect)
        {}
        CClippedSurface(const CClippedSurface &) = default;
        CClippedSurface &operator=(const CClippedSurface &) = default;
        virtual ~CClippedSurface() = default;

        bool IsEmpty() const { return !m_surface; }

        std::shared_ptr<ISurface> m_surface;
        CRect m_rect; // all zero without a glyph
    };

    // One sequence of atlas pages: cells are packed on shelves with a one-pixel gap between cells and between
    // shelves; a full page is retired (it lives on in the cells that use it) and a new one started. A page is
    // cleared row by row as its shelves reach down, so that the rows no cell has reached yet are never touched
    // (a whole page at once is a megabyte of memory written before the first glyph).
    class CAtlas
    {
    public:
        CAtlas(std::shared_ptr<ISurfaceFactory> surfaceFactory, int width, int height);
        virtual ~CAtlas() = default;
        CAtlas(const CAtlas &) = delete;
        CAtlas &operator=(const CAtlas &) = delete;

        // A w x h cell of the current page; the caller keeps w and h within the page size.
        CClippedSurface Allocate(int w, int h);

    private:
        void StartPage();
        // Clears the page's rows down to the one before the given row.
        void ClearRowsTo(int row);

        std::shared_ptr<ISurfaceFactory> m_surfaceFactory;
        int m_width;
        int m_height;
        std::shared_ptr<ISurface> m_surface;
        int m_shelfHeight = 0;
        int m_cursorX = 0;
        int m_cursorY = 0;
        int m_clearedRows = 0;
    };

    // Side of the atlas pages the renderer makes. A cell larger than a page gets a surface of its own.
    static constexpr int PAGE_SIZE = 512;
    // Largest side of a glyph cell. Fonts of up to 255 pixels stay far below it; a damaged font file that claims
    // a larger glyph is refused rather than given a surface of hundreds of megabytes.
    static constexpr int MAX_CELL_SIDE = 2048;

    // fonts in the order they are asked (the engine gives FreeType, pre-rendered, system).
    CFontRenderer(std::vector<std::shared_ptr<CFont>> fonts, std::shared_ptr<ISurfaceFactory> surfaceFactory);
    virtual ~CFontRenderer();
    CFontRenderer(const CFontRenderer &) = delete;
    CFontRenderer &operator=(const CFontRenderer &) = delete;

    virtual int GetCharset() const { return m_charset; }
    // Stores the CHARSET value and hands it to every font.
    virtual void SetCharset(int charset);

    // Stores face, size and the bold, italic, underline, strike-out and mono bits (shadow and outline stay),
    // then asks the fonts in order to make the face: the first that succeeds becomes the current font and
    // false is returned. When none succeeds the current font stays as it was and true is returned. The font that
    // made a face is remembered (until the charset changes): asked for the same face again, the renderer goes to
    // it first and asks the others, in order, only when it refuses now.
    bool SetFont(const std::string &face, int gdiCharset, uint8_t size, bool bold, bool italic, bool underline,
                 bool strikeout, bool mono);
    const std::string &GetFace() const { return m_key.m_face; }
    uint8_t GetSize() const { return m_size; }
    bool IsBold() const;
    bool IsItalic() const;
    bool IsUnderline() const;
    bool IsStrikeout() const;
    STYLE GetStyle() const { return m_style; }
    void SetShadow(bool on);
    void SetOutline(bool on);

    // The 16-bit code of the character that starts at text: lead byte << 8 | trail byte (or the single byte)
    // for Shift_JIS and EUC-JP, the first UTF-16 unit for UTF-8 (a high surrogate above U+FFFF), 0 otherwise.
    uint16_t GetCode(const char *text) const;

    // The cell of a code in the current style and colours (0xRRGGBB; the top byte is ignored when drawing).
    // Empty without a current font, for code 0 and for a glyph the font lacks; nothing is cached then.
    CClippedSurface RenderGlyph(uint16_t code, uint32_t color, uint32_t shadowColor, uint32_t outlineColor);

    // Bytes of pixel storage made for glyphs so far (atlas pages and cells of their own).
    static int64_t GetGlyphMemory();
    // Drops every cached cell, atlas and the memory count. Only tests and benchmarks call it: the engine keeps
    // glyphs for the life of the process.
    static void ResetGlyphCache();

    // The glyph-cache key. The charset and the font that drew the glyph are not part of it: renderers with the
    // same face, size, style and colours share cells.
    struct CGlyphKey
    {
        std::string m_face;
        uint32_t m_color = 0;
        uint32_t m_shadowColor = 0;
        uint32_t m_outlineColor = 0;
        uint32_t m_styleSizeCode = 0; // style << 24 | size << 16 | code

        void SetFace(const std::string &face);
        bool operator==(const CGlyphKey &other) const;
        // Boost's hash_combine over the face's hash and the four integers, in that order.
        size_t Hash() const;

        struct CHasher
        {
            size_t operator()(const CGlyphKey &key) const { return key.Hash(); }
        };

    private:
        size_t m_faceHash = 0; // kept so that a lookup does not hash the face again
    };

private:
    // Faces whose maker is remembered at most; the list starts again when it is full.
    static constexpr size_t MAX_REMEMBERED_FACES = 64;

    // The arguments of one SetFont that a font turns into a face (underline and strike-out are drawn by the
    // renderer, not by the font).
    struct CFaceRequest
    {
        std::string face;
        int gdiCharset;
        uint8_t size;
        bool bold;
        bool italic;
        bool mono;

        bool operator<(const CFaceRequest &other) const
        {
            return std::tie(face, gdiCharset, size, bold, italic, mono) <
                   std::tie(other.face, other.gdiCharset, other.size, other.bold, other.italic, other.mono);
        }
    };

    CClippedSurface MakeCell(int width, int height);

    std::vector<std::shared_ptr<CFont>> m_fonts;
    std::shared_ptr<ISurfaceFactory> m_surfaceFactory;
    std::shared_ptr<CFont> m_currentFont;
    int m_charset = 0;
    uint8_t m_size = 0;
    STYLE m_style = STYLE::NONE;
    // The face and the parts of the next lookup's key that do not change between glyphs.
    CGlyphKey m_key;
    // Which font of the list made each face asked for (its index); the fonts before it refused that face.
    std::map<CFaceRequest, size_t> m_madeBy;
};

template <> struct TIsFlagSet<CFontRenderer::STYLE> : std::true_type
{};

} // namespace tavmere
