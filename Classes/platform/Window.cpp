// Windows, window classes and the message queue on SDL2.
#include "platform/Window.h"

#include "foundation/Log.h"
#include "platform/Ime.h"
#include "platform/Input.h"

#include <SDL.h>

#include <dlfcn.h>
#include <link.h>

#include <atomic>
#include <climits>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace tavmere
{
namespace platform
{
namespace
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
};

bool g_initialized = false;
bool g_video = false;
// Read by PostMessageFromThread on other threads.
std::atomic<uint32_t> g_postedEvent{static_cast<uint32_t>(-1)};
std::map<uintptr_t, std::unique_ptr<CWindowRecord>> g_windows;
uintptr_t g_nextId = 0x100;
std::map<std::string, WindowProcedure> g_classes;
std::deque<MSG> g_queue;
WindowHandle g_foreground = nullptr;
WindowHandle g_focus = nullptr;
WindowHandle g_capture = nullptr;
IDisplayMetrics *g_metrics = nullptr;
bool g_openGLWindows = false;
std::set<std::string> g_librariesBeforeVideo;
RECT g_measuredFrame{0, 0, 0, 0};
// The border and title bar the engine draws around a dialog.
constexpr RECT kDrawnCaptionFrame{2, 26, 2, 2};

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

// Window geometry is added up in 64 bits and brought back into the int range, so that no position, size
// or frame a caller or the window manager hands over can overflow.
int ToInt(int64_t value)
{
    return value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

WindowHandle ToHandle(uintptr_t id)
{
    return reinterpret_cast<WindowHandle>(id);
}

CWindowRecord *Find(WindowHandle window)
{
    auto it = g_windows.find(reinterpret_cast<uintptr_t>(window));
    return it == g_windows.end() ? nullptr : it->second.get();
}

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

bool HasDecorations(uint32_t style)
{
    return (style & (WS_POPUP | WS_CHILD)) == 0 && (style & WS_CAPTION) != 0;
}

class CSystemMetrics : public IDisplayMetrics
{
public:
    SIZE GetDesktopSize() override
    {
        SDL_DisplayMode mode{};
        if (!g_video || SDL_GetDesktopDisplayMode(0, &mode) != 0)
        {
            return SIZE{0, 0};
        }
        return SIZE{mode.w, mode.h};
    }

    RECT GetFrame(uint32_t style) override
    {
        // The window manager draws the decorations; their size is known once a decorated window has
        // been shown, and taken as none before.
        return HasDecorations(style) ? g_measuredFrame : RECT{0, 0, 0, 0};
    }
};

CSystemMetrics g_systemMetrics;

IDisplayMetrics &Metrics()
{
    return g_metrics != nullptr ? *g_metrics : g_systemMetrics;
}

RECT FrameOf(uint32_t style, WindowHandle parent)
{
    return parent != nullptr ? GetChildFrame(style) : Metrics().GetFrame(style);
}

void MeasureFrame(const CWindowRecord &record)
{
    if (record.sdlWindow == nullptr || !HasDecorations(record.style))
    {
        return;
    }
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    if (SDL_GetWindowBordersSize(record.sdlWindow, &top, &left, &bottom, &right) == 0)
    {
        g_measuredFrame = RECT{left, top, right, bottom};
    }
}

POINT ClientOriginOnScreen(const CWindowRecord &record)
{
    POINT origin{record.clientX, record.clientY};
    if (record.parent != nullptr)
    {
        if (const CWindowRecord *parent = Find(record.parent))
        {
            const POINT parentOrigin = ClientOriginOnScreen(*parent);
            origin.x = ToInt(static_cast<int64_t>(origin.x) + parentOrigin.x);
            origin.y = ToInt(static_cast<int64_t>(origin.y) + parentOrigin.y);
        }
    }
    return origin;
}

void Queue(WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    g_queue.push_back(MSG{window, message, wParam, lParam, SDL_GetTicks()});
}

bool IsLive(WindowHandle window)
{
    const CWindowRecord *record = Find(window);
    return record != nullptr && !record->destroying;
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
        SetKeyDown(key, down);
        const WindowHandle window = FindBySdlId(event.button.windowID);
        if (window == nullptr)
        {
            break;
        }
        TrackCursor(window, event.button.x, event.button.y);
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

} // namespace

void SetDisplayMetrics(IDisplayMetrics *metrics)
{
    g_metrics = metrics;
}

SIZE GetDesktopSize()
{
    Initialize();
    return Metrics().GetDesktopSize();
}

RECT GetChildFrame(uint32_t style)
{
    return (style & WS_CHILD) == 0 && (style & WS_CAPTION) != 0 ? kDrawnCaptionFrame : RECT{0, 0, 0, 0};
}

void AdjustChildWindowRect(RECT &rect, uint32_t style)
{
    const RECT frame = GetChildFrame(style);
    rect.left = ToInt(static_cast<int64_t>(rect.left) - frame.left);
    rect.top = ToInt(static_cast<int64_t>(rect.top) - frame.top);
    rect.right = ToInt(static_cast<int64_t>(rect.right) + frame.right);
    rect.bottom = ToInt(static_cast<int64_t>(rect.bottom) + frame.bottom);
}

void AdjustWindowRect(RECT &rect, uint32_t style)
{
    const RECT frame = Metrics().GetFrame(style);
    rect.left = ToInt(static_cast<int64_t>(rect.left) - frame.left);
    rect.top = ToInt(static_cast<int64_t>(rect.top) - frame.top);
    rect.right = ToInt(static_cast<int64_t>(rect.right) + frame.right);
    rect.bottom = ToInt(static_cast<int64_t>(rect.bottom) + frame.bottom);
}

bool Initialize()
{
    if (g_initialized)
    {
        return g_video;
    }
    g_initialized = true;
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // Compositions longer than an event's fixed buffer come whole.
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    g_librariesBeforeVideo = LoadedLibraries();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
    {
        g_video = true;
        // Text input stays off until a text field or the IME asks for it, so that the input method
        // never takes the game's keys.
        SDL_StopTextInput();
    }
    else
    {
        Log(LOG_WARNING, "no video driver could start (%s): windows cannot be opened", SDL_GetError());
        if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0)
        {
            Log(LOG_ERROR, "SDL events could not start: %s", SDL_GetError());
            return false;
        }
    }
    g_postedEvent = SDL_RegisterEvents(1);
    return g_video;
}

void Shutdown()
{
    if (!g_initialized)
    {
        return;
    }
    while (!g_windows.empty())
    {
        const uintptr_t id = g_windows.begin()->first;
        if (!DestroyWindow(ToHandle(id)))
        {
            g_windows.erase(id);
        }
    }
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0)
    {
        if (event.type == g_postedEvent)
        {
            delete static_cast<MSG *>(event.user.data1);
        }
        else if (event.type == SDL_TEXTEDITING_EXT)
        {
            SDL_free(event.editExt.text);
        }
    }
    g_queue.clear();
    g_classes.clear();
    g_foreground = nullptr;
    g_focus = nullptr;
    g_capture = nullptr;
    ResetIme();
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    g_initialized = false;
    g_video = false;
    g_postedEvent = static_cast<uint32_t>(-1);
}

