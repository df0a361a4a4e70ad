// The window's name as every X11 client reads it, and the X errors of the engine's requests, which end no game.
// SDL writes the UTF-8 _NET_WM_NAME that newer window managers take, and WM_NAME in the bytes of the process's
// locale typed as such, which older clients, taskbars and tools that look windows up by name cannot decode.
// WM_NAME is written again here in the encodings X11 clients are bound to understand: STRING when the title is
// Latin-1, COMPOUND_TEXT otherwise.
#include "platform/WindowImpl.h"

#include "foundation/Log.h"
#include "foundation/StringUtil.h"

#include <SDL.h>
#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>
#endif

#include <cstring>
#include <mutex>
#include <set>
#include <tuple>

namespace tavmere
{
namespace platform
{
namespace window_detail
{
namespace
{

#if defined(SDL_VIDEO_DRIVER_X11)
// Each kind of refusal (error, request, minor request) is told once; a flood of kinds stops being told.
constexpr size_t MAX_TOLD_X11_ERRORS = 64;
std::mutex g_toldX11ErrorsMutex;
std::set<std::tuple<int, int, int>> g_toldX11Errors;

// Runs inside Xlib with the display locked: it makes no request of its own.
int LogX11Error(Display *display, XErrorEvent *error)
{
    {
        const std::lock_guard<std::mutex> lock(g_toldX11ErrorsMutex);
        if (g_toldX11Errors.size() >= MAX_TOLD_X11_ERRORS ||
            !g_toldX11Errors.emplace(error->error_code, error->request_code, error->minor_code).second)
        {
            return 0;
        }
    }
    char text[160] = "";
    XGetErrorText(display, error->error_code, text, sizeof text);
    Log(LOG_WARNING, "the X server refused a request of the game (%s; request %d.%d, resource 0x%lx): the game goes on",
        text, error->request_code, error->minor_code, static_cast<unsigned long>(error->resourceid));
    return 0;
}
// WM_NAME's property for the title (its value null when none could be made; the caller frees it): COMPOUND_TEXT,
// or STRING for a Latin-1 title, or UTF8_STRING when no ISO 2022 set holds a character (an emoji, say), which
// would otherwise come out as a default character.
XTextProperty X11Name(Display *display, const std::string &utf8Title)
{
    // The conversion reads the title as the locale's text: the engine runs under a UTF-8 LC_CTYPE (TextLocale).
    char *list[] = {const_cast<char *>(utf8Title.c_str())};
    XTextProperty name{};
    int status = Xutf8TextListToTextProperty(display, list, 1, XStdICCTextStyle, &name);
    if (status != Success)
    {
        if (status > 0 && name.value != nullptr)
        {
            XFree(name.value);
        }
        name = XTextProperty{};
        status = Xutf8TextListToTextProperty(display, list, 1, XUTF8StringStyle, &name);
    }
    if (status != Success && name.value != nullptr)
    {
        XFree(name.value);
        name = XTextProperty{};
    }
    return name;
}
#endif

} // namespace

void KeepX11ErrorsFromEndingTheGame()
{
#if defined(SDL_VIDEO_DRIVER_X11)
    const char *driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0)
    {
        return;
    }
    // SDL's own handler, installed as its video started, passes every error on to Xlib's, which ends the process.
    // SDL puts a handler of its own in place only around single calls, and puts this one back after them.
    XSetErrorHandler(LogX11Error);
#endif
}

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
    XTextProperty name = X11Name(info.info.x11.display, utf8Title);
    if (name.value != nullptr)
    {
        XSetWMName(info.info.x11.display, info.info.x11.window, &name);
        XFlush(info.info.x11.display);
        XFree(name.value);
    }
#else
    (void)window;
    (void)utf8Title;
#endif
}

#if defined(SDL_VIDEO_DRIVER_X11)
struct CX11BoxNamer
{
    Display *display = nullptr;
    std::string title;
    Atom netName = None;
};

namespace
{

// A window that went between an event and the look at it is no fault.
int IgnoreX11Error(Display * /*display*/, XErrorEvent * /*error*/)
{
    return 0;
}

int EndQuietly(Display * /*display*/)
{
    _exit(0);
}

// The bytes of a property of the type, or nothing.
std::string PropertyBytes(Display *display, Window window, Atom property, Atom type)
{
    Atom actualType = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    std::string bytes;
    const long words = static_cast<long>(MAX_WINDOW_TITLE_BYTES);
    if (XGetWindowProperty(display, window, property, 0, words, False, type, &actualType, &format, &items, &after,
                           &data) == Success &&
        actualType == type && format == 8 && data != nullptr)
    {
        bytes.assign(reinterpret_cast<const char *>(data), items);
    }
    if (data != nullptr)
    {
        XFree(data);
    }
    return bytes;
}

void NameIfTitled(CX11BoxNamer &namer, Window window)
{
    if (PropertyBytes(namer.display, window, namer.netName, XInternAtom(namer.display, "UTF8_STRING", False)) !=
        namer.title)
    {
        return;
    }
    XTextProperty wanted = X11Name(namer.display, namer.title);
    if (wanted.value == nullptr)
    {
        return;
    }
    // Writing only a name that differs ends the exchange: the write is told back as a change too.
    const std::string written = PropertyBytes(namer.display, window, XA_WM_NAME, wanted.encoding);
    if (written.size() != wanted.nitems || std::memcmp(written.data(), wanted.value, wanted.nitems) != 0)
    {
        XSetWMName(namer.display, window, &wanted);
        XFlush(namer.display);
    }
    XFree(wanted.value);
}

} // namespace
#endif

CX11BoxNamer *StartX11BoxNamer(const std::string &utf8Title)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    // A window without a name of its own would pass for a box without a title.
    if (utf8Title.empty())
    {
        return nullptr;
    }
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr)
    {
        return nullptr;
    }
    // This process does nothing else with X: a box that went between two looks is not worth ending it.
    XSetErrorHandler(IgnoreX11Error);
    XSetIOErrorHandler(EndQuietly);
    auto *namer = new CX11BoxNamer;
    namer->display = display;
    namer->title = utf8Title.substr(0, WholeCharacterPrefix(utf8Title, MAX_WINDOW_TITLE_BYTES, CHARSET::UTF8));
    namer->netName = XInternAtom(display, "_NET_WM_NAME", False);
    // Chosen before the box is made: its creation is told, and every change of its names after that.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XFlush(display);
    return namer;
