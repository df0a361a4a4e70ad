// The backlog tags: whether pages are written and keep their fonts, whether the player may open the backlog, its
// message layer, indicator and the layers it hides, and the backlog as a scrollable column in the layer tree with
// its geometry read into variables. A bound column is recorded with its layer, so that a restored game shows it
// again with the same margins.
#include "engine/CTavmere.h"

#include "engine/CSaveData.h"
#include "engine/CStage.h"
#include "foundation/StringUtil.h"
#include "graphics/CTavmereLayer.h"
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

} // namespace

void CTavmere::TagWritebacklog(CScriptBlock &block, bool /*replay*/)
{
    m_backlogWrite = block.IsFlagOn("mode");
}

void CTavmere::TagBacklog(CScriptBlock &block, bool /*replay*/)
{
    m_backlogAllowed = !block.HasAttribute("allow") || block.GetAttribute("allow") != "0";
    if (block.HasAttribute("includefont"))
    {
        m_backlogIncludeFont = block.GetAttribute("includefont") != "0";
    }
    if (block.HasAttribute("messagelayer"))
    {
        m_backlogLayer = block.GetAttribute("messagelayer");
        MakeBacklogMessageLayer();
    }
    CIconInfo &icon = m_backlogIcons[m_messageText.m_messageLayer];
    icon.enabled = block.HasAttribute("layer");
    if (icon.enabled)
    {
        icon.layer = block.GetAttribute("layer");
    }
    if (block.HasAttribute("hide"))
    {
        std::vector<std::string> paths;
        SplitTokens(block.GetAttribute("hide").c_str(), paths, ",");
        m_backlogHide.clear();
        m_backlogHide.insert(paths.begin(), paths.end());
    }
    if (block.IsFlagOn("clear"))
    {
        m_backLog->Clear();
    }
}

void CTavmere::TagBackloglayer(CScriptBlock &block, bool replay)
{
    const std::shared_ptr<CTavmereLayer> root = m_stage ? m_stage->GetRootLayerSet() : nullptr;
    if (RefuseLayerPath(block, "id"))
    {
        return;
    }
    if (replay)
    {
        // Only the column records come back this way: the settings are restored with the engine state.
        if (root && IsSet(block, "bind") && !m_backLog->ResetView())
        {
            m_backLog->SetMarginTop(DecimalToInt(block.GetAttribute("set_margin_top")));
            m_backLog->SetMarginMiddle(DecimalToInt(block.GetAttribute("set_margin_middle")));
            m_backLog->SetMarginBottom(DecimalToInt(block.GetAttribute("set_margin_bottom")));
            root->SetChild(block.GetAttribute("id"),
                           std::make_shared<CTavmereLayer>(m_stage->GetSurfaceManager(), m_backLog, true));
        }
        return;
    }

    if (block.HasAttribute("id"))
    {
        m_backlogLayer = block.GetAttribute("id");
    }
    if (block.HasAttribute("write"))
    {
        m_backlogWrite = IsSet(block, "write");
    }
    if (block.HasAttribute("includefont"))
    {
        m_backlogIncludeFont = IsSet(block, "includefont");
    }
    bool bound = false;
    if (block.HasAttribute("bind"))
    {
        if (IsSet(block, "bind"))
        {
            // The node shares the backlog: whatever replaces the engine's backlog later, the column it shows stays
            // alive as long as the node does.
            if (root && !m_backLog->ResetView())
            {
                root->SetChild(m_backlogLayer,
                               std::make_shared<CTavmereLayer>(m_stage->GetSurfaceManager(), m_backLog, true));
                bound = true;
            }
        }
        else
        {
            if (root)
            {
                root->SetChild(m_backlogLayer, nullptr);
            }
            m_backLog->Close();
            // Whatever stood at the path is gone with its records, as when a layer is deleted.
            m_saveData->GetLayerRecords().erase(m_backlogLayer);
        }
    }
    if (block.HasAttribute("clear") && m_backLog->GetDisplayedPageMin() == -1)
    {
        m_backLog->Clear();
    }
    const int pageCount = static_cast<int>(m_backLog->GetPages().size());
    if (block.HasAttribute("get_page_size"))
    {
        m_variables->SetInt(block.GetAttribute("get_page_size"), pageCount);
    }
    if (block.HasAttribute("get_displayed_page_min"))
    {
        m_variables->SetInt(block.GetAttribute("get_displayed_page_min"), m_backLog->GetDisplayedPageMin());
    }
    if (block.HasAttribute("get_displayed_page_max"))
    {
        m_variables->SetInt(block.GetAttribute("get_displayed_page_max"), m_backLog->GetDisplayedPageMax());
    }
    if (block.HasAttribute("get_scroll_max"))
    {
        m_variables->SetInt(block.GetAttribute("get_scroll_max"), m_backLog->GetScrollMax());
    }
    if (block.HasAttribute("page"))
    {
        const int page = DecimalToInt(block.GetAttribute("page"));
        if (page >= 0 && page < pageCount)
        {
            const CBackLog::CPage &shown = m_backLog->GetPages()[static_cast<size_t>(page)];
            if (block.HasAttribute("get_page_annotation"))
            {
                m_variables->SetString(block.GetAttribute("get_page_annotation"), shown.GetAnnotation());
            }
            if (block.HasAttribute("get_page_offset"))
            {
                m_variables->SetInt(block.GetAttribute("get_page_offset"), shown.GetY());
            }
        }
    }
    bool margins = false;
    if (block.HasAttribute("set_margin_top"))
    {
        m_backLog->SetMarginTop(DecimalToInt(block.GetAttribute("set_margin_top")));
        margins = true;
    }
    if (block.HasAttribute("set_margin_middle"))
    {
        m_backLog->SetMarginMiddle(DecimalToInt(block.GetAttribute("set_margin_middle")));
        margins = true;
    }
    if (block.HasAttribute("set_margin_bottom"))
    {
        m_backLog->SetMarginBottom(DecimalToInt(block.GetAttribute("set_margin_bottom")));
        margins = true;
    }

    CSaveData::BlockListMap &records = m_saveData->GetLayerRecords();
    if (bound)
    {
        records[m_backlogLayer] = {ColumnRecord(m_backlogLayer, *m_backLog)};
    }
    else if (margins)
    {
        // A column bound earlier keeps the margins it shows.
        auto found = records.find(m_backlogLayer);
        if (found != records.end() && found->second.size() == 1 && found->second[0].GetTagName() == "backloglayer")
        {
            found->second[0] = ColumnRecord(m_backlogLayer, *m_backLog);
        }
    }
}

} // namespace tavmere
