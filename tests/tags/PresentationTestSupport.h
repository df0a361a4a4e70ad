// Scenario tests of the text presentation tags (fonts, links, message layers, text tweens, the click glyph): the
// message-tag engine with its per-layer members laid open, scenarios played until they stop, clicks at points
// of the screen, and counts of the screen's pixels of a colour.
#pragma once

#include "MessageTestSupport.h"

#include "platform/Input.h"

#include <cstdlib>
#include <string>

namespace tavmere
{
namespace test
{

class PresentationTagTest : public MessageTagTest
{
protected:
    // Boots the scenario and runs it until it stops (or a thousand frames pass).
    void Play(const std::string &main, int boxWidth = 240, int boxHeight = 96)
    {
        Boot(main, boxWidth, boxHeight);
        Frame();
        FramesWhile(STATUS::RUN);
    }

    // A left click at a point of the screen: the button goes down in one frame and up in the next.
    void ClickAt(int x, int y)
    {
        PointAt(x, y);
        platform::SetKeyDown(platform::VK_LBUTTON, true);
        Frame();
        platform::SetKeyDown(platform::VK_LBUTTON, false);
        Frame();
    }

    // The cursor over a point of the screen, then a frame.
    void PointAt(int x, int y)
    {
        MoveTo(x, y);
        Frame();
    }

    // Pixels of the drawn screen inside a rectangle whose colour is near rgb.
    int CountPixels(int left, int top, int width, int height, uint32_t rgb, int tolerance = 24)
    {
        Stage().Draw();
        Stage().TakeScreenshot();
        ISurface &screen = *Stage().GetScreenshotSurface();
        int count = 0;
        for (int y = top; y < top + height; ++y)
            for (int x = left; x < left + width; ++x)
            {
                const uint32_t got = Rgb(screen, x, y);
                bool near = true;
                for (int shift : {0, 8, 16})
                    near = near && std::abs(int((got >> shift) & 0xff) - int((rgb >> shift) & 0xff)) <= tolerance;
                count += near ? 1 : 0;
            }
        return count;
    }
};

} // namespace test
} // namespace tavmere
