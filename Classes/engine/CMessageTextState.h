// The state of the message text that outlives a tag: which message layer is current (and the stack of those left
// by "chgmsg"), the text settings of each layer and their defaults, the text tween lists, an open ruby, the last
// link of each layer, and the click glyphs. The engine owns one; the message tags, the stage code and the save
// reach it through the engine, and it writes and reads its part of a game save itself.
#pragma once

#include "engine/MessageLayerRecords.h"
#include "script/CScriptBlock.h"
#include "text/CFontProperty.h"
#include "text/CTextLayer.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tavmere
{

class CSerializer;
class CTavmereLayer;

class CMessageTextState
{
public:
    using TweenList = std::vector<CTextLayer::CTweenInfo>;
    using TweenLists = std::map<std::string, TweenList>;

    // A message layer's text tween list; an empty list when none is set.
    static const TweenList &TweenListOf(const TweenLists &lists, const std::string &layer)
    {
        static const TweenList none;
        auto found = lists.find(layer);
        return found != lists.end() ? found->second : none;
    }

    // A game save holds two runs of these fields with fields of others between them (CSaveFields.h): the current
    // message layer, its stack, the default text properties and the four tween lists; then the click glyphs. Each run
    // is written and read whole; an absent field keeps its member. The font stacks, the skip list, an open ruby, the
    // links and the glyph shown are not saved: a restored page rebuilds them.
    enum SAVED_PART
    {
        PART_SETTINGS,
        PART_GLYPHS,
    };
    void Save(CSerializer &archive, SAVED_PART part) const;
    void Load(CSerializer &archive, SAVED_PART part);

    std::string m_messageLayer;
    std::deque<std::string> m_messageLayerStack;
    CFontProperty m_defaultFont;
    // Per message layer, the text-property sets of "font" and "/font", the bottom one first.
    std::map<std::string, std::deque<CFontProperty>> m_fontStacks;
    // The appearance list while skipping (nothing fills it: skipped text appears at once).
    TweenList m_skipTweens;
    // Per message layer, the text tween lists of "scetween": appearing, removing, and showing and hiding the
    // message window.
    TweenLists m_inTweens;
    TweenLists m_outTweens;
    TweenLists m_showTweens;
    TweenLists m_hideTweens;
    // An open "ruby": the base collected so far and the annotation over it.
    bool m_inRuby = false;
    std::string m_rubyBase;
    std::string m_rubyText;
    // Per message layer, the block of the last "link" begun on it: a page that fills up while that link is still
    // open carries it over to the next page.
    std::map<std::string, CScriptBlock> m_linkBlocks;
    // Per message layer, the click glyph's settings; the layer that carries a homing glyph at the end of the text,
    // and the path of the glyph shown now ("" for none).
    std::map<std::string, CGlyphInfo> m_glyphs;
    std::shared_ptr<CTavmereLayer> m_glyphLayer;
    std::string m_shownGlyph;
};

} // namespace tavmere
