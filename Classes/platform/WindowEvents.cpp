// The event pump and the message queue: SDL's window, key, mouse and text events become the messages of the
// window under them or of the focus, and posted, sent and dispatched messages reach the window procedures.
#include "platform/Window.h"

#include "platform/Clock.h"
#include "platform/Ime.h"
#include "platform/Input.h"
#include "platform/MessageWake.h"
#include "platform/WindowImpl.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace tavmere
{
namespace platform
{
namespace window_detail
{

// Read by PostMessageFromThread on other threads.
std::atomic<uint32_t> g_postedEvent{static_cast<uint32_t>(-1)};
std::deque<MSG> g_queue;

} // namespace window_detail

using namespace window_detail;

namespace
{

WindowHandle FindBySdlId(uint32_t sdlId)
{
    if (sdlId == 0)
    {
        return nullptr;
    }
    for (const auto &entry : g_windows)
    {
        if (entry.second->sdlId == sdlId && !entry.second->destroying)
        {
            return ToHandle(entry.first);
        }
    }
    return nullptr;
}

void Queue(WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    g_queue.push_back(MSG{window, message, wParam, lParam, SDL_GetTicks()});
}

// Keyboard, character and input-method messages of a top-level window go to its focus window.
WindowHandle KeyboardTarget(WindowHandle topLevel)
{
    if (IsLive(g_focus) && GetTopLevelWindow(g_focus) == topLevel)
    {
        return g_focus;
    }
    return topLevel;
}

// The deepest visible window under a point of a window's client area; the point becomes that window's
// client coordinates. A point on a child's drawn frame (not its client area) hits nothing: null.
WindowHandle ChildFromPoint(WindowHandle window, POINT &point)
{
    std::vector<WindowHandle> children = GetChildWindows(window);
    for (auto it = children.rbegin(); it != children.rend(); ++it)
    {
        const CWindowRecord *child = Find(*it);
        if (child == nullptr || child->destroying || !child->visible)
        {
            continue;
        }
        const RECT frame = GetChildFrame(child->style);
        const int64_t left = static_cast<int64_t>(child->clientX) - frame.left;
        const int64_t top = static_cast<int64_t>(child->clientY) - frame.top;
        const int64_t right = static_cast<int64_t>(child->clientX) + child->clientWidth + frame.right;
        const int64_t bottom = static_cast<int64_t>(child->clientY) + child->clientHeight + frame.bottom;
        if (point.x < left || point.x >= right || point.y < top || point.y >= bottom)
        {
            continue;
        }
        POINT inner{ToInt(static_cast<int64_t>(point.x) - child->clientX),
                    ToInt(static_cast<int64_t>(point.y) - child->clientY)};
        if (inner.x < 0 || inner.y < 0 || inner.x >= child->clientWidth || inner.y >= child->clientHeight)
        {
            return nullptr;
        }
        point = inner;
        return ChildFromPoint(*it, point);
    }
    return window;
}

// The window a mouse message at a point of a top-level window's client area goes to (the capture's
// window, else the window under the point), with the point in its client coordinates; null when it
// hits a drawn frame.
WindowHandle MouseTarget(WindowHandle topLevel, POINT &point)
{
    if (IsLive(g_capture) && GetTopLevelWindow(g_capture) == topLevel)
    {
        ClientToScreen(topLevel, point);
        ScreenToClient(g_capture, point);
        return g_capture;
    }
    return ChildFromPoint(topLevel, point);
}

int MouseButtonKey(uint8_t button)
{
    switch (button)
    {
    case SDL_BUTTON_LEFT:
        return VK_LBUTTON;
    case SDL_BUTTON_RIGHT:
        return VK_RBUTTON;
    case SDL_BUTTON_MIDDLE:
        return VK_MBUTTON;
    case SDL_BUTTON_X1:
        return VK_XBUTTON1;
    case SDL_BUTTON_X2:
        return VK_XBUTTON2;
    default:
        return 0;
    }
}

// The MK_ flags of mouse messages.
WPARAM MouseKeyFlags()
{
    WPARAM flags = 0;
    flags |= IsKeyDown(VK_LBUTTON) ? 0x0001u : 0u;
    flags |= IsKeyDown(VK_RBUTTON) ? 0x0002u : 0u;
    flags |= IsKeyDown(VK_SHIFT) ? 0x0004u : 0u;
    flags |= IsKeyDown(VK_CONTROL) ? 0x0008u : 0u;
    flags |= IsKeyDown(VK_MBUTTON) ? 0x0010u : 0u;
    flags |= IsKeyDown(VK_XBUTTON1) ? 0x0020u : 0u;
    flags |= IsKeyDown(VK_XBUTTON2) ? 0x0040u : 0u;
    return flags;
}

void TrackCursor(WindowHandle window, int x, int y)
{
    if (const CWindowRecord *record = Find(window))
    {
        const POINT origin = ClientOriginOnScreen(*record);
        SetCursorScreenPos(POINT{ToInt(static_cast<int64_t>(origin.x) + x), ToInt(static_cast<int64_t>(origin.y) + y)});
    }
}

// A size change that the user made: the window's handler may correct the sizing rectangle
// (fixed aspect ratio), and the window takes the corrected size.
void HandleUserResize(WindowHandle window, int width, int height)
{
    CWindowRecord *record = Find(window);
    if (record == nullptr || (width == record->clientWidth && height == record->clientHeight))
    {
        return;
    }
    // Only a size the window still has is the user's: an event left over from an earlier change (entering
    // or leaving full screen, our own resizing) must not size the window back. In full screen the desktop
    // decides the size.
    if (record->sdlWindow != nullptr)
    {
        int actualWidth = 0;
        int actualHeight = 0;
        SDL_GetWindowSize(record->sdlWindow, &actualWidth, &actualHeight);
        if (record->fullscreen || actualWidth != width || actualHeight != height)
        {
            return;
        }
    }
    WPARAM edge = WMSZ_BOTTOMRIGHT;
    if (height == record->clientHeight)
    {
        edge = WMSZ_RIGHT;
    }
    else if (width == record->clientWidth)
    {
        edge = WMSZ_BOTTOM;
    }
    const RECT frame = Metrics().GetFrame(record->style);
    RECT sizing{};
    sizing.left = ToInt(static_cast<int64_t>(record->clientX) - frame.left);
    sizing.top = ToInt(static_cast<int64_t>(record->clientY) - frame.top);
    sizing.right = ToInt(static_cast<int64_t>(record->clientX) + width + frame.right);
    sizing.bottom = ToInt(static_cast<int64_t>(record->clientY) + height + frame.bottom);
    SendMessage(window, WM_SIZING, edge, reinterpret_cast<LPARAM>(&sizing));
    record = Find(window);
    if (record == nullptr)
    {
        return;
    }
    int finalWidth = ToInt(static_cast<int64_t>(sizing.right) - sizing.left - frame.left - frame.right);
    int finalHeight = ToInt(static_cast<int64_t>(sizing.bottom) - sizing.top - frame.top - frame.bottom);
    finalWidth = finalWidth < 1 ? 1 : finalWidth;
    finalHeight = finalHeight < 1 ? 1 : finalHeight;
    record->clientWidth = finalWidth;
    record->clientHeight = finalHeight;
    if ((finalWidth != width || finalHeight != height) && record->sdlWindow != nullptr)
    {
        SDL_SetWindowSize(record->sdlWindow, finalWidth, finalHeight);
    }
    Queue(window, WM_SIZE, SIZE_RESTORED, MakeLParam(finalWidth, finalHeight));
}

void TranslateWindowEvent(const SDL_WindowEvent &event)
{
    const WindowHandle window = FindBySdlId(event.windowID);
    CWindowRecord *record = Find(window);
    if (record == nullptr)
    {
        return;
    }
    switch (event.event)
    {
    case SDL_WINDOWEVENT_SHOWN:
        MeasureFrame(*record);
        record->visible = true;
        break;
    case SDL_WINDOWEVENT_HIDDEN:
        record->visible = false;
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        MeasureFrame(*record);
        Queue(window, WM_PAINT, 0, 0);
        break;
    case SDL_WINDOWEVENT_MOVED:
    {
        MeasureFrame(*record);
        int x = event.data1;
        int y = event.data2;
        if (record->sdlWindow != nullptr)
        {
            SDL_GetWindowPosition(record->sdlWindow, &x, &y);
        }
        record->clientX = x;
        record->clientY = y;
        Queue(window, WM_MOVE, 0, MakeLParam(x, y));
        break;
    }
    case SDL_WINDOWEVENT_RESIZED:
        HandleUserResize(window, event.data1, event.data2);
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    {
        // The window's present size, not the notice's, which may be stale by now.
        int width = event.data1;
        int height = event.data2;
        if (record->sdlWindow != nullptr)
        {
            SDL_GetWindowSize(record->sdlWindow, &width, &height);
        }
        if (width != record->clientWidth || height != record->clientHeight)
        {
            record->clientWidth = width;
            record->clientHeight = height;
            Queue(window, WM_SIZE, SIZE_RESTORED, MakeLParam(width, height));
        }
        break;
    }
    case SDL_WINDOWEVENT_MINIMIZED:
        Queue(window, WM_SIZE, SIZE_MINIMIZED, 0);
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        Queue(window, WM_SIZE, SIZE_MAXIMIZED, MakeLParam(record->clientWidth, record->clientHeight));
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        g_foreground = window;
        Queue(window, WM_ACTIVATE, WA_ACTIVE, 0);
        Queue(window, WM_SETFOCUS, 0, 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        if (g_foreground == window)
        {
            g_foreground = nullptr;
        }
        Queue(window, WM_ACTIVATE, WA_INACTIVE, 0);
        Queue(window, WM_KILLFOCUS, 0, 0);
        break;
    case SDL_WINDOWEVENT_CLOSE:
        Queue(window, WM_CLOSE, 0, 0);
        break;
    default:
        break;
    }
}

void TranslateKeyEvent(const SDL_KeyboardEvent &event)
{
    const bool down = event.type == SDL_KEYDOWN;
    const int virtualKey = RecordKeyEvent(event.keysym.scancode, down, (event.keysym.mod & KMOD_NUM) != 0);
    if (virtualKey == 0)
    {
        return;
    }
    WindowHandle window = FindBySdlId(event.windowID);
    if (window == nullptr)
    {
        window = g_foreground;
    }
    if (window == nullptr)
    {
        return;
    }
    window = KeyboardTarget(window);
    // Alt combinations and F10 are system keys, as the window procedures expect.
    const bool alt = IsKeyDown(VK_MENU) || (event.keysym.mod & KMOD_ALT) != 0;
    const int generic = GenericVirtualKey(virtualKey);
    const bool system = (alt && generic != VK_MENU) || generic == VK_F1 + 9;
    uint32_t message = down ? WM_KEYDOWN : WM_KEYUP;
    if (system)
    {
        message = down ? WM_SYSKEYDOWN : WM_SYSKEYUP;
    }
    // Repeat count 1, scan code, context (Alt) bit, previous state, transition.
    uint32_t bits = 1u | ((static_cast<uint32_t>(event.keysym.scancode) & 0xFFu) << 16);
    bits |= alt ? (1u << 29) : 0u;
    bits |= (!down || event.repeat != 0) ? (1u << 30) : 0u;
    bits |= down ? 0u : (1u << 31);
    Queue(window, message, static_cast<WPARAM>(generic), static_cast<LPARAM>(static_cast<int32_t>(bits)));
}

// Text and composition messages go where the keys go.
void QueueTextMessages(uint32_t sdlWindowId, const std::vector<ImeMessage> &messages)
{
    WindowHandle window = FindBySdlId(sdlWindowId);
    if (window == nullptr)
    {
        window = g_foreground;
    }
    if (window == nullptr)
    {
        return;
    }
    window = KeyboardTarget(window);
    for (const ImeMessage &message : messages)
    {
        Queue(window, message.message, message.wParam, message.lParam);
    }
}

void TranslateEvent(const SDL_Event &event)
{
    if (event.type == g_postedEvent)
    {
        std::unique_ptr<MSG> posted(static_cast<MSG *>(event.user.data1));
        if (posted)
        {
            g_queue.push_back(*posted);
        }
        return;
    }
    switch (event.type)
    {
    case SDL_QUIT:
        // An interrupt or the last window's close: ask the first top-level window to close.
        for (const auto &entry : g_windows)
        {
            if (entry.second->parent == nullptr && !entry.second->destroying)
            {
                Queue(ToHandle(entry.first), WM_CLOSE, 0, 0);
                return;
            }
        }
        break;
    case SDL_WINDOWEVENT:
        TranslateWindowEvent(event.window);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        TranslateKeyEvent(event.key);
        break;
    case SDL_MOUSEMOTION:
    {
        const WindowHandle window = FindBySdlId(event.motion.windowID);
        if (window != nullptr)
        {
            TrackCursor(window, event.motion.x, event.motion.y);
            POINT point{event.motion.x, event.motion.y};
            const WindowHandle target = MouseTarget(window, point);
            if (target != nullptr)
            {
                Queue(target, WM_MOUSEMOVE, MouseKeyFlags(), MakeLParam(point.x, point.y));
            }
        }
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    {
        const int key = MouseButtonKey(event.button.button);
        if (key == 0)
        {
            break;
        }
        const bool down = event.type == SDL_MOUSEBUTTONDOWN;
        const WindowHandle window = FindBySdlId(event.button.windowID);
        // The cursor is where the button went down before the press is recorded, which keeps that place.
        if (window != nullptr)
        {
            TrackCursor(window, event.button.x, event.button.y);
        }
        SetKeyDown(key, down);
        if (window == nullptr)
        {
            break;
        }
        POINT point{event.button.x, event.button.y};
        const WindowHandle target = MouseTarget(window, point);
        if (target == nullptr)
        {
            break;
        }
        uint32_t message = 0;
        WPARAM flags = MouseKeyFlags();
        switch (key)
        {
        case VK_LBUTTON:
            message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
            break;
        case VK_RBUTTON:
            message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
            break;
        case VK_MBUTTON:
            message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
            break;
        default:
            message = down ? WM_XBUTTONDOWN : WM_XBUTTONUP;
            flags |= static_cast<WPARAM>(key == VK_XBUTTON1 ? 1u : 2u) << 16;
            break;
        }
        Queue(target, message, flags, MakeLParam(point.x, point.y));
        break;
    }
    case SDL_MOUSEWHEEL:
    {
        WindowHandle window = FindBySdlId(event.wheel.windowID);
        if (window == nullptr)
        {
            window = g_foreground;
        }
        if (window == nullptr)
        {
            break;
        }
        int notches = event.wheel.y;
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
        {
            notches = -notches;
        }
        // One message per notch, as a wheel with detents sends them.
        const int delta = notches > 0 ? WHEEL_DELTA : -WHEEL_DELTA;
        const int count = notches > 0 ? notches : -notches;
        const POINT cursor = GetCursorPos();
        // The wheel turns the window under the pointer; what that window leaves goes on to its parent.
        POINT point = cursor;
        ScreenToClient(window, point);
        WindowHandle target = MouseTarget(window, point);
        if (target == nullptr)
        {
            target = window;
        }
        for (int i = 0; i < count; ++i)
        {
            const WPARAM wParam = (static_cast<WPARAM>(static_cast<uint16_t>(delta)) << 16) | MouseKeyFlags();
            Queue(target, WM_MOUSEWHEEL, wParam, MakeLParam(cursor.x, cursor.y));
        }
        break;
    }
    // Text that comes while text input is off (left over from before it went off) is dropped.
    case SDL_TEXTINPUT:
        if (!IsTextInputOn())
        {
            break;
        }
        QueueTextMessages(event.text.windowID, TranslateTextInput(event.text.text));
        break;
    case SDL_TEXTEDITING:
        if (!IsTextInputOn())
        {
            break;
        }
        QueueTextMessages(event.edit.windowID, TranslateTextEditing(event.edit.text, event.edit.start));
        break;
    case SDL_TEXTEDITING_EXT:
        if (event.editExt.text != nullptr)
        {
            const std::string text(event.editExt.text);
            SDL_free(event.editExt.text);
            if (!IsTextInputOn())
            {
                break;
            }
            QueueTextMessages(event.editExt.windowID, TranslateTextEditing(text, event.editExt.start));
        }
        break;
    default:
        break;
    }
}

void Pump()
{
    if (!Initialize() && g_postedEvent == static_cast<uint32_t>(-1))
    {
        return;
    }
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0)
    {
        TranslateEvent(event);
    }
}

// Whether SDL sleeps in the window system until an event comes. Elsewhere (dummy, offscreen, no video) its wait
// looks into the queue every millisecond, which costs a click wait more than drawing the frames would.
bool DriverWaitsForEvents()
{
    const char *driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr)
    {
        return false;
    }
    for (const char *waits : {"x11", "wayland", "windows", "cocoa"})
    {
        if (std::strcmp(driver, waits) == 0)
        {
            return true;
        }
    }
    return false;
}

// Waits up to milliseconds for an event once the queue was found empty; true when something came. Where the driver
// cannot wait, the loop sleeps until the time has passed or it is woken: by a message posted from another thread or
// by a quit request (a signal on any thread), the only things that arrive there without the loop's own doing.
bool WaitForEvents(uint32_t milliseconds)
{
    if (!Initialize() && g_postedEvent == static_cast<uint32_t>(-1))
    {
        SleepMilliseconds(milliseconds);
        return false;
    }
    if (DriverWaitsForEvents())
    {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, static_cast<int>(std::min<uint32_t>(milliseconds, INT32_MAX))) == 0)
        {
            return false;
        }
        TranslateEvent(event);
        return true;
    }
    return SleepUntilMessageWake(milliseconds);
}

} // namespace

