// The reading aids' rules put back as a game starts with them.
#include "engine/CReadingModes.h"

namespace tavmere
{

void CReadingModes::ResetRules()
{
    m_autoModeIcons.clear();
    m_autoModeStopByClick = true;
    m_autoModeStopByStop = true;
    m_autoModeSyncSe.clear();
    m_hideAllowed = false;
    m_hideWithWindow.clear();
    m_rclickAllowed = false;
    m_rclickFile = "rclick.iet";
    m_autosaveMode = 0;
    m_alreadyReadTracking = true;
}

} // namespace tavmere
