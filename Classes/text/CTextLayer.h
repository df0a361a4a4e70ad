// The message-text layer. So far only its record of text settings, which fonts, font tags and the backlog
// share; the layer itself (lines, blocks, characters) builds on it.
#pragma once

#include "foundation/EnumFlags.h"
#include "graphics/IDisplayObject.h"

#include <cstdint>
#include <string>

namespace tavmere
{

class CTextLayer
{
public:
    // Everything that shapes text in a layer: the layer box, the transform of the whole layer and of each
    // character, faces and sizes of text and ruby, spacing, colours (0xRRGGBB), alignment, style and
    // direction. A plain record: copying copies every field.
    class CProperty
    {
    public:
        // Style bits of text settings. The glyph renderer has a layout of its own (CFontRenderer::STYLE).
        enum class STYLE : int32_t
        {
            NONE = 0,
            SINGLE = 1,
            SHADOW = 2,
            OUTLINE = 4,
            BOLD = 8,
            ITALIC = 16,
            UNDERLINE = 32,
            STRIKEOUT = 64,
        };

        enum ALIGN : int32_t
        {
            ALIGN_LEFT = 0,
            ALIGN_CENTER = 1,
            ALIGN_RIGHT = 2,
            ALIGN_EQUALIZE = 3,
        };

        CProperty();
        CProperty(const CProperty &) = default;
        CProperty &operator=(const CProperty &) = default;
        ~CProperty() = default;

        // The face every layer starts with: "ＭＳ ゴシック" in Shift_JIS, whatever the game's character set.
        static const std::string &GetDefaultFace();

        int32_t m_left = 0;
        int32_t m_top = 0;
        int32_t m_width = 640;
        int32_t m_height = 480;
        int32_t m_entireAnchorX = 0;
        int32_t m_entireAnchorY = 0;
        bool m_anchorCenter = true;
        int32_t m_entireAlpha = 255;
        int32_t m_entireXScale = 0x10000; // 16.16 fixed point
        int32_t m_entireYScale = 0x10000;
        int32_t m_entireRotate = 0;
        IDisplayObject::LAYER_MODE m_layerMode = IDisplayObject::NORMAL;
        bool m_visible = true;
        int32_t m_alpha = 255;
        int32_t m_xScale = 0x10000;
        int32_t m_yScale = 0x10000;
        int32_t m_rotate = 0;
        std::string m_face;
        std::string m_rubyFace;
        uint8_t m_size = 24;
        uint8_t m_rubySize = 8;
        int32_t m_spaceTop = 0;
        int32_t m_spaceMiddle = 0;
        int32_t m_spaceBottom = 0;
        int32_t m_kerning = 0;
        int32_t m_rubyKerning = 0;
        uint32_t m_color = 0xFFFFFF;
        uint32_t m_shadowColor = 0;
        uint32_t m_outlineColor = 0;
        int32_t m_align = ALIGN_LEFT;
        STYLE m_style = STYLE::NONE;
        bool m_vertical = false;
        // Read by line wrapping and by the placing of the line-end glyph.
        bool m_hung = true;
    };
};

template <> struct TIsFlagSet<CTextLayer::CProperty::STYLE> : std::true_type
{};

} // namespace tavmere
