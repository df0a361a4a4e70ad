// A font of the engine's controls: a face at a pixel height whose glyphs are kept once drawn, measured and
// painted by Unicode character. The face is made on first use, so that controls nobody draws cost no font.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace tavmere
{

class CFont;
class CWidgetCanvas;

class CWidgetFont
{
public:
    // face in UTF-8 (a Windows face name is found through the system font's rules); height in pixels, 1 to 255.
    CWidgetFont(const std::string &face, int height, bool bold = false);
    ~CWidgetFont();
    CWidgetFont(const CWidgetFont &) = delete;
    CWidgetFont &operator=(const CWidgetFont &) = delete;

    const std::string &GetFace() const { return m_face; }
    int GetHeight() const { return m_height; }

    // The pen advance of a character; a character the face lacks is drawn as a box half the height wide.
    int GetAdvance(char32_t c);
    // Width of a run of characters.
    int Measure(const std::u32string &text);
    // Draws a character with its cell's top-left corner at (x, y) of the canvas's client coordinates; returns
    // the advance.
    int DrawChar(CWidgetCanvas &canvas, char32_t c, int x, int y, uint32_t rgb);
    // Draws a run of characters and returns the x after it.
    int DrawText(CWidgetCanvas &canvas, const std::u32string &text, int x, int y, uint32_t rgb);

    // The font of controls that were given none, and of dialogs' titles.
    static CWidgetFont &GetDefault();

    // Makes the fonts behind every widget font made afterwards (tests give fonts of fixed metrics); an empty
    // maker restores the system's installed fonts.
    using FontMaker = std::function<std::unique_ptr<CFont>()>;
    static void SetFontMaker(FontMaker maker);

private:
    struct CGlyphImage
    {
        int advance = 0;
        int x = 0;
        int y = 0;
        int w = 0;
        int h = 0;
        bool missing = false;
        std::vector<uint8_t> coverage; // w x h, 0..255
    };

    const CGlyphImage &Glyph(char32_t c);

    std::string m_face;
    int m_height;
    bool m_bold;
    bool m_created = false;
    std::unique_ptr<CFont> m_font;
    std::unordered_map<char32_t, CGlyphImage> m_glyphs;
};

} // namespace tavmere
