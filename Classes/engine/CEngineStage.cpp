// The engine's calls into the real stage, its message layers, its video and the sound managers (IEngineStage).
// An engine made without a window has no stage: no layer exists, so nothing is shown, faded or moved, and text
// appears at once; it plays no video.
#include "engine/CEngineStage.h"

#include "engine/CEngineSound.h"
#include "engine/CEngineSystem.h"
#include "engine/CMessageTextState.h"
#include "engine/CReadingModes.h"
#include "engine/CStage.h"
#include "foundation/CSerializer.h"
#include "foundation/TTween.h"
#include "foundation/TweenRegistry.h"
#include "graphics/CTavmereLayer.h"
#include "script/CTavmereVariables.h"
#include "sound/CSoundManager.h"
#include "sound/CSoundPlayer.h"
#include "text/CBackLog.h"
#include "text/CLinkableTextLayer.h"
#include "win32/CTextField.h"
#include "win32/graphics/CVideo.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tavmere
{

namespace
{

// The fades of the layers hidden and shown with the message window.
constexpr int LAYER_FADE_MILLISECONDS = 1000;

// The engine layer at a path of the stage's root layer set, or none.
std::shared_ptr<CTavmereLayer> FindLayer(const CStage *stage, const std::string &path)
{
    // Without a stage or a root layer set there is nothing to search, so each caller below treats
    // every path as missing.
    if (stage == nullptr || !stage->GetRootLayerSet())
    {
        return nullptr;
    }
    // The cast gives null both when no child is at the path and when the child there is of another
    // layer type.
    return std::dynamic_pointer_cast<CTavmereLayer>(stage->GetRootLayerSet()->GetChild(path));
}

// Tweens the layer's alpha over the fade's time and remembers the tween on the layer (its deletion cancels it).
void FadeLayer(const std::shared_ptr<CTavmereLayer> &layer, int from, int to)
{
    // The tween captures only a weak pointer, so it does not keep the layer alive; once the layer
    // is gone, each step of the tween does nothing.
    const std::weak_ptr<CTavmereLayer> target = layer;
    // The alpha runs from `from` to `to` over LAYER_FADE_MILLISECONDS; for example, fading out a
    // layer at alpha 200 passes through 200 down to 0 in 1000 ms.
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

// CParts holds references, so the copy kept here refers to the engine's own objects, and those
// must outlive this object.
CEngineStage::CEngineStage(const CParts &parts) : m_parts(parts) {}

// Null when there is no stage, and also when the stage's current message layer pointer is empty,
// because get() of an empty shared_ptr is null.
CLinkableTextLayer *CEngineStage::CurrentMessageText() const
{
    return m_parts.stage ? m_parts.stage->GetCurrentMessageLayer().get() : nullptr;
}

void CEngineStage::PlayAppearanceTweens()
{
    // Apart from skipping, the in-tweens are chosen by the current message layer's name through
    // TweenListOf.
    if (CLinkableTextLayer *text = CurrentMessageText())
    {
        // Skipped text appears at once.
        text->PlayTweens(
            m_parts.modes.IsSkipping()
                ? m_parts.messageText.m_skipTweens
                : CMessageTextState::TweenListOf(m_parts.messageText.m_inTweens, m_parts.messageText.m_messageLayer),
            true);
    }
}

bool CEngineStage::IsAppearanceDone()
{
    const CLinkableTextLayer *text = CurrentMessageText();
    // With no text layer the appearance counts as done, so a wait for it ends at once on an engine
    // without a stage.
    return text == nullptr || text->IsTweenDone();
}

bool CEngineStage::IsRemovalDone()
{
    const CLinkableTextLayer *text = CurrentMessageText();
    // Uses the same rule as IsAppearanceDone, but for the tweens that clear the text.
    return text == nullptr || text->IsClearTweenDone();
}

void CEngineStage::FinishAppearance()
{
    if (CLinkableTextLayer *text = CurrentMessageText())
    {
        // Stops the text's running tweens; without a text layer there is nothing to cancel.
        text->CancelTweens();
    }
}

void CEngineStage::ShowAutoModeIcon(bool visible)
{
    // The icon is looked up by the current message layer's name.
    auto icon = m_parts.modes.m_autoModeIcons.find(m_parts.messageText.m_messageLayer);
    // The icon is not changed when there is no entry or no layer path, or when a disabled icon is
    // to be shown; hiding goes ahead even for a disabled icon.
    if (icon == m_parts.modes.m_autoModeIcons.end() || icon->second.layer.empty() || (visible && !icon->second.enabled))
    {
        return;
    }
    if (std::shared_ptr<CTavmereLayer> layer = FindLayer(m_parts.stage, icon->second.layer))
    {
        layer->SetVisible(visible);
    }
}

void CEngineStage::ShowGlyphLayer(const CGlyphInfo &glyph, const std::string &path, const CPoint &position)
{
    const std::shared_ptr<CTavmereLayer> layer = FindLayer(m_parts.stage, path);
    if (!layer)
    {
        return;
    }
    // A glyph that does not home stays where it is in the root layer set and is only made visible.
    if (!glyph.m_homing)
    {
        layer->SetVisible(true);
        return;
    }
    // The glyph moves into the holder at the end of the text; its position becomes relative to the text's end.
    layer->SetLeft(position.GetX());
    layer->SetTop(position.GetY());
    layer->SetVisible(true);
    // The glyph takes the holder's child slot named "", and each change is committed before the
    // stage is told about the holder.
    m_parts.messageText.m_glyphLayer->SetChild("", layer);
    m_parts.messageText.m_glyphLayer->CommitBack();
    m_parts.stage->SetEndGlyph(m_parts.messageText.m_glyphLayer);
    const std::shared_ptr<CTavmereLayer> &root = m_parts.stage->GetRootLayerSet();
    // Clearing the root's entry leaves the glyph only in the holder; the local `layer` keeps it
    // alive across the move.
    root->SetChild(path, nullptr);
    root->CommitBack();
}

void CEngineStage::HideShownGlyphLayer(const std::string &path)
{
    if (m_parts.stage == nullptr || !m_parts.stage->GetRootLayerSet())
    {
        return;
    }
    // Whether the glyph homes is taken from the glyph recorded for the current message layer, not
    // from the path.
    if (m_parts.messageText.m_glyphs[m_parts.messageText.m_messageLayer].m_homing)
    {
        if (!m_parts.messageText.m_glyphLayer)
        {
            return;
        }
        auto held = m_parts.messageText.m_glyphLayer->GetBackChildren().find("");
        if (held == m_parts.messageText.m_glyphLayer->GetBackChildren().end())
        {
            return;
        }
        // The layer is held here before the holder's slot is cleared, so it survives until the
        // root takes it back at the path.
        const std::shared_ptr<CLayerSet> layer = held->second;
        layer->SetVisible(false);
        m_parts.messageText.m_glyphLayer->SetChild("", nullptr);
        m_parts.messageText.m_glyphLayer->CommitBack();
        // This undoes ShowGlyphLayer step by step: the glyph is hidden, taken from the holder, the
        // stage's end glyph is dropped, and the glyph returns to the root at its path.
        m_parts.stage->SetEndGlyph(nullptr);
        m_parts.stage->GetRootLayerSet()->SetChild(path, layer);
        return;
    }
    // A glyph that does not home never left the root, so hiding it in place is enough.
    if (std::shared_ptr<CTavmereLayer> layer = FindLayer(m_parts.stage, path))
    {
        layer->SetVisible(false);
    }
}

void CEngineStage::FadeOutLayer(const std::string &path)
{
    const std::shared_ptr<CTavmereLayer> layer = FindLayer(m_parts.stage, path);
    if (!layer)
    {
        return;
    }
    // The layer stays visible at alpha 0.
    layer->FinishTweens();
    FadeLayer(layer, layer->GetAlpha(), 0);
}

void CEngineStage::FadeInLayer(const std::string &path, bool show)
{
    const std::shared_ptr<CTavmereLayer> layer = FindLayer(m_parts.stage, path);
    if (!layer)
    {
        return;
    }
    layer->FinishTweens();
    // The alpha drops to 0 before the layer is shown, so it does not appear for a frame at its
    // former alpha.
    layer->SetAlpha(0);
    // With show false, visibility is not touched: a hidden layer fades in without being seen.
    if (show)
    {
        layer->SetVisible(true);
    }
    // The fade ends at the layer's restore alpha; for example, a restore alpha of 128 goes from 0
    // to 128 over 1000 ms.
    FadeLayer(layer, 0, layer->GetRestoreAlpha());
}

void CEngineStage::UpdateStage()
{
    if (m_parts.stage)
    {
        m_parts.stage->Update();
    }
}

void CEngineStage::DrawStage(bool &tagsRan)
{
    // A playing video covers the game: nothing is composed under it, and all of it is drawn again after it.
    if (!m_parts.stage)
    {
        return;
    }
    if (IsVideoPlaying())
    {
        // While a video plays, tagsRan is left as it is, so a tag run during the video still
        // reaches the first frame drawn after it.
        m_parts.stage->ForceRedraw();
        return;
    }
    // A frame that would show what is on screen already is neither drawn nor presented.
    m_parts.stage->DrawIfChanged(tagsRan);
    // The flag is cleared only after DrawIfChanged has read it, so each run of tags counts for one
    // draw.
    tagsRan = false;
}

void CEngineStage::ResetStage(int charset)
{
    if (!m_parts.stage)
    {
        return;
    }
    // The charset is set even on a stage without a renderer; the layer reset below needs a
    // renderer.
    m_parts.stage->SetCharset(charset);
    if (!m_parts.stage->HasRenderer())
    {
        return;
    }
    // A fresh root layer set replaces the old tree, and the old layers go with it.
    m_parts.stage->SetRootLayerSet(std::make_shared<CTavmereLayer>(m_parts.stage->GetLayerFactory()));
    for (const auto &group : m_parts.stage->GetTweenGroups())
    {
        // Only the tween groups keyed by a message layer's name are cancelled, and this must
        // happen before the maps are cleared, while their handles are still known.
        if (m_parts.stage->GetMessageLayers().count(group.first) != 0)
        {
            for (int handle : group.second)
            {
                TweenRegistryCancel(handle);
            }
        }
    }
    m_parts.stage->GetMessageLayers().clear();
    m_parts.stage->GetTweenGroups().clear();
    // The "backlog" layer and the "" layer are selected again with mode 0, with "" selected last.
    m_parts.stage->SelectMessageLayer("backlog", 0);
    m_parts.stage->SelectMessageLayer("", 0);
    m_parts.stage->GetUIObjects().clear();
}

void CEngineStage::FlipStage()
{
    if (m_parts.stage)
    {
        m_parts.stage->Flip();
    }
}

void CEngineStage::StartTransitionLayer()
{
    if (m_parts.stage)
    {
        m_parts.stage->SetTransitionState(CStage::TRANSITION_FADE);
    }
}

void CEngineStage::SetTransitionAlpha(int alpha)
{
    // Without a transition layer the alpha is dropped.
    if (m_parts.stage && m_parts.stage->GetTransitionLayer())
    {
        m_parts.stage->GetTransitionLayer()->SetAlpha(alpha);
    }
}

void CEngineStage::SuspendLayerDrag(bool suspend)
{
    if (m_parts.stage && m_parts.stage->GetRootLayerSet())
    {
        m_parts.stage->GetRootLayerSet()->SuspendDrag(suspend);
    }
}

void CEngineStage::PlayMessageLayerTweens(bool show)
{
    CLinkableTextLayer *text = CurrentMessageText();
    if (text == nullptr)
    {
        return;
    }
    if (show)
    {
        // Links work only while the message layer is shown.
        text->EnableLinks();
    }
    else
    {
        text->DisableLinks();
    }
    // The text is invalidated before the show or hide tweens of the current message layer play.
    text->Invalidate();
    text->PlayTweens(
        CMessageTextState::TweenListOf(show ? m_parts.messageText.m_showTweens : m_parts.messageText.m_hideTweens,
                                       m_parts.messageText.m_messageLayer),
        false);
}

bool CEngineStage::IsLayerMoviePlaying(const std::string &path)
{
    const std::shared_ptr<CTavmereLayer> layer = FindLayer(m_parts.stage, path);
    // False when there is no stage or no layer at the path.
    return layer && layer->IsMoviePlaying();
}

void CEngineStage::ResetTextSettings()
{
    // The default font is reset first, so the "" and "backlog" stacks start again from the fresh
    // default; the skip tweens are not cleared here.
    m_parts.messageText.m_defaultFont = CFontProperty();
    m_parts.messageText.m_fontStacks.clear();
    m_parts.messageText.m_fontStacks[""].push_back(m_parts.messageText.m_defaultFont);
    m_parts.messageText.m_fontStacks["backlog"].push_back(m_parts.messageText.m_defaultFont);
    m_parts.messageText.m_inTweens.clear();
    m_parts.messageText.m_outTweens.clear();
    m_parts.messageText.m_showTweens.clear();
    m_parts.messageText.m_hideTweens.clear();
}

void CEngineStage::SelectMessageLayer(const std::string &name, int mode)
{
    if (m_parts.stage)
    {
        m_parts.stage->SelectMessageLayer(name, mode);
    }
}

void CEngineStage::SetMessageLayerFont(const CFontProperty &font)
{
    if (CLinkableTextLayer *text = CurrentMessageText())
    {
        // Only the CTextLayer::CProperty part of the font is copied onto the layer; any other
        // members of CFontProperty are sliced off.
        text->GetProperty() = static_cast<const CTextLayer::CProperty &>(font);
    }
}

void CEngineStage::ReplayPageTweens(const std::string &layer, bool hidden)
{
    CLinkableTextLayer *text = CurrentMessageText();
    if (text == nullptr)
    {
        return;
    }
    // The tween list is chosen by the saved page's layer name, but the tweens play on the current
    // message text.
    text->PlayTweens(CMessageTextState::TweenListOf(
                         hidden ? m_parts.messageText.m_hideTweens : m_parts.messageText.m_showTweens, layer),
                     false);
    if (hidden)
    {
        // The page was saved hidden: it comes back hidden at once.
        text->CancelTweens();
    }
}

void CEngineStage::HideRootLayer(const std::string &path)
{
    if (const std::shared_ptr<CTavmereLayer> layer = FindLayer(m_parts.stage, path))
    {
        layer->SetVisible(false);
    }
}

std::vector<std::string> CEngineStage::GetAttachedMessageLayers()
{
    std::vector<std::string> names;
    // Without a stage the list is empty; the names follow the message layers map's own order.
    if (m_parts.stage)
    {
        for (const auto &entry : m_parts.stage->GetMessageLayers())
        {
            if (entry.second.attached)
            {
                names.push_back(entry.first);
            }
        }
    }
    return names;
}

void CEngineStage::WriteBacklog(CSerializer &archive, uint32_t id)
{
    // An engine that keeps no backlog saves the game without one.
    if (m_parts.backLog)
    {
        archive.WriteObject(*m_parts.backLog, id);
    }
}

void CEngineStage::ReadBacklog(CSerializer &archive, uint32_t id, bool replace)
{
    if (!replace)
    {
        // When not replacing, the field is still read, but into a throwaway backlog with no host
        // and no layer, so the engine's backlog stays as it is.
        CBackLog checked(nullptr, nullptr);
        archive.ReadObject(checked, id);
        return;
    }
    if (m_parts.backLog)
    {
        // A save without the backlog gives an empty one, over the stage's current message layer.
        auto backlog = std::make_shared<CBackLog>(&m_parts.backlogHost,
                                                  m_parts.stage ? m_parts.stage->GetCurrentMessageLayer() : nullptr);
        archive.ReadObject(*backlog, id);
        // backLog refers to the engine's own holder, so this assignment replaces the engine's
        // backlog; an engine without a backlog never gains one here.
        m_parts.backLog = backlog;
    }
}

bool CEngineStage::UsesSoftwareRenderer()
{
    // False without a stage.
    return m_parts.stage && m_parts.stage->IsSoftwareRenderer();
}

bool CEngineStage::IsRendererMissing()
{
    // An engine without a stage does not count as missing a renderer.
    return m_parts.stage && !m_parts.stage->HasRenderer();
}

void CEngineStage::FitStageToWindow()
{
    if (m_parts.stage)
    {
        m_parts.stage->FitToWindow();
    }
}

void CEngineStage::GetScreenPlacement(float &scale, float &offsetX, float &offsetY)
{
    // Without a stage, a scale of 1 and offsets of 0 leave window and game coordinates equal.
    scale = m_parts.stage ? m_parts.stage->GetScreenScale() : 1.0f;
    offsetX = m_parts.stage ? m_parts.stage->GetScreenOffsetX() : 0.0f;
    offsetY = m_parts.stage ? m_parts.stage->GetScreenOffsetY() : 0.0f;
}

void CEngineStage::PlaceTextField(const CRect &windowRect)
{
    if (const std::shared_ptr<CTextField> &field = m_parts.system.GetTextField())
    {
        // The field is created again over the given window rectangle with empty text; with no
        // field nothing happens.
        field->Create(windowRect.GetX(), windowRect.GetY(), windowRect.GetWidth(), windowRect.GetHeight(), "");
    }
}

void CEngineStage::SyncVolumes()
{
    CSoundManager &music = m_parts.sound.GetMusic();
    CSoundManager &effects = m_parts.sound.GetEffects();
    const int bgmVolume = m_parts.variables->GetInt("s.bgmvol");
    // Each volume is written only when it differs from s.bgmvol or s.sevol.
    if (music.GetVolume() != bgmVolume)
    {
        music.SetVolume(bgmVolume);
    }
    // A movie's sound is heard as music: it follows the music volume.
    if (m_parts.stage && m_parts.stage->GetVideo())
    {
        // The movie takes the music volume converted by VolumeToHundredths.
        const int movieVolume = CSoundPlayer::VolumeToHundredths(bgmVolume);
        if (m_parts.stage->GetVideo()->GetSoundVolume() != movieVolume)
        {
            m_parts.stage->GetVideo()->SetSoundVolume(movieVolume);
        }
    }
    const int seVolume = m_parts.variables->GetInt("s.sevol");
    if (effects.GetVolume() != seVolume)
    {
        effects.SetVolume(seVolume);
    }
    // Effects found stopped (ended, stopped, or gone with their manager) are forgotten after the walk.
    std::vector<std::string> ended;
    for (const auto &effect : m_parts.sound.GetEffectIds())
    {
        // States are asked through the engine's held calls rather than this object directly, as
        // CParts describes.
        if (m_parts.calls->GetSoundState(effect.second) == ISoundPlayer::STOPPED)
        {
            ended.push_back(effect.first);
            continue;
        }
        // Only effects still playing have the system gain applied.
        m_parts.sound.ApplySystemGain(*m_parts.variables, effect.first, effect.second, true);
    }
    // A faded-out effect's record was kept only while it was heard.
    std::map<std::string, CScriptBlock> &records = m_parts.sound.GetRecords().effects;
    for (const std::string &id : ended)
    {
        m_parts.sound.ForgetEffect(id);
        const auto record = records.find(id);
        // An ended effect's record is erased only if it carries FADING_OUT_ATTRIBUTE; the records
        // of other ended effects stay.
        if (record != records.end() && record->second.HasAttribute(FADING_OUT_ATTRIBUTE))
        {
            records.erase(record);
        }
    }
}

int CEngineStage::GetSoundState(int soundId)
{
    // The effects manager's state for the id, as an int.
    return static_cast<int>(m_parts.sound.GetEffects().GetState(soundId));
}

bool CEngineStage::IsVideoPlaying()
{
    // False without a stage or without a video.
    return m_parts.stage && m_parts.stage->GetVideo() && m_parts.stage->GetVideo()->IsPlaying();
}

void CEngineStage::StopVideo()
{
    if (m_parts.stage && m_parts.stage->GetVideo())
    {
        m_parts.stage->GetVideo()->Stop();
    }
}

} // namespace tavmere
