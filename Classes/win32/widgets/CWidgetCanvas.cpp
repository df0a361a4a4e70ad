// Pixel drawing of the engine's controls.
#include "win32/widgets/CWidgetCanvas.h"

#include <algorithm>
#include <cstddef>

namespace tavmere
{

// Negative sizes become 0, and the clip starts as the whole canvas.
CWidgetCanvas::CWidgetCanvas(uint8_t *pixels, int pitch, int width, int height)
    : m_pixels(pixels), m_pitch(pitch), m_width(std::max(width, 0)),
      m_height(std::max(height, 0)), m_clip{0, 0, std::max(width, 0), std::max(height, 0)}
{
    // Without pixels the canvas is empty: every later clip is clamped to zero size, so drawing
    // calls write nothing.
    if (m_pixels == nullptr)
    {
        m_width = 0;
        m_height = 0;
        m_clip = platform::RECT{0, 0, 0, 0};
    }
}

void CWidgetCanvas::SetOrigin(int x, int y)
{
    m_origin = platform::POINT{x, y};
}

void CWidgetCanvas::SetClip(const platform::RECT &clip)
{
    m_clip.left = std::clamp(clip.left, 0, m_width);
    m_clip.top = std::clamp(clip.top, 0, m_height);
    // right and bottom are clamped to at least left and top, so a clip can be empty but never
    // inverted.
    m_clip.right = std::clamp(clip.right, m_clip.left, m_width);
    m_clip.bottom = std::clamp(clip.bottom, m_clip.top, m_height);
}

void CWidgetCanvas::FillRect(const platform::RECT &rect, uint32_t rgb)
{
    // Taken in 64 bits: a control may ask for any rectangle.
    const int64_t left = std::max<int64_t>(int64_t(rect.left) + m_origin.x, m_clip.left);
    const int64_t top = std::max<int64_t>(int64_t(rect.top) + m_origin.y, m_clip.top);
    const int64_t right = std::min<int64_t>(int64_t(rect.right) + m_origin.x, m_clip.right);
    const int64_t bottom = std::min<int64_t>(int64_t(rect.bottom) + m_origin.y, m_clip.bottom);
    // Pixels are stored as blue, green, red, alpha, with alpha opaque: 0x336699 is written as the
    // bytes 0x99, 0x66, 0x33, 0xFF.
    const uint32_t pixel = 0xFF000000u | (rgb & 0xFFFFFFu);
    // The rectangle is moved by the origin, then cut to the clip. A rectangle that ends up empty
    // draws nothing.
    for (int64_t y = top; y < bottom; ++y)
    {
        uint8_t *row = m_pixels + y * m_pitch;
        for (int64_t x = left; x < right; ++x)
        {
            uint8_t *p = row + x * 4;
            p[0] = static_cast<uint8_t>(pixel);
            p[1] = static_cast<uint8_t>(pixel >> 8);
            p[2] = static_cast<uint8_t>(pixel >> 16);
            p[3] = 0xFF;
        }
    }
}

void CWidgetCanvas::FrameRect(const platform::RECT &rect, uint32_t rgb)
{
    // Four one-pixel strips along the inside edges of the rectangle. The corners are filled twice
    // with the same colour.
    FillRect(platform::RECT{rect.left, rect.top, rect.right, rect.top + 1}, rgb);
    FillRect(platform::RECT{rect.left, rect.bottom - 1, rect.right, rect.bottom}, rgb);
    FillRect(platform::RECT{rect.left, rect.top, rect.left + 1, rect.bottom}, rgb);
    FillRect(platform::RECT{rect.right - 1, rect.top, rect.right, rect.bottom}, rgb);
}

void CWidgetCanvas::BlendCoverage(const uint8_t *coverage, int pitch, int x, int y, int w, int h, uint32_t rgb)
{
    // A missing map draws nothing.
    if (coverage == nullptr)
    {
        return;
    }
    const int64_t left = int64_t(x) + m_origin.x;
    const int64_t top = int64_t(y) + m_origin.y;
    const int blue = static_cast<int>(rgb & 0xFF);
    const int green = static_cast<int>((rgb >> 8) & 0xFF);
    const int red = static_cast<int>((rgb >> 16) & 0xFF);
    for (int j = 0; j < h; ++j)
    {
        const int64_t cy = top + j;
        // Rows and columns are clipped one by one, so the map may lie partly outside the clip.
        if (cy < m_clip.top || cy >= m_clip.bottom)
        {
            continue;
        }
        const uint8_t *source = coverage + static_cast<ptrdiff_t>(j) * pitch;
        uint8_t *row = m_pixels + cy * m_pitch;
        for (int i = 0; i < w; ++i)
        {
            const int64_t cx = left + i;
            const int a = source[i];
            if (a == 0 || cx < m_clip.left || cx >= m_clip.right)
            {
                continue;
            }
            uint8_t *p = row + cx * 4;
            // Each channel mixes in proportion to coverage: red 255 at a = 128 over black gives
            // (255 * 128) / 255 = 128.
            p[0] = static_cast<uint8_t>((blue * a + p[0] * (255 - a)) / 255);
            p[1] = static_cast<uint8_t>((green * a + p[1] * (255 - a)) / 255);
            p[2] = static_cast<uint8_t>((red * a + p[2] * (255 - a)) / 255);
            // Alpha builds up toward 255: a, plus the old alpha scaled by the part left uncovered.
            p[3] = static_cast<uint8_t>(a + p[3] * (255 - a) / 255);
        }
    }
}

uint32_t CWidgetCanvas::GetPixel(int x, int y) const
{
    // Coordinates are canvas pixels, with no origin or clip applied. Outside the canvas the result
    // is 0, the same as a black pixel.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
    {
        return 0;
    }
    const uint8_t *p = m_pixels + static_cast<ptrdiff_t>(y) * m_pitch + static_cast<ptrdiff_t>(x) * 4;
    // The channels are put back together as 0x00RRGGBB, without alpha.
    return static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
}

} // namespace tavmere
