// OpenGL windows: whether top-level windows are made for OpenGL drawing, and the GL library and driver kept
// loaded when the last such window is destroyed.
#include "platform/Window.h"

#include "platform/WindowImpl.h"

#include <SDL.h>

#include <dlfcn.h>
#include <link.h>

namespace tavmere
{
namespace platform
{
namespace window_detail
{

bool g_openGLWindows = false;
std::set<std::string> g_librariesBeforeVideo;

std::set<std::string> LoadedLibraries()
{
    std::set<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *out) {
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
            {
                static_cast<std::set<std::string> *>(out)->insert(info->dlpi_name);
            }
            return 0;
        },
        &names);
    return names;
}

// Destroys an SDL window. Destroying the last OpenGL window unloads the GL library and the driver behind
// it (SDL's own texture framebuffer makes such windows too): everything loaded since video started stays
// loaded instead, until the process ends. Loading them again would cost the driver's whole start-up, its
// compiler included, whenever a window is made anew; kept, their memory also stays theirs at exit, where
// the leak checker names them.
void DestroySdlWindow(SDL_Window *window)
{
    if ((SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) != 0)
    {
        for (const std::string &name : LoadedLibraries())
        {
            if (g_librariesBeforeVideo.count(name) == 0)
            {
                // The handle is never closed: with it the library stays.
                dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
            }
        }
    }
    SDL_DestroyWindow(window);
}

} // namespace window_detail

using namespace window_detail;

void SetOpenGLWindows(bool openGL)
{
    g_openGLWindows = openGL;
}

} // namespace platform
} // namespace tavmere
