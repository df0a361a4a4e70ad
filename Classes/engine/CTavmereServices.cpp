// The engine's calls into the subsystems it drives: the Lua state, the save data, the stage with its message
// layers, click glyph and transitions, the backlog, the sound managers, video, HTTP and the debugging channels.
// Until a subsystem is attached to the engine its call here does what the engine needs without it: no layer
// exists (so nothing is shown, faded or moved, and a restored game has no message layers to select), text appears
// at once, games are saved without a backlog, and no video or request is running.
#include "engine/CTavmere.h"

#include "engine/CDebugActor.h"
#include "engine/CLua.h"
#include "engine/CSaveData.h"
#include "net/CProcessCommunication.h"
#include "net/CServerSocket.h"
#include "script/CTavmereVariables.h"
#include "sound/CSoundLoaders.h"
#include "sound/CSoundManager.h"
#include "sound/CSoundPlayerFactory.h"

#include <algorithm>
#include <cstdint>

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

void CTavmere::SaveSystemData(bool force)
{
    m_saveData->SaveSystemData(force);
}

void CTavmere::SaveAutosave(bool withBacklog)
{
    m_saveData->SaveGame(CSaveData::AUTOSAVE_FILE, withBacklog);
}

void CTavmere::LoadSystemData()
{
    // Missing or unreadable files leave the values the boot set.
    m_saveData->Load(CSaveData::GLOBAL_FILE);
    m_saveData->Load(CSaveData::SYSTEM_FILE);
}

void CTavmere::ClearReplayRecords()
{
    m_saveData->Clear();
}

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

void CTavmere::ResetTextSettings()
{
    m_defaultFont = CFontProperty();
    m_fontStacks.clear();
    m_fontStacks["backlog"].push_back(m_defaultFont);
    m_fontStacks[""].push_back(m_defaultFont);
    m_inTweens.clear();
    m_outTweens.clear();
    m_showTweens.clear();
    m_hideTweens.clear();
}

void CTavmere::SelectMessageLayer(const std::string & /*name*/, int /*mode*/) {}

void CTavmere::SetMessageLayerFont(const CFontProperty & /*font*/) {}

void CTavmere::ReplayPageTweens(const std::string & /*layer*/, bool /*hidden*/) {}

void CTavmere::HideRootLayer(const std::string & /*path*/) {}

std::vector<std::string> CTavmere::GetAttachedMessageLayers()
{
    return {};
}

void CTavmere::WriteBacklog(CSerializer & /*archive*/, uint32_t /*id*/)
{
    // Without a backlog the field is left out, as in a save made without one.
}

void CTavmere::ReadBacklog(CSerializer & /*archive*/, uint32_t /*id*/, bool /*replace*/) {}

bool CTavmere::ShowBacklogLastPage()
{
    return true;
}

bool CTavmere::StepBacklog(bool /*back*/, bool /*forward*/)
{
    return true;
}

void CTavmere::CloseBacklogLayer() {}

void CTavmere::ResetSoundManagers()
{
    // The old managers go with their sounds, which fall silent.
    m_bgm = std::make_shared<CSoundManager>(m_soundPlayerFactory, m_soundLoaders);
    m_se = std::make_shared<CSoundManager>(m_soundPlayerFactory, m_soundLoaders);
}

void CTavmere::UpdateSoundManagers()
{
    // A finish handler may reboot the engine, which replaces the managers: the one being updated lives until its
    // walk is over.
    const std::shared_ptr<CSoundManager> bgm = m_bgm;
    bgm->Update();
    const std::shared_ptr<CSoundManager> se = m_se;
    se->Update();
}

void CTavmere::SyncVolumes()
{
    const int bgmVolume = m_variables->GetInt("s.bgmvol");
    if (m_bgm->GetVolume() != bgmVolume)
    {
        m_bgm->SetVolume(bgmVolume);
    }
    const int seVolume = m_variables->GetInt("s.sevol");
    if (m_se->GetVolume() != seVolume)
    {
        m_se->SetVolume(seVolume);
    }
    // Effects found stopped (ended, stopped, or gone with their manager) are forgotten after the walk.
    std::vector<std::string> ended;
    for (const auto &effect : m_seIds)
    {
        if (GetSoundState(effect.second) == ISoundPlayer::STOPPED)
        {
            ended.push_back(effect.first);
            continue;
        }
        CVariant *gain = m_variables->Find("s.segain." + effect.first);
        if (gain == nullptr)
        {
            continue;
        }
        const int factor = gain->GetInt();
        if (m_se->GetGainFactor(effect.second, CSoundManager::FACTOR_SYSTEM_GAIN) != factor)
        {
            m_se->SetGainFactor(effect.second, CSoundManager::FACTOR_SYSTEM_GAIN, factor, 0);
        }
    }
    for (const std::string &id : ended)
    {
        m_seIds.erase(id);
    }
}

int CTavmere::GetSoundState(int soundId)
{
    return static_cast<int>(m_se->GetState(soundId));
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

void CTavmere::OpenDebugger(const std::string &channel)
{
    if (m_debugMode == 2 && !m_debugger)
    {
        m_debugger = std::make_shared<CProcessCommunication>(channel, 0);
    }
}

void CTavmere::ServeDebugger()
{
    if (!m_debuggerText.empty())
    {
        // With its NUL. The text goes whether or not the channel takes it: a debugger that is not there must not
        // make it pile up.
        const size_t length = std::min<size_t>(m_debuggerText.size() + 1, UINT32_MAX);
        m_debugger->Send(m_debuggerText.c_str(), static_cast<uint32_t>(length));
        m_debuggerText.clear();
    }
    m_debugger->Update();
}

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

void CTavmere::FitStageToWindow() {}

void CTavmere::GetScreenPlacement(float &scale, float &offsetX, float &offsetY)
{
    scale = 1.0f;
    offsetX = 0.0f;
    offsetY = 0.0f;
}

void CTavmere::PlaceTextField(const CRect & /*windowRect*/) {}

void CTavmere::Draw()
{
    DrawStage();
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
