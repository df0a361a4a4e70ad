// The reading aids' rules put back as a game starts with them, and the modes' fields of a game save.
#include "engine/CReadingModes.h"

#include "engine/CSaveFields.h"
#include "foundation/CSerializer.h"

namespace tavmere
{

// Each value set here matches its member initialiser in the header.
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

namespace
{

// Visits the fields of a run in their order: the same list writes and reads them.
template <class Modes, class Io> void VisitPart(Modes &modes, CReadingModes::SAVED_PART part, Io &&io)
{
    // Templated on Modes so that Save passes const members and Load mutable ones through the same
    // list. A part value outside the enum visits no field.
    switch (part)
    {
    case CReadingModes::PART_SWITCHES:
        io(CSaveFields::FIELD_AUTO_MODE_ALLOWED, modes.m_autoModeAllowed);
        io(CSaveFields::FIELD_AUTO_MODE, modes.m_autoMode);
        io(CSaveFields::FIELD_AUTO_MODE_ICONS, modes.m_autoModeIcons);
        io(CSaveFields::FIELD_SKIP_ALLOWED, modes.m_skipAllowed);
        io(CSaveFields::FIELD_COMMAND_SKIP, modes.m_commandSkip);
        io(CSaveFields::FIELD_CONTROL_SKIP, modes.m_controlSkip);
        // Dereferenced for both writing and reading, so m_keyConfig must be set before
        // PART_SWITCHES is saved or loaded.
        io(CSaveFields::FIELD_KEY_CONFIG, *modes.m_keyConfig);
        break;
    case CReadingModes::PART_TRACKING:
        io(CSaveFields::FIELD_ALREADY_READ_TRACKING, modes.m_alreadyReadTracking);
        break;
    case CReadingModes::PART_RCLICK:
        io(CSaveFields::FIELD_RCLICK_ALLOWED, modes.m_rclickAllowed);
        io(CSaveFields::FIELD_RCLICK_FILE, modes.m_rclickFile);
        break;
    case CReadingModes::PART_AUTOSAVE:
        io(CSaveFields::FIELD_AUTOSAVE_MODE, modes.m_autosaveMode);
        break;
    case CReadingModes::PART_RULES:
        io(CSaveFields::FIELD_AUTO_MODE_STOP_BY_CLICK, modes.m_autoModeStopByClick);
        io(CSaveFields::FIELD_AUTO_MODE_STOP_BY_STOP, modes.m_autoModeStopByStop);
        io(CSaveFields::FIELD_AUTO_MODE_SYNC_SE, modes.m_autoModeSyncSe);
        io(CSaveFields::FIELD_SKIP_UNREAD, modes.m_skipUnread);
        break;
    case CReadingModes::PART_HIDE:
        io(CSaveFields::FIELD_HIDE_ALLOWED, modes.m_hideAllowed);
        io(CSaveFields::FIELD_HIDE_WITH_WINDOW, modes.m_hideWithWindow);
        break;
    }
}

} // namespace

void CReadingModes::Save(CSerializer &archive, SAVED_PART part) const
{
    // The generic lambda lets each value's type pick its own Write overload, under the field's id.
    VisitPart(*this, part, [&archive](uint32_t id, const auto &value) { archive.Write(value, id); });
}

void CReadingModes::Load(CSerializer &archive, SAVED_PART part)
{
    // The same order of fields as Save, so each field is read under the id it was written with.
    VisitPart(*this, part, [&archive](uint32_t id, auto &value) { archive.Read(value, id); });
}

} // namespace tavmere
