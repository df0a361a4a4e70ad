// What the system, input, web and movie tags leave for the engine's frame and events: the variables a closing
// dialog writes, the text input of "ime" (the input method or the text field, and where the field stands on the
// game screen), the one web request, and which key skips a full-window movie.
#pragma once

#include "foundation/CRect.h"

#include <memory>
#include <string>

namespace tavmere
{

class CIme;
class CTavmereHttp;
class CTextField;

// Where the "dialog" tag's result goes: the OK/Cancel variable (empty: a dialog with OK alone), the text field's
// variable (empty: no field) and how many characters of the game's character set the field keeps (0: any).
struct CDialogResult
{
    std::string varName;
    std::string textVarName;
    int textSize = 0;
};

class CEngineSystem
{
public:
    // The web request (null for an engine part that sends none).
    explicit CEngineSystem(std::unique_ptr<CTavmereHttp> http);
    ~CEngineSystem();
    CEngineSystem(const CEngineSystem &) = delete;
    CEngineSystem &operator=(const CEngineSystem &) = delete;

    CDialogResult &GetDialogResult() { return m_dialogResult; }

    // The input method's text input in the current message layer, and the text field over the game picture with
    // its rectangle in game coordinates (placed again whenever the window's scale changes). Empty while no "ime"
    // waits; a decided input goes at the start of the next frame.
    std::shared_ptr<CIme> &GetIme() { return m_ime; }
    std::shared_ptr<CTextField> &GetTextField() { return m_textField; }
    CRect &GetTextFieldRect() { return m_textFieldRect; }

    CTavmereHttp &GetHttp() { return *m_http; }

    // What ends a full-window movie early: 0 nothing, 1 the decide key or skipping, 2 the cancel key.
    int GetVideoSkip() const { return m_videoSkip; }
    void SetVideoSkip(int skip) { m_videoSkip = skip; }

private:
    CDialogResult m_dialogResult;
    std::shared_ptr<CIme> m_ime;
    std::shared_ptr<CTextField> m_textField;
    CRect m_textFieldRect;
    std::unique_ptr<CTavmereHttp> m_http;
    int m_videoSkip = 0;
};

} // namespace tavmere
