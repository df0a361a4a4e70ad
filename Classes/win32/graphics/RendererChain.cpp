// Building the renderer chain.
#include "win32/graphics/RendererChain.h"

#include "foundation/CDynamicVariables.h"
#include "foundation/Log.h"
#include "foundation/StringUtil.h"
#include "graphics/CLayerFactory.h"
#include "graphics/CSurface.h"
#include "platform/Window.h"
#include "win32/CInput.h"
#include "win32/graphics/CGdiRenderer.h"
#include "win32/graphics/CGpuLayer.h"
#include "win32/graphics/CGpuRenderer.h"
#include "win32/graphics/CGpuSurface.h"

#include <cstdlib>

namespace tavmere
{

namespace
{

// A function-local static, made from the system probe on the first call; SetGraphicsDeviceProbe
// assigns through this same reference, so every later automatic choice reads the replacement.
platform::GraphicsDeviceProbe &DeviceProbe()
{
    static platform::GraphicsDeviceProbe probe = platform::GetSystemGraphicsDeviceProbe();
    return probe;
}

} // namespace

RENDERER_CHOICE GetRendererChoice()
{
    // The environment variable is read before any setting. A value other than the three names
    // recognised here, such as "vulkan", falls through to the settings rather than being refused,
    // and ToLower lets "OpenGL" match.
    if (const char *forced = std::getenv("TAVMERE_RENDERER"))
    {
        const std::string name = ToLower(forced);
        if (name == "software")
        {
            return RENDERER_CHOICE::SOFTWARE;
        }
        if (name == "gpu" || name == "opengl")
        {
            return RENDERER_CHOICE::GPU;
        }
    }
    const CDynamicVariables &board = *CDynamicVariables::GetInstance();
    // Both software requests are checked before "ini.ForceGpuRender", so software wins when both
    // are set. Only the presence of the "fsr" argument counts, whatever its value.
    if (board.GetMap("ApplicationArguments").count("fsr") != 0 || board.GetBool("ini.ForceSoftwareRender"))
    {
        return RENDERER_CHOICE::SOFTWARE;
    }
    return board.GetBool("ini.ForceGpuRender") ? RENDERER_CHOICE::GPU : RENDERER_CHOICE::AUTOMATIC;
}

bool IsSoftwareRenderForced()
{
    return GetRendererChoice() == RENDERER_CHOICE::SOFTWARE;
}

bool WillTryOpenGL(RENDERER_CHOICE choice, std::string *reason)
{
    std::string noGpu;
    // Only the automatic choice probes the machine. A forced choice leaves noGpu empty, so the
    // reason comes back "" for GPU as well as for SOFTWARE.
    if (choice == RENDERER_CHOICE::AUTOMATIC)
    {
        noGpu = platform::FindNoGpuReason(DeviceProbe());
    }
    if (reason != nullptr)
    {
        *reason = noGpu;
    }
    // For example, AUTOMATIC with a probe reporting a reason gives false with that reason, GPU
    // gives true with "", and SOFTWARE gives false with "".
    return choice == RENDERER_CHOICE::GPU || (choice == RENDERER_CHOICE::AUTOMATIC && noGpu.empty());
}

void SetGraphicsDeviceProbe(const platform::GraphicsDeviceProbe &probe)
{
    // A probe without a folder listing is not stored; the machine's own probe is put back in its
    // place.
    DeviceProbe() = probe.listFolder ? probe : platform::GetSystemGraphicsDeviceProbe();
}

void PrepareRendererWindows(bool forceSoftware)
{
    platform::SetOpenGLWindows(!forceSoftware);
}

bool BuildRendererChain(CGraphicsRenderer &chain, platform::WindowHandle window, bool forceSoftware)
{
    return BuildRendererChain(chain, window, forceSoftware ? RENDERER_CHOICE::SOFTWARE : RENDERER_CHOICE::AUTOMATIC);
}

bool BuildRendererChain(CGraphicsRenderer &chain, platform::WindowHandle window, RENDERER_CHOICE choice)
{
    std::shared_ptr<CGpuRenderer> gpu;
    std::string noGpu;
    // The scene's layers read the player's input while the scene is open to it.
    const SceneInputSource input = []() -> ISceneInput * { return CInput::GetSceneInstance(); };
    // The GPU renderer is registered before the GDI one, so the chain tries it first.
    if (WillTryOpenGL(choice, &noGpu))
    {
        gpu = std::make_shared<CGpuRenderer>();
        // Only an explicit GPU choice accepts OpenGL drawn by a software rasteriser. Chosen
        // automatically, such a driver counts as a failure, and the chain goes on to GDI.
        gpu->SetAcceptSoftwareRasteriser(choice == RENDERER_CHOICE::GPU);
        auto layers = std::make_shared<CGpuLayerFactory>(gpu);
        layers->SetSceneInput(input);
        chain.AddRenderer(gpu, layers, std::make_shared<CGpuSurfaceFactory>(gpu));
    }
    // The GDI renderer is always registered, with the plain layer and surface factories, as the
    // last renderer of the chain.
    auto gdi = std::make_shared<CGdiRenderer>();
    auto layers = std::make_shared<CLayerFactory>(gdi);
    layers->SetSceneInput(input);
    chain.AddRenderer(gdi, layers, std::make_shared<CSurfaceFactory>());
    const bool failed = chain.Init(window);
    // noGpu is filled only when the GPU renderer was never registered. That makes this branch and
    // the next one exclusive, so at most one line is logged.
    if (!noGpu.empty())
    {
        Log(LOG_TRACE, "no GPU here (%s): frames are drawn in software", noGpu.c_str());
    }
    else if (gpu && chain.GetCurrentRenderer() != gpu)
    {
        // Chosen automatically, drawing in software is an ordinary outcome (no driver, a virtual machine): a trace
        // line. Asked for by the game or the player, it is worth a warning.
        Log(choice == RENDERER_CHOICE::GPU ? LOG_WARNING : LOG_TRACE,
            "the GPU renderer could not start, frames are drawn in software: %s", gpu->GetFailureReason().c_str());
    }
    return failed;
}

} // namespace tavmere
