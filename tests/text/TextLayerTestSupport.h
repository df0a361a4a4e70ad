// Shared by the text-layer tests and the benchmark: a font of fixed metrics (every full-width character as wide as
// the size, every ASCII character half as wide, each glyph a solid box one pixel inside its cell), a text layer
// over it, and readers that turn a laid-out page back into text.
#pragma once

#include "foundation/StringUtil.h"
#include "foundation/TweenRegistry.h"
#include "graphics/CLayerFactory.h"
#include "graphics/CSurface.h"
#include "platform/Charset.h"
#include "support/SceneInput.h"
#include "text/CFont.h"
#include "text/CFontRenderer.h"
#include "text/CLinkableTextLayer.h"

#include <memory>
#include <string>
#include <vector>

namespace tavmere
{
namespace testing
{

class CFixedMetricsFont : public CFont
{
public:
    bool Create(const std::string &, int, uint8_t size, bool, bool, bool) override
    {
        m_size = size;
        return false;
    }
    bool GetGlyph(uint16_t code, CGlyph &glyph) override
    {
        // DEL stands for a character the font lacks.
        if (m_size == 0 || code == 0x7F)
            return true;
        const int advance = code < 0x80 ? m_size / 2 : m_size;
        glyph = CGlyph();
        glyph.advance = advance;
        glyph.height = m_size;
        if (code == ' ' || advance < 3 || m_size < 3)
            return false;
        glyph.x = 1;
        glyph.y = 1;
        glyph.w = advance - 2;
        glyph.h = m_size - 2;
        glyph.bytesPerPixel = 1;
        glyph.pitch = glyph.w;
        m_bits.assign(size_t(glyph.w) * size_t(glyph.h), 255);
        glyph.bits = m_bits.data();
        return false;
    }

private:
    std::vector<uint8_t> m_bits;
};

// Game text from UTF-8 source text.
inline std::string Sjis(const std::string &utf8)
{
    return ConvertText(utf8, TEXT_ENCODING::UTF8, TEXT_ENCODING::SHIFT_JIS);
}

// The characters of a UTF-8 text, one string each.
inline std::vector<std::string> SplitUtf8(const std::string &text)
{
    std::vector<std::string> out;
    for (size_t pos = 0; pos < text.size();)
    {
        const size_t length = CharLength(text, pos, CHARSET::UTF8);
        out.push_back(text.substr(pos, length));
        pos += length;
    }
    return out;
}

inline std::shared_ptr<CFontRenderer> MakeFixedRenderer()
{
    return std::make_shared<CFontRenderer>(std::vector<std::shared_ptr<CFont>>{std::make_shared<CFixedMetricsFont>()},
                                           std::make_shared<CSurfaceFactory>());
}

// A description of one text tween.
inline CTextLayer::CTweenInfo TweenInfo(int param, int diff, int time, int delay, bool out = false)
{
    CTextLayer::CTweenInfo info;
    info.m_param = param;
    info.m_diff = diff;
    info.m_time = time;
    info.m_delay = delay;
    info.m_out = out;
    return info;
}

// A layer of the fixed-metrics font whose glyph layers draw on renderer (none: they draw nothing) and read the
// scene's input.
inline std::shared_ptr<CLinkableTextLayer> MakeFixedLayer(const std::shared_ptr<IGraphicsRenderer> &renderer = nullptr)
{
    return std::make_shared<CLinkableTextLayer>(MakeFixedRenderer(), MakeInputLayerFactory(renderer),
                                                std::make_shared<CSurfaceFactory>());
}

// A layer of the fixed-metrics font at 24 pixels, its box columns x rows full-width characters, its ruby rubySize
// pixels (0: none).
inline std::shared_ptr<CLinkableTextLayer> MakeFixedBoxLayer(int columns, int rows, int rubySize = 0)
{
    auto layer = MakeFixedLayer();
    CTextLayer::CProperty &p = layer->GetProperty();
    p.m_size = 24;
    p.m_rubySize = rubySize;
    p.m_width = columns * 24;
    p.m_height = rows * 24;
    return layer;
}

// The page as text: each line's base characters in order, named by index through chars (the text printed, one
// entry per character); an indent spacer shows as ">".
inline std::vector<std::string> PageText(const CTextLayer &layer, const std::vector<std::string> &chars)
{
    std::vector<std::string> lines;
    for (const auto &line : layer.GetLines())
    {
        std::string text;
        for (const auto &block : line->GetBlocks())
        {
            if (block->HasNoChars())
                text += ">";
            for (const auto &c : block->GetBaseChars())
            {
                const size_t index = size_t(c->GetIndex());
                text += index < chars.size() ? chars[index] : "?";
            }
        }
        lines.push_back(text);
    }
    return lines;
}

// Ends every tween left in the registry, so that one test's tweens never reach the next.
struct CTweenRegistryGuard
{
    ~CTweenRegistryGuard() { TweenRegistryClear(); }
};

} // namespace testing
} // namespace tavmere
