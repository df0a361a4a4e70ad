// The backlog tags: whether pages are written and keep their fonts, whether the player may open the backlog, its
// message layer, indicator and the layers it hides, and the backlog as a scrollable column in the layer tree with
// its geometry read into variables. A bound column is recorded with its layer, so that a restored game shows it
// again with the same margins.
#include "tags/CBacklogTags.h"

#include "engine/CBacklogSettings.h"
#include "engine/CLayerRecords.h"
#include "foundation/StringUtil.h"
#include "graphics/CLayerSet.h"
#include "script/CScriptBlock.h"
#include "script/CTavmereVariables.h"
#include "text/CBackLog.h"

#include <string>
#include <vector>

namespace tavmere
{

namespace
{

// The flag rule of "backloglayer": an empty value is off as well as "0".
bool IsSet(const CScriptBlock &block, const char *name)
{
    const std::string &value = block.GetAttribute(name);
    return !value.empty() && value != "0";
}

// The block a restored game replays to bind the column at a path again, with the margins in force.
CScriptBlock ColumnRecord(const std::string &path, const CBackLog &backlog)
{
    CScriptBlock record("backloglayer", "id", path);
    record.SetAttribute("bind", "1");
    record.SetAttribute("set_margin_top", std::to_string(backlog.GetMarginTop()));
    record.SetAttribute("set_margin_middle", std::to_string(backlog.GetMarginMiddle()));
    record.SetAttribute("set_margin_bottom", std::to_string(backlog.GetMarginBottom()));
    return record;
}

// A row's handler: a handler object on the family's context for the one tag.
template <void (CBacklogTags::*handler)(CScriptBlock &, bool)>
constexpr auto Run = &RunFamilyTag<CBacklogTags, IBacklogTagContext, handler>;

} // namespace

const std::vector<CTagFamilyRow> &CBacklogTags::GetRows()
{
    static const std::vector<CTagFamilyRow> rows = {
        {{"backloglayer"},
         "TagBackloglayer",
         Run<&CBacklogTags::TagBackloglayer>,
         "id write includefont bind clear get_page_size get_displayed_page_min get_displayed_page_max get_scroll_max "
         "page get_page_annotation get_page_offset set_margin_top set_margin_middle set_margin_bottom"},
        {{"writebacklog"}, "TagWritebacklog", Run<&CBacklogTags::TagWritebacklog>, "mode"},
        {{"backlog"}, "TagBacklog", Run<&CBacklogTags::TagBacklog>, "allow includefont messagelayer layer hide clear"},
    };
    return rows;
}

void CBacklogTags::TagWritebacklog(CScriptBlock &block, bool /*replay*/)
{
    m_context.GetSettings().write = block.IsFlagOn("mode");
}

void CBacklogTags::TagBacklog(CScriptBlock &block, bool /*replay*/)
{
    CBacklogSettings &settings = m_context.GetSettings();
    settings.allowed = !block.HasAttribute("allow") || block.GetAttribute("allow") != "0";
    if (block.HasAttribute("includefont"))
    {
        settings.includeFont = block.GetAttribute("includefont") != "0";
    }
    if (block.HasAttribute("messagelayer"))
    {
        settings.layer = block.GetAttribute("messagelayer");
        m_context.MakeBacklogMessageLayer();
    }
    CIconInfo &icon = settings.icons[m_context.GetMessageLayer()];
    icon.enabled = block.HasAttribute("layer");
    if (icon.enabled)
    {
        icon.layer = block.GetAttribute("layer");
    }
    if (block.HasAttribute("hide"))
    {
        std::vector<std::string> paths;
        SplitTokens(block.GetAttribute("hide").c_str(), paths, ",");
        settings.hide.clear();
        settings.hide.insert(paths.begin(), paths.end());
    }
    if (block.IsFlagOn("clear"))
    {
        m_context.GetBackLog().Clear();
    }
}

void CBacklogTags::TagBackloglayer(CScriptBlock &block, bool replay)
{
    CLayerSet *const root = m_context.GetRootLayerSet();
    if (m_context.RefuseLayerPath(block, "id"))
    {
        return;
    }
    CBackLog &backlog = m_context.GetBackLog();
    if (replay)
    {
        // Only the column records come back this way: the settings are restored with the engine state.
        if (root && IsSet(block, "bind") && !backlog.ResetView())
        {
            backlog.SetMarginTop(DecimalToInt(block.GetAttribute("set_margin_top")));
            backlog.SetMarginMiddle(DecimalToInt(block.GetAttribute("set_margin_middle")));
            backlog.SetMarginBottom(DecimalToInt(block.GetAttribute("set_margin_bottom")));
            root->SetChild(block.GetAttribute("id"), m_context.NewBacklogColumn());
        }
        return;
    }

    CBacklogSettings &settings = m_context.GetSettings();
    if (block.HasAttribute("id"))
    {
        settings.layer = block.GetAttribute("id");
    }
    if (block.HasAttribute("write"))
    {
        settings.write = IsSet(block, "write");
    }
    if (block.HasAttribute("includefont"))
    {
        settings.includeFont = IsSet(block, "includefont");
    }
    bool bound = false;
    if (block.HasAttribute("bind"))
    {
        if (IsSet(block, "bind"))
        {
            // The node shares the backlog: whatever replaces the engine's backlog later, the column it shows stays
            // alive as long as the node does.
            if (root && !backlog.ResetView())
            {
                root->SetChild(settings.layer, m_context.NewBacklogColumn());
                bound = true;
            }
        }
        else
        {
            if (root)
            {
                root->SetChild(settings.layer, nullptr);
            }
            backlog.Close();
            // Whatever stood at the path is gone with its records, as when a layer is deleted.
            m_context.GetLayerRecords().GetLists().erase(settings.layer);
        }
    }
    if (block.HasAttribute("clear") && backlog.GetDisplayedPageMin() == -1)
    {
        backlog.Clear();
    }
    CTavmereVariables &variables = m_context.GetVariables();
    const int pageCount = static_cast<int>(backlog.GetPages().size());
    if (block.HasAttribute("get_page_size"))
    {
        variables.SetInt(block.GetAttribute("get_page_size"), pageCount);
    }
    if (block.HasAttribute("get_displayed_page_min"))
    {
        variables.SetInt(block.GetAttribute("get_displayed_page_min"), backlog.GetDisplayedPageMin());
    }
    if (block.HasAttribute("get_displayed_page_max"))
    {
        variables.SetInt(block.GetAttribute("get_displayed_page_max"), backlog.GetDisplayedPageMax());
    }
    if (block.HasAttribute("get_scroll_max"))
    {
        variables.SetInt(block.GetAttribute("get_scroll_max"), backlog.GetScrollMax());
    }
    if (block.HasAttribute("page"))
    {
        const int page = DecimalToInt(block.GetAttribute("page"));
        if (page >= 0 && page < pageCount)
        {
            const CBackLog::CPage &shown = backlog.GetPages()[static_cast<size_t>(page)];
            if (block.HasAttribute("get_page_annotation"))
            {
                variables.SetString(block.GetAttribute("get_page_annotation"), shown.GetAnnotation());
            }
            if (block.HasAttribute("get_page_offset"))
            {
                variables.SetInt(block.GetAttribute("get_page_offset"), shown.GetY());
            }
        }
    }
    bool margins = false;
    if (block.HasAttribute("set_margin_top"))
    {
        backlog.SetMarginTop(DecimalToInt(block.GetAttribute("set_margin_top")));
        margins = true;
    }
    if (block.HasAttribute("set_margin_middle"))
    {
        backlog.SetMarginMiddle(DecimalToInt(block.GetAttribute("set_margin_middle")));
        margins = true;
    }
    if (block.HasAttribute("set_margin_bottom"))
    {
        backlog.SetMarginBottom(DecimalToInt(block.GetAttribute("set_margin_bottom")));
        margins = true;
    }

    CLayerRecords::BlockListMap &records = m_context.GetLayerRecords().GetLists();
    if (bound)
    {
        records[settings.layer] = {ColumnRecord(settings.layer, backlog)};
    }
    else if (margins)
    {
        // A column bound earlier keeps the margins it shows.
        auto found = records.find(settings.layer);
        if (found != records.end() && found->second.size() == 1 && found->second[0].GetTagName() == "backloglayer")
        {
            found->second[0] = ColumnRecord(settings.layer, backlog);
        }
    }
}

} // namespace tavmere
