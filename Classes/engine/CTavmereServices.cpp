// The engine's calls into the subsystems it drives: the Lua state, the save data, the stage with its message
// layers, click glyph and transitions, the backlog, the sound managers, video, HTTP and the debugging channels.
// Until a subsystem is attached to the engine its call here does what the engine needs without it: no request is
// running. An engine made without a window has no stage: no layer exists (so nothing is shown, faded or moved, and a
// restored game has no message layers to select), text appears at once and no video plays. Without a backlog the
// engine saves games without one.
#include "engine/CTavmere.h"

#include "engine/CDebugActor.h"
#include "engine/CLua.h"
#include "engine/CSaveData.h"
#include "engine/CStage.h"
#include "foundation/CSerializer.h"
#include "foundation/TTween.h"
#include "foundation/TweenRegistry.h"
#include "graphics/CTavmereLayer.h"
#include "net/CProcessCommunication.h"
#include "net/CServerSocket.h"
#include "script/CTavmereVariables.h"
#include "sound/CSoundLoaders.h"
#include "sound/CSoundManager.h"
#include "sound/CSoundPlayerFactory.h"
#include "text/CBackLog.h"
#include "text/CLinkableTextLayer.h"
#include "win32/CDialog.h"
#include "win32/CTextField.h"
#include "win32/graphics/CGraphicsRenderer.h"
#include "win32/graphics/CVideo.h"

#include <algorithm>
#include <cstdint>

namespace tavmere
{

namespace
{

// The fades of the layers hidden and shown with the message window.
constexpr int LAYER_FADE_MILLISECONDS = 1000;

// The engine layer at a path of the stage's root layer set, or none.
std::shared_ptr<CTavmereLayer> FindLayer(const std::shared_ptr<CStage> &stage, const std::string &path)
{
    if (!stage || !stage->GetRootLayerSet())
    {
        return nullptr;
    }
    return std::dynamic_pointer_cast<CTavmereLayer>(stage->GetRootLayerSet()->GetChild(path));
}

} // namespace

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
    CSaveData::RemoveStaleTemporaries();
    m_saveData->Load(CSaveData::GLOBAL_FILE);
    m_saveData->Load(CSaveData::SYSTEM_FILE);
}

void CTavmere::ClearReplayRecords()
{
    m_saveData->Clear();
}

CLinkableTextLayer *CTavmere::CurrentMessageText() const
{
    return m_stage ? m_stage->GetCurrentMessageLayer().get() : nullptr;
}

const std::vector<CTextLayer::CTweenInfo> &
CTavmere::TweenListOf(const std::map<std::string, std::vector<CTextLayer::CTweenInfo>> &lists, const std::string &layer)
{
    static const std::vector<CTextLayer::CTweenInfo> none;
    auto found = lists.find(layer);
    return found != lists.end() ? found->second : none;
}

void CTavmere::PlayAppearanceTweens()
{
    if (CLinkableTextLayer *text = CurrentMessageText())
    {
        // Skipped text appears at once.
        text->PlayTweens(IsSkipping() ? m_skipTweens : TweenListOf(m_inTweens, m_messageLayer), true);
    }
}

bool CTavmere::IsAppearanceDone()
{
    const CLinkableTextLayer *text = CurrentMessageText();
    return text == nullptr || text->IsTweenDone();
}

bool CTavmere::IsRemovalDone()
{
    const CLinkableTextLayer *text = CurrentMessageText();
    return text == nullptr || text->IsClearTweenDone();
}

void CTavmere::FinishAppearance()
{
    if (CLinkableTextLayer *text = CurrentMessageText())
    {
        text->CancelTweens();
    }
}

void CTavmere::ShowAutoModeIcon(bool visible)
{
    auto icon = m_autoModeIcons.find(m_messageLayer);
    if (icon == m_autoModeIcons.end() || icon->second.layer.empty() || (visible && !icon->second.enabled))
    {
        return;
    }
    if (std::shared_ptr<CTavmereLayer> layer = FindLayer(m_stage, icon->second.layer))
    {
        layer->SetVisible(visible);
    }
}

void CTavmere::ShowGlyphLayer(const CGlyphInfo &glyph, const std::string &path, const CPoint &position)
{
    const std::shared_ptr<CTavmereLayer> layer = FindLayer(m_stage, path);
    if (!layer)
    {
        return;
    }
    if (!glyph.m_homing)
    {
        layer->SetVisible(true);
        return;
    }
    // The glyph moves into the holder at the end of the text; its position becomes relative to the text's end.
    layer->SetLeft(position.GetX());
    layer->SetTop(position.GetY());
    layer->SetVisible(true);
    m_glyphLayer->SetChild("", layer);
    m_glyphLayer->CommitBack();
    m_stage->SetEndGlyph(m_glyphLayer);
    const std::shared_ptr<CTavmereLayer> &root = m_stage->GetRootLayerSet();
    root->SetChild(path, nullptr);
    root->CommitBack();
}

void CTavmere::UpdateStage()
{
    if (m_stage)
    {
        m_stage->Update();
    }
}

