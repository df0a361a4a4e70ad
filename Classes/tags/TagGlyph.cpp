// The click glyph tag: which layers of the tree are the line and page glyphs of the current message layer, and
// where they stand when they follow the end of the text. Showing and hiding them is the frame's.
#include "tags/CMessageTags.h"

#include "engine/CMessageTextState.h"
#include "foundation/StringUtil.h"

#include <string>

namespace tavmere
{

void CMessageTags::TagGlyph(CScriptBlock &block, bool /*replay*/)
{
    CMessageTextState &state = m_context.GetText();
    CGlyphInfo &glyph = state.m_glyphs[state.m_messageLayer];
    glyph.m_lineEnabled = block.HasAttribute("layer");
    if (glyph.m_lineEnabled)
    {
        glyph.m_linePath = block.GetAttribute("layer");
        m_context.HideGlyphLayer(glyph.m_linePath);
    }
    if (block.HasAttribute("left"))
    {
        glyph.m_linePosition.SetX(DecimalToInt(block.GetAttribute("left")));
    }
    if (block.HasAttribute("top"))
    {
        glyph.m_linePosition.SetY(DecimalToInt(block.GetAttribute("top")));
    }
    if (block.HasAttribute("rplayer"))
    {
        glyph.m_pageEnabled = true;
        glyph.m_pagePath = block.GetAttribute("rplayer");
        if (block.HasAttribute("rpleft"))
        {
            glyph.m_pagePosition.SetX(DecimalToInt(block.GetAttribute("rpleft")));
        }
        if (block.HasAttribute("rptop"))
        {
            glyph.m_pagePosition.SetY(DecimalToInt(block.GetAttribute("rptop")));
        }
        m_context.HideGlyphLayer(glyph.m_pagePath);
    }
    else
    {
        glyph.m_pageEnabled = glyph.m_lineEnabled;
        glyph.m_pagePath = glyph.m_linePath;
        glyph.m_pagePosition = glyph.m_linePosition;
    }
    if (block.HasAttribute("homing"))
    {
        glyph.m_homing = block.GetAttribute("homing") != "0";
    }
}

} // namespace tavmere