LRESULT SendMessage(WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    const CWindowRecord *record = Find(window);
    if (record == nullptr)
    {
        return 0;
    }
    // The record may be gone when the procedure returns: nothing of it is used afterwards.
    return record->procedure(window, message, wParam, lParam);
}

bool PostMessage(WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    Initialize();
    if (g_postedEvent == static_cast<uint32_t>(-1))
    {
        return false;
    }
    if (window != nullptr && Find(window) == nullptr)
    {
        return false;
    }
    return PostMessageFromThread(window, message, wParam, lParam);
}

bool PostMessageFromThread(WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    const uint32_t type = g_postedEvent.load();
    if (type == static_cast<uint32_t>(-1))
    {
        return false;
    }
    SDL_Event event{};
    event.type = type;
    event.user.data1 = new MSG{window, message, wParam, lParam, SDL_GetTicks()};
    if (SDL_PushEvent(&event) != 1)
    {
        delete static_cast<MSG *>(event.user.data1);
        return false;
    }
    WakeMessageWait();
    return true;
}

void PostQuitMessage(int exitCode)
{
    PostMessage(nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0);
}

bool PeekMessage(MSG &message, uint32_t removeFlag)
{
    Pump();
    if (g_queue.empty())
    {
        return false;
    }
    message = g_queue.front();
    if ((removeFlag & PM_REMOVE) != 0)
    {
        g_queue.pop_front();
    }
    return true;
}