void CTavmere::DrawStage()
{
    // A playing video covers the game: nothing is composed under it, and all of it is drawn again after it.
    if (!m_stage)
    {
        return;
    }
    if (IsVideoPlaying())
    {
        m_stage->ForceRedraw();
        return;
    }
    // A frame that would show what is on screen already is neither drawn nor presented.
    m_stage->DrawIfChanged(m_dispatchedSinceDraw);
    m_dispatchedSinceDraw = false;
}

void CTavmere::ResetStage()
{
    if (!m_stage)
    {
        return;
    }
    m_stage->SetCharset(m_charset);
    if (!m_stage->HasRenderer())
    {
        return;
    }
    m_stage->SetRootLayerSet(std::make_shared<CTavmereLayer>(m_stage->GetLayerFactory()));
    for (const auto &group : m_stage->GetTweenGroups())
    {
        if (m_stage->GetMessageLayers().count(group.first) != 0)
        {
            for (int handle : group.second)
            {
                TweenRegistryCancel(handle);
            }
        }
    }
    m_stage->GetMessageLayers().clear();
    m_stage->GetTweenGroups().clear();
    m_stage->SelectMessageLayer("backlog", 0);
    m_stage->SelectMessageLayer("", 0);
    m_stage->GetUIObjects().clear();
}

void CTavmere::FlipStage()
{
    if (m_stage)
    {
        m_stage->Flip();
    }
}

void CTavmere::StartTransitionLayer()
{
    if (m_stage)
    {
        m_stage->SetTransitionState(CStage::TRANSITION_FADE);
    }
}

void CTavmere::SetTransitionAlpha(int alpha)
{
    if (m_stage && m_stage->GetTransitionLayer())
    {
        m_stage->GetTransitionLayer()->SetAlpha(alpha);
    }
}

bool CTavmere::UsesSoftwareRenderer()
{
    return m_stage && m_stage->IsSoftwareRenderer();
}

bool CTavmere::IsRendererMissing()
{
    return m_stage && !m_stage->HasRenderer();
}

void CTavmere::SuspendLayerDrag(bool suspend)
{
    if (m_stage && m_stage->GetRootLayerSet())
    {
        m_stage->GetRootLayerSet()->SuspendDrag(suspend);
    }
}

void CTavmere::PlayMessageLayerTweens(bool show)
{
    CLinkableTextLayer *text = CurrentMessageText();
    if (text == nullptr)
    {
        return;
    }
    if (show)
    {
        text->EnableLinks();
    }
    else
    {
        text->DisableLinks();
    }
    text->Invalidate();
    text->PlayTweens(TweenListOf(show ? m_showTweens : m_hideTweens, m_messageLayer), false);
}

bool CTavmere::IsLayerMoviePlaying(const std::string &path)
{
    const std::shared_ptr<CTavmereLayer> layer = FindLayer(m_stage, path);
    return layer && layer->IsMoviePlaying();
}

void CTavmere::ResetTextSettings()
{
    m_defaultFont = CFontProperty();
    m_fontStacks.clear();
    m_fontStacks[""].push_back(m_defaultFont);
    m_fontStacks["backlog"].push_back(m_defaultFont);
    m_inTweens.clear();
    m_outTweens.clear();
    m_showTweens.clear();
    m_hideTweens.clear();
}

void CTavmere::SelectMessageLayer(const std::string &name, int mode)
{
    if (m_stage)
    {
        m_stage->SelectMessageLayer(name, mode);
    }
}

void CTavmere::SetMessageLayerFont(const CFontProperty &font)
{
    if (CLinkableTextLayer *text = CurrentMessageText())
    {
        text->GetProperty() = static_cast<const CTextLayer::CProperty &>(font);
    }
}

void CTavmere::ReplayPageTweens(const std::string &layer, bool hidden)
{
    CLinkableTextLayer *text = CurrentMessageText();
    if (text == nullptr)
    {
        return;
    }
    text->PlayTweens(TweenListOf(hidden ? m_hideTweens : m_showTweens, layer), false);
    if (hidden)
    {
        // The page was saved hidden: it comes back hidden at once.
        text->CancelTweens();
    }
}

void CTavmere::HideRootLayer(const std::string &path)
{
    if (const std::shared_ptr<CTavmereLayer> layer = FindLayer(m_stage, path))
    {
        layer->SetVisible(false);
    }
}

std::vector<std::string> CTavmere::GetAttachedMessageLayers()
{
    std::vector<std::string> names;
    if (m_stage)
    {
        for (const auto &entry : m_stage->GetMessageLayers())
        {
            if (entry.second.attached)
            {
                names.push_back(entry.first);
            }
        }
    }
    return names;
}

void CTavmere::WriteBacklog(CSerializer &archive, uint32_t id)
{
    // An engine that keeps no backlog saves the game without one.
    if (m_backLog)
    {
        archive.WriteObject(*m_backLog, id);
    }
}

std::shared_ptr<CBackLog> CTavmere::NewBacklog()
{
    return std::make_shared<CBackLog>(this, m_stage ? m_stage->GetCurrentMessageLayer() : nullptr);
}

