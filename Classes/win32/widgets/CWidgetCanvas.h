// Where the engine's controls paint themselves: a view of 32-bit pixel rows (blue, green, red, alpha) with the
// client origin of the window being painted and a clip rectangle, plus the colours a parent chooses for a
// control's text (WM_CTLCOLORSTATIC). Passed as the drawing target of WM_ERASEBKGND and WM_PRINTCLIENT.
#pragma once

#include "platform/Window.h"

#include <cstdint>

namespace tavmere
{

class CWidgetCanvas
{
public:
    enum BACKGROUND_MODE
    {
        TRANSPARENT = 1,
        OPAQUE = 2,
    };

    // pixels: the first row; pitch: bytes from one row to the next. The origin starts at (0, 0), the clip as
    // the whole canvas.
    CWidgetCanvas(uint8_t *pixels, int pitch, int width, int height);

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }

    // Client coordinates of drawing calls are relative to the origin (canvas pixels).
    void SetOrigin(int x, int y);
    platform::POINT GetOrigin() const { return m_origin; }
    // In canvas pixels; kept inside the canvas.
    void SetClip(const platform::RECT &clip);
    platform::RECT GetClip() const { return m_clip; }

    // Rectangles in client coordinates, right and bottom exclusive.
    void FillRect(const platform::RECT &rect, uint32_t rgb);
    void FrameRect(const platform::RECT &rect, uint32_t rgb);
    // Blends a coverage map (0..255 per pixel, w x h, rows pitch bytes apart) in a colour at (x, y).
    void BlendCoverage(const uint8_t *coverage, int pitch, int x, int y, int w, int h, uint32_t rgb);
    // A pixel as 0x00RRGGBB (canvas pixels); 0 outside.
    uint32_t GetPixel(int x, int y) const;

    void SetTextColor(uint32_t rgb) { m_textColor = rgb; }
    uint32_t GetTextColor() const { return m_textColor; }
    void SetBkColor(uint32_t rgb) { m_bkColor = rgb; }
    uint32_t GetBkColor() const { return m_bkColor; }
    void SetBkMode(BACKGROUND_MODE mode) { m_bkMode = mode; }
    BACKGROUND_MODE GetBkMode() const { return m_bkMode; }

private:
    uint8_t *m_pixels;
    int m_pitch;
    int m_width;
    int m_height;
    platform::POINT m_origin{0, 0};
    platform::RECT m_clip;
    uint32_t m_textColor = 0x000000;
    uint32_t m_bkColor = 0xFFFFFF;
    BACKGROUND_MODE m_bkMode = OPAQUE;
};

} // namespace tavmere