void SetOpenGLWindows(bool openGL)
{
    g_openGLWindows = openGL;
}

bool RegisterClass(const std::string &name, WindowProcedure procedure)
{
    if (name.empty() || procedure == nullptr || g_classes.count(name) != 0)
    {
        return false;
    }
    g_classes[name] = procedure;
    return true;
}

bool UnregisterClass(const std::string &name)
{
    return g_classes.erase(name) != 0;
}

WindowHandle CreateWindow(const std::string &className, const std::string &title, uint32_t style, int x, int y,
                          int width, int height, WindowHandle parent, void *createParam)
{
    Initialize();
    auto cls = g_classes.find(className);
    if (cls == g_classes.end())
    {
        return nullptr;
    }
    if (parent != nullptr && Find(parent) == nullptr)
    {
        return nullptr;
    }
    auto record = std::make_unique<CWindowRecord>();
    record->className = className;
    record->procedure = cls->second;
    record->style = style;
    record->parent = parent;
    record->title = title;
    // A window with a parent is drawn by the engine: its WS_VISIBLE shows it at once.
    record->visible = parent != nullptr && (style & WS_VISIBLE) != 0;
    const RECT frame = FrameOf(style, parent);
    record->clientX = ToInt(static_cast<int64_t>(x) + frame.left);
    record->clientY = ToInt(static_cast<int64_t>(y) + frame.top);
    record->clientWidth = ToInt(static_cast<int64_t>(width) - frame.left - frame.right);
    record->clientHeight = ToInt(static_cast<int64_t>(height) - frame.top - frame.bottom);
    record->clientWidth = record->clientWidth < 1 ? 1 : record->clientWidth;
    record->clientHeight = record->clientHeight < 1 ? 1 : record->clientHeight;

    if (parent == nullptr)
    {
        if (!g_video)
        {
            return nullptr;
        }
        uint32_t flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI;
        flags |= (style & WS_THICKFRAME) != 0 ? static_cast<uint32_t>(SDL_WINDOW_RESIZABLE) : 0u;
        flags |= HasDecorations(style) ? 0u : static_cast<uint32_t>(SDL_WINDOW_BORDERLESS);
        if (g_openGLWindows)
        {
            record->sdlWindow = SDL_CreateWindow(title.c_str(), record->clientX, record->clientY, record->clientWidth,
                                                 record->clientHeight, flags | SDL_WINDOW_OPENGL);
        }
        if (record->sdlWindow == nullptr)
        {
            // Without OpenGL (the dummy driver, no GL library) the window still serves software drawing.
            record->sdlWindow = SDL_CreateWindow(title.c_str(), record->clientX, record->clientY, record->clientWidth,
                                                 record->clientHeight, flags);
        }
        if (record->sdlWindow == nullptr)
        {
            Log(LOG_ERROR, "the window could not be created: %s", SDL_GetError());
            return nullptr;
        }
        record->sdlId = SDL_GetWindowID(record->sdlWindow);
    }

    const uintptr_t id = g_nextId++;
    const WindowHandle window = ToHandle(id);
    g_windows[id] = std::move(record);

    CREATESTRUCT create{createParam, parent, height, width, y, x, style};
    const LRESULT accepted = SendMessage(window, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create));
    if (accepted == 0 || Find(window) == nullptr)
    {
        if (CWindowRecord *failed = Find(window))
        {
            if (failed->sdlWindow != nullptr)
            {
                DestroySdlWindow(failed->sdlWindow);
            }
            g_windows.erase(id);
        }
        return nullptr;
    }
    if (SendMessage(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1)
    {
        DestroyWindow(window);
        return nullptr;
    }
    return Find(window) != nullptr ? window : nullptr;
}

