// The running step, tag dispatch with parameter evaluation and trace, macros, jumps, calls and returns, event
// blocks, and the calls into Lua that they make.
#include "engine/CTavmere.h"

#include "engine/CLua.h"
#include "engine/EngineMessages.h"
#include "engine/FileNotes.h"

#include "files/CTavmerePackFile.h"
#include "foundation/StandardStreams.h"
#include "foundation/StringUtil.h"
#include "net/CUrl.h"
#include "platform/Charset.h"
#include "platform/ConfinedPath.h"
#include "script/CTavmereVariables.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tavmere
{

namespace
{

const char *const MSG_UNKNOWN_TAG = "未知のタグ、または未定義のマクロです。";

// A parameter's value as the trace shows it: passwords (the "pass" parameter, a URL's "user:password@") never
// reach the log.
std::string TracedValue(const std::string &name, const std::string &value)
{
    return name == "pass" ? "***" : CUrl::WithoutPassword(value);
}

} // namespace

void CTavmere::RunStep()
{
    if (!m_caret.m_injected.empty())
    {
        CScriptBlock block = std::move(m_caret.m_injected.front());
        m_caret.m_injected.erase(m_caret.m_injected.begin());
        m_luaCalls.DispatchQueuedBlock(std::move(block));
        return;
    }

    const auto &files = m_scenarioStore.GetFiles();
    auto file = m_caret.m_fileName.empty() ? files.end() : files.find(m_caret.m_fileName);
    if (!m_caret.m_fileName.empty() && file == files.end())
    {
        // A caret set into a file released from the store (a save's, a backlog's place) has it read again.
        m_scenarioStore.Find(m_caret.m_fileName);
        file = files.find(m_caret.m_fileName);
    }
    const uint32_t index = static_cast<uint32_t>(m_caret.m_index);
    if (file == files.end() || index >= file->second.size())
    {
        // The end of a called file returns as "return" does; the end of the first file ends the game.
        if (PopCallStack())
        {
            // Often a game's last page whose wait was lost: the terminal hears of it even when the log is off.
            WriteStandardError("tavmere: " + CharsetToUtf8(m_caret.m_fileName, m_charset) +
                               ": the scenario ran past its last line, so the game ended (end it with [exit] to say "
                               "so)\n");
            SetStatus(STATUS::END);
        }
        return;
    }

    static const std::string ALREADY_READ = "alreadyread";
    if (m_modes.m_alreadyReadTracking && file->second.GetTagName(index) != ALREADY_READ)
    {
        if (m_alreadyRead.Mark(m_caret.m_fileName, static_cast<int32_t>(index)))
        {
            if (m_alreadyReadCurrent)
            {
                m_variables->SetInt("s.status.alreadyread", 0);
                m_alreadyReadCurrent = false;
            }
            // Skipping stops at the story's unread text, not at the first run of a handler's or the right-click
            // menu's tags: a skip button's own [return] would otherwise stop the skip its click has just started.
            // Text stops it everywhere, so a handler that never returns still leaves the story's text unskipped.
            static const std::string PRINT = "print";
            static const std::string CLICK_WAIT = "@";
            const std::string &tag = file->second.GetTagName(index);
            if (!m_modes.m_skipUnread && m_modes.m_commandSkip &&
                (tag == PRINT || tag == CLICK_WAIT || (!IsInEventCall() && !m_rclickRun.IsIn())))
            {
                // Stopping the skip may run an event block that moves the caret; the interrupted block then
                // runs when the caret comes back to it.
                const std::string fileName = m_caret.m_fileName;
                m_modeSwitches.SetCommandSkip(false, false);
                if (m_caret.m_fileName != fileName || static_cast<uint32_t>(m_caret.m_index) != index ||
                    !m_caret.m_injected.empty() || m_caret.GetStatus() != STATUS::RUN)
                {
                    return;
                }
                file = files.find(fileName);
                if (file == files.end() || index >= file->second.size())
                {
                    return;
                }
            }
        }
        else if (!m_alreadyReadCurrent)
        {
            m_variables->SetInt("s.status.alreadyread", 1);
            m_alreadyReadCurrent = true;
        }
    }

    // The index moves on before the handler runs, so a handler sees the position after its own block.
    ++m_caret.m_index;
    // The handler works on a copy made from the stored form: evaluation and handlers change it, and a handler may
    // reload or release the stored file. A block run again (a loop) finds its slot with the same keys, and the copy
    // only copies values.
    CStepCopy &slot = m_stepCopies[index % STEP_COPY_SLOTS];
    if (slot.busy)
    {
        // A step run from inside a handler whose block holds the slot.
        DispatchTag(file->second[index], false);
        return;
    }
    file->second.CopyTo(index, slot.block);
    // A block run again (a loop's) whose tag was found to read each of its parameters is not looked at again:
    // its tag and keys are those of the stored block, which the mark goes with.
    bool everyRead = file->second.IsMarked(index);
    if (!everyRead && ReadsEveryParameter(slot.block))
    {
        file->second.Mark(index);
        everyRead = true;
    }
    slot.busy = true;
    struct FreeSlot
    {
        bool &busy;
        ~FreeSlot() { busy = false; }
    } freeSlot{slot.busy};
    DispatchCopy(slot.block, false, everyRead);
}

void CTavmere::DispatchTag(CScriptBlock block, bool replay)
{
    DispatchCopy(block, replay);
}

void CTavmere::DispatchCopy(CScriptBlock &block, bool replay, bool everyRead)
{
    // Whatever a tag changed is drawn in this very frame.
    m_dispatchedSinceDraw = true;
    m_frameActive = true;
    const std::string &name = block.GetTagName();
    if (name.empty())
    {
        return;
    }

    // With the debug mode on, the parser's internal parameters are left as they are (and never traced); the
    // trace text is built only when its level is written.
    CScriptBlock::AttributeMap &parameters = block.GetAttributes();
    const bool traced = m_log.GetDebugMode() != 0 && !replay && !IsInternalName(name);
    // An expression without a value reads as "" (0 as a number) and the tag runs, and a "$" that begins a name
    // inside an expression is part of the name: the author hears of both. The written text is kept in storage of
    // the engine's, used only until the warning (nothing dispatches between).
    auto evaluate = [&](const std::string &key, std::string &value) {
        const bool valid = m_parameterExpressions.Evaluate(value);
        if (replay)
        {
            return;
        }
        if (m_parameterExpressions.ReadDollarNames())
        {
            m_parameterExpressions.WarnOfDollarNames(block, key);
        }
        if (!valid)
        {
            m_parameterExpressions.WarnOfBadExpression(block, key);
        }
    };
    if (traced && m_log.GetDebugLevel() >= TRACE)
    {
        std::string trace;
        for (auto &parameter : parameters)
        {
            if (IsInternalName(parameter.first))
            {
                continue;
            }
            trace += ' ';
            trace += parameter.first;
            trace += "=\"";
            trace += TracedValue(parameter.first, parameter.second);
            trace += '"';
            if (!parameter.second.empty() && parameter.second[0] == '$')
            {
                evaluate(parameter.first, parameter.second);
                trace += '(';
                trace += TracedValue(parameter.first, parameter.second);
                trace += ')';
            }
        }
        if (block.GetLine() >= 1)
        {
            LogAt(TRACE, m_log.PlaceOf(block), "%s%s", name.c_str(), trace.c_str());
        }
        else
        {
            Log(TRACE, "%s%s", name.c_str(), trace.c_str());
        }
    }
    else
    {
        for (auto &parameter : parameters)
        {
            if (!parameter.second.empty() && parameter.second[0] == '$' && !(traced && IsInternalName(parameter.first)))
            {
                evaluate(parameter.first, parameter.second);
            }
        }
    }

    // Blocks made by Lua (line -1) never reach the filter; a failing filter stays set and lets the block pass.
    // A tag the filter has a function for is the game's own: the function may read any of its parameters.
    bool filtered = false;
    if (!replay && block.GetLine() != -1)
    {
        bool swallow = false;
        if (m_luaCalls.CallTagFilter(block, swallow, &filtered))
        {
            m_luaCalls.LogFailure(CPlace(), "TagFilter " + name + ": ",
                                  m_log.PlaceOf(block).Text() + " [" + name + "]");
        }
        else if (swallow)
        {
            return;
        }
    }

    // While the handler runs, a number read from one of its parameters that holds none, and a subsystem's
    // error, are told with this block's place. Handlers may dispatch other blocks: the outer one comes back.
    struct CRunningBlock
    {
        CEngineLog::CRunningTag tag;
        NotANumberListener listener;
        void *context = nullptr;
        CRunningBlock(CTavmere &owner, const CScriptBlock &running)
            : tag(owner.m_log, running), listener(SetNotANumberListener(&CParameterExpressions::OnNotANumber,
                                                                        &owner.m_parameterExpressions, &context))
        {}
        ~CRunningBlock() { SetNotANumberListener(listener, context, nullptr); }
        CRunningBlock(const CRunningBlock &) = delete;
        CRunningBlock &operator=(const CRunningBlock &) = delete;
    } running(*this, block);

    auto handler = m_tagTable.find(name);
    if (handler != m_tagTable.end())
    {
        if (!replay && !filtered && !everyRead)
        {
            WarnOfUnreadParameters(block);
        }
        handler->second(block, replay);
    }
    else
    {
        CallMacro(block, replay);
    }
}

void CTavmere::CallMacro(CScriptBlock &block, bool /*replay*/)
{
    // A file of the list is loaded once, and then its labels are known.
    const std::string &label = block.GetTagName();
    std::string file;
    const CScenarioStore::MACRO_LOOKUP lookup = m_scenarioStore.FindMacroFile(label, file);
    if (lookup == CScenarioStore::MACRO_LOOKUP::STOPPED)
    {
        return;
    }
    if (lookup == CScenarioStore::MACRO_LOOKUP::NOT_FOUND)
    {
        LogAt(ERROR, m_log.TagPlaceOf(block), "%s", m_log.GameText(MSG_UNKNOWN_TAG).c_str());
        return;
    }
    if (lookup == CScenarioStore::MACRO_LOOKUP::GONE)
    {
        // Not a spelling mistake: the macro was there, in a file the store let go and can no longer read again.
        LogAt(ERROR, m_log.TagPlaceOf(block),
              "the file of this macro, %s, is no longer there%s: it was read before, and let go from memory to keep "
              "within SCENARIO_CACHE_SIZE",
              file.c_str(), MissingFileNote(m_log, m_charset, file, {"iet"}).c_str());
        return;
    }
    // The first file that has the label is the macro's, whether or not the call can be made (a refused call has
    // said why already). The use is named by its place before the call moves the caret into the macro's file.
    const CPlace place = m_log.PlaceOf(block);
    std::string usedAt = place.line == -1 ? m_log.MistakeAt(TRACE, place).Where() : place.Text();
    if (Call(file, label))
    {
        return;
    }
    m_callStack.back().m_usedMacro = label;
    m_callStack.back().m_usedMacroAt = std::move(usedAt);
    // The macro body reads its arguments by their own names.
    if (CTavmereVariables *frame = m_variables->GetLocalFrame())
    {
        for (const auto &parameter : block.GetAttributes())
        {
            frame->SetString(parameter.first, parameter.second);
        }
    }
}

bool CTavmere::Jump(std::string file, const std::string &label)
{
    if (file.empty())
    {
        file = m_caret.m_fileName;
    }
    if (m_scenarioStore.Load(file))
    {
        return true;
    }
    int32_t index = 0;
    if (!label.empty())
    {
        const auto &fileLabels = m_scenarioStore.GetLabels();
        auto labels = fileLabels.find(file);
        if (labels == fileLabels.end())
        {
            return true;
        }
        auto target = labels->second.find(label);
        if (target == labels->second.end())
        {
            return true;
        }
        index = target->second;
    }
    // A fresh caret: no status hook runs and no autosave is written.
    m_caret.Reset(file, index);
    HideClickGlyph();
    return false;
}

bool CTavmere::IsCallStackFull()
{
    if (m_callStack.size() < MAX_CALL_DEPTH)
    {
        return false;
    }
    LogAt(ERROR, CPlace{m_caret.m_fileName, GetCaretBlockLine(), std::string()},
          "calls nested %zu deep: this call is refused and the chain unwinds", m_callStack.size());
    return true;
}

int CTavmere::GetCaretBlockLine() const
{
    // The caret has moved past the block that runs.
    const auto &files = m_scenarioStore.GetFiles();
    const auto file = files.find(m_caret.m_fileName);
    if (file != files.end() && m_caret.m_index > 0 && static_cast<size_t>(m_caret.m_index) <= file->second.size())
    {
        return file->second.GetLine(static_cast<size_t>(m_caret.m_index) - 1);
    }
    return 0;
}

bool CTavmere::Call(const std::string &file, const std::string &label)
{
    if (IsCallStackFull())
    {
        return true;
    }
    m_callStack.push_back(m_caret);
    m_callStack.back().m_usedMacro.clear();
    m_callStack.back().m_eventCall = false;
    if (Jump(file, label))
    {
        m_callStack.pop_back();
        return true;
    }
    m_rclickRun.OnCall();
    m_variables->PushLocalFrame();
    return false;
}

bool CTavmere::PopCallStack()
{
    if (m_callStack.empty())
    {
        return true;
    }
    // The caret comes back with the status it had when it was pushed; no status hook runs.
    m_caret = std::move(m_callStack.back());
    m_callStack.pop_back();
    if (m_rclickRun.OnReturn())
    {
        SaveSystemData(false);
    }
    m_variables->PopLocalFrame();
    return false;
}

bool CTavmere::IsInEventCall() const
{
    return std::any_of(m_callStack.begin(), m_callStack.end(), [](const CCaret &frame) { return frame.m_eventCall; });
}

bool CTavmere::RunEventBlock(const CScriptBlock &block)
{
    if (block.GetTagName().empty())
    {
        return true;
    }
    const bool hasPlace = block.HasAttribute("file") || block.HasAttribute("label");
    const bool hasHandler = block.HasAttribute("handler");
    if (hasPlace)
    {
        const bool call = block.IsFlagOn("call");
        const std::string &file = block.GetAttribute("file");
        const std::string &label = block.GetAttribute("label");
        if (call ? Call(file, label) : Jump(file, label))
        {
            return true;
        }
        if (call)
        {
            m_callStack.back().m_eventCall = true;
        }
    }
    else if (hasHandler)
    {
        // The handler runs on an empty caret, which ends at once and returns to the interrupted place. The push
        // is a call: it opens a local frame (and a level of the right-click scenario) for the return to close, so
        // that the interrupted macro keeps its arguments.
        if (IsCallStackFull())
        {
            return true;
        }
        m_callStack.push_back(m_caret);
        m_callStack.back().m_usedMacro.clear();
        m_callStack.back().m_eventCall = true;
        m_caret = CCaret();
        m_rclickRun.OnCall();
        m_variables->PushLocalFrame();
    }
    if (hasHandler)
    {
        CScriptBlock handler(block.GetAttribute("handler"));
        handler.SetAttributes(block.GetAttributes());
        m_caret.m_injected.push_back(std::move(handler));
    }
    return false;
}

} // namespace tavmere
