// The engine's calls into the subsystems it drives: the Lua state, the debug server, the save data and the
// stage's message layers and click glyph. Until a subsystem is attached to the engine its call here does what
// the engine needs without it: nothing is saved, and no text or glyph is shown.
#include "engine/CTavmere.h"

#include "engine/CDebugActor.h"
#include "engine/CLua.h"
#include "foundation/CDynamicVariables.h"
#include "net/CServerSocket.h"

namespace tavmere
{

bool CTavmere::LuaRunChunk(const std::string &chunk)
{
    return m_lua->RunChunk(chunk);
}

bool CTavmere::LuaCallFunction(const std::string &name, const CScriptBlock::AttributeMap &parameters)
{
    return m_lua->CallFunction(name, parameters);
}

bool CTavmere::LuaCallTagFilter(const CScriptBlock &block, bool &swallow)
{
    return m_lua->CallTagFilter(block, swallow);
}

std::string CTavmere::LuaLastError() const
{
    return m_lua->GetLastError();
}

void CTavmere::OpenDebugServer()
{
    m_debugServer.reset();
    m_debugActorFactory.reset();
    const uint16_t port = GetDebugServerPort(CDynamicVariables::GetInstance()->GetInt("ini.DebugServer"));
    if (port != 0)
    {
        m_debugActorFactory = std::make_shared<CDebugActorFactory>(this);
        m_debugServer = std::make_shared<CServerSocket>(m_debugActorFactory, port);
    }
}

void CTavmere::UpdateDebugServer()
{
    // A request may run Lua that boots the engine again, which replaces the server: this reference keeps the
    // old one alive until its step is over, and it closes then.
    const std::shared_ptr<CServerSocket> server = m_debugServer;
    if (server != nullptr)
    {
        server->Update();
    }
}

void CTavmere::SaveSystemData(bool /*force*/) {}

void CTavmere::SaveAutosave() {}

void CTavmere::PlayAppearanceTweens() {}

void CTavmere::ShowAutoModeIcon(bool /*visible*/) {}

void CTavmere::HideClickGlyph()
{
    m_caret.m_noGlyph = false;
    if (m_shownGlyph.empty())
    {
        return;
    }
    m_shownGlyph.clear();
}

} // namespace tavmere
