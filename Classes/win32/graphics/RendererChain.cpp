// Building the renderer chain.
#include "win32/graphics/RendererChain.h"

#include "foundation/CDynamicVariables.h"
#include "foundation/Log.h"
#include "graphics/CLayerFactory.h"
#include "graphics/CSurface.h"
#include "platform/Window.h"
#include "win32/graphics/CGdiRenderer.h"
#include "win32/graphics/CGpuLayer.h"
#include "win32/graphics/CGpuRenderer.h"
#include "win32/graphics/CGpuSurface.h"

namespace tavmere
{

bool IsSoftwareRenderForced()
{
    const CDynamicVariables &board = *CDynamicVariables::GetInstance();
    return board.GetMap("ApplicationArguments").count("fsr") != 0 || board.GetBool("ini.ForceSoftwareRender");
}

void PrepareRendererWindows(bool forceSoftware)
{
    platform::SetOpenGLWindows(!forceSoftware);
}

bool BuildRendererChain(CGraphicsRenderer &chain, platform::WindowHandle window, bool forceSoftware)
{
    std::shared_ptr<CGpuRenderer> gpu;
    if (!forceSoftware)
    {
        gpu = std::make_shared<CGpuRenderer>();
        chain.AddRenderer(gpu, std::make_shared<CGpuLayerFactory>(gpu), std::make_shared<CGpuSurfaceFactory>(gpu));
    }
    auto gdi = std::make_shared<CGdiRenderer>();
    chain.AddRenderer(gdi, std::make_shared<CLayerFactory>(gdi), std::make_shared<CSurfaceFactory>());
    const bool failed = chain.Init(window);
    if (gpu && chain.GetCurrentRenderer() != gpu)
    {
        Log(LOG_WARNING, "the GPU renderer could not start, frames are drawn in software: %s",
            gpu->GetLastError().c_str());
    }
    return failed;
}

} // namespace tavmere