bool DestroyWindow(WindowHandle window)
{
    CWindowRecord *record = Find(window);
    if (record == nullptr || record->destroying)
    {
        return false;
    }
    record->destroying = true;
    if (g_focus == window)
    {
        SendMessage(window, WM_KILLFOCUS, 0, 0);
        g_focus = nullptr;
    }
    if (g_capture == window)
    {
        g_capture = nullptr;
    }
    SendMessage(window, WM_DESTROY, 0, 0);
    std::vector<WindowHandle> children;
    for (const auto &entry : g_windows)
    {
        if (entry.second->parent == window)
        {
            children.push_back(ToHandle(entry.first));
        }
    }
    for (WindowHandle child : children)
    {
        DestroyWindow(child);
    }
    record = Find(window);
    if (record != nullptr)
    {
        if (record->sdlWindow != nullptr)
        {
            DestroySdlWindow(record->sdlWindow);
        }
        g_windows.erase(reinterpret_cast<uintptr_t>(window));
    }
    if (g_foreground == window)
    {
        g_foreground = nullptr;
    }
    return true;
}

bool IsWindow(WindowHandle window)
{
    const CWindowRecord *record = Find(window);
    return record != nullptr && !record->destroying;
}

WindowHandle GetParent(WindowHandle window)
{
    const CWindowRecord *record = Find(window);
    return record != nullptr ? record->parent : nullptr;
}

