// The engine's side of the stage: the message layers with their text settings and tweens, the click glyph and
// the automode icon, drawing, the transition layer, the fades of named layers and the placement in the window.
// An engine made without a window has no stage: no layer exists, so nothing is shown, faded or moved, and text
// appears at once.
#include "engine/CTavmere.h"

#include "engine/CEngineSystem.h"
#include "engine/CStage.h"
#include "foundation/TTween.h"
#include "foundation/TweenRegistry.h"
#include "graphics/CTavmereLayer.h"
#include "text/CLinkableTextLayer.h"
#include "win32/CTextField.h"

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

CLinkableTextLayer *CTavmere::CurrentMessageText() const
{
    return m_stage ? m_stage->GetCurrentMessageLayer().get() : nullptr;
}

void CTavmere::PlayAppearanceTweens()
{
    if (CLinkableTextLayer *text = CurrentMessageText())
    {
        // Skipped text appears at once.
        text->PlayTweens(IsSkipping()
                             ? m_messageText.m_skipTweens
                             : CMessageTextState::TweenListOf(m_messageText.m_inTweens, m_messageText.m_messageLayer),
                         true);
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
    auto icon = m_modes.m_autoModeIcons.find(m_messageText.m_messageLayer);
    if (icon == m_modes.m_autoModeIcons.end() || icon->second.layer.empty() || (visible && !icon->second.enabled))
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
    m_messageText.m_glyphLayer->SetChild("", layer);
    m_messageText.m_glyphLayer->CommitBack();
    m_stage->SetEndGlyph(m_messageText.m_glyphLayer);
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
    text->PlayTweens(CMessageTextState::TweenListOf(show ? m_messageText.m_showTweens : m_messageText.m_hideTweens,
                                                    m_messageText.m_messageLayer),
                     false);
}

bool CTavmere::IsLayerMoviePlaying(const std::string &path)
{
    const std::shared_ptr<CTavmereLayer> layer = FindLayer(m_stage, path);
    return layer && layer->IsMoviePlaying();
}

void CTavmere::ResetTextSettings()
{
    m_messageText.m_defaultFont = CFontProperty();
    m_messageText.m_fontStacks.clear();
    m_messageText.m_fontStacks[""].push_back(m_messageText.m_defaultFont);
    m_messageText.m_fontStacks["backlog"].push_back(m_messageText.m_defaultFont);
    m_messageText.m_inTweens.clear();
    m_messageText.m_outTweens.clear();
    m_messageText.m_showTweens.clear();
    m_messageText.m_hideTweens.clear();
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
    text->PlayTweens(
        CMessageTextState::TweenListOf(hidden ? m_messageText.m_hideTweens : m_messageText.m_showTweens, layer), false);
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
    if (const std::shared_ptr<CTextField> &field = m_system->GetTextField())
    {
        field->Create(windowRect.GetX(), windowRect.GetY(), windowRect.GetWidth(), windowRect.GetHeight(), "");
    }
}

void CTavmere::Draw()
{
    const bool active = m_frameActive;
    m_frameActive = false;
    DrawStage();
    const bool still = !active && (!m_stage || m_stage->IsStill());
    m_quietFrames = still ? std::min(m_quietFrames + 1, QUIET_FRAMES_BEFORE_SLEEP) : 0;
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

void CTavmere::FadeInLayer(const std::string &path, bool show)
{
    const std::shared_ptr<CTavmereLayer> layer = FindLayer(m_stage, path);
    if (!layer)
    {
        return;
    }
    layer->FinishTweens();
    layer->SetAlpha(0);
    if (show)
    {
        layer->SetVisible(true);
    }
    FadeLayer(layer, 0, layer->GetRestoreAlpha());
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
    ShowGlyphLayer(glyph, path, page ? glyph.m_pagePosition : glyph.m_linePosition);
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
    if (!m_stage || !m_stage->GetRootLayerSet())
    {
        return;
    }
    if (m_messageText.m_glyphs[m_messageText.m_messageLayer].m_homing)
    {
        if (!m_messageText.m_glyphLayer)
        {
            return;
        }
        auto held = m_messageText.m_glyphLayer->GetBackChildren().find("");
        if (held == m_messageText.m_glyphLayer->GetBackChildren().end())
        {
            return;
        }
        const std::shared_ptr<CLayerSet> layer = held->second;
        layer->SetVisible(false);
        m_messageText.m_glyphLayer->SetChild("", nullptr);
        m_messageText.m_glyphLayer->CommitBack();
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
