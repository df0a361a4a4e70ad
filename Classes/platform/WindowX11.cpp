// The window's name as every X11 client reads it. SDL writes the UTF-8 _NET_WM_NAME that newer window managers
// take, and WM_NAME in the bytes of the process's locale typed as such, which older clients, taskbars and tools
// that look windows up by name cannot decode. WM_NAME is written again here in the encodings X11 clients are
// bound to understand: STRING when the title is Latin-1, COMPOUND_TEXT otherwise.
#include "platform/WindowImpl.h"

#include <SDL.h>
#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xutil.h>
#endif

#include <cstring>

namespace tavmere
{
namespace platform
{
namespace window_detail
{

void WriteX11WindowName(SDL_Window *window, const std::string &utf8Title)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    const char *driver = SDL_GetCurrentVideoDriver();
    if (window == nullptr || driver == nullptr || std::strcmp(driver, "x11") != 0)
    {
        return;
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
    {
        return;
    }
    Display *display = info.info.x11.display;
    // The conversion reads the title as the locale's text: the engine runs under a UTF-8 LC_CTYPE (TextLocale).
    char *list[] = {const_cast<char *>(utf8Title.c_str())};
    XTextProperty name{};
    int status = Xutf8TextListToTextProperty(display, list, 1, XStdICCTextStyle, &name);
    if (status != Success)
    {
        // Characters that no ISO 2022 set holds (emoji, say) would come out as default characters: the
        // title stays whole as UTF8_STRING, which current clients read.
        if (status > 0 && name.value != nullptr)
        {
            XFree(name.value);
        }
        name = XTextProperty{};
        status = Xutf8TextListToTextProperty(display, list, 1, XUTF8StringStyle, &name);
    }
    if (status == Success && name.value != nullptr)
    {
        XSetWMName(display, info.info.x11.window, &name);
        XFlush(display);
    }
    if (name.value != nullptr)
    {
        XFree(name.value);
    }
#else
    (void)window;
    (void)utf8Title;
#endif
}

} // namespace window_detail
} // namespace platform
} // namespace tavmere