std::vector<WindowHandle> GetChildWindows(WindowHandle parent)
{
    std::vector<WindowHandle> children;
    if (parent == nullptr)
    {
        return children;
    }
    // Handles grow with every window made, so the map's order is the order of creation.
    for (const auto &entry : g_windows)
    {
        if (entry.second->parent == parent && !entry.second->destroying)
        {
            children.push_back(ToHandle(entry.first));
        }
    }
    return children;
}

WindowHandle GetTopLevelWindow(WindowHandle window)
{
    const CWindowRecord *record = Find(window);
    while (record != nullptr && record->parent != nullptr)
    {
        window = record->parent;
        record = Find(window);
    }
    return record != nullptr ? window : nullptr;
}

WindowProcedure SetWindowProcedure(WindowHandle window, WindowProcedure procedure)
{
    CWindowRecord *record = Find(window);
    if (record == nullptr || procedure == nullptr)
    {
        return nullptr;
    }
    const WindowProcedure previous = record->procedure;
    record->procedure = procedure;
    return previous;
}

LRESULT CallWindowProc(WindowProcedure procedure, WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    return procedure != nullptr ? procedure(window, message, wParam, lParam) : 0;
}

void SetDlgCtrlID(WindowHandle window, int id)
{
    if (CWindowRecord *record = Find(window))
    {
        record->id = id;
    }
}

int GetDlgCtrlID(WindowHandle window)
{
    const CWindowRecord *record = Find(window);
    return record != nullptr ? record->id : 0;
}

void ShowWindow(WindowHandle window, int command)
{
    CWindowRecord *record = Find(window);
    if (record == nullptr)
    {
        return;
    }
    record->visible = command != SW_HIDE;
    if (record->sdlWindow == nullptr)
    {
        return;
    }
    switch (command)
    {
    case SW_HIDE:
        SDL_HideWindow(record->sdlWindow);
        return;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
        SDL_ShowWindow(record->sdlWindow);
        SDL_MinimizeWindow(record->sdlWindow);
        return;
    case SW_SHOWMAXIMIZED:
        SDL_ShowWindow(record->sdlWindow);
        SDL_MaximizeWindow(record->sdlWindow);
        break;
    case SW_RESTORE:
        SDL_ShowWindow(record->sdlWindow);
        SDL_RestoreWindow(record->sdlWindow);
        break;
    default:
        SDL_ShowWindow(record->sdlWindow);
        break;
    }
    // Showing a top-level window activates it.
    SDL_RaiseWindow(record->sdlWindow);
    g_foreground = window;
}

bool IsWindowVisible(WindowHandle window)
{
    const CWindowRecord *record = Find(window);
    return record != nullptr && record->visible;
}

void SetWindowText(WindowHandle window, const std::string &utf8Title)
{
    CWindowRecord *record = Find(window);
    if (record == nullptr)
    {
        return;
    }
    record->title = utf8Title;
    if (record->sdlWindow != nullptr)
    {
        SDL_SetWindowTitle(record->sdlWindow, utf8Title.c_str());
    }
}

std::string GetWindowTitle(WindowHandle window)
{
    const CWindowRecord *record = Find(window);
    return record != nullptr ? record->title : std::string();
}

uint32_t GetWindowStyle(WindowHandle window)
{
    const CWindowRecord *record = Find(window);
    return record != nullptr ? record->style : 0u;
}

