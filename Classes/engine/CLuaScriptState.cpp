// The methods of the class "CLua" that read and set the script's place (its status, call stack and blocks), set the
// event hooks and read the input.
#include "engine/CLua.h"

#include "engine/CCaret.h"
#include "engine/ILuaHost.h"
#include "foundation/CPoint.h"
#include "script/CScenarioBlocks.h"
#include "win32/CInput.h"

#include <utility>

namespace tavmere
{

namespace
{

const char *const MSG_SET_SCRIPT_STATUS_ARGUMENT = "setScriptStatusの引数が不正です";
const char *const MSG_SET_SCRIPT_STACK_ARGUMENT = "setScriptStackの引数が不正です";
const char *const MSG_GET_SCRIPT_BLOCK_ARGUMENT = "getScriptBlockの引数が不正です";
const char *const MSG_GET_SCRIPT_BLOCK_MISSING = "getScriptBlockの引数が不正です。指定されたブロックは見つかりません";
const char *const MSG_SET_EVENT_HANDLER_ARGUMENT = "setEventHandlerの引数が不正です";
const char *const MSG_IS_PUSH_ARGUMENT = "isPushの引数が不正です";
const char *const MSG_IS_DOWN_ARGUMENT = "isDownの引数が不正です";
const char *const MSG_IS_DOWN_EDGE_ARGUMENT = "isDownEdgeの引数が不正です";
const char *const MSG_IS_UP_EDGE_ARGUMENT = "isUpEdgeの引数が不正です";
const char *const MSG_IS_DECIDE_ARGUMENT = "isDecideの引数が不正です";

// The statuses a script may set: RUN (0) to END (13).
const int32_t LAST_STATUS = static_cast<int32_t>(CCaret::STATUS::END);

// The "file" and "index" entries of a table given as the first argument; false when it is no table.
bool GetPosition(const CLuaCall &call, CLuaValue &file, CLuaValue &index)
{
    return call.GetField(1, "file", file) && call.GetField(1, "index", index);
}

// The caret's place as a table of "file" and "index".
CLuaValue Position(const CCaret &caret)
{
    CLuaValue position = CLuaValue::Table();
    position.Set("file", CLuaValue::String(caret.m_fileName));
    position.Set("index", CLuaValue::Number(caret.m_index));
    return position;
}

} // namespace

void CLua::GetScriptStatus(CLuaCall &call)
{
    if (HasEngine(call, FAILURE::NIL))
    {
        call.Return(CLuaValue::Number(static_cast<int32_t>(m_host->GetCaret().GetStatus())));
    }
}

void CLua::SetScriptStatus(CLuaCall &call)
{
    if (!HasEngine(call, FAILURE::NOTHING))
    {
        return;
    }
    int32_t status = 0;
    // A number beyond the statuses would leave the status machine in a state it has no step for.
    if (!call.GetInteger(1, status) || status < 0 || status > LAST_STATUS)
    {
        Fail(call, FAILURE::NOTHING, MSG_SET_SCRIPT_STATUS_ARGUMENT);
        return;
    }
    // Directly: no hook runs and none of the side effects of a status change happen.
    m_host->GetCaret().SetStatus(static_cast<CCaret::STATUS>(status));
}

void CLua::GetScriptStack(CLuaCall &call)
{
    if (!HasEngine(call, FAILURE::TABLE))
    {
        return;
    }
    CLuaValue stack = CLuaValue::Table();
    double key = 0;
    for (const CCaret &caret : m_host->GetCallStack())
    {
        stack.Set(key++, Position(caret));
    }
    stack.Set(key, Position(m_host->GetCaret()));
    call.Return(std::move(stack));
}

void CLua::SetScriptStack(CLuaCall &call)
{
    if (!HasEngine(call, FAILURE::NOTHING))
    {
        return;
    }
    CLuaValue file;
    CLuaValue index;
    if (!GetPosition(call, file, index))
    {
        Fail(call, FAILURE::NOTHING, MSG_SET_SCRIPT_STACK_ARGUMENT);
        return;
    }
    // Nothing is checked or loaded: a position past the end of the file ends it at the next step.
    CCaret &caret = m_host->GetCaret();
    if (file.GetType() == CLuaValue::STRING)
    {
        caret.m_fileName = file.GetString();
    }
    if (index.GetType() == CLuaValue::NUMBER)
    {
        caret.m_index = LuaNumberToInt32(index.GetNumber());
    }
}

void CLua::GetScriptBlock(CLuaCall &call)
{
    if (!HasEngine(call, FAILURE::TABLE))
    {
        return;
    }
    CLuaValue file;
    CLuaValue index;
    if (!GetPosition(call, file, index))
    {
        Fail(call, FAILURE::TABLE, MSG_GET_SCRIPT_BLOCK_ARGUMENT);
        return;
    }
    const std::string name = file.GetType() == CLuaValue::STRING ? file.GetString() : std::string();
    const int32_t at = index.GetType() == CLuaValue::NUMBER ? LuaNumberToInt32(index.GetNumber()) : 0;
    const CScenarioBlocks *blocks = m_host->FindScenario(name);
    if (blocks == nullptr || at < 0 || static_cast<size_t>(at) >= blocks->size())
    {
        Fail(call, FAILURE::TABLE, MSG_GET_SCRIPT_BLOCK_MISSING);
        return;
    }
    const CScriptBlock block = (*blocks)[static_cast<size_t>(at)];
    CLuaValue result = CLuaValue::Table();
    result.Set("command", CLuaValue::String(block.GetTagName()));
    result.Set("line", CLuaValue::Number(block.GetLine()));
    result.Set("parameter", CLuaValue::Table(block.GetAttributes()));
    call.Return(std::move(result));
}

void CLua::SetEventHandler(CLuaCall &call)
{
    if (!HasEngine(call, FAILURE::NOTHING))
    {
        return;
    }
    CLuaValue::StringMap entries;
    if (!call.GetStringMap(1, entries))
    {
        Fail(call, FAILURE::NOTHING, MSG_SET_EVENT_HANDLER_ARGUMENT);
        return;
    }
    for (const auto &entry : entries)
    {
        m_host->SetHook(entry.first, entry.second);
    }
}

void CLua::QueryKey(CLuaCall &call, bool (CInput::*query)(int key), const char *error)
{
    if (!HasEngine(call, FAILURE::NIL))
    {
        return;
    }
    int32_t key = 0;
    if (!call.GetInteger(1, key))
    {
        Fail(call, FAILURE::NIL, error);
        return;
    }
    // Without an input device no key is down.
    CInput *input = m_host->GetInput();
    call.Return(CLuaValue::Boolean(input != nullptr && (input->*query)(key)));
}

void CLua::IsPush(CLuaCall &call)
{
    QueryKey(call, &CInput::IsPush, MSG_IS_PUSH_ARGUMENT);
}

void CLua::IsDown(CLuaCall &call)
{
    QueryKey(call, &CInput::IsDown, MSG_IS_DOWN_ARGUMENT);
}

void CLua::IsDownEdge(CLuaCall &call)
{
    QueryKey(call, &CInput::IsDownEdge, MSG_IS_DOWN_EDGE_ARGUMENT);
}

void CLua::IsUpEdge(CLuaCall &call)
{
    QueryKey(call, &CInput::IsUpEdge, MSG_IS_UP_EDGE_ARGUMENT);
}

void CLua::IsDecide(CLuaCall &call)
{
    QueryKey(call, &CInput::IsDecide, MSG_IS_DECIDE_ARGUMENT);
}

void CLua::GetMousePoint(CLuaCall &call)
{
    if (!HasEngine(call, FAILURE::TABLE))
    {
        return;
    }
    CInput *input = m_host->GetInput();
    const CPoint point = input != nullptr ? input->GetMousePosition() : CPoint(0, 0);
    CLuaValue result = CLuaValue::Table();
    result.Set("x", CLuaValue::Number(point.GetX()));
    result.Set("y", CLuaValue::Number(point.GetY()));
    call.Return(std::move(result));
}

} // namespace tavmere
