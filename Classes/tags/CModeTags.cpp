// The wait and reading-aid tags' handlers and their rows of the tag vocabulary. They set the caret's wait and the
// reading aids' rules, which the frame reads; none records for replay (the state is saved with the game).
#include "tags/CModeTags.h"

#include "engine/CEngineSound.h"
#include "engine/CReadingModes.h"
#include "engine/CTavmereNames.h"
#include "foundation/StringUtil.h"
#include "script/CScriptBlock.h"

#include <string>
#include <vector>

namespace tavmere
{

namespace
{

using STATUS = CCaret::STATUS;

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

// A row's handler: a handler object on the family's context for the one tag.
template <void (CModeTags::*handler)(CScriptBlock &, bool)>
constexpr auto Run = &RunFamilyTag<CModeTags, IModeTagContext, handler>;

} // namespace

const std::vector<CTagFamilyRow> &CModeTags::GetRows()
{
    static const std::vector<CTagFamilyRow> rows = {
        {{"keyconfig"}, "TagKeyconfig", Run<&CModeTags::TagKeyconfig>, "role keys"},
        {{"autosave"}, "TagAutosave", Run<&CModeTags::TagAutosave>, "allow"},
        {{"rclick"}, "TagRclick", Run<&CModeTags::TagRclick>, "allow file"},
        {{"wait"}, "TagWait", Run<&CModeTags::TagWait>, "input se video scenario time"},
        {{"automode"}, "TagAutomode", Run<&CModeTags::TagAutomode>, "allow layer stopbyclick stopbystop syncse"},
        {{"skip"}, "TagSkip", Run<&CModeTags::TagSkip>, "allow unread"},
        {{"alreadyread"}, "TagAlreadyread", Run<&CModeTags::TagAlreadyread>, "mode"},
        {{"hide"}, "TagHide", Run<&CModeTags::TagHide>, "allow window"},
        {{"exec"}, "TagExec", Run<&CModeTags::TagExec>, "command"},
    };
    return rows;
}

void CModeTags::TagWait(CScriptBlock &block, bool /*replay*/)
{
    CCaret &caret = m_context.GetCaret();
    const int input = NumberOr(block, "input", 0);
    if (input == 2 && m_context.GetModes().IsSkipping())
    {
        return;
    }
    if (block.HasAttribute("se"))
    {
        // An id no effect was started with waits for sound id 0, which is stopped: the wait ends at once.
        caret.m_waitSound = true;
        caret.m_soundId = m_context.GetSound().FindEffect(block.GetAttribute("se"));
    }
    else if (block.HasAttribute("video"))
    {
        caret.m_waitMovie = true;
        caret.m_movieLayer = block.GetAttribute("video");
    }
    else
    {
        int scenario = NumberOr(block, "scenario", 0);
        if (scenario < 0 || scenario > 2)
        {
            // Nothing would end such a wait but an event block: it waits as a timed one instead.
            ITagMistakes &mistakes = m_context.GetMistakes();
            mistakes.ReportWarning(mistakes.TagPlaceOf(block, {{"scenario", block.GetAttribute("scenario")}}),
                                   "scenario is 0, 1 or 2: waiting as with 0");
            scenario = 0;
        }
        switch (scenario)
        {
        case 0:
            if (input == 1 && DecimalToInt(block.GetAttribute("time")) <= 0)
            {
                // A click may end this wait early, but nothing makes it last: it ends in the next frame. Told once
                // per place, as a gallery opens its pictures in a loop.
                ITagMistakes &mistakes = m_context.GetMistakes();
                mistakes.WarnOnce(mistakes.TagPlaceOf(block, {{"input", block.GetAttribute("input")}}), "input=1",
                                  "wait", [] {
                                      return "input=1 without time= ends at once: it is a timed wait that a click "
                                             "may end early; write @ or [stop] to wait for the click alone";
                                  });
            }
            m_context.SetWaitDeadline(static_cast<uint32_t>(DecimalToInt(block.GetAttribute("time"))));
            m_context.PlayWaitAppearance(false);
            break;
        case 1:
            caret.m_waitAppearance = true;
            m_context.PlayWaitAppearance(true);
            break;
        default:
            caret.m_waitRemoval = true;
            break;
        }
    }
    if (input == 1)
    {
        caret.m_noGlyph = true;
        m_context.SetStatus(STATUS::CLICK_WAIT);
    }
    else
    {
        m_context.SetStatus(STATUS::WAIT);
    }
}

void CModeTags::TagSkip(CScriptBlock &block, bool /*replay*/)
{
    m_context.SetSkipAllowed(Flag(block, "allow"));
    if (block.HasAttribute("unread"))
    {
        m_context.GetModes().m_skipUnread = Flag(block, "unread");
    }
}

void CModeTags::TagAutomode(CScriptBlock &block, bool /*replay*/)
{
    CReadingModes &modes = m_context.GetModes();
    CIconInfo &icon = modes.m_autoModeIcons[m_context.GetMessageLayer()];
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
        modes.m_autoModeStopByClick = Flag(block, "stopbyclick");
    }
    if (block.HasAttribute("stopbystop"))
    {
        modes.m_autoModeStopByStop = Flag(block, "stopbystop");
    }
    if (block.HasAttribute("syncse"))
    {
        modes.m_autoModeSyncSe.clear();
        SplitTokens(block.GetAttribute("syncse").c_str(), modes.m_autoModeSyncSe, ",");
    }
    m_context.SetAutoModeAllowed(Flag(block, "allow"));
}