void SetWindowStyle(WindowHandle window, uint32_t style)
{
    CWindowRecord *record = Find(window);
    if (record == nullptr)
    {
        return;
    }
    record->style = style;
    if (record->sdlWindow != nullptr)
    {
        SDL_SetWindowBordered(record->sdlWindow, HasDecorations(style) ? SDL_TRUE : SDL_FALSE);
        SDL_SetWindowResizable(record->sdlWindow, (style & WS_THICKFRAME) != 0 ? SDL_TRUE : SDL_FALSE);
    }
}

void SetWindowPos(WindowHandle window, ZORDER order, int x, int y, int width, int height, uint32_t flags)
{
    CWindowRecord *record = Find(window);
    if (record == nullptr)
    {
        return;
    }
    const RECT frame = FrameOf(record->style, record->parent);
    if ((flags & SWP_NOMOVE) == 0)
    {
        record->clientX = ToInt(static_cast<int64_t>(x) + frame.left);
        record->clientY = ToInt(static_cast<int64_t>(y) + frame.top);
        if (record->sdlWindow != nullptr)
        {
            SDL_SetWindowPosition(record->sdlWindow, record->clientX, record->clientY);
        }
    }
    if ((flags & SWP_NOSIZE) == 0)
    {
        const int clientWidth = ToInt(static_cast<int64_t>(width) - frame.left - frame.right);
        const int clientHeight = ToInt(static_cast<int64_t>(height) - frame.top - frame.bottom);
        record->clientWidth = clientWidth < 1 ? 1 : clientWidth;
        record->clientHeight = clientHeight < 1 ? 1 : clientHeight;
        if (record->sdlWindow != nullptr)
        {
            SDL_SetWindowSize(record->sdlWindow, record->clientWidth, record->clientHeight);
        }
    }
    if ((flags & SWP_NOZORDER) == 0 && order != ZORDER::UNCHANGED && record->sdlWindow != nullptr)
    {
        SDL_SetWindowAlwaysOnTop(record->sdlWindow, order == ZORDER::TOPMOST ? SDL_TRUE : SDL_FALSE);
    }
    if ((flags & SWP_SHOWWINDOW) != 0)
    {
        ShowWindow(window, SW_SHOW);
    }
    else if ((flags & SWP_HIDEWINDOW) != 0)
    {
        ShowWindow(window, SW_HIDE);
    }
}

void SetWindowFullscreen(WindowHandle window, bool fullscreen)
{
    CWindowRecord *record = Find(window);
    if (record == nullptr || record->fullscreen == fullscreen)
    {
        return;
    }
    record->fullscreen = fullscreen;
    if (record->sdlWindow != nullptr &&
        SDL_SetWindowFullscreen(record->sdlWindow,
                                fullscreen ? static_cast<uint32_t>(SDL_WINDOW_FULLSCREEN_DESKTOP) : 0u) != 0)
    {
        Log(LOG_WARNING, "full screen could not be %s: %s", fullscreen ? "entered" : "left", SDL_GetError());
    }
}

bool GetWindowRect(WindowHandle window, RECT &rect)
{
    const CWindowRecord *record = Find(window);
    if (record == nullptr)
    {
        return false;
    }
    const RECT frame = FrameOf(record->style, record->parent);
    const POINT origin = ClientOriginOnScreen(*record);
    rect.left = ToInt(static_cast<int64_t>(origin.x) - frame.left);
    rect.top = ToInt(static_cast<int64_t>(origin.y) - frame.top);
    rect.right = ToInt(static_cast<int64_t>(origin.x) + record->clientWidth + frame.right);
    rect.bottom = ToInt(static_cast<int64_t>(origin.y) + record->clientHeight + frame.bottom);
    return true;
}

bool GetClientRect(WindowHandle window, RECT &rect)
{
    const CWindowRecord *record = Find(window);
    if (record == nullptr)
    {
        return false;
    }
    rect = RECT{0, 0, record->clientWidth, record->clientHeight};
    return true;
}

