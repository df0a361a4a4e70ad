// The input dialog of the "dialog" tag: a small window of the engine's own controls over the game window, either a
// message (a read-only text of the message's lines with "OK" and optionally "Cancel") or a one-line text input
// under its message with the same buttons. It is not modal: the loop keeps running while the engine waits for the
// callback, which says which button closed the dialog and what the edit control held. Buttons, Return and Escape do
// nothing during the first 500 ms, so that the click or key that led to the dialog cannot close it at once.
#pragma once

#include "platform/Window.h"
#include "win32/CWindow.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tavmere
{

class CWidgetFont;

class CDialog : public CWindow
{
public:
    // ok: "OK" or Return (true), "Cancel" or Escape (false); text in the game's character set.
    using Callback = std::function<void(bool ok, const std::string &text)>;

    static constexpr int EDIT_ID = 100;
    static constexpr int OK_ID = 101;
    static constexpr int CANCEL_ID = 102;
    // The message above a text input.
    static constexpr int MESSAGE_ID = 103;
    static constexpr uint32_t GUARD_MS = 500;

    CDialog();
    ~CDialog() override;

    // Refused (1): a dialog is made by Show.
    int Create(int x, int y, int clientWidth, int clientHeight, int icon, const std::string &className,
               const std::string &title, uint32_t style, int showCommand, HWND parent) override;
    // Destroys the controls and the window.
    void Destroy() override;
    // The messages of the dialog and of its three controls.
    bool OnMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT &result) override;

    // Opens the dialog centred on the parent's client area; title and message in the game's character set, the
    // message's lines ("\n") sizing it. 0 on success, 1 when a dialog is open already (it stays) or the window
    // cannot be made; the callback is then never called.
    virtual int Show(HWND parent, const std::string &title, const std::string &message, bool withCancel, bool inputMode,
                     Callback callback);
    // The most characters the open text input takes, a multibyte character counting one (0: no limit).
    void LimitText(int chars);
    virtual bool AlwaysFalse() { return false; }
    virtual bool IsOpen() const { return m_edit != nullptr; }

    HWND GetEditHwnd() const { return m_edit; }
    HWND GetOkHwnd() const { return m_ok; }
    HWND GetCancelHwnd() const { return m_cancel; }
    // The message above a text input; null in a message dialog (its edit control shows the message).
    HWND GetMessageHwnd() const { return m_message; }

private:
    // Closes with a result once the guard time has passed: the callback, then the window goes.
    void Close(bool ok);
    platform::WindowProcedure PreviousProcedure(HWND control) const;
    HWND Subclass(HWND control, platform::WindowProcedure &previous);

    bool m_inputMode = false;
    Callback m_callback;
    HWND m_edit = nullptr;
    HWND m_ok = nullptr;
    HWND m_cancel = nullptr;
    HWND m_message = nullptr;
    platform::WindowProcedure m_previousEditProc = nullptr;
    platform::WindowProcedure m_previousOkProc = nullptr;
    platform::WindowProcedure m_previousCancelProc = nullptr;
    platform::WindowProcedure m_previousMessageProc = nullptr;
    std::unique_ptr<CWidgetFont> m_font;
    uint32_t m_openTime = 0;
};

} // namespace tavmere
