// The wait tags and the rules of the reading aids: waits for a time, a click, the text, a sound effect or a layer
// movie; skipping, automode, hiding the message window, the right-click scenario, the autosave, the already-read
// bookkeeping and the key roles. They set engine state that the frame reads; none records for replay (the state
// is saved with the game).
#include "engine/CTavmere.h"

#include "engine/CEngineSound.h"
#include "foundation/StringUtil.h"
#include "platform/CTimer.h"
#include "text/CLinkableTextLayer.h"

#include <string>
#include <vector>

namespace tavmere
{

namespace
{

const char *const MSG_ROLE_REQUIRED = "roleパラメータが必要です。";

// A flag parameter: false only when it is exactly "0", so an absent one reads as true.
bool Flag(const CScriptBlock &block, const char *name)
{
    return block.GetAttribute(name) != "0";
}

// A number parameter whose presence is tested: its value when present, else the default.
int NumberOr(const CScriptBlock &block, const char *name, int absent)
{
    return block.HasAttribute(name) ? DecimalToInt(block.GetAttribute(name)) : absent;
}

} // namespace

void CTavmere::SetWaitDeadline(uint32_t delay)
{
    const uint32_t deadline = CTimer::GetInstance()->GetTime() + delay;
    m_caret.m_deadline = deadline != 0 ? deadline : 1;
}

void CTavmere::TagWait(CScriptBlock &block, bool /*replay*/)
{
    const int input = NumberOr(block, "input", 0);
    if (input == 2 && IsSkipping())
    {
        return;
    }
    if (block.HasAttribute("se"))
    {
        // An id no effect was started with waits for sound id 0, which is stopped: the wait ends at once.
        m_caret.m_waitSound = true;
        m_caret.m_soundId = m_sound->FindEffect(block.GetAttribute("se"));
    }
    else if (block.HasAttribute("video"))
    {
        m_caret.m_waitMovie = true;
        m_caret.m_movieLayer = block.GetAttribute("video");
    }
    else
    {
        int scenario = NumberOr(block, "scenario", 0);
        if (scenario < 0 || scenario > 2)
        {
            // Nothing would end such a wait but an event block: it waits as a timed one instead.
            LogAt(WARNING, TagPlaceOf(block, {{"scenario", block.GetAttribute("scenario")}}),
                  "scenario is 0, 1 or 2: waiting as with 0");
            scenario = 0;
        }
        CLinkableTextLayer *text = CurrentMessageText();
        switch (scenario)
        {
        case 0:
            SetWaitDeadline(static_cast<uint32_t>(DecimalToInt(block.GetAttribute("time"))));
            // Skipped text appears at once.
            PlayAppearanceTweens();
            break;
        case 1:
            m_caret.m_waitAppearance = true;
            // Also while skipping: the wait is for these tweens.
            if (text != nullptr)
            {
                text->PlayTweens(CMessageTextState::TweenListOf(m_messageText.m_inTweens, m_messageText.m_messageLayer),
                                 true);
            }
            break;
        default:
            m_caret.m_waitRemoval = true;
            break;
        }
    }
    if (input == 1)
    {
        m_caret.m_noGlyph = true;
        SetStatus(STATUS::CLICK_WAIT);
    }
    else
    {
        SetStatus(STATUS::WAIT);
    }
}

void CTavmere::TagSkip(CScriptBlock &block, bool /*replay*/)
{
    SetSkipAllowed(Flag(block, "allow"));
    if (block.HasAttribute("unread"))
    {
        m_skipUnread = Flag(block, "unread");
    }
}

void CTavmere::TagAutomode(CScriptBlock &block, bool /*replay*/)
{
    CIconInfo &icon = m_autoModeIcons[m_messageText.m_messageLayer];
    if (block.HasAttribute("layer"))
    {
        icon.enabled = true;
        icon.layer = block.GetAttribute("layer");
    }
    else
    {
        // The path stays: switching automode off still hides that layer.
        icon.enabled = false;
    }
    if (block.HasAttribute("stopbyclick"))
    {
        m_autoModeStopByClick = Flag(block, "stopbyclick");
    }
    if (block.HasAttribute("stopbystop"))
    {
        m_autoModeStopByStop = Flag(block, "stopbystop");
    }
    if (block.HasAttribute("syncse"))
    {
        m_autoModeSyncSe.clear();
        SplitTokens(block.GetAttribute("syncse").c_str(), m_autoModeSyncSe, ",");
    }
    SetAutoModeAllowed(Flag(block, "allow"));
}

void CTavmere::TagExec(CScriptBlock &block, bool /*replay*/)
{
    const std::string &command = block.GetAttribute("command");
    bool *request = command == "rclick"    ? &m_rclickRequest
                    : command == "hide"    ? &m_hideRequest
                    : command == "backlog" ? &m_backlogRequest
                                           : nullptr;
    if (request != nullptr)
    {
        // Acted on at the next click wait or stop, as the key would be, whatever the allowed flags say; the wait
        // lets a frame pass first.
        *request = true;
        SetStatus(STATUS::WAIT);
        SetWaitDeadline(0);
    }
    else if (command == "automode")
    {
        SetAutoMode(true, true);
    }
    else if (command == "skip")
    {
        SetCommandSkip(!m_commandSkip, true);
    }
    else if (command == "fullscreen")
    {
        ToggleFullscreen();
    }
}

void CTavmere::TagAlreadyread(CScriptBlock &block, bool /*replay*/)
{
    m_alreadyReadTracking = Flag(block, "mode");
}

void CTavmere::TagHide(CScriptBlock &block, bool /*replay*/)
{
    m_hideAllowed = Flag(block, "allow");
    if (block.HasAttribute("window"))
    {
        std::vector<std::string> paths;
        SplitTokens(block.GetAttribute("window").c_str(), paths, ",");
        m_hideWithWindow.clear();
        m_hideWithWindow.insert(paths.begin(), paths.end());
    }
}

void CTavmere::TagRclick(CScriptBlock &block, bool /*replay*/)
{
    m_rclickAllowed = Flag(block, "allow");
    if (block.HasAttribute("file"))
    {
        m_rclickFile = block.GetAttribute("file");
    }
}

void CTavmere::TagAutosave(CScriptBlock &block, bool /*replay*/)
{
    const std::string &allow = block.GetAttribute("allow");
    if (allow == "0" || allow == "1" || allow == "2")
    {
        m_autosaveMode = allow[0] - '0';
    }
}

void CTavmere::TagKeyconfig(CScriptBlock &block, bool /*replay*/)
{
    if (!block.HasAttribute("role"))
    {
        LogAt(ERROR, PlaceOf(block).WithTag(TagText(block)), "%s", GameText(MSG_ROLE_REQUIRED).c_str());
        return;
    }
    // Roles are looked up by their number; one that no key role has is refused rather than kept where nothing
    // reads it.
    const int role = DecimalToInt(block.GetAttribute("role"));
    if (role < DECIDE || role > CONTROL_SKIP)
    {
        LogAt(ERROR, TagPlaceOf(block, {{"role", block.GetAttribute("role")}}), "no key role has this number (0 to %d)",
              int(CONTROL_SKIP));
        return;
    }
    m_keyConfig->Clear(role);
    if (block.HasAttribute("keys"))
    {
        // 136 and 137 are the wheel turned away from and toward the player.
        std::vector<std::string> keys;
        SplitTokens(block.GetAttribute("keys").c_str(), keys, ",");
        for (const std::string &key : keys)
        {
            m_keyConfig->Bind(role, DecimalToInt(key));
        }
    }
}

} // namespace tavmere
