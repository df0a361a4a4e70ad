// Windows and window classes on SDL2: starting and stopping video, creating and destroying windows, their
// geometry, visibility, properties, focus and capture. Events and the message queue are in WindowEvents.cpp.
#include "platform/Window.h"

#include "foundation/Log.h"
#include "foundation/StringUtil.h"
#include "platform/Ime.h"
#include "platform/TextLocale.h"
#include "platform/WindowImpl.h"

#include <SDL.h>

#include <vector>

namespace tavmere
{
namespace platform
{
namespace window_detail
{

// True only while SDL's video subsystem is running. Initialize returns it, and CreateWindow
// refuses top-level windows while it is false; windows with a parent need no video.
bool g_video = false;
// Owns every window record, keyed by the handle's integer value. A record stays here while it is
// being destroyed (its destroying flag set) and is erased only at the end of DestroyWindow.
std::map<uintptr_t, std::unique_ptr<CWindowRecord>> g_windows;
// May still name a destroyed window. GetForegroundWindow filters it through IsWindow, and
// DestroyWindow clears it.
WindowHandle g_foreground = nullptr;
// Like the capture below, it can outlive its window: GetFocus and SetFocus look through IsLive, so
// a stale value reads as null.
WindowHandle g_focus = nullptr;
WindowHandle g_capture = nullptr;

// Finds records still being destroyed as well. Callers that must skip those use IsLive or
// IsWindow; a handle never made or already erased gives null.
CWindowRecord *Find(WindowHandle window)
{
    auto it = g_windows.find(reinterpret_cast<uintptr_t>(window));
    return it == g_windows.end() ? nullptr : it->second.get();
}

// Adds up the client origins along the parent chain, because a child's clientX and clientY are in
// its parent's client coordinates. Example: parent client at (100, 50) on screen and child at (10,
// 20) gives (110, 70). A parent that is no longer found ends the walk, and the sums are taken in
// 64 bits before ToInt.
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

// The same test as IsWindow, kept in window_detail for the other window files.
bool IsLive(WindowHandle window)
{
    const CWindowRecord *record = Find(window);
    return record != nullptr && !record->destroying;
}

} // namespace window_detail

using namespace window_detail;

namespace
{

// Set even when video failed, so a later Initialize returns the first result instead of trying SDL
// again. Only Shutdown clears it.
bool g_initialized = false;
// Handles start here and only grow, so the map's order is creation order and no handle is given
// out twice.
uintptr_t g_nextId = 0x100;
// CreateWindow copies the procedure into the record, so unregistering a class leaves its existing
// windows working.
std::map<std::string, WindowProcedure> g_classes;
// Never reset, Shutdown included: the long-title warning appears at most once per process.
bool g_toldOfLongTitle = false;

// The caption cuts a game's title already: this keeps any other long title from the window system too.
std::string BoundedTitle(const std::string &utf8Title)
{
    // The limit is MAX_WINDOW_TITLE_BYTES * 3 = 12288 bytes, taken without splitting a character.
    // A 13000-byte title is kept only up to the end of its last whole character within those 12288
    // bytes.
    const size_t kept = WholeCharacterPrefix(utf8Title, MAX_WINDOW_TITLE_BYTES * 3, CHARSET::UTF8);
    if (kept == utf8Title.size())
    {
        return utf8Title;
    }
    if (!g_toldOfLongTitle)
    {
        g_toldOfLongTitle = true;
        Log(LOG_WARNING, "a window title of %zu bytes is cut to its first %zu bytes", utf8Title.size(), kept);
    }
    return utf8Title.substr(0, kept);
}

} // namespace

// Every public function may call this. Only the first call does any work; later calls just repeat
// whether video came up.
bool Initialize()
{
    if (g_initialized)
    {
        return g_video;
    }
    g_initialized = true;
    // Window titles reach the X server through the multibyte conversions of the process's character type.
    if (UseUtf8CharacterType().empty())
    {
        Log(LOG_WARNING, "the system has no UTF-8 locale: Japanese in window titles and message boxes may not show");
    }
    // The hints are set before SDL_InitSubSystem so that the video subsystem starts with them.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // Compositions longer than an event's fixed buffer come whole.
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    // Taken before the video subsystem starts, so it lists only the libraries loaded before the
    // video driver.
    g_librariesBeforeVideo = LoadedLibraries();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
    {
        g_video = true;
        KeepX11ErrorsFromEndingTheGame();
        // Text input stays off until a text field or the IME asks for it, so that the input method
        // never takes the game's keys.
        SDL_StopTextInput();
    }
    else
    {
        Log(LOG_WARNING, "no video driver could start (%s): windows cannot be opened", SDL_GetError());
        // Without video the events subsystem alone still carries posted messages and the quit
        // message. Only when that fails too does the function return false, with g_initialized
        // already set.
        if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0)
        {
            Log(LOG_ERROR, "SDL events could not start: %s", SDL_GetError());
            return false;
        }
    }
    // The event type that PostMessage's messages travel as; Shutdown frees the MSG each of them
    // carries.
    g_postedEvent = SDL_RegisterEvents(1);
    return g_video;
}

// Windows are destroyed while SDL is still up, so their WM_DESTROY handlers can still use it.
void Shutdown()
{
    if (!g_initialized)
    {
        return;
    }
    while (!g_windows.empty())
    {
        const uintptr_t id = g_windows.begin()->first;
        // DestroyWindow returns false for a record already being destroyed; erasing it here keeps
        // the loop from spinning on the same first entry.
        if (!DestroyWindow(ToHandle(id)))
        {
            g_windows.erase(id);
        }
    }
    // Events left in SDL's queue own memory: the MSG allocated for a posted message and the text
    // SDL allocated for an extended composition. Draining them here frees both before the
    // subsystems quit.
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

// Refuses an empty name, a null procedure and a name already registered; an existing registration
// is never overwritten.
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

// The class and the parent are checked before anything is made, so those failures leave no record
// or handle behind.
WindowHandle CreateWindow(const std::string &className, const std::string &givenTitle, uint32_t style, int x, int y,
                          int width, int height, WindowHandle parent, void *createParam)
{
    const std::string title = BoundedTitle(givenTitle);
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
    // Turns the outer rectangle into the client rectangle. Example: x 100 with a left frame of 8
    // gives clientX 108, and width 640 with left and right frames of 8 gives 624. A size that
    // comes out below 1 is raised to 1.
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
        // A top-level window starts hidden and appears only through ShowWindow or SetWindowPos
        // with SWP_SHOWWINDOW.
        uint32_t flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI;
        flags |= (style & WS_THICKFRAME) != 0 ? static_cast<uint32_t>(SDL_WINDOW_RESIZABLE) : 0u;
        flags |= HasDecorations(style) ? 0u : static_cast<uint32_t>(SDL_WINDOW_BORDERLESS);
        // An OpenGL window is tried only when SetOpenGLWindows asked for one; its failure falls
        // through to the plain attempt below.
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
        WriteX11WindowName(record->sdlWindow, title);
    }

    // The id is taken only after the SDL window exists, so the failures above use up no handle.
    const uintptr_t id = g_nextId++;
    const WindowHandle window = ToHandle(id);
    // The CREATESTRUCT lives in the record, so the pointer given in lParam stays valid through
    // both messages. The map holds records by unique_ptr, so inserting other windows cannot move
    // it.
    record->creation = CREATESTRUCT{createParam, parent, height, width, y, x, style};
    CREATESTRUCT *create = &record->creation;
    g_windows[id] = std::move(record);

    const LRESULT accepted = SendMessage(window, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(create));
    // The WM_NCCREATE handler may already have destroyed the window. The record is erased here
    // without WM_DESTROY, because the window was never created.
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
    // This path sends WM_DESTROY, because WM_NCCREATE had accepted the window.
    if (SendMessage(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(create)) == -1)
    {
        DestroyWindow(window);
        return nullptr;
    }
    // A WM_CREATE handler that destroyed its own window still makes creation fail.
    return Find(window) != nullptr ? window : nullptr;
}

bool DestroyWindow(WindowHandle window)
{
    CWindowRecord *record = Find(window);
    if (record == nullptr || record->destroying)
    {
        return false;
    }
    // Set first so that re-entrant calls from the handlers below return false and IsWindow already
    // reports false. Messages can still reach the window, since Find still finds it.
    record->destroying = true;
    if (g_focus == window)
    {
        SendMessage(window, WM_KILLFOCUS, 0, 0);
        g_focus = nullptr;
    }
    // The capture is dropped without WM_CAPTURECHANGED, unlike in ReleaseCapture.
    if (g_capture == window)
    {
        g_capture = nullptr;
    }
    SendMessage(window, WM_DESTROY, 0, 0);
    // The children are gathered before any is destroyed, because each destruction erases from
    // g_windows and would break the iteration. The parent gets WM_DESTROY before its children do.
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
    // Looked up again because the handlers and the recursion above may have erased the record.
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
    // A null parent has no children here; top-level windows are not listed by this call.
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

// Walks up the parents. If the chain reaches a window that is no longer in the map, the answer is
// null rather than the last window found.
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
    // A null procedure is refused, so every window keeps a procedure to call.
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
    // Every command except SW_HIDE counts as visible, minimized included. For a window with a
    // parent this flag is all that changes.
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
    // Minimizing returns here, as hiding does, so neither one raises the window or makes it the
    // foreground.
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
    // The record keeps the cut title, so GetWindowTitle returns what the window system got. Both
    // SDL's title and the X11 name are written.
    record->title = BoundedTitle(utf8Title);
    if (record->sdlWindow != nullptr)
    {
        SDL_SetWindowTitle(record->sdlWindow, record->title.c_str());
        WriteX11WindowName(record->sdlWindow, record->title);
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
    // The client rectangle is not recalculated. GetWindowRect applies the new style's frame to the
    // old client size until the next SetWindowPos.
    record->style = style;
    if (record->sdlWindow != nullptr)
    {
        SDL_SetWindowBordered(record->sdlWindow, HasDecorations(style) ? SDL_TRUE : SDL_FALSE);
        SDL_SetWindowResizable(record->sdlWindow, (style & WS_THICKFRAME) != 0 ? SDL_TRUE : SDL_FALSE);
    }
}

// Position and size are outer values and go through the frame of the present style, as
// CreateWindow's do. Only the flags leave parts unchanged, and if both show and hide flags are
// given, show wins.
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
    // The flag is stored even when SDL fails, so repeating the same request afterwards does
    // nothing.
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
    // Example: client origin (108, 130) with frame left 8 and top 30 gives a window rectangle that
    // starts at (100, 100).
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
    // The exact inverse of ClientToScreen: the same summed origin is subtracted rather than added.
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
        // Setting a name again replaces its value. A stored null cannot be told from a missing
        // property by GetProp.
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
    // The drawing target is the window handle itself, which is why ReleaseDC has nothing to
    // release.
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
    // A focus window destroyed since reads as no focus, so it gets no WM_KILLFOCUS.
    const WindowHandle previous = IsLive(g_focus) ? g_focus : nullptr;
    // A dead target leaves the focus where it was; null is allowed and takes the focus away.
    if (window != nullptr && !IsLive(window))
    {
        return previous;
    }
    if (window == previous)
    {
        return previous;
    }
    // Stored before the messages go out, so both handlers already see the new focus.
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
    // Unlike SetFocus, null is not accepted here: taking the capture away needs ReleaseCapture.
    // The new window gets no WM_CAPTURECHANGED, only the old one.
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
    // Cleared before the message, so the old window's handler already sees no capture.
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

// Returned as a void pointer; callers cast it to the SDL_Window it is. Windows with a parent give
// null.
void *GetSdlWindow(WindowHandle window)
{
    const CWindowRecord *record = Find(window);
    return record != nullptr ? record->sdlWindow : nullptr;
}

} // namespace platform
} // namespace tavmere
