// Switching the reading aids on and off with their effects: the automode and the two skips each set their "s.status."
// variable and run their in or out event block, the automode shows its indicator and ends the delay of a click wait,
// and taking away what allows a mode switches it off first. The state stays in CReadingModes; what a switch does
// outside it goes through IModeSwitchesHost.
#pragma once

#include "engine/CTavmereNames.h"

namespace tavmere
{

class CReadingModes;

// What a switch does to the rest of the engine.
class IModeSwitchesHost
{
public:
    virtual ~IModeSwitchesHost() = default;

    // The automode's indicator on the message layers.
    virtual void ShowAutoModeIcon(bool on) = 0;
    // An "s.status." variable of a mode (1 on, 0 off).
    virtual void SetStatusVariable(const char *name, int value) = 0;
    // The automode ended: the delay of a click wait under way stops with it.
    virtual void StopClickWaitDelay() = 0;
    // The event block the game set for a mode going in or out.
    virtual void RunModeEvent(EVENT_BLOCK which) = 0;
};

class CModeSwitches
{
public:
    // Both live as long as this.
    CModeSwitches(CReadingModes &modes, IModeSwitchesHost &host) : m_modes(modes), m_host(host) {}

    // Not allowed: the mode (or both skips) switched off first.
    void SetAutoModeAllowed(bool allowed);
    void SetSkipAllowed(bool allowed);
    // force lets a switch-on pass even when the mode is not allowed; a switch to the state it has does nothing.
    void SetAutoMode(bool on, bool force);
    void SetCommandSkip(bool on, bool force);
    void SetControlSkip(bool on, bool force);

private:
    void SwitchSkip(bool &mode, bool on, bool force, const char *variable, EVENT_BLOCK in, EVENT_BLOCK out);

    CReadingModes &m_modes;
    IModeSwitchesHost &m_host;
};

} // namespace tavmere