bool ScreenToClient(WindowHandle window, POINT &point)
{
    const CWindowRecord *record = Find(window);
    if (record == nullptr)
    {
        return false;
    }
    const POINT origin = ClientOriginOnScreen(*record);
    point.x = ToInt(static_cast<int64_t>(point.x) - origin.x);
    point.y = ToInt(static_cast<int64_t>(point.y) - origin.y);
    return true;
}

bool ClientToScreen(WindowHandle window, POINT &point)
{
    const CWindowRecord *record = Find(window);
    if (record == nullptr)
    {
        return false;
    }
    const POINT origin = ClientOriginOnScreen(*record);
    point.x = ToInt(static_cast<int64_t>(point.x) + origin.x);
    point.y = ToInt(static_cast<int64_t>(point.y) + origin.y);
    return true;
}

void SetProp(WindowHandle window, const std::string &name, void *value)
{
    if (CWindowRecord *record = Find(window))
    {
        record->properties[name] = value;
    }
}

void *GetProp(WindowHandle window, const std::string &name)
{
    const CWindowRecord *record = Find(window);
    if (record == nullptr)
    {
        return nullptr;
    }
    auto it = record->properties.find(name);
    return it == record->properties.end() ? nullptr : it->second;
}

void RemoveProp(WindowHandle window, const std::string &name)
{
    if (CWindowRecord *record = Find(window))
    {
        record->properties.erase(name);
    }
}

DeviceContext GetDC(WindowHandle window)
{
    return Find(window) != nullptr ? window : nullptr;
}

void ReleaseDC(WindowHandle, DeviceContext) {}

WindowHandle GetForegroundWindow()
{
    return IsWindow(g_foreground) ? g_foreground : nullptr;
}

void SetForegroundWindow(WindowHandle window)
{
    CWindowRecord *record = Find(window);
    if (record == nullptr)
    {
        g_foreground = nullptr;
        return;
    }
    if (record->sdlWindow != nullptr)
    {
        SDL_RaiseWindow(record->sdlWindow);
    }
    g_foreground = window;
}

WindowHandle SetFocus(WindowHandle window)
{
    const WindowHandle previous = IsLive(g_focus) ? g_focus : nullptr;
    if (window != nullptr && !IsLive(window))
    {
        return previous;
    }
    if (window == previous)
    {
        return previous;
    }
    g_focus = window;
    if (previous != nullptr)
    {
        SendMessage(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    }
    // The old window's handler may have moved the focus on; the newest choice stands.
    if (window != nullptr && g_focus == window)
    {
        SendMessage(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    }
    return previous;
}

WindowHandle GetFocus()
{
    return IsLive(g_focus) ? g_focus : nullptr;
}

WindowHandle SetCapture(WindowHandle window)
{
    const WindowHandle previous = IsLive(g_capture) ? g_capture : nullptr;
    if (!IsLive(window) || window == previous)
    {
        return previous;
    }
    g_capture = window;
    if (previous != nullptr)
    {
        SendMessage(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
    }
    return previous;
}

void ReleaseCapture()
{
    const WindowHandle previous = IsLive(g_capture) ? g_capture : nullptr;
    g_capture = nullptr;
    if (previous != nullptr)
    {
        SendMessage(previous, WM_CAPTURECHANGED, 0, 0);
    }
}

WindowHandle GetCapture()
{
    return IsLive(g_capture) ? g_capture : nullptr;
}

void *GetSdlWindow(WindowHandle window)
{
    const CWindowRecord *record = Find(window);
    return record != nullptr ? record->sdlWindow : nullptr;
}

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
    SDL_Event event{};
    event.type = g_postedEvent;
    event.user.data1 = new MSG{window, message, wParam, lParam, SDL_GetTicks()};
    if (SDL_PushEvent(&event) != 1)
    {
        delete static_cast<MSG *>(event.user.data1);
        return false;
    }
    return true;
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
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, 10) != 0)
        {
            TranslateEvent(event);
        }
    }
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
