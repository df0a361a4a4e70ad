// Text input drawn inside the game's own look: the text typed so far, the input method's composition underlined
// and a "_" caret are printed into a text layer. The object listens to the main window's messages through a hook:
// typed characters, the input method's composition and results (converted to the layer's character set),
// Backspace removing a whole character and Return deciding, after which it ignores input until started again.
// Where the input method keeps its candidate list to itself, the list stays in the input method's own window.
#pragma once

#include "platform/Ime.h"
#include "platform/Window.h"
#include "win32/IIme.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavmere
{

class CIme : public IIme
{
public:
    using HWND = platform::WindowHandle;
    using WPARAM = platform::WPARAM;
    using LPARAM = platform::LPARAM;
    using LRESULT = platform::LRESULT;

    CIme() = default;
    ~CIme() override;
    CIme(const CIme &) = delete;
    CIme &operator=(const CIme &) = delete;

    // Attaches the hook to the main window, holds its input context (which turns the system's text input on) and
    // draws the initial text. 1 when there is no main window to listen to.
    int Start(const std::shared_ptr<CTextLayer> &layer, int x, int y, const std::string &text) override;
    std::string GetText() const override { return m_inputText; }
    void SetOnChange(const std::function<void(const std::string &)> &onChange) override { m_onChange = onChange; }
    void SetOnDecide(const std::function<void()> &onDecide) override { m_onDecide = onDecide; }

    // The main window's hook: true to let the message go on, false when handled (result stored).
    virtual bool OnMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT &result);
    // Calls the change callback and prints the input text, the underlined composition and the caret (or the
    // candidates on a new line, the selected one in brackets).
    virtual void Redraw();
    // Forgets the texts, lets the input context go and takes the hook off; the layer and the callbacks stay.
    virtual void Stop();

    bool IsFinished() const { return m_finished; }
    const std::string &GetComposition() const { return m_composition; }

protected:
    // The input method's candidate list in UTF-8, and the selected entry; false when there is none to show.
    virtual bool ReadCandidateList(std::vector<std::string> &candidates, size_t &selection);

private:
    void RemoveLastCharacter();
    void OnCharacter(char32_t c);
    int Charset() const;

    std::shared_ptr<CTextLayer> m_layer;
    std::string m_inputText;
    std::function<void(const std::string &)> m_onChange;
    std::function<void()> m_onDecide;
    platform::InputContext m_context = nullptr;
    HWND m_contextWindow = nullptr;
    bool m_finished = false;
    bool m_imeOpen = false;
    std::string m_composition;
    std::vector<std::string> m_candidates;
};

} // namespace tavmere
