// The software screen back end: a 32-bit CPU pixel buffer of the window's client size that software
// layers blend into, shown in the window through SDL2 when a frame ends.
#pragma once

#include "graphics/CSurface.h"
#include "graphics/IGraphicsRenderer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tavmere
{

class CDrawList;
class CRect;
class IRect;

class CGdiRenderer : public CSurface, public IGraphicsRenderer
{
public:
    CGdiRenderer();
    ~CGdiRenderer() override;

    CGdiRenderer(const CGdiRenderer &) = delete;
    CGdiRenderer &operator=(const CGdiRenderer &) = delete;

    // Where the frame's pixels live. WINDOW: in the memory the window is shown from, so that a part drawn is handed
    // to the display without another copy; OWN: in a buffer of the renderer's, copied into the window when it is
    // presented. AUTO is OWN on a headless driver (which shows nothing, and whose window memory stands for what the
    // window shows) and WINDOW on displays, unless TAVMERE_FRAME_MEMORY says "window" or "own". The window's memory
    // is taken only while its size and pixel format are the frame's.
    enum class FRAME_MEMORY
    {
        AUTO,
        WINDOW,
        OWN,
    };

    // Sizes the pixel buffer to the window's client area (again on every call). True when the window's
    // client area cannot be read or the buffer cannot be made.
    bool Init(platform::WindowHandle window) override;
    // The surface's own Init stays callable beside the renderer's.
    using CSurface::Init;
    // Follows the window's memory when the window made it anew (a new size, a lost surface): the frame is then
    // drawn whole, into it or, when it no longer fits the frame, into a buffer of the renderer's.
    void RenderStart() override;
    void RenderEnd() override { Present(); }
    // Clears the renderer's own pixels, as renderer and as surface.
    void Clear() override { CSurface::Clear(); }
    // Clears the frame's pixels inside part (cut to the frame), every byte 0.
    void ClearPart(const CRect &part);
    // Draws the frame recorded in frame where its picture can differ from shown's, the frame on screen (the whole
    // frame when whole is true), in at most maxParts parts: each part is cleared, unless a picture without alpha
    // covers it, and the recorded draws are made in it. frame is then the one on screen: the two lists trade places
    // and its pictures are let go. Returns the parts drawn, for PresentRects.
    std::vector<CRect> DrawChangedParts(CDrawList &frame, CDrawList &shown, bool whole, size_t maxParts);
    int GetWidth() const override { return CSurface::GetWidth(); }
    int GetHeight() const override { return CSurface::GetHeight(); }
    ISurface *GetRenderTarget() override { return m_target; }
    // Null selects the renderer's own pixels.
    void SetRenderTarget(ISurface *target) override;
    // A BITS_24 copy of the frame, every byte of every pixel as it is.
    void Capture(const std::shared_ptr<ISurface> &surface) override;

    // Copies the part of the frame that both clips allow to the window; true when nothing was copied.
    // Each clip may be null (the whole frame).
    virtual bool PresentRect(const IRect *destinationClip, const IRect *sourceClip);
    // Copies the whole frame to the window.
    virtual void Present();
    // Copies the given parts of the frame to the window in one update of it (the parts of a partly drawn frame).
    virtual void PresentRects(const std::vector<CRect> &parts);
    // Frames presented and the pixels they copied, for measurements and tests.
    uint64_t GetPresentedFrames() const { return m_presentedFrames; }
    uint64_t GetPresentedPixels() const { return m_presentedPixels; }
    // The frame's pixel buffer (rows top-down, 4 bytes per pixel, no gap between rows).
    virtual void *GetBitmap();

    platform::WindowHandle GetWindow() const { return m_window; }

    // Takes effect at the next Init.
    void SetFrameMemory(FRAME_MEMORY memory) { m_frameMemory = memory; }
    // True while the frame is drawn straight into the window's memory.
    bool DrawsIntoWindow() const { return m_windowPixels != nullptr; }
    uint8_t *GetLine(int y) override;

private:
    void ReleaseWindowBuffer();
    bool WantsWindowMemory() const;
    // The frame in the window's memory; false (and nothing changed) when that memory cannot hold it.
    bool UseWindowMemory(void *windowSurface);
    // The frame in a buffer of its own, copied into the window's memory when presented; true when it cannot be made.
    bool UseOwnMemory(void *windowSurface);

    platform::WindowHandle m_window = nullptr;
    FRAME_MEMORY m_frameMemory = FRAME_MEMORY::AUTO;
    // An SDL surface over the renderer's own pixel buffer, while the frame lives there.
    void *m_frame = nullptr;
    // The window's surface when the frame was last placed, and its pixels while the frame is drawn into them.
    void *m_windowSurface = nullptr;
    uint8_t *m_windowPixels = nullptr;
    ISurface *m_target;
    uint64_t m_presentedFrames = 0;
    uint64_t m_presentedPixels = 0;
};

} // namespace tavmere
