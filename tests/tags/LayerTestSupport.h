// Scenario tests of the layer tags: the message-tag engine on a 320 x 240 software stage (or a GPU one), with
// image files of one colour written into the game folder, the layer records of an id, and pixels of captured
// frames.
#pragma once

#include "MessageTestSupport.h"

#include "graphics/CPng.h"
#include "graphics/CSurfaceManager.h"
#include "graphics/CTavmereLayer.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tavmere
{
namespace test
{

class LayerTagTest : public MessageTagTest
{
protected:
    // An image file of one colour in the game folder: 32-bit with alpha (0xAARRGGBB) or 8-bit grey.
    void WriteImage(const std::string &name, int width, int height, ISurface::PIXEL_BITS bits, uint32_t value)
    {
        auto surface = std::make_shared<CSurface>();
        surface->Init(width, height, bits, 0);
        surface->Fill(value);
        CPng::COutputBuffer png;
        ASSERT_FALSE(CPng().Encode(surface, png, -1));
        m_directory.Write(name, std::string(reinterpret_cast<const char *>(png.data.get()), png.size));
    }

    // The tag names recorded for a layer id, each with its colour or file.
    std::vector<std::string> LayerRecords(const std::string &id)
    {
        std::vector<std::string> tags;
        auto &records = Engine().GetServices().layerRecords.GetLists();
        auto found = records.find(id);
        if (found != records.end())
            for (const CScriptBlock &block : found->second)
                tags.push_back(block.GetTagName() + ":" + block.GetAttribute("color") + block.GetAttribute("file"));
        return tags;
    }

    // The first pixel of a layer's picture as a little-endian word (0xAARRGGBB).
    uint32_t FirstPixel(const std::shared_ptr<CLayerSet> &layer) { return PixelOf(*layer->GetSurface(), 0, 0); }

    static uint32_t PixelOf(ISurface &surface, int x, int y)
    {
        uint32_t pixel = 0;
        surface.Lock();
        std::memcpy(&pixel, surface.GetLine(y) + 4 * x, sizeof pixel);
        surface.Unlock();
        return pixel;
    }

    // A frame drawn and captured: the screen's colour (0xRRGGBB) at a point.
    uint32_t ScreenPixel(int x, int y)
    {
        Stage().Draw();
        Stage().TakeScreenshot();
        return Rgb(*Stage().GetScreenshotSurface(), x, y);
    }

    // As Boot, on the GPU renderer of an offscreen OpenGL window; false (the test then skips) when OpenGL does
    // not start here.
    bool BootOnGpu(const std::string &main)
    {
        m_video = std::make_unique<COffscreenVideo>();
        OpenScreen(320, 240, true, "UTF-8", TRACE);
        m_engine = std::make_unique<CMessageEngine>(m_window.get());
        if (Stage().IsSoftwareRenderer())
            return false;
        KeepGraphicsDriversLoaded();
        m_directory.Write("main.iet", main);
        return !m_engine->Boot();
    }

    std::unique_ptr<COffscreenVideo> m_video;
};

} // namespace test
} // namespace tavmere