void CModeTags::TagExec(CScriptBlock &block, bool /*replay*/)
{
    const std::string &command = block.GetAttribute("command");
    if (m_context.RequestCommand(command))
    {
        // Acted on at the next click wait or stop, as the key would be, whatever the allowed flags say; the wait
        // lets a frame pass first.
        m_context.SetStatus(STATUS::WAIT);
        m_context.SetWaitDeadline(0);
    }
    else if (command == "automode")
    {
        m_context.SetAutoMode(true, true);
    }
    else if (command == "skip")
    {
        m_context.SetCommandSkip(!m_context.GetModes().m_commandSkip, true);
    }
    else if (command == "fullscreen")
    {
        m_context.ToggleFullscreen();
    }
}

void CModeTags::TagAlreadyread(CScriptBlock &block, bool /*replay*/)
{
    m_context.GetModes().m_alreadyReadTracking = Flag(block, "mode");
}

void CModeTags::TagHide(CScriptBlock &block, bool /*replay*/)
{
    CReadingModes &modes = m_context.GetModes();
    modes.m_hideAllowed = Flag(block, "allow");
    if (block.HasAttribute("window"))
    {
        std::vector<std::string> paths;
        SplitTokens(block.GetAttribute("window").c_str(), paths, ",");
        modes.m_hideWithWindow.clear();
        modes.m_hideWithWindow.insert(paths.begin(), paths.end());
    }
}

void CModeTags::TagRclick(CScriptBlock &block, bool /*replay*/)
{
    CReadingModes &modes = m_context.GetModes();
    modes.m_rclickAllowed = Flag(block, "allow");
    if (block.HasAttribute("file"))
    {
        modes.m_rclickFile = block.GetAttribute("file");
    }
}

void CModeTags::TagAutosave(CScriptBlock &block, bool /*replay*/)
{
    const std::string &allow = block.GetAttribute("allow");
    if (allow == "0" || allow == "1" || allow == "2")
    {
        m_context.GetModes().m_autosaveMode = allow[0] - '0';
    }
}

void CModeTags::TagKeyconfig(CScriptBlock &block, bool /*replay*/)
{
    ITagMistakes &mistakes = m_context.GetMistakes();
    if (!block.HasAttribute("role"))
    {
        mistakes.ReportError(mistakes.TagPlaceOf(block).WithTag(TagText(block)), mistakes.GameText(MSG_ROLE_REQUIRED));
        return;
    }
    // Roles are looked up by their number; one that no key role has is refused rather than kept where nothing
    // reads it.
    const int role = DecimalToInt(block.GetAttribute("role"));
    if (role < DECIDE || role > CONTROL_SKIP)
    {
        mistakes.ReportError(mistakes.TagPlaceOf(block, {{"role", block.GetAttribute("role")}}),
                             "no key role has this number (0 to " + std::to_string(int(CONTROL_SKIP)) + ")");
        return;
    }
    CTavmereKeyConfig &keys = m_context.GetModes().GetKeyConfig();
    keys.Clear(role);
    if (block.HasAttribute("keys"))
    {
        // 136 and 137 are the wheel turned away from and toward the player.
        std::vector<std::string> keyCodes;
        SplitTokens(block.GetAttribute("keys").c_str(), keyCodes, ",");
        for (const std::string &key : keyCodes)
        {
            keys.Bind(role, DecimalToInt(key));
        }
    }
}

} // namespace tavmere
