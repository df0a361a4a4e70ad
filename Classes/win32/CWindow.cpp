// Window objects over the platform windows, the message hook chain and the list of top-level windows.
#include "win32/CWindow.h"

#include "foundation/Log.h"

#include <algorithm>
#include <deque>

namespace tavmere
{
namespace
{

const char *const kCoreProperty = "core";

std::deque<CWindow *> &WindowList()
{
    static std::deque<CWindow *> list;
    return list;
}

int ClampAxis(int size)
{
    return size < 0 ? 1 : std::min(size, CWindow::MAX_CLIENT_SIZE);
}

} // namespace

bool CWindow::ClampClientSize(int &clientWidth, int &clientHeight)
{
    const int width = ClampAxis(clientWidth);
    const int height = ClampAxis(clientHeight);
    if (width == clientWidth && height == clientHeight)
    {
        return false;
    }
    Log(LOG_WARNING, "a window of %dx%d cannot be made; %dx%d is used", clientWidth, clientHeight, width, height);
    clientWidth = width;
    clientHeight = height;
    return true;
}

CWindow::CWindow()
    : m_x(0), m_y(0), m_width(0), m_height(0), m_aspectRatio(1.0f), m_style(0), m_showCommand(0), m_parent(nullptr),
      m_screenWidth(0), m_screenHeight(0), m_frameWidth(0), m_frameHeight(0), m_hwnd(nullptr), m_dc(nullptr)
{}

CWindow::~CWindow()
{
    CWindow::Destroy();
    std::deque<CWindow *> &list = WindowList();
    auto it = std::find(list.begin(), list.end(), this);
    if (it != list.end())
    {
        list.erase(it);
    }
}

int CWindow::Create(int x, int y, int clientWidth, int clientHeight, int icon, const std::string &className,
                    const std::string &title, uint32_t style, int showCommand, HWND parent)
{
    (void)icon; // windows carry the desktop's default icon
    Destroy();
    ClampClientSize(clientWidth, clientHeight);
    m_className = className;
    style |= platform::WS_CLIPCHILDREN;
    m_style = style;
    m_showCommand = showCommand;
    m_parent = parent;

    const platform::SIZE screen = platform::GetDesktopSize();
    m_screenWidth = screen.cx;
    m_screenHeight = screen.cy;

    const platform::SIZE outer = OuterSize(clientWidth, clientHeight, style);
    const int windowWidth = outer.cx;
    const int windowHeight = outer.cy;
    const bool sized = clientWidth != 0 && clientHeight != 0;
    if (windowWidth > m_screenWidth || windowHeight > m_screenHeight)
    {
        // The name stays stored, but nothing is registered: Destroy must not unregister another's class.
        m_className.clear();
        return 1;
    }
    Centre(x, y, outer);
    m_x = x;
    m_y = y;
    m_width = clientWidth;
    m_height = clientHeight;
    // A zero size means the whole screen; its ratio stands in, so that sizing never divides by zero.
    const unsigned ratioWidth = sized ? static_cast<unsigned>(clientWidth) : static_cast<unsigned>(windowWidth);
    const unsigned ratioHeight = sized ? static_cast<unsigned>(clientHeight) : static_cast<unsigned>(windowHeight);
    m_aspectRatio = ratioHeight != 0 ? static_cast<float>(ratioWidth) / static_cast<float>(ratioHeight) : 1.0f;

    if (!platform::RegisterClass(className, &CWindow::WindowProc))
    {
        m_className.clear();
        return 1;
    }
    HWND window = platform::CreateWindow(className, title, style, x, y, windowWidth, windowHeight, parent, this);
    if (window == nullptr)
    {
        platform::UnregisterClass(className);
        m_className.clear();
        return 1;
    }
    m_hwnd = window;
    platform::SetProp(window, kCoreProperty, this);
    platform::ShowWindow(window, showCommand);
    m_dc = platform::GetDC(window);
    if (!sized)
    {
        platform::RECT client{};
        platform::GetClientRect(window, client);
        m_frameWidth = windowWidth - client.right;
        m_frameHeight = windowHeight - client.bottom;
    }
    // Created again, a window keeps its place: a second entry would outlive the object.
    std::deque<CWindow *> &list = WindowList();
    if (parent == nullptr && std::find(list.begin(), list.end(), this) == list.end())
    {
        list.push_back(this);
    }
    return 0;
}

void CWindow::Move(int x, int y, int clientWidth, int clientHeight, uint32_t style)
{
    // As at creation, a zero size on either axis means the whole screen.
    ClampClientSize(clientWidth, clientHeight);
    const platform::SIZE outer = OuterSize(clientWidth, clientHeight, style);
    Centre(x, y, outer);
    platform::SetWindowStyle(m_hwnd, style);
    platform::SetWindowPos(m_hwnd, platform::ZORDER::UNCHANGED, x, y, outer.cx, outer.cy,
                           platform::SWP_NOZORDER | platform::SWP_FRAMECHANGED | platform::SWP_SHOWWINDOW |
                               platform::SWP_NOCOPYBITS);
}

platform::SIZE CWindow::OuterSize(int clientWidth, int clientHeight, uint32_t style)
{
    if (clientWidth == 0 || clientHeight == 0)
    {
        return platform::SIZE{m_screenWidth, m_screenHeight};
    }
    platform::RECT rect{0, 0, clientWidth, clientHeight};
    // A window with a parent has the frame the engine draws, not the window manager's.
    if (m_parent != nullptr)
    {
        platform::AdjustChildWindowRect(rect, style);
    }
    else
    {
        platform::AdjustWindowRect(rect, style);
    }
    const platform::SIZE outer{rect.right - rect.left, rect.bottom - rect.top};
    m_frameWidth = outer.cx - clientWidth;
    m_frameHeight = outer.cy - clientHeight;
    return outer;
}

void CWindow::Centre(int &x, int &y, platform::SIZE outer) const
{
    // Taken in 64 bits: the screen and frame sizes come from the system, whatever they are.
    if (x == CENTER)
    {
        x = static_cast<int>((static_cast<int64_t>(m_screenWidth) - outer.cx) / 2);
    }
    if (y == CENTER)
    {
        y = static_cast<int>((static_cast<int64_t>(m_screenHeight) - outer.cy) / 2);
    }
}

void CWindow::Destroy()
{
    if (m_hwnd != nullptr)
    {
        platform::ReleaseDC(m_hwnd, m_dc);
        m_dc = nullptr;
        platform::RemoveProp(m_hwnd, kCoreProperty);
        platform::DestroyWindow(m_hwnd);
        m_hwnd = nullptr;
    }
    if (!m_className.empty())
    {
        platform::UnregisterClass(m_className);
        m_className.clear();
    }
}

void CWindow::AddMessageHook(uintptr_t ownerKey, MessageHook hook)
{
    m_hooks[ownerKey] = std::move(hook);
}

void CWindow::RemoveMessageHook(uintptr_t ownerKey)
{
    m_hooks.erase(ownerKey);
}

bool CWindow::OnMessage(HWND, uint32_t, WPARAM, LPARAM, LRESULT &)
{
    return true;
}

CWindow::LRESULT CWindow::WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    if (window == nullptr)
    {
        return 0;
    }
    CWindow *object = nullptr;
    if (message == platform::WM_CREATE)
    {
        object = static_cast<CWindow *>(reinterpret_cast<platform::CREATESTRUCT *>(lParam)->lpCreateParams);
        if (object != nullptr)
        {
            // Handlers of WM_CREATE may already ask for the handle.
            object->m_hwnd = window;
        }
    }
    else
    {
        object = static_cast<CWindow *>(platform::GetProp(window, kCoreProperty));
    }
    if (object == nullptr)
    {
        return platform::DefWindowProc(window, message, wParam, lParam);
    }
    LRESULT result = 0;
    if (!object->OnMessage(window, message, wParam, lParam, result))
    {
        return result;
    }
    // Looked up key by key, so that a hook may add or remove hooks while it runs.
    auto it = object->m_hooks.begin();
    while (it != object->m_hooks.end())
    {
        const uintptr_t key = it->first;
        MessageHook hook = it->second;
        if (hook && !hook(window, message, wParam, lParam, result))
        {
            return result;
        }
        it = object->m_hooks.upper_bound(key);
    }
    return platform::DefWindowProc(window, message, wParam, lParam);
}

CWindow *CWindow::GetMainWindow()
{
    const std::deque<CWindow *> &list = WindowList();
    return list.empty() ? nullptr : list.front();
}

} // namespace tavmere
