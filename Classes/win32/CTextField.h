// A one-line text field over the game window, for input where the game does not draw the text itself: the
// engine's edit control inside a host window of its own, both windows with a parent that the widget overlay
// draws. The field subclasses the edit control to report the text after every change and at Return, to ignore
// Return during the first second (so the key that led to the field cannot decide it) and to turn Alt+F4 into
// closing the game. Its text holds at most 1023 bytes; more is refused as it is typed or pasted.
#pragma once

#include "platform/Window.h"
#include "win32/ITextField.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tavmere
{

class CWidgetFont;
class CWindow;

class CTextField : public ITextField
{
public:
    using HWND = platform::WindowHandle;
    using WPARAM = platform::WPARAM;
    using LPARAM = platform::LPARAM;
    using LRESULT = platform::LRESULT;

    static constexpr size_t MAX_TEXT_BYTES = 1023;
    // Return counts only after this many milliseconds since the field was made.
    static constexpr uint32_t DECIDE_GUARD_MS = 1000;

    CTextField();
    ~CTextField() override;
    CTextField(const CTextField &) = delete;
    CTextField &operator=(const CTextField &) = delete;

    int Create(int x, int y, int width, int height, const std::string &text) override;
    int GetX() const override { return m_x; }
    int GetY() const override { return m_y; }
    int GetWidth() const override { return m_width; }
    int GetHeight() const override { return m_height; }
    std::string GetText() override;
    void SetOnChange(const std::function<void(const std::string &)> &onChange) override { m_onChange = onChange; }
    void SetOnDecide(const std::function<void()> &onDecide) override { m_onDecide = onDecide; }

    // The host window's hook: makes the edit control at WM_CREATE and reports its changes.
    virtual bool OnMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT &result);
    // The edit control's procedure while the field subclasses it.
    static LRESULT EditProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

    HWND GetEditHwnd() const { return m_edit; }
    HWND GetHostHwnd() const;

private:
    void MakeFont(int height);
    void ReportChange();

    int m_x = 0;
    int m_y = 0;
    int m_width = 0;
    int m_height = 0;
    std::function<void(const std::string &)> m_onChange;
    std::function<void()> m_onDecide;
    uint32_t m_creationTime = 0;
    std::unique_ptr<CWindow> m_host;
    HWND m_edit = nullptr;
    platform::WindowProcedure m_previousEditProc = nullptr;
    std::unique_ptr<CWidgetFont> m_font;
};

} // namespace tavmere