#else
    (void)utf8Title;
    return nullptr;
#endif
}

void StepX11BoxNamer(CX11BoxNamer *namer, int milliseconds)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    if (namer == nullptr)
    {
        return;
    }
    if (XPending(namer->display) == 0)
    {
        pollfd ready{ConnectionNumber(namer->display), POLLIN, 0};
        if (poll(&ready, 1, milliseconds) <= 0)
        {
            return;
        }
    }
    while (XPending(namer->display) > 0)
    {
        XEvent event;
        XNextEvent(namer->display, &event);
        if (event.type == CreateNotify && event.xcreatewindow.parent == DefaultRootWindow(namer->display))
        {
            XSelectInput(namer->display, event.xcreatewindow.window, PropertyChangeMask);
            NameIfTitled(*namer, event.xcreatewindow.window);
        }
        else if (event.type == PropertyNotify &&
                 (event.xproperty.atom == namer->netName || event.xproperty.atom == XA_WM_NAME))
        {
            NameIfTitled(*namer, event.xproperty.window);
        }
    }
#else
    (void)namer;
    (void)milliseconds;
#endif
}

void EndX11BoxNamer(CX11BoxNamer *namer)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    if (namer != nullptr)
    {
        XCloseDisplay(namer->display);
        delete namer;
    }
#else
    (void)namer;
#endif
}

void EndQuietlyOnLostX11Connection()
{
#if defined(SDL_VIDEO_DRIVER_X11)
    XSetIOErrorHandler(EndQuietly);
#endif
}

} // namespace window_detail
} // namespace platform
} // namespace tavmere
