// Blocks and characters of a text layer: how a printed unit becomes glyph characters in the layer's current
// property (font selection, ruby placement, block size, line-break flags), and their display passes.
#include "text/CTextLayer.h"

#include "foundation/StringUtil.h"
#include "graphics/BoundsPolygon.h"
#include "graphics/DisplayObjectClone.h"
#include "graphics/FrameSignature.h"
#include "graphics/ILayer.h"
#include "graphics/ILayerFactory.h"
#include "graphics/ISurface.h"
#include "text/CFontRenderer.h"

#include <cmath>
#include <cstring>

namespace tavmere
{

namespace
{

using STYLE = CTextLayer::CProperty::STYLE;

// The GDI character set every face of a text layer is asked in (SHIFTJIS_CHARSET).
constexpr int kShiftJisCharset = 128;

bool HasStyle(const CTextLayer::CProperty &property, STYLE bit)
{
    return HasFlag(property.m_style, bit);
}

// Spreads the shorter row of a ruby block under or over the longer one: the free width is shared out as equal
// gaps before, between and after its characters, each character standing at the floor of a float position.
void Spread(std::vector<std::unique_ptr<CTextLayer::COneChar>> &chars, int freeWidth)
{
    // Shares the free width out as equal gaps before, between and after the characters. For
    // example, 3 characters of advance 8 with free width 10 get a gap of 2.5, so the positions
    // 2.5, 13 and 23.5 floor to x = 2, 13 and 23, leaving 2.5 after the last character. The
    // divisor is at least 1, and an empty row skips the loop.
    const float gap = static_cast<float>(static_cast<double>(freeWidth) / static_cast<double>(chars.size() + 1));
    float position = gap;
    for (auto &c : chars)
    {
        c->SetOffset(static_cast<int>(std::floor(position)), c->GetOffsetY());
        position += static_cast<float>(c->GetAdvance()) + gap;
    }
}

void SideBySide(std::vector<std::unique_ptr<CTextLayer::COneChar>> &chars)
{
    // Packs the characters from x = 0. Each x is the sum of the advances before it, kerning
    // included, and each y is kept.
    int x = 0;
    for (auto &c : chars)
    {
        c->SetOffset(x, c->GetOffsetY());
        x += c->GetAdvance();
    }
}

} // namespace

// ---- characters ----

CTextLayer::COneChar::COneChar(CTextLayer *layer, uint16_t code, bool isRuby)
{
    const CProperty &p = layer->m_property;
    // Takes the layer's running count as its index and bumps the count at the end even when no
    // glyph is made, so characters made one after another get consecutive indices.
    m_index = layer->m_charCount;
    m_restAlpha = p.m_alpha;
    m_restXScale = p.m_xScale;
    m_restYScale = p.m_yScale;
    m_restRotate = p.m_rotate;
    // Without a renderer or a layer factory, or when the rendered cell is empty, the character has
    // no glyph and an advance of 0, so it draws nothing, adds no bounds and takes no width.
    if (layer->m_fontRenderer && layer->m_layerFactory)
    {
        const CFontRenderer::CClippedSurface cell =
            layer->m_fontRenderer->RenderGlyph(code, p.m_color, p.m_shadowColor, p.m_outlineColor);
        if (!cell.IsEmpty())
        {
            m_glyph = layer->m_layerFactory->Create();
            if (m_glyph)
            {
                m_glyph->SetSurface(cell.m_surface);
                m_glyph->SetClip(cell.m_rect);
                // Per-character scaling and rotation turn about the glyph's centre.
                SetAnchorX(cell.m_rect.GetWidth() / 2);
                SetAnchorY(cell.m_rect.GetHeight() / 2);
                m_glyph->SetLayerMode(p.m_layerMode);
                // The advance is the glyph layer's width plus the kerning of the character's row
                // (ruby or base). Block widths and the Spread and SideBySide positions are built
                // from it.
                m_advance = m_glyph->GetWidth() + (isRuby ? p.m_rubyKerning : p.m_kerning);
            }
        }
    }
    ++layer->m_charCount;
}

void CTextLayer::COneChar::CopyCharFrom(const COneChar &other)
{
    CopyProperties(other);
    m_index = other.m_index;
    m_x = other.m_x;
    m_y = other.m_y;
    // The glyph is taken through CloneShared; every other field is copied as it stands.
    m_glyph = CloneShared(other.m_glyph);
    m_advance = other.m_advance;
    m_restAlpha = other.m_restAlpha;
    m_restXScale = other.m_restXScale;
    m_restYScale = other.m_restYScale;
    m_restRotate = other.m_restRotate;
}

IDisplayObject *CTextLayer::COneChar::Clone(bool copyProperties) const
{
    // Without copyProperties the clone is a blank character with no glyph, index 0 and advance 0.
    auto *clone = new COneChar();
    if (copyProperties)
        clone->CopyCharFrom(*this);
    return clone;
}

void CTextLayer::COneChar::ApplyProperties()
{
    // Overwrites whatever tweens left in the position, alpha, scales and rotation with the
    // creation values and the offset in the block.
    SetLeft(m_x);
    SetTop(m_y);
    SetAlpha(m_restAlpha);
    SetXScale(m_restXScale);
    SetYScale(m_restYScale);
    SetRotate(m_restRotate);
}

void CTextLayer::COneChar::OnDraw(const CMatrix2D &world, float alpha, int)
{
    if (m_glyph)
        m_glyph->Draw(world, alpha);
}

void CTextLayer::COneChar::WalkBounds(CBoundsSink &out, const CMatrix2D &parent, bool matrixIsFinal)
{
    // Only the glyph gives bounds. The character's own transform is added unless the caller's
    // matrix already holds it.
    if (!m_glyph)
        return;
    CMatrix2D m(parent);
    if (!matrixIsFinal)
        ApplyTransform(m);
    m_glyph->WalkBounds(out, m, false);
}

// ---- blocks ----

CTextLayer::COneBlock::COneBlock(CTextLayer *layer, const char *text, const char *ruby)
{
    const CProperty &p = layer->m_property;
    // The block keeps the whole-text values and style of the moment it is made, so later property
    // changes leave it as it is.
    m_entireAlpha = p.m_entireAlpha;
    m_entireXScale = p.m_entireXScale;
    m_entireYScale = p.m_entireYScale;
    m_entireRotate = p.m_entireRotate;
    m_style = static_cast<int>(FlagBits(p.m_style));

    // Line-break flags belong to one-character blocks only; a word or a ruby base never gets one.
    const size_t textLength = std::strlen(text);
    // A one-character block is one whose first character spans all its bytes. A two-byte Shift_JIS
    // "。" has CharLength 2 and passes, while "ab" has CharLength 1, not 2, and gets no flags.
    if (textLength != 0 && CharLength(text, 0, layer->m_charset) == textLength)
    {
        const std::string character(text, textLength);
        // The first block after NewLine gets no kinsoku flags, but its indent flags are still set.
        if (!layer->m_afterNewline)
        {
            if (layer->m_notAtLineStart.count(character))
                m_flags |= NOT_AT_LINE_START;
            if (layer->m_notAtLineEnd.count(character))
                m_flags |= NOT_AT_LINE_END;
        }
        // Opening an indent wins over closing one. A closing character counts only when it matches
        // the innermost expected closer at the back of the stack.
        if (layer->m_indentPairs.count(character))
            m_flags |= OPENS_INDENT;
        else if (!layer->m_closingStack.empty() && layer->m_closingStack.back() == character)
            m_flags |= CLOSES_INDENT;
    }
    // Cleared by every block, words and ruby bases included, so only the very next block is
    // exempt.
    layer->m_afterNewline = false;

    CFontRenderer *renderer = layer->m_fontRenderer.get();
    // Builds one row and returns the sum of its advances. Size 0 or an empty row makes no
    // characters, which is how a size-0 print yields a block without characters.
    auto makeRow = [&](const char *row, const std::string &face, uint8_t size, bool isRuby,
                       std::vector<std::unique_ptr<COneChar>> &chars) {
        int sum = 0;
        if (size == 0 || *row == '\0')
            return sum;
        if (renderer)
        {
            const bool bold = HasStyle(p, STYLE::BOLD);
            const bool italic = HasStyle(p, STYLE::ITALIC);
            const bool underline = HasStyle(p, STYLE::UNDERLINE);
            const bool strikeout = HasStyle(p, STYLE::STRIKEOUT);
            // The font is reset only when the face, size or one of the four style bits differs
            // from the renderer's. Shadow and outline are set on every row.
            if (renderer->GetFace() != face || renderer->GetSize() != size || renderer->IsBold() != bold ||
                renderer->IsItalic() != italic || renderer->IsUnderline() != underline ||
                renderer->IsStrikeout() != strikeout)
                renderer->SetFont(face, kShiftJisCharset, size, bold, italic, underline, strikeout, false);
            renderer->SetShadow(HasStyle(p, STYLE::SHADOW));
            renderer->SetOutline(HasStyle(p, STYLE::OUTLINE));
        }
        // Steps through the row by the byte length of each character in the layer's charset.
        // Without a renderer every code is 0.
        for (size_t pos = 0; row[pos] != '\0'; pos += CharLength(row, pos, layer->m_charset))
        {
            const uint16_t code = renderer ? renderer->GetCode(row + pos) : 0;
            std::unique_ptr<COneChar> c = layer->CreateChar(code, isRuby);
            sum += c->GetAdvance();
            chars.push_back(std::move(c));
        }
        return sum;
    };
    const int baseSum = makeRow(text, p.m_face, p.m_size, false, m_baseChars);
    // The ruby row is made after the base row, which is why GetLastIndex prefers the ruby's last
    // index.
    const int rubySum = makeRow(ruby, p.m_rubyFace, p.m_rubySize, true, m_rubyChars);

    // The last character's kerning does not count when the two rows are compared.
    const int baseWidth = m_baseChars.empty() ? baseSum : baseSum - p.m_kerning;
    const int rubyWidth = m_rubyChars.empty() ? rubySum : rubySum - p.m_rubyKerning;
    // For example, one base character of advance 24 under four ruby characters of advance 8, with
    // no kerning, gives rubyWidth 32 and baseWidth 24. The block is 32 wide and the base character
    // is spread with a gap of 4, standing at x = 4.
    if (rubyWidth > baseWidth)
    {
        m_width = rubySum;
        SideBySide(m_rubyChars);
        Spread(m_baseChars, rubyWidth - baseWidth);
    }
    else if (baseWidth > rubyWidth)
    {
        // A block without ruby also lands here; Spread on the empty ruby row does nothing.
        m_width = baseSum;
        SideBySide(m_baseChars);
        Spread(m_rubyChars, baseWidth - rubyWidth);
    }
    else
    {
        // Equal widths, including both rows empty, pack both rows from x = 0.
        m_width = baseSum;
        SideBySide(m_baseChars);
        SideBySide(m_rubyChars);
    }

    // From the top: spacetop, the ruby row, spacemiddle, the base row, spacebottom; shadow and outline widen the
    // cell by 2 and 4 pixels and move the glyph by 1 and 2.
    const bool shadow = HasStyle(p, STYLE::SHADOW);
    const bool outline = HasStyle(p, STYLE::OUTLINE);
    // The ruby band is reserved even when there is no ruby. With size 24, rubySize 8, no spacing
    // and an outline, the height is 36 and the base row starts at y = 10, while the ruby row stays
    // at spaceTop.
    m_height = p.m_rubySize + p.m_spaceTop + p.m_spaceMiddle + p.m_size + p.m_spaceBottom + (shadow ? 2 : 0) +
               (outline ? 4 : 0);
    const int baseY = p.m_rubySize + p.m_spaceTop + p.m_spaceMiddle + (shadow ? 1 : 0) + (outline ? 2 : 0);
    for (auto &c : m_baseChars)
        c->SetOffset(c->GetOffsetX(), baseY);
    for (auto &c : m_rubyChars)
        c->SetOffset(c->GetOffsetX(), p.m_spaceTop);
}

IDisplayObject *CTextLayer::COneBlock::Clone(bool copyProperties) const
{
    auto *clone = new COneBlock();
    // Without copyProperties the clone is an empty block of width and height 0.
    if (!copyProperties)
        return clone;
    clone->CopyProperties(*this);
    clone->m_width = m_width;
    clone->m_height = m_height;
    clone->m_x = m_x;
    clone->m_y = m_y;
    clone->m_flags = m_flags;
    clone->m_entireAlpha = m_entireAlpha;
    clone->m_entireXScale = m_entireXScale;
    clone->m_entireYScale = m_entireYScale;
    clone->m_entireRotate = m_entireRotate;
    clone->m_style = m_style;
    auto cloneRow = [](const std::vector<std::unique_ptr<COneChar>> &from, std::vector<std::unique_ptr<COneChar>> &to) {
        // Characters are cloned one by one through CloneOwned; one that yields nothing is left out
        // of the clone's row.
        for (const auto &c : from)
            if (auto copy = CloneOwned<COneChar>(*c))
                to.push_back(std::move(copy));
    };
    cloneRow(m_baseChars, clone->m_baseChars);
    cloneRow(m_rubyChars, clone->m_rubyChars);
    clone->m_inlineGlyph = CloneShared(m_inlineGlyph);
    return clone;
}

void CTextLayer::COneBlock::ApplyProperties()
{
    // Resets the block first and then each of its characters to their creation values.
    SetLeft(m_x);
    SetTop(m_y);
    SetAlpha(m_entireAlpha);
    SetXScale(m_entireXScale);
    SetYScale(m_entireYScale);
    SetRotate(m_entireRotate);
    for (auto &c : m_baseChars)
        c->ApplyProperties();
    for (auto &c : m_rubyChars)
        c->ApplyProperties();
}

void CTextLayer::COneBlock::SetInlineGlyph(const std::shared_ptr<ILayer> &glyph, bool below)
{
    // The glyph is placed in block coordinates: at the right edge on the top line, or at the left
    // under the block's full height.
    if (glyph)
    {
        glyph->SetLeft(below ? 0 : m_width);
        glyph->SetTop(below ? m_height : 0);
    }
    // Noted as a change whether the glyph is set or removed.
    CFrameSignature::NoteChange();
    m_inlineGlyph = glyph;
}

int CTextLayer::COneBlock::GetFirstIndex() const
{
    return m_baseChars.empty() ? 0 : m_baseChars.front()->GetIndex();
}

int CTextLayer::COneBlock::GetLastIndex() const
{
    if (m_baseChars.empty())
        return 0;
    return m_rubyChars.empty() ? m_baseChars.back()->GetIndex() : m_rubyChars.back()->GetIndex();
}

void CTextLayer::COneBlock::OnUpdate(const CMatrix2D &world, float alpha, int)
{
    // Ruby is handled before base and the inline glyph last; the draw pass keeps the same order.
    for (auto &c : m_rubyChars)
        c->Update(world, alpha);
    for (auto &c : m_baseChars)
        c->Update(world, alpha);
    if (m_inlineGlyph)
        m_inlineGlyph->Update(world, alpha);
}

void CTextLayer::COneBlock::OnDraw(const CMatrix2D &world, float alpha, int)
{
    for (auto &c : m_rubyChars)
        c->Draw(world, alpha);
    for (auto &c : m_baseChars)
        c->Draw(world, alpha);
    if (m_inlineGlyph)
        m_inlineGlyph->Draw(world, alpha);
}

void CTextLayer::COneBlock::WalkBounds(CBoundsSink &out, const CMatrix2D &parent, bool matrixIsFinal)
{
    // The block's own bounds come first, then each character's under the block's matrix. The
    // inline glyph adds none.
    CDisplayObject::WalkBounds(out, parent, matrixIsFinal);
    CMatrix2D m(parent);
    if (!matrixIsFinal)
        ApplyTransform(m);
    for (auto &c : m_baseChars)
        c->WalkBounds(out, m, false);
    for (auto &c : m_rubyChars)
        c->WalkBounds(out, m, false);
}

} // namespace tavmere
