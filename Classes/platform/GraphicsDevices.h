// What the machine shows of a graphics device before any OpenGL context is made: its device files and the
// switches that send Mesa to a software rasteriser. A context made only to find it drawn in software costs a tenth
// of a second at start and tens of megabytes of the rasteriser's code.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tavmere
{
namespace platform
{

// Where the answer is read from; tests give their own.
struct GraphicsDeviceProbe
{
    // The names in a folder; none when it does not exist.
    std::function<std::vector<std::string>(const std::string &folder)> listFolder;
    // An environment variable's value; null when it is not set.
    std::function<const char *(const char *name)> getEnvironment;
};

// This machine's /dev and this process's environment.
GraphicsDeviceProbe GetSystemGraphicsDeviceProbe();

// Why OpenGL can only be drawn in software here, or "" when a GPU may draw it: LIBGL_ALWAYS_SOFTWARE or
// GALLIUM_DRIVER ask Mesa for its software rasteriser, or /dev has no DRI device (dri/card*, dri/renderD*), no
// NVIDIA device (nvidia*) and no WSL one (dxg).
std::string FindNoGpuReason(const GraphicsDeviceProbe &probe);

} // namespace platform
} // namespace tavmere
