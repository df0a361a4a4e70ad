// The engine's calls into the stage, its message layers, its video and the sound managers: what the frame, the boot,
// the window, the tag families' contexts and the save ask of them. The engine owns one (CEngineStage, over the real
// stage); a test double of the engine installs its own to stand in for the stage and watch the calls.
#pragma once

#include "engine/IStageRestore.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tavmere
{

class CGlyphInfo;
class CLinkableTextLayer;
class CPoint;
class CRect;

class IEngineStage : public IStageRestore
{
public:
    // The current message layer of the stage; null without a stage.
    virtual CLinkableTextLayer *CurrentMessageText() const = 0;
    // The appearance tweens of the text printed since the last start on the current message layer, and whether
    // they (or the clear tweens) are done; finishing them at once.
    virtual void PlayAppearanceTweens() = 0;
    virtual bool IsAppearanceDone() = 0;
    virtual bool IsRemovalDone() = 0;
    virtual void FinishAppearance() = 0;
    virtual void ShowAutoModeIcon(bool visible) = 0;
    // The layer of a shown click glyph made visible (homing: carried at the end of the text), and the one at the
    // path hidden again (a homing glyph goes back from the end of the text into the root layer set).
    virtual void ShowGlyphLayer(const CGlyphInfo &glyph, const std::string &path, const CPoint &position) = 0;
    virtual void HideShownGlyphLayer(const std::string &path) = 0;
    // Fade a layer of the root layer set out to alpha 0 or in to its base alpha over 1000 ms. A fade leaves the
    // layer's visibility as the game set it (a layer the game hid stays hidden), unless show makes it visible:
    // the backlog's own indicator layer, which the fade in is there to show.
    virtual void FadeOutLayer(const std::string &path) = 0;
    virtual void FadeInLayer(const std::string &path, bool show) = 0;
    virtual void UpdateStage() = 0;
    // The frame drawn unless it would show what is on screen already; tagsRan (a tag ran since the last frame
    // drawn) is cleared when it was.
    virtual void DrawStage(bool &tagsRan) = 0;
    // A new root layer set, no message layers but a detached "backlog" and the current "" (both in the game's
    // character set), no user-interface objects.
    virtual void ResetStage(int charset) = 0;
    // The prepared screen becomes the shown one.
    virtual void FlipStage() = 0;
    // Transition state 1 with the transition layer's alpha.
    virtual void StartTransitionLayer() = 0;
    virtual void SetTransitionAlpha(int alpha) = 0;
    virtual void SuspendLayerDrag(bool suspend) = 0;
    // The current message layer's links, redraw and its show or hide tweens.
    virtual void PlayMessageLayerTweens(bool show) = 0;
    virtual bool IsLayerMoviePlaying(const std::string &path) = 0;
    // Text: the default text properties, the font stacks of "" and "backlog" and the four tween lists.
    virtual void ResetTextSettings() = 0;

    // Whether the stage draws with the software renderer; whether the engine has a window but no renderer could start
    // in it (the start fails). The main window asks both.
    virtual bool UsesSoftwareRenderer() = 0;
    virtual bool IsRendererMissing() = 0;
    // The screen fitted to the window's client area again, and the screen's scale and the picture's offsets in the
    // window (1 and 0, 0 while no stage is attached).
    virtual void FitStageToWindow() = 0;
    virtual void GetScreenPlacement(float &scale, float &offsetX, float &offsetY) = 0;
    // The native text field of tag "ime" made again at a rectangle of the window, with an empty text.
    virtual void PlaceTextField(const CRect &windowRect) = 0;

    // Sound: the volume variables applied (a movie's sound follows the music's); the state of a sound id of the
    // sound-effect manager (0 stopped or unknown, 1 playing once, 2 looping).
    virtual void SyncVolumes() = 0;
    virtual int GetSoundState(int soundId) = 0;
    // Video: whether a full-window movie plays; stopping it.
    virtual bool IsVideoPlaying() = 0;
    virtual void StopVideo() = 0;
};

} // namespace tavmere
