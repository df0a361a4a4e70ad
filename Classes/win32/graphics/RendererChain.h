// The renderer chain as the engine builds it: the GPU renderer first unless software rendering is forced, the
// software renderer always after it, each with the layer and surface factories of its kind.
#pragma once

#include "win32/graphics/CGraphicsRenderer.h"

namespace tavmere
{

// The player's "fsr" switch or the game's "ini.ForceSoftwareRender" asks for the software renderer.
bool IsSoftwareRenderForced();

// Called before the game window is made: top-level windows are made for OpenGL unless software rendering is
// forced (a window made without it can never carry the GPU renderer).
void PrepareRendererWindows(bool forceSoftware);

// Registers the renderers on an empty chain and initialises it on the window. When the GPU renderer was
// registered but could not start, one warning says why and the frames are drawn in software in the same window.
// True when no renderer started at all.
bool BuildRendererChain(CGraphicsRenderer &chain, platform::WindowHandle window, bool forceSoftware);

} // namespace tavmere
