// Test doubles of the engine stand in for its stage through this: every call passes on to the stage calls it
// replaced (the engine's own, or another double's), and a double overrides the calls it answers or watches itself.
#pragma once

#include "engine/IEngineStage.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tavmere
{
namespace test
{

// Forwards each stage call it defines, unchanged, to the stage it wraps, so a test double derives
// from it and overrides only the calls it answers or records. Doubles stack: a double's
// constructor takes the engine's current stage calls, wraps them and installs itself in their
// place, as the probe and mixer engines do. The outermost override therefore answers first, and
// any call it leaves alone falls through the chain to the next double or to the engine's own
// stage. Results and out-parameters come back exactly as the next stage produced them.
class CPassingStage : public IEngineStage
{
public:
    // Takes ownership of the wrapped stage, which must not be null: every forwarder dereferences
    // it with no check.
    explicit CPassingStage(std::unique_ptr<IEngineStage> next) : m_next(std::move(next)) {}

    CLinkableTextLayer *CurrentMessageText() const override { return m_next->CurrentMessageText(); }
    void PlayAppearanceTweens() override { m_next->PlayAppearanceTweens(); }
    bool IsAppearanceDone() override { return m_next->IsAppearanceDone(); }
    bool IsRemovalDone() override { return m_next->IsRemovalDone(); }
    void FinishAppearance() override { m_next->FinishAppearance(); }
    void ShowAutoModeIcon(bool visible) override { m_next->ShowAutoModeIcon(visible); }
    void ShowGlyphLayer(const CGlyphInfo &glyph, const std::string &path, const CPoint &position) override
    {
        m_next->ShowGlyphLayer(glyph, path, position);
    }
    void HideShownGlyphLayer(const std::string &path) override { m_next->HideShownGlyphLayer(path); }
    void FadeOutLayer(const std::string &path) override { m_next->FadeOutLayer(path); }
    void FadeInLayer(const std::string &path, bool show) override { m_next->FadeInLayer(path, show); }
    void UpdateStage() override { m_next->UpdateStage(); }
    // tagsRan is passed by reference, so whatever the next stage writes into it reaches the
    // caller; a double overriding this must write it itself or call through.
    void DrawStage(bool &tagsRan) override { m_next->DrawStage(tagsRan); }
    void ResetStage(int charset) override { m_next->ResetStage(charset); }
    void FlipStage() override { m_next->FlipStage(); }
    void StartTransitionLayer() override { m_next->StartTransitionLayer(); }
    void SetTransitionAlpha(int alpha) override { m_next->SetTransitionAlpha(alpha); }
    void SuspendLayerDrag(bool suspend) override { m_next->SuspendLayerDrag(suspend); }
    void PlayMessageLayerTweens(bool show) override { m_next->PlayMessageLayerTweens(show); }
    bool IsLayerMoviePlaying(const std::string &path) override { return m_next->IsLayerMoviePlaying(path); }
    void ResetTextSettings() override { m_next->ResetTextSettings(); }
    void SelectMessageLayer(const std::string &name, int mode) override { m_next->SelectMessageLayer(name, mode); }
    void SetMessageLayerFont(const CFontProperty &font) override { m_next->SetMessageLayerFont(font); }
    void ReplayPageTweens(const std::string &layer, bool hidden) override { m_next->ReplayPageTweens(layer, hidden); }
    void HideRootLayer(const std::string &path) override { m_next->HideRootLayer(path); }
    std::vector<std::string> GetAttachedMessageLayers() override { return m_next->GetAttachedMessageLayers(); }
    void WriteBacklog(CSerializer &archive, uint32_t id) override { m_next->WriteBacklog(archive, id); }
    void ReadBacklog(CSerializer &archive, uint32_t id, bool replace) override
    {
        m_next->ReadBacklog(archive, id, replace);
    }
    bool UsesSoftwareRenderer() override { return m_next->UsesSoftwareRenderer(); }
    bool IsRendererMissing() override { return m_next->IsRendererMissing(); }
    void FitStageToWindow() override { m_next->FitStageToWindow(); }
    // All three values are out-parameters filled by the next stage; nothing here sets them when
    // the next stage leaves them untouched.
    void GetScreenPlacement(float &scale, float &offsetX, float &offsetY) override
    {
        m_next->GetScreenPlacement(scale, offsetX, offsetY);
    }
    void PlaceTextField(const CRect &windowRect) override { m_next->PlaceTextField(windowRect); }
    void SyncVolumes() override { m_next->SyncVolumes(); }
    // Both the probe stage and the mixer stage override this; in the mixer engine the mixer stage
    // wraps the probe stage, so it answers and the probe's soundStates map is never asked.
    int GetSoundState(int soundId) override { return m_next->GetSoundState(soundId); }
    bool IsVideoPlaying() override { return m_next->IsVideoPlaying(); }
    void StopVideo() override { m_next->StopVideo(); }

protected:
    // Gives a derived double direct access to the wrapped stage, for example to record a call and
    // still pass it on; the reference is valid only while this wrapper lives.
    IEngineStage &Next() const { return *m_next; }

private:
    // Owned for the wrapper's lifetime, so destroying the outermost double destroys the whole
    // chain beneath it.
    std::unique_ptr<IEngineStage> m_next;
};

} // namespace test
} // namespace tavmere
