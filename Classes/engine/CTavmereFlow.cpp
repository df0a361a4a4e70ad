// The engine's side of the flow tags: a halt at a stop or a click wait, and the reload of every scenario.
#include "engine/CTavmere.h"
#include "engine/FileNotes.h"
#include "engine/IEngineStage.h"

#include "platform/MessageBox.h"

#include <vector>

namespace tavmere
{

namespace
{

const char *const RELOAD_TITLE = "デバッグ";
const char *const RELOAD_TEXT = "読み込み済みのスクリプトを全て破棄し、\n現在のスクリプトを再読み込みしました。\n"
                                "スクリプトを編集した場合は、\n実行位置がずれることによって、\n"
                                "異常な動作になることがあります。";

} // namespace

void CTavmere::Halt(STATUS status)
{
    m_stageCalls->PlayAppearanceTweens();
    SetStatus(status);
    if (status == STATUS::STOP && m_modes.m_autoModeStopByStop)
    {
        m_modeSwitches.SetAutoMode(false, false);
    }
}

// Block indices of the caret and the call stack stay, so an edited file goes on at the same index; a file
// that no longer opens stays absent and its caret is treated as at its end.
void CTavmere::ReloadScenarios()
{
    // Every file is read anew, as at its first reading; files may have been added as well as edited.
    m_scenarioStore.Forget();
    // What was told of the files' mistakes stays told: a game that reloads in a loop must not write each mistake
    // again every time round. A mistake the author mended and made anew elsewhere is a new place and is told.
    ForgetMissingFileNotes();
    // The carets take the names the files are stored under. The loads may run Lua chunks, which may change the
    // call stack: nothing of it is held across them.
    for (size_t i = 0; i < m_callStack.size(); ++i)
    {
        const std::string named = m_callStack[i].m_fileName;
        std::string file = named;
        m_scenarioStore.Load(file);
        if (i < m_callStack.size() && m_callStack[i].m_fileName == named)
        {
            m_callStack[i].m_fileName = file;
        }
    }
    const std::string named = m_caret.m_fileName;
    std::string file = named;
    m_scenarioStore.Load(file);
    if (m_caret.m_fileName == named)
    {
        m_caret.m_fileName = file;
    }
    // The box's copy on standard error is written once in a run, as a mistake is: a game that reloads in a loop
    // would otherwise write it each time round. The repeats are counted at the end.
    const bool echo = m_log.TakeLineOnce(m_log.GameText(RELOAD_TITLE) + ": " + m_log.GameText(RELOAD_TEXT));
    platform::ShowMessageBox(RELOAD_TITLE, RELOAD_TEXT, platform::MESSAGE_BOX_KIND::INFORMATION, echo);
}

} // namespace tavmere
