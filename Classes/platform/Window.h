// Windows and their messages on SDL2. SDL events are translated into a small message record with
// the Windows message numbers, so that window objects, message hooks and the message loop keep the
// contracts they were written against. Windows created with a parent are virtual: they have geometry
// and a window procedure but no SDL window (the engine draws its own controls over the game frame).
// Keyboard and text messages go to the window with the keyboard focus, mouse messages to the deepest
// visible window under the pointer (or the one that captured the mouse).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tavmere
{
namespace platform
{

struct NativeWindow;
// An opaque window handle; a handle stays invalid after its window is destroyed (never reused).
using WindowHandle = NativeWindow *;
// The drawing target of a window: the window itself here.
using DeviceContext = NativeWindow *;

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

using WindowProcedure = LRESULT (*)(WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam);

struct RECT
{
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

struct POINT
{
    int32_t x;
    int32_t y;
};

struct SIZE
{
    int32_t cx;
    int32_t cy;
};

// lParam of WM_NCCREATE and WM_CREATE points at this record.
struct CREATESTRUCT
{
    void *lpCreateParams;
    WindowHandle hwndParent;
    int32_t cy;
    int32_t cx;
    int32_t y;
    int32_t x;
    uint32_t style;
};

struct MSG
{
    WindowHandle hwnd;
    uint32_t message;
    WPARAM wParam;
    LPARAM lParam;
    uint32_t time;
};

// Message numbers.
constexpr uint32_t WM_NULL = 0x0000;
constexpr uint32_t WM_CREATE = 0x0001;
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_MOVE = 0x0003;
constexpr uint32_t WM_SIZE = 0x0005;
constexpr uint32_t WM_ACTIVATE = 0x0006;
constexpr uint32_t WM_SETFOCUS = 0x0007;
constexpr uint32_t WM_KILLFOCUS = 0x0008;
constexpr uint32_t WM_PAINT = 0x000F;
constexpr uint32_t WM_SETTEXT = 0x000C;
constexpr uint32_t WM_GETTEXT = 0x000D;
constexpr uint32_t WM_GETTEXTLENGTH = 0x000E;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_ERASEBKGND = 0x0014;
constexpr uint32_t WM_SHOWWINDOW = 0x0018;
constexpr uint32_t WM_SETFONT = 0x0030;
constexpr uint32_t WM_GETFONT = 0x0031;
constexpr uint32_t WM_NCCREATE = 0x0081;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
// One character of typed text: wParam is its Unicode code point. Text comes from the system's text
// input; Backspace (8), Tab (9), Return (13) and Escape (27) come from TranslateMessage.
constexpr uint32_t WM_CHAR = 0x0102;
constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr uint32_t WM_SYSKEYUP = 0x0105;
// Input-method composition (platform/Ime.h): start, every change of the composition or a result
// (lParam: the GCS_ flags of what changed), end.
constexpr uint32_t WM_IME_STARTCOMPOSITION = 0x010D;
constexpr uint32_t WM_IME_ENDCOMPOSITION = 0x010E;
constexpr uint32_t WM_IME_COMPOSITION = 0x010F;
// A control tells its parent: low word of wParam the control's id, high word the notification,
// lParam the control's handle.
constexpr uint32_t WM_COMMAND = 0x0111;
// A read-only edit control asks its parent for its colours: wParam the drawing target, lParam the
// control; the answer is a brush (0: the control's own colours).
constexpr uint32_t WM_CTLCOLORSTATIC = 0x0138;
constexpr uint32_t WM_MOUSEMOVE = 0x0200;
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr uint32_t WM_RBUTTONUP = 0x0205;
constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
constexpr uint32_t WM_MBUTTONUP = 0x0208;
constexpr uint32_t WM_MOUSEWHEEL = 0x020A;
constexpr uint32_t WM_XBUTTONDOWN = 0x020B;
constexpr uint32_t WM_XBUTTONUP = 0x020C;
constexpr uint32_t WM_SIZING = 0x0214;
constexpr uint32_t WM_CAPTURECHANGED = 0x0215;
constexpr uint32_t WM_IME_SETCONTEXT = 0x0281;
constexpr uint32_t WM_IME_NOTIFY = 0x0282;
// Draw the client area into the drawing target given in wParam (the engine paints its own controls
// this way, after WM_ERASEBKGND with the same target).
constexpr uint32_t WM_PRINTCLIENT = 0x0318;
constexpr uint32_t WM_USER = 0x0400;

// WM_ACTIVATE wParam.
constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;

// WM_SIZE wParam.
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

// WM_SIZING wParam: the edge being dragged.
constexpr WPARAM WMSZ_LEFT = 1;
constexpr WPARAM WMSZ_RIGHT = 2;
constexpr WPARAM WMSZ_TOP = 3;
constexpr WPARAM WMSZ_TOPLEFT = 4;
constexpr WPARAM WMSZ_TOPRIGHT = 5;
constexpr WPARAM WMSZ_BOTTOM = 6;
constexpr WPARAM WMSZ_BOTTOMLEFT = 7;
constexpr WPARAM WMSZ_BOTTOMRIGHT = 8;

// One notch of the wheel in the high word of WM_MOUSEWHEEL's wParam.
constexpr int WHEEL_DELTA = 120;

// Window styles. WS_POPUP is frameless; WS_THICKFRAME makes the frame sizable; a caption gives the
// window manager's decorations.
constexpr uint32_t WS_OVERLAPPED = 0x00000000u;
constexpr uint32_t WS_POPUP = 0x80000000u;
constexpr uint32_t WS_CHILD = 0x40000000u;
constexpr uint32_t WS_VISIBLE = 0x10000000u;
constexpr uint32_t WS_CLIPCHILDREN = 0x02000000u;
constexpr uint32_t WS_VSCROLL = 0x00200000u;
constexpr uint32_t WS_HSCROLL = 0x00100000u;
constexpr uint32_t WS_CAPTION = 0x00C00000u;
constexpr uint32_t WS_BORDER = 0x00800000u;
constexpr uint32_t WS_SYSMENU = 0x00080000u;
constexpr uint32_t WS_THICKFRAME = 0x00040000u;
constexpr uint32_t WS_MINIMIZEBOX = 0x00020000u;
constexpr uint32_t WS_MAXIMIZEBOX = 0x00010000u;
constexpr uint32_t WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// Show commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;

// SetWindowPos insert-after choices and flags.
enum class ZORDER
{
    UNCHANGED,
    TOPMOST,
    NOTOPMOST,
};
constexpr uint32_t SWP_NOSIZE = 0x0001u;
constexpr uint32_t SWP_NOMOVE = 0x0002u;
constexpr uint32_t SWP_NOZORDER = 0x0004u;
constexpr uint32_t SWP_FRAMECHANGED = 0x0020u;
constexpr uint32_t SWP_SHOWWINDOW = 0x0040u;
constexpr uint32_t SWP_HIDEWINDOW = 0x0080u;
constexpr uint32_t SWP_NOCOPYBITS = 0x0100u;

// PeekMessage removal choice.
constexpr uint32_t PM_NOREMOVE = 0x0000u;
constexpr uint32_t PM_REMOVE = 0x0001u;

inline uint32_t LoWord(uintptr_t value)
{
    return static_cast<uint32_t>(value & 0xFFFFu);
}
inline uint32_t HiWord(uintptr_t value)
{
    return static_cast<uint32_t>((value >> 16) & 0xFFFFu);
}
inline LPARAM MakeLParam(int low, int high)
{
    return static_cast<LPARAM>(
        static_cast<int32_t>((static_cast<uint32_t>(high) << 16) | (static_cast<uint32_t>(low) & 0xFFFFu)));
}
// Signed coordinates packed into an LPARAM (mouse messages).
inline int GetXLParam(LPARAM lParam)
{
    return static_cast<int16_t>(static_cast<uint32_t>(lParam) & 0xFFFFu);
}
inline int GetYLParam(LPARAM lParam)
{
    return static_cast<int16_t>((static_cast<uint32_t>(lParam) >> 16) & 0xFFFFu);
}

// Desktop and window-frame sizes. The system answers come from SDL; tests install their own so that
// fitting and sizing arithmetic can be checked on any machine.
class IDisplayMetrics
{
public:
    virtual ~IDisplayMetrics() = default;
    // The desktop resolution of the primary display.
    virtual SIZE GetDesktopSize() = 0;
    // The thickness of the frame around the client area for a style: left, top, right and bottom.
    virtual RECT GetFrame(uint32_t style) = 0;
};

// Installs replacement metrics (not owned); null restores the system's.
void SetDisplayMetrics(IDisplayMetrics *metrics);
SIZE GetDesktopSize();
// Grows a client rectangle to the window rectangle for the style (no menu).
void AdjustWindowRect(RECT &rect, uint32_t style);
// The frame the engine draws around a window that has a parent: with WS_CAPTION and without WS_CHILD
// (a dialog) a border and a title bar, otherwise none. Left, top, right and bottom thickness.
RECT GetChildFrame(uint32_t style);
// AdjustWindowRect for a window that has a parent.
void AdjustChildWindowRect(RECT &rect, uint32_t style);

// Starts SDL's video and event subsystems on first use (falling back to events only when no
// video driver can start). Every function below calls it; true when video is available.
bool Initialize();
// Destroys every remaining window and stops SDL.
void Shutdown();

// Top-level windows created from now on are made for OpenGL drawing when the driver allows it (a GPU
// renderer asks for this before the game window is created); off by default.
void SetOpenGLWindows(bool openGL);

// Window classes: a name and a window procedure. Registration fails while the name is registered.
bool RegisterClass(const std::string &name, WindowProcedure procedure);
bool UnregisterClass(const std::string &name);

// Creates a window of the class with the given outer position and size (frame included; for a window
// with a parent in the parent's client coordinates). WM_NCCREATE and WM_CREATE are sent with a
// CREATESTRUCT holding createParam; WM_CREATE returning -1 or a missing class or SDL failure gives
// null. A top-level window starts hidden; a window with a parent is visible when its style has
// WS_VISIBLE.
WindowHandle CreateWindow(const std::string &className, const std::string &title, uint32_t style, int x, int y,
                          int width, int height, WindowHandle parent, void *createParam);
// Sends WM_DESTROY and destroys the window; false when the handle is not a live window. A window that
// has the keyboard focus gets WM_KILLFOCUS first and the focus goes to nobody.
bool DestroyWindow(WindowHandle window);
bool IsWindow(WindowHandle window);
WindowHandle GetParent(WindowHandle window);
// The windows whose parent is the given one, in creation order (the later drawn and hit over the
// earlier).
std::vector<WindowHandle> GetChildWindows(WindowHandle parent);
// The top-level window a window belongs to (itself for a top-level window); null for no window.
WindowHandle GetTopLevelWindow(WindowHandle window);

// A window's procedure can be replaced (subclassing); the previous one is returned (null when the
// handle is no window). CallWindowProc calls a procedure (0 for null).
WindowProcedure SetWindowProcedure(WindowHandle window, WindowProcedure procedure);
LRESULT CallWindowProc(WindowProcedure procedure, WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam);
// The identifier of a control, reported in WM_COMMAND; 0 until set.
void SetDlgCtrlID(WindowHandle window, int id);
int GetDlgCtrlID(WindowHandle window);

void ShowWindow(WindowHandle window, int command);
bool IsWindowVisible(WindowHandle window);
// The most bytes of a title a game sets, in its own character set: the caption cuts a longer one. No title bar shows
// as much, and the X server refuses a window property past its request size.
constexpr size_t MAX_WINDOW_TITLE_BYTES = 4096;
// A title longer than MAX_WINDOW_TITLE_BYTES characters of three UTF-8 bytes each is cut on a whole character
// (said once in the log) before it reaches the window system.
void SetWindowText(WindowHandle window, const std::string &utf8Title);
// The title given at creation or by SetWindowText (the engine draws the titles of dialogs).
std::string GetWindowTitle(WindowHandle window);

uint32_t GetWindowStyle(WindowHandle window);
// Changes the frame's style (decorations, sizable frame); the client size is kept until the next move.
void SetWindowStyle(WindowHandle window, uint32_t style);
// Moves and sizes the window (outer rectangle, frame included) as SetWindowPos does.
void SetWindowPos(WindowHandle window, ZORDER order, int x, int y, int width, int height, uint32_t flags);
// Borderless full screen over the whole desktop (no display-mode change) or back.
void SetWindowFullscreen(WindowHandle window, bool fullscreen);

// Outer rectangle in screen coordinates, and the client rectangle (0, 0, width, height).
bool GetWindowRect(WindowHandle window, RECT &rect);
bool GetClientRect(WindowHandle window, RECT &rect);
bool ScreenToClient(WindowHandle window, POINT &point);
bool ClientToScreen(WindowHandle window, POINT &point);

// Named pointers attached to a window.
void SetProp(WindowHandle window, const std::string &name, void *value);
void *GetProp(WindowHandle window, const std::string &name);
void RemoveProp(WindowHandle window, const std::string &name);

DeviceContext GetDC(WindowHandle window);
void ReleaseDC(WindowHandle window, DeviceContext dc);

// The window that has the keyboard focus (null when none of ours has it).
WindowHandle GetForegroundWindow();
void SetForegroundWindow(WindowHandle window);

// The keyboard focus: keyboard, character and input-method messages of a top-level window go to the
// focus window when it belongs to that top-level window, else to the top-level window itself.
// SetFocus sends WM_KILLFOCUS to the old and WM_SETFOCUS to the new window and returns the old one;
// null takes the focus away.
WindowHandle SetFocus(WindowHandle window);
WindowHandle GetFocus();
// While a window has captured the mouse, the mouse messages of its top-level window go to it, in its
// client coordinates. Releasing or taking the capture sends WM_CAPTURECHANGED to the old window.
WindowHandle SetCapture(WindowHandle window);
void ReleaseCapture();
WindowHandle GetCapture();

// The SDL_Window behind a window (null for virtual windows), for renderers that draw through SDL.
void *GetSdlWindow(WindowHandle window);

// Shows parts (client coordinates) of the window's SDL surface, cut to the window's present size. Call it from the
// thread that handles the window's events.
void PresentWindowParts(WindowHandle window, const std::vector<RECT> &parts);

// Message queue. SDL events are translated when the queue is looked at; posted messages travel as SDL
// user events so that their order against input is kept.
LRESULT SendMessage(WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam);
bool PostMessage(WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam);
// PostMessage for threads other than the loop's (which alone may call the rest of this file): the window
// is not looked at until the message is dispatched, where a window destroyed meanwhile gets nothing. False
// when the message system has not started or the queue is full.
bool PostMessageFromThread(WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// True when a message is waiting; with PM_REMOVE it is taken off the queue.
bool PeekMessage(MSG &message, uint32_t removeFlag);
// Waits for a message; 0 for WM_QUIT, else 1.
int GetMessage(MSG &message);
// Waits up to milliseconds for a message or any other input to arrive (taken into the queue, or into the key
// and mouse state); true when something came, false when the time ran out.
bool WaitMessage(uint32_t milliseconds);
// Puts WM_CHAR for Backspace, Tab, Return and Escape pressed without Ctrl in front of the queue, as the
// character of a key message (typed text arrives as WM_CHAR already).
void TranslateMessage(const MSG &message);
LRESULT DispatchMessage(const MSG &message);
// The default handling: WM_CLOSE destroys the window, Alt+F4 posts WM_CLOSE, WM_NCCREATE answers 1,
// WM_MOUSEWHEEL of a WS_CHILD window goes on to its parent, the rest 0.
LRESULT DefWindowProc(WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam);

} // namespace platform
} // namespace tavmere
