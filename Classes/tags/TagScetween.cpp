// The text tween tag: fills the lists that say how message text comes and goes (per message layer: printed
// text coming in, the page going at a page break, the whole text shown and hidden) and how backlog pages scroll.
// The lists are saved with the engine state, so nothing is recorded for replay.
#include "tags/CMessageTags.h"

#include "engine/CMessageTextState.h"
#include "foundation/BoundedList.h"
#include "foundation/EaseNames.h"
#include "foundation/StringUtil.h"
#include "graphics/LayerProperties.h"

#include <string>
#include <vector>

namespace tavmere
{

namespace
{

using TweenInfo = CTextLayer::CTweenInfo;

struct CParamName
{
    const char *name;
    int32_t param;
    bool entire;
};

const CParamName PARAM_NAMES[] = {
    {"left", TweenInfo::LEFT, false},          {"top", TweenInfo::TOP, false},
    {"alpha", TweenInfo::ALPHA, false},        {"xscale", TweenInfo::XSCALE, false},
    {"yscale", TweenInfo::YSCALE, false},      {"rotate", TweenInfo::ROTATE, false},
    {"entireleft", TweenInfo::LEFT, true},     {"entiretop", TweenInfo::TOP, true},
    {"entirealpha", TweenInfo::ALPHA, true},   {"entirexscale", TweenInfo::XSCALE, true},
    {"entireyscale", TweenInfo::YSCALE, true}, {"entirerotate", TweenInfo::ROTATE, true},
};

} // namespace

std::vector<CTextLayer::CTweenInfo> *CMessageTags::TextTweenList(const std::string &type)
{
    CMessageTextState &state = m_context.GetText();
    if (type == "in")
    {
        return &state.m_inTweens[state.m_messageLayer];
    }
    if (type == "out")
    {
        return &state.m_outTweens[state.m_messageLayer];
    }
    if (type == "show")
    {
        return &state.m_showTweens[state.m_messageLayer];
    }
    if (type == "hide")
    {
        return &state.m_hideTweens[state.m_messageLayer];
    }
    if (type == "backlog_down_in")
    {
        return m_context.GetBacklogScrollTweens(false, false);
    }
    if (type == "backlog_down_out")
    {
        return m_context.GetBacklogScrollTweens(false, true);
    }
    if (type == "backlog_up_in")
    {
        return m_context.GetBacklogScrollTweens(true, false);
    }
    if (type == "backlog_up_out")
    {
        return m_context.GetBacklogScrollTweens(true, true);
    }
    return nullptr;
}

void CMessageTags::TagScetween(CScriptBlock &block, bool /*replay*/)
{
    const std::string &mode = block.GetAttribute("mode");
    const std::string &type = block.GetAttribute("type");
    if (mode == "init")
    {
        if (std::vector<TweenInfo> *list = TextTweenList(type))
        {
            list->clear();
        }
        return;
    }
    if (mode != "add")
    {
        return;
    }
    TweenInfo info;
    const std::string &param = block.GetAttribute("param");
    for (const CParamName &name : PARAM_NAMES)
    {
        if (param == name.name)
        {
            info.m_param = name.param;
            info.m_entire = name.entire;
            break;
        }
    }
    info.m_ease = EaseFromName(block.GetAttribute("ease"), EASE_UNKNOWN_TEXT_TWEEN);
    info.m_diff = DecimalToInt(block.GetAttribute("diff"));
    info.m_delay = DecimalToInt(block.GetAttribute("delay"));
    if (block.HasAttribute("time"))
    {
        info.m_time = DecimalToInt(block.GetAttribute("time"));
    }
    else if (block.HasAttribute("msec"))
    {
        info.m_time = DecimalToInt(block.GetAttribute("msec"));
    }
    info.m_randomDelay = block.IsFlagOn("randomdelay");
    info.m_out = !(type == "in" || type == "show" || type == "backlog_down_in" || type == "backlog_up_in");
    if (info.m_param == TweenInfo::XSCALE || info.m_param == TweenInfo::YSCALE)
    {
        info.m_diff = PercentToFixed(info.m_diff);
    }
    if (std::vector<TweenInfo> *list = TextTweenList(type))
    {
        // A scenario adding in a loop would grow the list, and every save, without end.
        const std::string what = list->size() < TWEEN_LIST_LIMIT ? std::string() : StackNotice(block, "text tweens");
        AppendBounded(*list, info, TWEEN_LIST_LIMIT, what.c_str());
    }
}

} // namespace tavmere
