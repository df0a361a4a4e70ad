// The reading aids of a running game as the engine holds them: skipping (allowed, at a command, with the control
// key held, also past unread text), the automode and its rules, hiding the message window, the right-click
// scenario, the autosave, the already-read bookkeeping and the key roles. The frame acts on them, the mode tags set
// them and a save keeps them, each under its own field.
#pragma once

#include "engine/CTavmereKeyConfig.h"
#include "engine/MessageLayerRecords.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tavmere
{

class CSerializer;

// The state lies open, as the caret's does: the save reads and writes each value in place. Switching a mode with
// its effects (its variable, its event blocks, the automode's indicator) is CModeSwitches's.
class CReadingModes
{
public:
    // Whether the player skips: asked by every tag and every frame.
    bool IsSkipping() const { return m_skipAllowed && (m_commandSkip || m_controlSkip); }

    // The rules as a game starts with them. The switches (automode, command and control skip), what allows the
    // automode and skipping, whether skipping goes past unread text and the key roles are left alone: the engine
    // switches the modes with their effects, and the others outlive a reboot.
    void ResetRules();

    // Made by the engine once the input exists; lives as long as the engine.
    CTavmereKeyConfig &GetKeyConfig() const { return *m_keyConfig; }

    // A game save holds the modes in six runs of fields with fields of others between them (CSaveFields.h): the
    // switches with what allows them, the automode's indicators and the key roles; the already-read tracking; the
    // right-click scenario's rules; the autosave mode; the automode's rules and skipping past unread text; hiding
    // the message window. Each run is written and read whole, in that order of its fields; an absent field keeps its
    // member, and reading the key roles needs the key configuration made.
    enum SAVED_PART
    {
        PART_SWITCHES,
        PART_TRACKING,
        PART_RCLICK,
        PART_AUTOSAVE,
        PART_RULES,
        PART_HIDE,
    };
    void Save(CSerializer &archive, SAVED_PART part) const;
    void Load(CSerializer &archive, SAVED_PART part);

    bool m_autoModeAllowed = false;
    bool m_autoMode = false;
    // Per message layer, the layer shown while the automode runs.
    std::map<std::string, CIconInfo> m_autoModeIcons;
    bool m_autoModeStopByClick = true;
    bool m_autoModeStopByStop = true;
    // The effect ids whose end the automode waits for at a click wait.
    std::vector<std::string> m_autoModeSyncSe;
    bool m_skipAllowed = true;
    bool m_commandSkip = false;
    bool m_controlSkip = false;
    // Command skip goes on past text not read before.
    bool m_skipUnread = false;
    bool m_hideAllowed = false;
    // Root layers hidden and shown with the message window.
    std::set<std::string> m_hideWithWindow;
    bool m_rclickAllowed = false;
    std::string m_rclickFile = "rclick.iet";
    // 0 off, 1 on closing the window, 2 also at each click wait and stop.
    int m_autosaveMode = 0;
    bool m_alreadyReadTracking = true;
    std::shared_ptr<CTavmereKeyConfig> m_keyConfig;
};

} // namespace tavmere
