// The dialog, the IME and the text field that the system tags open over the game, on the engine's side: what their
// callbacks do to the variables and the waits, where a rectangle of the game screen lies in the window (the text
// field is placed there), and whether the game's own mouse and key input reaches the scene meanwhile.
#pragma once

#include "engine/CCaret.h"
#include "foundation/CRect.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavmere
{

class CCallbackWaits;
class CDialog;
class CEngineSystem;
class CInput;
class CTavmereVariables;
class IEngineStage;

class CNativeInput
{
public:
    // The engine's objects this works on. The pointers are the engine's own, read at the time of use: the stage
    // calls, the system state and the dialog are made after this object, and a load replaces the variables.
    struct CParts
    {
        const CCaret &caret;
        CCallbackWaits &callbackWaits;
        const std::unique_ptr<CEngineSystem> &system;
        const std::unique_ptr<IEngineStage> &stageCalls;
        const std::shared_ptr<CDialog> &dialog;
        const std::shared_ptr<CTavmereVariables> &variables;
        // The game's character set.
        const int &charset;
        // Null for an engine made without input.
        CInput *input;
        // The actions the next frame runs first.
        std::vector<std::function<void()>> &deferredActions;
    };

    explicit CNativeInput(const CParts &parts) : m_parts(parts) {}
    CNativeInput(const CNativeInput &) = delete;
    CNativeInput &operator=(const CNativeInput &) = delete;

    // The dialog closed with OK (1) or Cancel (0) and the text of its field: both go to the variables the dialog
    // tag named (the text cut to its size in characters), and the dialog's wait ends.
    void OnDialogClosed(int ok, const std::string &text);
    // The IME or the text field changed its text; it is written to the variable at once.
    void OnTextFieldChanged(const std::string &variable, const std::string &text);
    // The IME or the text field was decided: both go at the start of the next frame (this runs inside them), and
    // the text field's wait ends.
    void OnImeFinished();
    // A rectangle of the game screen in window coordinates: each value scaled (and the corner offset) in
    // floating point, then truncated toward zero.
    CRect GameToWindowRect(const CRect &gameRect) const;
    // Whether the game's mouse and key input reaches the scene (layers, links, sliders, UI objects and pushed
    // key handlers). False while the stage shows nothing of the game (a full-window movie plays) or a modal
    // dialog is open; the key roles that end those (skip a movie, close a dialog) still read the input.
    bool IsSceneInputOpen() const;

private:
    CParts m_parts;
};

} // namespace tavmere