void CTavmere::ReadBacklog(CSerializer &archive, uint32_t id, bool replace)
{
    if (!replace)
    {
        CBackLog checked(nullptr, nullptr);
        archive.ReadObject(checked, id);
        return;
    }
    if (m_backLog)
    {
        // A save without the backlog gives an empty one.
        std::shared_ptr<CBackLog> backlog = NewBacklog();
        archive.ReadObject(*backlog, id);
        m_backLog = backlog;
    }
}

bool CTavmere::ShowBacklogLastPage()
{
    if (!m_stage)
    {
        return true;
    }
    // A layer named by the game is not part of a saved game: a restored game makes it again.
    MakeBacklogMessageLayer();
    auto layer = m_stage->GetMessageLayers().find(m_backlogLayer);
    return layer == m_stage->GetMessageLayers().end() || m_backLog->ShowLastPage(layer->second.layer);
}

bool CTavmere::StepBacklog(bool back, bool forward)
{
    return m_backLog->Step(back, forward);
}

void CTavmere::CloseBacklogLayer()
{
    m_backLog->Close();
}

IBackLogHost::CScreenArea CTavmere::GetScreenArea()
{
    CScreenArea area;
    if (m_stage && m_stage->GetRenderer())
    {
        area.width = m_stage->GetRenderer()->GetWidth();
        area.height = m_stage->GetRenderer()->GetHeight();
        area.offsetX = m_stage->GetScreenOffsetX();
        area.offsetY = m_stage->GetScreenOffsetY();
    }
    return area;
}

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
    return m_stage && m_stage->GetVideo() && m_stage->GetVideo()->IsPlaying();
}

bool CTavmere::IsDialogOpen()
{
    return m_dialog && m_dialog->IsOpen();
}

void CTavmere::StopVideo()
{
    if (m_stage && m_stage->GetVideo())
    {
        m_stage->GetVideo()->Stop();
    }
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

void CTavmere::FitStageToWindow()
{
    if (m_stage)
    {
        m_stage->FitToWindow();
    }
}

void CTavmere::GetScreenPlacement(float &scale, float &offsetX, float &offsetY)
{
    scale = m_stage ? m_stage->GetScreenScale() : 1.0f;
    offsetX = m_stage ? m_stage->GetScreenOffsetX() : 0.0f;
    offsetY = m_stage ? m_stage->GetScreenOffsetY() : 0.0f;
}

void CTavmere::PlaceTextField(const CRect &windowRect)
{
    if (m_textField)
    {
        m_textField->Create(windowRect.GetX(), windowRect.GetY(), windowRect.GetWidth(), windowRect.GetHeight(), "");
    }
}

void CTavmere::Draw()
{
    DrawStage();
}

namespace
{

// Tweens the layer's alpha over the fade's time and remembers the tween on the layer (its deletion cancels it).
void FadeLayer(const std::shared_ptr<CTavmereLayer> &layer, int from, int to)
{
    const std::weak_ptr<CTavmereLayer> target = layer;
    auto *fade = new TTween<int>(
        [target](int alpha) {
            if (std::shared_ptr<CTavmereLayer> shown = target.lock())
            {
                shown->SetAlpha(alpha);
            }
        },
        from, to, LAYER_FADE_MILLISECONDS, 0);
    fade->SetEaseType(EASE_TYPE::NONE);
    layer->AddTween(TweenRegistryAdd(fade));
}

} // namespace

void CTavmere::FadeOutLayer(const std::string &path)
{
    const std::shared_ptr<CTavmereLayer> layer = FindLayer(m_stage, path);
    if (!layer)
    {
        return;
    }
    // The layer stays visible at alpha 0.
    layer->FinishTweens();
    FadeLayer(layer, layer->GetAlpha(), 0);
}

void CTavmere::FadeInLayer(const std::string &path)
{
    const std::shared_ptr<CTavmereLayer> layer = FindLayer(m_stage, path);
    if (!layer)
    {
        return;
    }
    layer->FinishTweens();
    layer->SetAlpha(0);
    layer->SetVisible(true);
    FadeLayer(layer, 0, layer->GetRestoreAlpha());
}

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
    // The shown glyph is forgotten whatever is found, so that the next wait can show one again.
    const std::string path = m_shownGlyph;
    m_shownGlyph.clear();
    if (!m_stage || !m_stage->GetRootLayerSet())
    {
        return;
    }
    if (m_glyphs[m_messageLayer].m_homing)
    {
        if (!m_glyphLayer)
        {
            return;
        }
        auto held = m_glyphLayer->GetBackChildren().find("");
        if (held == m_glyphLayer->GetBackChildren().end())
        {
            return;
        }
        const std::shared_ptr<CLayerSet> layer = held->second;
        layer->SetVisible(false);
        m_glyphLayer->SetChild("", nullptr);
        m_glyphLayer->CommitBack();
        m_stage->SetEndGlyph(nullptr);
        m_stage->GetRootLayerSet()->SetChild(path, layer);
        return;
    }
    if (std::shared_ptr<CTavmereLayer> layer = FindLayer(m_stage, path))
    {
        layer->SetVisible(false);
    }
}

} // namespace tavmere
