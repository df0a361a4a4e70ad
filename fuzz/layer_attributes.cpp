// Feeds random layer attributes (as scripts give them: positions, anchors, scales, rotation, clip, blend
// mode, colour key, threshold, dragging) into an image layer, then runs update passes with the mouse at
// random places and draw passes onto a small target.
#include "foundation/Log.h"
#include "graphics/BoundsPolygon.h"
#include "graphics/CLayer.h"
#include "graphics/CSurface.h"
#include "graphics/LayerProperties.h"
#include "platform/Input.h"
#include "platform/Window.h"
#include "win32/CInput.h"
#include "win32/graphics/CNullRenderer.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace tavmere;

namespace
{

// A headless game window with the input state, made once: hit tests and dragging read the cursor through it.
struct CHeadlessInput
{
    // Stays null when registering the window class or creating the window fails; then input stays
    // null too, and every frame skips the cursor and button steps.
    platform::WindowHandle window = nullptr;
    // The input state made for the window; when null, frames only update and draw without moving
    // the cursor.
    CInput *input = nullptr;

    CHeadlessInput()
    {
        // The dummy driver lets the window be made with no display; the last argument 0 leaves a
        // driver already set in the environment as it is.
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        SetLogSink([](int, const std::string &) {});
        // Registration is checked before creating the window, so a failed registration leaves both
        // members null.
        if (!platform::RegisterClass("FuzzLayer", &platform::DefWindowProc))
            return;
        window = platform::CreateWindow("FuzzLayer", "fuzz", platform::WS_POPUP, 0, 0, 64, 48, nullptr, nullptr);
        if (!window)
            return;
        platform::ShowWindow(window, platform::SW_SHOW);
        platform::SetForegroundWindow(window);
        // Made only once the window is shown and in front, and made once for the process because
        // the struct is held in a static.
        input = CInput::CreateInstance(window);
    }
};

// Mostly the values at the edges of the int range, where sums overflow, and some ordinary ones.
int PickInt(FuzzedDataProvider &data)
{
    // Adding INT_MAX and 1, or INT_MIN and -1, overflows, so positions, sizes and clip edges built
    // from these reach the limits of int arithmetic.
    static const int edges[] = {INT_MIN, INT_MIN + 1, -65536, -1, 0, 1, 2, 100, 65536, INT_MAX - 1, INT_MAX};
    // Chooses among the edge table, a small range around zero and any int at all.
    switch (data.ConsumeIntegralInRange(0, 2))
    {
    case 0:
        return data.PickValueInArray(edges);
    case 1:
        return data.ConsumeIntegralInRange(-300, 300);
    default:
        return data.ConsumeIntegral<int>();
    }
}

// Returns null when Init reports failure with a nonzero result. Otherwise each row is filled
// between Lock and Unlock, then committed.
std::shared_ptr<CSurface> MakeSurface(FuzzedDataProvider &data, int width, int height, ISurface::PIXEL_BITS bits)
{
    auto surface = std::make_shared<CSurface>();
    if (surface->Init(width, height, bits, 0))
        return nullptr;
    surface->Lock();
    for (int y = 0; y < height; ++y)
    {
        uint8_t *line = surface->GetLine(y);
        // When the input runs short, ConsumeBytes returns fewer bytes and the rest of the row
        // keeps what Init left there.
        const std::vector<uint8_t> bytes = data.ConsumeBytes<uint8_t>(size_t(width) * surface->GetBytesPerPixel());
        std::copy(bytes.begin(), bytes.end(), line);
    }
    surface->Unlock();
    surface->Commit();
    return surface;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    // Static, so one window and one input state serve every input of the run.
    static CHeadlessInput headless;
    FuzzedDataProvider data(bytes, size);

    const int width = data.ConsumeIntegralInRange(1, 12);
    const int height = data.ConsumeIntegralInRange(1, 12);
    const ISurface::PIXEL_BITS kinds[] = {ISurface::BITS_8, ISurface::BITS_24, ISurface::BITS_32};
    // The image is at most 12 by 12 pixels, so a mask made later at the same width and height
    // matches it.
    auto image = MakeSurface(data, width, height, data.PickValueInArray(kinds));
    if (!image)
        return 0;

    CSurface target;
    // A target of at most 40 by 30 pixels; layers drawn at large offsets fall mostly or wholly
    // outside it.
    if (target.Init(data.ConsumeIntegralInRange(1, 40), data.ConsumeIntegralInRange(1, 30), ISurface::BITS_32, 0))
        return 0;
    auto renderer = std::make_shared<CNullRenderer>();
    renderer->SetRenderTarget(&target);

    // The null renderer draws into the target set above, with no display needed.
    auto layer = std::make_shared<CLayer>(renderer);
    layer->SetSurface(image);
    if (data.ConsumeBool())
        layer->SetMask(MakeSurface(data, width, height, ISurface::BITS_8));
    int events = 0;
    // Each event type may get a handler; the handlers count into a local that lives only as long
    // as this call.
    for (int type = 0; type < ILayer::EVENT_COUNT; ++type)
        if (data.ConsumeBool())
            layer->SetEventHandler(static_cast<ILayer::EVENT_TYPE>(type), [&events] { ++events; });

    // Every key is given or left out on its own in each frame, so the layer sees many mixes of set
    // and unset attributes.
    static const char *const keys[] = {"left",   "top",      "alpha",    "anchorx", "anchory", "rotate",   "xscale",
                                       "yscale", "reversex", "reversey", "visible", "clip",    "layermode"};
    // Starts at 1000 and moves on 16 per frame, so input updates see time passing.
    uint32_t now = 1000;
    const int frames = data.ConsumeIntegralInRange(1, 6);
    // Stops early once the input is used up, so short inputs end in fewer frames.
    for (int frame = 0; frame < frames && data.remaining_bytes() > 0; ++frame)
    {
        std::map<std::string, std::string> attributes;
        for (const char *key : keys)
        {
            if (!data.ConsumeBool())
                continue;
            std::string value = std::to_string(PickInt(data));
            // Clip takes four numbers, e.g. "0,1,-1,INT_MAX" as text.
            if (std::string(key) == "clip")
                for (int i = 0; i < 3; ++i)
                    value += "," + std::to_string(PickInt(data));
            attributes[key] = value;
        }
        ApplyLayerProperties(layer, attributes);
        if (data.ConsumeBool())
            layer->SetColorKey(PickInt(data));
        if (data.ConsumeBool())
            layer->SetClickableThreshold(PickInt(data));
        if (data.ConsumeBool())
            layer->SetDraggable(data.ConsumeBool());

        if (headless.input)
        {
            // The cursor as the user moves it, or as a script places it in game coordinates.
            if (data.ConsumeBool())
            {
                // Client coordinates become screen coordinates before the cursor is moved, so the
                // point lands where the window places it.
                platform::POINT point{PickInt(data), PickInt(data)};
                platform::ClientToScreen(headless.window, point);
                platform::SetCursorScreenPos(point);
            }
            else
            {
                // Places the cursor in game coordinates instead of warping the system cursor.
                headless.input->SetMousePosition(PickInt(data), PickInt(data));
            }
            platform::SetKeyDown(platform::VK_LBUTTON, data.ConsumeBool());
            now += 16;
            headless.input->Update(now);
        }
        CMatrix2D parent;
        if (data.ConsumeBool())
            parent.Translate(static_cast<float>(PickInt(data)), static_cast<float>(PickInt(data)));
        // Ranges from -10 to 300, so values below zero and above 255 reach Update and Draw.
        const float alpha = static_cast<float>(data.ConsumeIntegralInRange(-10, 300));
        // Update runs before Draw in each frame, and the bounds are collected afterwards with the
        // same parent matrix.
        layer->Update(parent, alpha);
        layer->Draw(parent, alpha);
        std::vector<CBoundsPolygon> bounds;
        layer->CollectBounds(bounds, parent, false);
        (void)layer->GetRight();
        (void)layer->GetBottom();
    }
    // The button state is process-wide, so it is released here so that the next input does not
    // start with it held down.
    platform::SetKeyDown(platform::VK_LBUTTON, false);
    // Warping the cursor queues SDL events; they are taken off so that nothing builds up between inputs.
    platform::MSG message{};
    while (platform::PeekMessage(message, platform::PM_REMOVE))
    {}
    return 0;
}
