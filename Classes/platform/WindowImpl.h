// What the window files share: the record of every window, the window list, focus and capture, and the
// helpers each file lends the others. Private to Window.cpp, WindowEvents.cpp, WindowGl.cpp, WindowX11.cpp,
// DisplayMetrics.cpp and MessageBox.cpp.
#pragma once

#include "platform/Window.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>

struct SDL_Window;

namespace tavmere
{
namespace platform
{
namespace window_detail
{

struct CWindowRecord
{
    std::string className;
    WindowProcedure procedure = nullptr;
    SDL_Window *sdlWindow = nullptr;
    uint32_t sdlId = 0;
    uint32_t style = 0;
    WindowHandle parent = nullptr;
    // Client area: its origin in screen coordinates for top-level windows, in the parent's client
    // coordinates for virtual (child) windows.
    int clientX = 0;
    int clientY = 0;
    int clientWidth = 0;
    int clientHeight = 0;
    bool visible = false;
    bool fullscreen = false;
    bool destroying = false;
    std::string title;
    int id = 0;
    std::map<std::string, void *> properties;
    // What WM_NCCREATE and WM_CREATE point at (lParam): it lives as long as the window, so a procedure that keeps the
    // pointer may still read it after the creation returns.
    CREATESTRUCT creation{};
};

// The windows and the state of focus and capture (Window.cpp).
extern bool g_video;
extern std::map<uintptr_t, std::unique_ptr<CWindowRecord>> g_windows;
extern WindowHandle g_foreground;
extern WindowHandle g_focus;
extern WindowHandle g_capture;
// The message queue (WindowEvents.cpp).
extern std::atomic<uint32_t> g_postedEvent;
extern std::deque<MSG> g_queue;
// OpenGL windows (WindowGl.cpp).
extern bool g_openGLWindows;
extern std::set<std::string> g_librariesBeforeVideo;

// Window geometry is added up in 64 bits and brought back into the int range, so that no position, size
// or frame a caller or the window manager hands over can overflow.
inline int ToInt(int64_t value)
{
    return value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

inline WindowHandle ToHandle(uintptr_t id)
{
    return reinterpret_cast<WindowHandle>(id);
}

// Window.cpp.
CWindowRecord *Find(WindowHandle window);
POINT ClientOriginOnScreen(const CWindowRecord &record);
bool IsLive(WindowHandle window);

// DisplayMetrics.cpp.
bool HasDecorations(uint32_t style);
IDisplayMetrics &Metrics();
RECT FrameOf(uint32_t style, WindowHandle parent);
void MeasureFrame(const CWindowRecord &record);

// WindowGl.cpp.
std::set<std::string> LoadedLibraries();
void DestroySdlWindow(SDL_Window *window);
// Writes WM_NAME again as X11 clients decode it (WindowX11.cpp); nothing under another video driver.
void WriteX11WindowName(SDL_Window *window, const std::string &utf8Title);
// Under the x11 driver, an X error of a request the engine made is logged and the game goes on, where Xlib's own
// handler would end the process.
void KeepX11ErrorsFromEndingTheGame();

// Names the message boxes of a child process as WriteX11WindowName names the game's window: made before the box,
// it writes WM_NAME again on each top-level window that appears named utf8Title in its _NET_WM_NAME. Null when no
// X display opens. Step handles what the display said within the milliseconds given.
struct CX11BoxNamer;
CX11BoxNamer *StartX11BoxNamer(const std::string &utf8Title);
void StepX11BoxNamer(CX11BoxNamer *namer, int milliseconds);
void EndX11BoxNamer(CX11BoxNamer *namer);
// In the child that shows a box: the connection to the display it inherited leads nowhere, and what SDL asks of
// the game's window there after the box closed would have Xlib end the child with a complaint on standard
// error. The child ends quietly instead.
void EndQuietlyOnLostX11Connection();

} // namespace window_detail
} // namespace platform
} // namespace tavmere
