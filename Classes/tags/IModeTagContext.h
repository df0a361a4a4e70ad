// What the wait and reading-aid tags see of the engine besides its one object for telling mistakes: the reading
// aids' state, the caret (whose wait they set), the effects by id, and the engine's own status, waits, message text
// and mode switches.
#pragma once

#include "engine/CCaret.h"
#include "engine/ITagMistakes.h"
#include "engine/TagFamily.h"

#include <cstdint>
#include <string>

namespace tavmere
{

class CEngineSound;
class CReadingModes;

class IModeTagContext : public CTagFamilyContext
{
public:
    // The mistakes are told through the engine's object for them; the modes, the caret and the sound are the
    // engine's, which live as long.
    IModeTagContext(ITagMistakes &mistakes, CReadingModes &modes, CCaret &caret, const CEngineSound &sound)
        : m_mistakes(mistakes), m_modes(modes), m_caret(caret), m_sound(sound)
    {}

    ITagMistakes &GetMistakes() const { return m_mistakes; }
    CReadingModes &GetModes() const { return m_modes; }
    CCaret &GetCaret() const { return m_caret; }
    const CEngineSound &GetSound() const { return m_sound; }

    // The status (with its side effects), and a wait's deadline: the clock plus the delay.
    virtual void SetStatus(CCaret::STATUS status) = 0;
    virtual void SetWaitDeadline(uint32_t delay) = 0;
    // The current message layer's text starts to appear for a wait: until it has appeared (its appearance tweens,
    // also while skipping), or for a timed wait (skipped text appears at once).
    virtual void PlayWaitAppearance(bool untilShown) = 0;
    // The name of the current message layer.
    virtual const std::string &GetMessageLayer() const = 0;
    // The mode switches with their variables and event blocks; force lets a switch-on pass when it is not allowed.
    virtual void SetAutoModeAllowed(bool allowed) = 0;
    virtual void SetSkipAllowed(bool allowed) = 0;
    virtual void SetAutoMode(bool on, bool force) = 0;
    virtual void SetCommandSkip(bool on, bool force) = 0;
    // "rclick", "hide" or "backlog" is acted on at the next click wait or stop, as its key would be (false for
    // another command); the full screen switched.
    virtual bool RequestCommand(const std::string &command) = 0;
    virtual void ToggleFullscreen() = 0;

private:
    ITagMistakes &m_mistakes;
    CReadingModes &m_modes;
    CCaret &m_caret;
    const CEngineSound &m_sound;
};

} // namespace tavmere