int GetMessage(MSG &message)
{
    for (;;)
    {
        Pump();
        if (!g_queue.empty())
        {
            message = g_queue.front();
            g_queue.pop_front();
            return message.message == WM_QUIT ? 0 : 1;
        }
        WaitForEvents(10);
    }
}

bool WaitMessage(uint32_t milliseconds)
{
    Pump();
    if (!g_queue.empty())
    {
        return true;
    }
    if (!WaitForEvents(milliseconds))
    {
        return false;
    }
    Pump();
    return true;
}

void TranslateMessage(const MSG &message)
{
    // Typed text comes from SDL's text input; only these keys, which make no text there, give characters here.
    if (message.message != WM_KEYDOWN || GetKeyState(VK_CONTROL))
    {
        return;
    }
    switch (message.wParam)
    {
    case static_cast<WPARAM>(VK_BACK):
    case static_cast<WPARAM>(VK_TAB):
    case static_cast<WPARAM>(VK_RETURN):
    case static_cast<WPARAM>(VK_ESCAPE):
        g_queue.push_front(MSG{message.hwnd, WM_CHAR, message.wParam, message.lParam, message.time});
        break;
    default:
        break;
    }
}

LRESULT DispatchMessage(const MSG &message)
{
    switch (message.message)
    {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP:
        RecordDispatchedKey(static_cast<int>(message.wParam), static_cast<int>((message.lParam >> 16) & 0xFF),
                            message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN);
        break;
    default:
        break;
    }
    if (message.message >= WM_IME_STARTCOMPOSITION && message.message <= WM_IME_COMPOSITION)
    {
        OnImeMessageDispatched(message.message, message.wParam);
    }
    if (message.hwnd == nullptr)
    {
        return 0;
    }
    return SendMessage(message.hwnd, message.message, message.wParam, message.lParam);
}

LRESULT DefWindowProc(WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_NCCREATE:
        return 1;
    case WM_SYSKEYDOWN:
        // Alt+F4 closes the window even where the window manager leaves the key to the window (full screen,
        // no decorations).
        if (wParam == static_cast<WPARAM>(VK_F1 + 3) && IsKeyDown(VK_MENU))
        {
            PostMessage(window, WM_CLOSE, 0, 0);
        }
        return 0;
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_MOUSEWHEEL:
        if ((GetWindowStyle(window) & WS_CHILD) != 0 && GetParent(window) != nullptr)
        {
            return SendMessage(GetParent(window), message, wParam, lParam);
        }
        return 0;
    default:
        return 0;
    }
}

} // namespace platform
} // namespace tavmere
