// The engine's calls into the subsystems it drives: the Lua state, the save data, the stage with its message
// layers, click glyph and transitions, the backlog, the sound managers, video, HTTP and the debugging channels.
// Until a subsystem is attached to the engine its call here does what the engine needs without it: nothing is
// saved or loaded, no layer exists (so nothing is shown, faded or moved), text appears at once, and no sound,
// video or request is running.
#include "engine/CTavmere.h"

#include "engine/CDebugActor.h"
#include "engine/CLua.h"
#include "net/CServerSocket.h"
#include "win32/CGameWindow.h"

namespace tavmere
{

bool CTavmere::LuaRunChunk(const std::string &chunk)
{
    return m_lua->RunChunk(chunk);
}

bool CTavmere::LuaCallFunction(const std::string &name, const CScriptBlock::AttributeMap &parameters)
{
    return m_lua->CallFunction(name, parameters);
}

bool CTavmere::LuaCallTagFilter(const CScriptBlock &block, bool &swallow)
{
    return m_lua->CallTagFilter(block, swallow);
}

std::string CTavmere::LuaLastError() const
{
    return m_lua->GetLastError();
}

void CTavmere::SaveSystemData(bool /*force*/) {}

void CTavmere::SaveAutosave(bool /*withBacklog*/) {}

void CTavmere::LoadSystemData() {}

void CTavmere::ClearReplayRecords() {}

void CTavmere::PlayAppearanceTweens() {}

bool CTavmere::IsAppearanceDone()
{
    return true;
}

bool CTavmere::IsRemovalDone()
{
    return true;
}

void CTavmere::FinishAppearance() {}

void CTavmere::ShowAutoModeIcon(bool /*visible*/) {}

void CTavmere::ShowGlyphLayer(const CGlyphInfo & /*glyph*/, const std::string & /*path*/, const CPoint & /*position*/)
{}

void CTavmere::UpdateStage() {}

void CTavmere::DrawStage() {}

void CTavmere::ResetStage() {}

void CTavmere::FlipStage() {}

void CTavmere::StartTransitionLayer() {}

void CTavmere::SetTransitionAlpha(int /*alpha*/) {}

bool CTavmere::UsesSoftwareRenderer()
{
    return false;
}

void CTavmere::SuspendLayerDrag(bool /*suspend*/) {}

void CTavmere::PlayMessageLayerTweens(bool /*show*/) {}

bool CTavmere::IsLayerMoviePlaying(const std::string & /*path*/)
{
    return false;
}

void CTavmere::ResetTextSettings() {}

bool CTavmere::ShowBacklogLastPage()
{
    return true;
}

bool CTavmere::StepBacklog(bool /*back*/, bool /*forward*/)
{
    return true;
}

void CTavmere::CloseBacklogLayer() {}

void CTavmere::ResetSoundManagers() {}

void CTavmere::UpdateSoundManagers() {}

void CTavmere::SyncVolumes() {}

int CTavmere::GetSoundState(int /*soundId*/)
{
    return 0;
}

bool CTavmere::IsVideoPlaying()
{
    return false;
}

void CTavmere::StopVideo() {}

bool CTavmere::UpdateHttp()
{
    return true;
}

void CTavmere::ServeDebugger() {}

void CTavmere::OpenDebugServer(int port)
{
    m_debugActorFactory = std::make_shared<CDebugActorFactory>(this);
    m_debugServer = std::make_shared<CServerSocket>(m_debugActorFactory, static_cast<uint16_t>(port));
}

void CTavmere::CloseDebugServer()
{
    m_debugServer.reset();
    m_debugActorFactory.reset();
}

void CTavmere::StepDebugServer()
{
    if (m_debugServer != nullptr)
    {
        m_debugServer->Update();
    }
}

void CTavmere::Draw()
{
    DrawStage();
}

void CTavmere::OnWindowResized()
{
    if (UsesSoftwareRenderer())
    {
        return;
    }
    // The stage fits the screen to the window here, and a native text field follows it.
}

void CTavmere::ToggleFullscreen()
{
    if (UsesSoftwareRenderer())
    {
        return;
    }
    if (m_window != nullptr)
    {
        m_window->ToggleFullscreen();
    }
    OnWindowResized();
}

void CTavmere::FadeOutLayer(const std::string & /*path*/)
{
    // A path that names no layer is ignored; without a stage no path names one.
}

void CTavmere::FadeInLayer(const std::string & /*path*/) {}

void CTavmere::ShowClickGlyph()
{
    if (m_caret.m_noGlyph || !m_shownGlyph.empty())
    {
        return;
    }
    CGlyphInfo &glyph = m_glyphs[m_messageLayer];
    // A page break next: the page glyph.
    bool page = false;
    auto file = m_scenarios.find(m_caret.m_fileName);
    const uint32_t index = static_cast<uint32_t>(m_caret.m_index);
    if (file != m_scenarios.end() && index < file->second.size())
    {
        page = file->second[index].GetTagName() == "rp";
    }
    const bool enabled = page ? glyph.m_pageEnabled : glyph.m_lineEnabled;
    const std::string &path = page ? glyph.m_pagePath : glyph.m_linePath;
    if (!enabled || path.empty())
    {
        return;
    }
    m_shownGlyph = path;
    ShowGlyphLayer(glyph, path, page ? glyph.m_pagePosition : glyph.m_linePosition);
}

void CTavmere::HideClickGlyph()
{
    m_caret.m_noGlyph = false;
    if (m_shownGlyph.empty())
    {
        return;
    }
    m_shownGlyph.clear();
}

} // namespace tavmere
