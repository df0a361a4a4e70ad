// The renderer chain as the engine builds it: the GPU renderer first unless software rendering is chosen, the
// software renderer always after it, each with the layer and surface factories of its kind.
#pragma once

#include "platform/GraphicsDevices.h"
#include "win32/graphics/CGraphicsRenderer.h"

#include <string>

namespace tavmere
{

enum class RENDERER_CHOICE
{
    // OpenGL where a hardware driver draws it, else the software renderer.
    AUTOMATIC,
    SOFTWARE,
    // OpenGL whatever draws it, the software renderer only when OpenGL does not start.
    GPU,
};

// TAVMERE_RENDERER ("software" or "gpu") in the environment first; then the player's "fsr" switch or the game's
// "ini.ForceSoftwareRender" asks for the software renderer, and "ini.ForceGpuRender" for OpenGL.
RENDERER_CHOICE GetRendererChoice();
bool IsSoftwareRenderForced();

// Whether the choice tries OpenGL at all: asked for, or chosen automatically on a machine that shows a graphics
// device. When not, reason (if given) says why; "" for a forced software renderer.
bool WillTryOpenGL(RENDERER_CHOICE choice, std::string *reason = nullptr);
// Where the automatic choice looks for a graphics device; a probe without a folder listing restores the machine's.
void SetGraphicsDeviceProbe(const platform::GraphicsDeviceProbe &probe);

// Called before the game window is made: top-level windows are made for OpenGL unless software rendering is
// forced (a window made without it can never carry the GPU renderer).
void PrepareRendererWindows(bool forceSoftware);

// Registers the renderers on an empty chain and initialises it on the window. When the GPU renderer was
// registered but could not start (or, chosen automatically, found OpenGL drawn by a software rasteriser), one
// plain line says why and the frames are drawn in software in the same window; chosen automatically on a machine
// without a graphics device, the GPU renderer is not even registered (one trace line). True when no renderer
// started at all.
bool BuildRendererChain(CGraphicsRenderer &chain, platform::WindowHandle window, RENDERER_CHOICE choice);
// forceSoftware false is the automatic choice.
bool BuildRendererChain(CGraphicsRenderer &chain, platform::WindowHandle window, bool forceSoftware);

} // namespace tavmere
