// The engine's calls into the real stage: the message layers with their text settings and tweens, the click glyph
// and the automode icon, drawing, the transition layer, the fades of named layers, the placement in the window, the
// backlog a save holds, the sound managers' volumes and states, and the stage's video. An engine made without a
// window has no stage: no layer exists, so nothing is shown, faded or moved, and text appears at once.
#pragma once

#include "engine/IEngineStage.h"

#include <memory>

namespace tavmere
{

class CBackLog;
class CEngineSound;
class CEngineSystem;
class CMessageTextState;
class CReadingModes;
class CStage;
class CTavmereVariables;
class IBackLogHost;

class CEngineStage final : public IEngineStage
{
public:
    // The parts of the engine the calls work on. The stage is null for an engine made without a window; the
    // variables and the backlog are the engine's own holders, whose objects a loaded game replaces; a new backlog
    // reports to the host. The calls are those the engine holds (these, or a test double's standing in for them):
    // the volumes' walk asks them the effects' states, so that it finds the effects stopped that the frame does.
    struct CParts
    {
        CStage *stage;
        CMessageTextState &messageText;
        CReadingModes &modes;
        CEngineSound &sound;
        CEngineSystem &system;
        const std::shared_ptr<CTavmereVariables> &variables;
        std::shared_ptr<CBackLog> &backLog;
        IBackLogHost &backlogHost;
        const std::unique_ptr<IEngineStage> &calls;
    };
    explicit CEngineStage(const CParts &parts);

    CLinkableTextLayer *CurrentMessageText() const override;
    void PlayAppearanceTweens() override;
    bool IsAppearanceDone() override;
    bool IsRemovalDone() override;
    void FinishAppearance() override;
    void ShowAutoModeIcon(bool visible) override;
    void ShowGlyphLayer(const CGlyphInfo &glyph, const std::string &path, const CPoint &position) override;
    void HideShownGlyphLayer(const std::string &path) override;
    void FadeOutLayer(const std::string &path) override;
    void FadeInLayer(const std::string &path, bool show) override;
    void UpdateStage() override;
    void DrawStage(bool &tagsRan) override;
    void ResetStage(int charset) override;
    void FlipStage() override;
    void StartTransitionLayer() override;
    void SetTransitionAlpha(int alpha) override;
    void SuspendLayerDrag(bool suspend) override;
    void PlayMessageLayerTweens(bool show) override;
    bool IsLayerMoviePlaying(const std::string &path) override;
    void ResetTextSettings() override;

    void SelectMessageLayer(const std::string &name, int mode) override;
    void SetMessageLayerFont(const CFontProperty &font) override;
    void ReplayPageTweens(const std::string &layer, bool hidden) override;
    void HideRootLayer(const std::string &path) override;
    std::vector<std::string> GetAttachedMessageLayers() override;
    void WriteBacklog(CSerializer &archive, uint32_t id) override;
    void ReadBacklog(CSerializer &archive, uint32_t id, bool replace) override;

    bool UsesSoftwareRenderer() override;
    bool IsRendererMissing() override;
    void FitStageToWindow() override;
    void GetScreenPlacement(float &scale, float &offsetX, float &offsetY) override;
    void PlaceTextField(const CRect &windowRect) override;

    void SyncVolumes() override;
    int GetSoundState(int soundId) override;
    bool IsVideoPlaying() override;
    void StopVideo() override;

private:
    const CParts m_parts;
};

} // namespace tavmere
