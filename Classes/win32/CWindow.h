// A window object: creates one platform window with a given client size, keeps its geometry and routes
// every message to its own handler and then to hooks that other objects attach.
#pragma once

#include "platform/Window.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace tavmere
{

class CWindow
{
public:
    using HWND = platform::WindowHandle;
    using WPARAM = platform::WPARAM;
    using LPARAM = platform::LPARAM;
    using LRESULT = platform::LRESULT;
    // Returns true to let processing continue, false when it handled the message (result stored).
    using MessageHook =
        std::function<bool(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT &result)>;

    // A position of this value centres the window on that axis.
    static constexpr int CENTER = 2147483647;
    // The largest client width or height a window can have (SDL refuses larger windows).
    static constexpr int MAX_CLIENT_SIZE = 16384;

    // Brings a client size that no window can have into 1..MAX_CLIENT_SIZE on each axis, with one log
    // line saying what was asked and what is used; 0 (the whole screen) stays. True when it changed.
    static bool ClampClientSize(int &clientWidth, int &clientHeight);

    CWindow();
    virtual ~CWindow();
    CWindow(const CWindow &) = delete;
    CWindow &operator=(const CWindow &) = delete;

    // 0 on success, 1 when the window would not fit on the screen, the class name is registered
    // already or the window cannot be made. Any window this object held is destroyed first.
    virtual int Create(int x, int y, int clientWidth, int clientHeight, int icon, const std::string &className,
                       const std::string &title, uint32_t style, int showCommand, HWND parent);
    // New style, position and client size; the stored geometry keeps its old values.
    virtual void Move(int x, int y, int clientWidth, int clientHeight, uint32_t style);
    // Destroys the window and unregisters its class.
    virtual void Destroy();

    virtual int GetX() const { return m_x; }
    virtual int GetY() const { return m_y; }
    virtual int GetWidth() const { return m_width; }
    virtual int GetHeight() const { return m_height; }
    virtual float GetAspectRatio() const { return m_aspectRatio; }
    virtual std::string GetClassName() const { return m_className; }
    virtual uint32_t GetStyle() const { return m_style; }
    virtual int GetShowCommand() const { return m_showCommand; }
    virtual HWND GetParent() const { return m_parent; }
    virtual int GetScreenWidth() const { return m_screenWidth; }
    virtual int GetScreenHeight() const { return m_screenHeight; }
    virtual HWND GetHwnd() const { return m_hwnd; }
    virtual platform::DeviceContext GetDC() const { return m_dc; }

    // Stores the hook under the owner key, replacing one stored under the same key. Hooks run in
    // ascending key order.
    virtual void AddMessageHook(uintptr_t ownerKey, MessageHook hook);
    virtual void RemoveMessageHook(uintptr_t ownerKey);
    // The object's own handler, called before the hooks; the base version lets everything through.
    virtual bool OnMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT &result);

    // The window procedure of every class registered here.
    static LRESULT WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
    // The first top-level window created; null when there is none.
    static CWindow *GetMainWindow();

protected:
    int m_x;
    int m_y;
    int m_width;
    int m_height;
    float m_aspectRatio;
    std::string m_className;
    uint32_t m_style;
    int m_showCommand;
    HWND m_parent;
    int m_screenWidth;
    int m_screenHeight;
    int m_frameWidth;
    int m_frameHeight;
    HWND m_hwnd;
    platform::DeviceContext m_dc;
    std::map<uintptr_t, MessageHook> m_hooks;

private:
    // The outer size for a client area under a style; a zero size on either axis means the whole screen.
    // A given client size also sets the frame's size.
    platform::SIZE OuterSize(int clientWidth, int clientHeight, uint32_t style);
    // Replaces a CENTER coordinate with the one that centres a window of that outer size on the screen.
    void Centre(int &x, int &y, platform::SIZE outer) const;
};

} // namespace tavmere
