// The engine's screen: the renderer chain with the factories every layer, surface and file of the game is made
// through, the surface cache, the root layer set of the script layers, the message layers, the screen transitions
// (a fade of the prepared picture, or a rule transition through a mask computed from a greyscale rule image), the
// bands that fill the window outside the game screen, and the screenshot.
#pragma once

#include "foundation/CMatrix2D.h"
#include "foundation/CRect.h"
#include "graphics/DrawList.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tavmere
{

class CGameWindow;
class CGdiRenderer;
class CGpuRenderer;
class CGraphicsRenderer;
class CImageLoaders;
class CLinkableTextLayer;
class CSurface;
class CSurfaceManager;
class CTavmereLayer;
class CTavmerePackFileFactory;
class CVideo;
class CWidgetOverlay;
class IDisplayObject;
class IGraphicsRenderer;
class ILayer;
class ILayerFactory;
class ISurface;
class ISurfaceFactory;

class CStage
{
public:
    enum TRANSITION_STATE : int
    {
        TRANSITION_NONE = 0,
        // The prepared picture is blended over the shown one with the transition layer's own alpha.
        TRANSITION_FADE = 1,
        // The prepared picture shows through a mask computed from the rule surface and the transition value.
        TRANSITION_RULE = 2,
    };
    static constexpr int DEFAULT_VAGUENESS = 32;
    // Frames after construction that clear the whole screen before drawing.
    static constexpr int INITIAL_CLEAR_FRAMES = 2;
    // Damaged parts of a software frame beyond this many are merged: each part costs a pass over the frame's
    // draws and a rectangle sent to the window.
    static constexpr size_t MAX_DAMAGE_PARTS = 8;

    // A named message layer: inside the layer tree (attached) or drawn after the tree and the user-interface
    // objects.
    struct CMessageLayerEntry
    {
        std::shared_ptr<CLinkableTextLayer> layer;
        bool attached = false;
    };
    using MessageLayerMap = std::map<std::string, CMessageLayerEntry>;
    // Tween registry handles of the tweens started on a whole message layer, by message-layer name.
    using TweenGroupMap = std::map<std::string, std::set<int>>;
    using UIObjectMap = std::map<std::string, std::unique_ptr<IDisplayObject>>;

    // Sets up the renderers on the window (which must exist) and everything drawn through them. When no renderer
    // starts, the stage has no factories and makes nothing: HasRenderer says so and the start must fail.
    explicit CStage(CGameWindow *window);
    ~CStage();
    CStage(const CStage &) = delete;
    CStage &operator=(const CStage &) = delete;

    bool HasRenderer() const { return m_layerFactory != nullptr; }

    // The per-frame passes: the tree stands still while a transition is prepared or running, and nothing is
    // composed while a movie plays (the player shows it).
    void Update();
    void Draw();
    // Draws and presents the frame unless it would be the one already on screen: what the last update saw is what
    // was drawn last, no transition runs, no control shows, and nothing asked for a whole frame (an uncovered or
    // resized window). changed draws in any case (the engine ran tags since the last frame). True when it drew.
    bool DrawIfChanged(bool changed);
    // The next DrawIfChanged draws and presents the whole frame.
    void ForceRedraw() { m_forceRedraw = true; }
    // Whether the screen stays as it is until something from outside changes it: the last update drew nothing
    // that follows the clock (an animation, a playing movie), the last DrawIfChanged found the frame on screen
    // already, and no transition, clearing, full-window movie, lost device or shown control needs further frames.
    bool IsStill() const;
    // The parts of the screen the last software frame drew and presented (the whole screen when it had nothing
    // to compare with); empty when nothing differed. Other renderers always draw the whole frame.
    const std::vector<CRect> &GetLastDamage() const { return m_lastDamage; }
    // Frames DrawIfChanged drew and left out, for measurements and tests.
    uint64_t GetDrawnFrames() const { return m_drawnFrames; }
    uint64_t GetSkippedFrames() const { return m_skippedFrames; }
    // Updates that gathered the frame digest, and updates that kept the last one (nothing it is made of changed).
    uint64_t GetGatheredSignatures() const { return m_gatheredSignatures; }
    uint64_t GetKeptSignatures() const { return m_keptSignatures; }
    // Ends a transition: the prepared pages become the shown ones.
    void Flip();
    // The setter of a rule transition's tween.
    void SetTransitionValue(int value) { m_transitionValue = value; }
    // Copies the current frame into the screenshot surface.
    void TakeScreenshot();
    // The last screenshot's game screen (without the bands) scaled to width x height; empty before any screenshot.
    std::shared_ptr<ISurface> CaptureScreen(int width, int height);
    // Removes the layer at a dotted path with everything below it; deleted (when given) receives the names of all
    // removed layers.
    void DeleteLayer(const std::string &path, std::vector<std::string> *deleted);

    // Places the game screen in the renderer's back buffer: scale, offsets, screen matrix, side bands, and the
    // mapping of window positions to game positions in CInput.
    void UpdateLayout();
    // After the window's client size changed.
    void FitToWindow();
    // Finds or makes the message layer of the name and makes it the current one: mode > 0 attaches it to the layer
    // tree under its name, mode < 0 keeps it beside the tree, mode 0 leaves it where it is. A layer that leaves or
    // re-enters the tree continues as a copy of itself.
    void SelectMessageLayer(const std::string &name, int mode);
    // Carries the layer after the last character of the current message layer's text (empty: none).
    void SetEndGlyph(const std::shared_ptr<ILayer> &glyph);

    // The mask of a rule transition: 255 where the rule byte is at most value - vagueness, 0 where it is at least
    // value + vagueness, a ramp between. An 8-bit mask takes the value as its byte, a 32-bit one in its alpha byte
    // (its colour bytes kept); other formats, and a rule smaller than the mask, are left alone.
    static void ComputeRuleMask(ISurface &mask, ISurface &rule, int value, int vagueness);

    int GetScreenWidth() const { return m_screenWidth; }
    int GetScreenHeight() const { return m_screenHeight; }
    float GetScreenScale() const { return m_screenScale; }
    float GetScreenOffsetX() const { return m_screenOffsetX; }
    float GetScreenOffsetY() const { return m_screenOffsetY; }
    const CMatrix2D &GetScreenMatrix() const { return m_screenMatrix; }

    const std::shared_ptr<ILayerFactory> &GetLayerFactory() const { return m_layerFactory; }
    const std::shared_ptr<ISurfaceFactory> &GetSurfaceFactory() const { return m_surfaceFactory; }
    const std::shared_ptr<CTavmerePackFileFactory> &GetFileFactory() const { return m_fileFactory; }
    const std::shared_ptr<CImageLoaders> &GetImageLoaders() const { return m_imageLoaders; }
    const std::shared_ptr<CSurfaceManager> &GetSurfaceManager() const { return m_surfaceManager; }
    const std::shared_ptr<CTavmereLayer> &GetRootLayerSet() const { return m_rootLayerSet; }
    // The engine's boot puts a fresh group here.
    void SetRootLayerSet(const std::shared_ptr<CTavmereLayer> &root) { m_rootLayerSet = root; }
    const std::shared_ptr<ILayer> &GetTransitionLayer() const { return m_transitionLayer; }
    const std::shared_ptr<ISurface> &GetTransitionMask() const { return m_transitionMask; }
    const std::shared_ptr<CSurface> &GetRuleSurface() const { return m_ruleSurface; }
    // A rule image of the screen's size becomes the rule surface itself.
    void SetRuleSurface(const std::shared_ptr<CSurface> &rule) { m_ruleSurface = rule; }
    int GetTransitionState() const { return m_transitionState; }
    void SetTransitionState(int state) { m_transitionState = state; }
    int GetTransitionValue() const { return m_transitionValue; }
    int GetTransitionVagueness() const { return m_transitionVagueness; }
    void SetTransitionVagueness(int vagueness) { m_transitionVagueness = vagueness; }
    bool GetFullRedraw() const { return m_fullRedraw; }
    void SetFullRedraw(bool redraw) { m_fullRedraw = redraw; }
    int GetCharset() const { return m_charset; }
    void SetCharset(int charset) { m_charset = charset; }
    MessageLayerMap &GetMessageLayers() { return m_messageLayers; }
    TweenGroupMap &GetTweenGroups() { return m_tweenGroups; }
    const std::shared_ptr<CLinkableTextLayer> &GetCurrentMessageLayer() const { return m_currentMessageLayer; }
    UIObjectMap &GetUIObjects() { return m_uiObjects; }
    bool IsSoftwareRenderer() const { return m_softwareScreen != nullptr; }
    const std::shared_ptr<CGraphicsRenderer> &GetRenderer() const { return m_renderer; }
    CGameWindow *GetWindow() const { return m_window; }
    // The movie player; empty without a renderer.
    const std::shared_ptr<CVideo> &GetVideo() const { return m_video; }
    const std::shared_ptr<ILayer> &GetSideBand(int index) const { return index == 0 ? m_sideBand1 : m_sideBand2; }
    const std::shared_ptr<ISurface> &GetSideBandSurface() const { return m_sideBandSurface; }
    const std::shared_ptr<CSurface> &GetScreenshotSurface() const { return m_screenshot; }

private:
    // The message layers kept beside the tree, by name.
    std::vector<std::shared_ptr<CLinkableTextLayer>> DetachedMessageLayers() const;
    // The prepared picture into the transition layer's surface.
    void DrawPreparedPicture();
    // The transition layer's mask for this frame, or (without a mask) its alpha.
    void PrepareRuleTransition();
    void FillBandSurface(int width, int height);
    // The tree, the transition, the user-interface objects, the message layers beside the tree, the side bands and
    // the engine's controls, in that order.
    void DrawScene();

    std::shared_ptr<ILayerFactory> m_layerFactory;
    std::shared_ptr<ISurfaceFactory> m_surfaceFactory;
    std::shared_ptr<CTavmerePackFileFactory> m_fileFactory;
    std::shared_ptr<CImageLoaders> m_imageLoaders;
    std::shared_ptr<CSurfaceManager> m_surfaceManager;
    std::shared_ptr<CTavmereLayer> m_rootLayerSet;
    std::shared_ptr<ILayer> m_transitionLayer;
    // 8-bit, else 32-bit, else none (a rule transition then fades).
    std::shared_ptr<ISurface> m_transitionMask;
    std::shared_ptr<CSurface> m_ruleSurface;
    int m_transitionState = TRANSITION_NONE;
    int m_transitionValue = 0;
    int m_transitionVagueness = DEFAULT_VAGUENESS;
    bool m_fullRedraw = true;
    int m_charset = 0;
    MessageLayerMap m_messageLayers;
    TweenGroupMap m_tweenGroups;
    std::shared_ptr<CLinkableTextLayer> m_currentMessageLayer;
    UIObjectMap m_uiObjects;
    float m_screenScale = 1.0f;
    float m_screenOffsetX = 0.0f;
    float m_screenOffsetY = 0.0f;
    CGameWindow *m_window;
    std::shared_ptr<CVideo> m_video;
    // The engine's own controls (input dialog, text fields), drawn over everything else.
    std::unique_ptr<CWidgetOverlay> m_widgetOverlay;
    std::shared_ptr<CGraphicsRenderer> m_renderer;
    CMatrix2D m_baseMatrix;
    CMatrix2D m_screenMatrix;
    bool m_sideCut = false;
    std::shared_ptr<ILayer> m_sideBand1;
    std::shared_ptr<ILayer> m_sideBand2;
    std::shared_ptr<ISurface> m_sideBandSurface;
    std::shared_ptr<CSurface> m_sidePicture;
    std::shared_ptr<CSurface> m_screenshot;
    int m_screenWidth = 0;
    int m_screenHeight = 0;
    int m_clearCounter = INITIAL_CLEAR_FRAMES;
    // The digest of the picture the last update saw and of the one last drawn.
    uint64_t m_updateSignature = 0;
    uint64_t m_drawnSignature = 0;
    // What the last gathered digest was made from: the change count before its pass, and the digest of the
    // stage's own part (the root, the screen matrix, the controls, the detached message layers).
    bool m_signatureKnown = false;
    uint64_t m_signatureChanges = 0;
    uint64_t m_signatureWalkedFrom = 0;
    uint64_t m_gatheredSignatures = 0;
    uint64_t m_keptSignatures = 0;
    // The last update's tree held something that follows the clock; the last DrawIfChanged left its frame out.
    bool m_updateMoving = false;
    bool m_lastDrawSkipped = false;
    // The next frame is drawn and presented whole (taken by Draw).
    bool m_forceRedraw = true;
    uint64_t m_drawnFrames = 0;
    uint64_t m_skippedFrames = 0;
    // The GPU renderer when it draws (its device can be lost).
    std::shared_ptr<CGpuRenderer> m_gpuScreen;
    // The software renderer when it draws, and its frames: the draws of the one being made and of the one on
    // screen, the screen's pixel version when that one was shown, and the last damage.
    std::shared_ptr<CGdiRenderer> m_softwareScreen;
    CDrawList m_frameDraws;
    CDrawList m_shownDraws;
    uint64_t m_shownScreenVersion = 0;
    std::vector<CRect> m_lastDamage;
};

} // namespace tavmere
