// Switching the automode and the skips with their variables, event blocks and indicator.
#include "engine/CModeSwitches.h"

#include "engine/CReadingModes.h"

namespace tavmere
{

void CModeSwitches::SetAutoModeAllowed(bool allowed)
{
    if (!allowed)
    {
        // The mode goes off before the flag falls, so its out event and status variable run as for
        // any switch-off; a switch-off is never blocked by the flag.
        SetAutoMode(false, false);
    }
    m_modes.m_autoModeAllowed = allowed;
}

void CModeSwitches::SetSkipAllowed(bool allowed)
{
    if (!allowed)
    {
        SetCommandSkip(false, false);
        SetControlSkip(false, false);
    }
    m_modes.m_skipAllowed = allowed;
}

void CModeSwitches::SetAutoMode(bool on, bool force)
{
    // The flag only stops a switch-on that is not forced, and a switch to the current state
    // returns here. For example, SetAutoMode(true, false) with automode not allowed changes
    // nothing.
    if ((on && !force && !m_modes.m_autoModeAllowed) || on == m_modes.m_autoMode)
    {
        return;
    }
    m_modes.m_autoMode = on;
    m_host.ShowAutoModeIcon(on);
    m_host.SetStatusVariable("s.status.automode", on ? 1 : 0);
    if (!on)
    {
        m_host.StopClickWaitDelay();
    }
    // The in or out event runs last, after the indicator and the status variable have changed.
    m_host.RunModeEvent(on ? EVENT_AUTOMODE_IN : EVENT_AUTOMODE_OUT);
}

void CModeSwitches::SetCommandSkip(bool on, bool force)
{
    SwitchSkip(m_modes.m_commandSkip, on, force, "s.status.commandskip", EVENT_COMMANDSKIP_IN, EVENT_COMMANDSKIP_OUT);
}

void CModeSwitches::SetControlSkip(bool on, bool force)
{
    SwitchSkip(m_modes.m_controlSkip, on, force, "s.status.controlskip", EVENT_CONTROLSKIP_IN, EVENT_CONTROLSKIP_OUT);
}

void CModeSwitches::SwitchSkip(bool &mode, bool on, bool force, const char *variable, EVENT_BLOCK in, EVENT_BLOCK out)
{
    // Both skips share m_skipAllowed, so either one is blocked from switching on by the same flag.
    if ((on && !force && !m_modes.m_skipAllowed) || on == mode)
    {
        return;
    }
    mode = on;
    m_host.SetStatusVariable(variable, on ? 1 : 0);
    m_host.RunModeEvent(on ? in : out);
}

} // namespace tavmere
