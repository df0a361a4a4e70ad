// The engine's side of the stage: the frame's drawing and the click glyph of a click wait. What it asks of the
// stage goes through its stage calls (IEngineStage).
#include "engine/CTavmere.h"

#include "engine/CStage.h"
#include "engine/IEngineStage.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

namespace tavmere
{

std::unique_ptr<IEngineStage> CTavmere::TakeStageCalls()
{
    return std::move(m_stageCalls);
}

void CTavmere::SetStageCalls(std::unique_ptr<IEngineStage> calls)
{
    m_stageCalls = std::move(calls);
}

void CTavmere::Draw()
{
    const bool active = m_frameActive;
    m_frameActive = false;
    m_stageCalls->DrawStage(m_dispatchedSinceDraw);
    const bool still = !active && (!m_stage || m_stage->IsStill());
    m_quietFrames = still ? std::min(m_quietFrames + 1, QUIET_FRAMES_BEFORE_SLEEP) : 0;
}

void CTavmere::ShowClickGlyph()
{
    if (m_caret.m_noGlyph || !m_messageText.m_shownGlyph.empty())
    {
        return;
    }
    CGlyphInfo &glyph = m_messageText.m_glyphs[m_messageText.m_messageLayer];
    // A page break next: the page glyph.
    bool page = false;
    const auto &files = m_scenarioStore.GetFiles();
    const auto file = files.find(m_caret.m_fileName);
    const uint32_t index = static_cast<uint32_t>(m_caret.m_index);
    if (file != files.end() && index < file->second.size())
    {
        page = file->second.GetTagName(index) == "rp";
    }
    const bool enabled = page ? glyph.m_pageEnabled : glyph.m_lineEnabled;
    const std::string &path = page ? glyph.m_pagePath : glyph.m_linePath;
    if (!enabled || path.empty())
    {
        return;
    }
    m_messageText.m_shownGlyph = path;
    m_frameActive = true;
    m_stageCalls->ShowGlyphLayer(glyph, path, page ? glyph.m_pagePosition : glyph.m_linePosition);
}

void CTavmere::HideClickGlyph()
{
    m_caret.m_noGlyph = false;
    if (m_messageText.m_shownGlyph.empty())
    {
        return;
    }
    // The shown glyph is forgotten whatever is found, so that the next wait can show one again.
    const std::string path = m_messageText.m_shownGlyph;
    m_messageText.m_shownGlyph.clear();
    m_frameActive = true;
    m_stageCalls->HideShownGlyphLayer(path);
}

} // namespace tavmere
