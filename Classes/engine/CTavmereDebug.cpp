// The debugging channels: the debugger's shared-memory channel with the log text it is sent each frame, and the
// debug server with its actors.
#include "engine/CTavmere.h"

#include "engine/CDebugActor.h"
#include "net/CProcessCommunication.h"
#include "net/CServerSocket.h"

#include <algorithm>
#include <cstdint>

namespace tavmere
{

void CTavmere::OpenDebugger(const std::string &channel)
{
    if (m_debugMode == 2 && !m_debugger)
    {
        m_debugger = std::make_shared<CProcessCommunication>(channel, 0);
    }
}

void CTavmere::ServeDebugger()
{
    if (!m_debuggerText.empty())
    {
        // With its NUL. The text goes whether or not the channel takes it: a debugger that is not there must not
        // make it pile up.
        const size_t length = std::min<size_t>(m_debuggerText.size() + 1, UINT32_MAX);
        m_debugger->Send(m_debuggerText.c_str(), static_cast<uint32_t>(length));
        m_debuggerText.clear();
    }
    m_debugger->Update();
}

void CTavmere::OpenDebugServer(int port)
{
    m_debugActorFactory = std::make_shared<CDebugActorFactory>(this);
    m_debugServer = std::make_shared<CServerSocket>(m_debugActorFactory, static_cast<uint16_t>(port));
}

void CTavmere::CloseDebugServer()
{
    m_debugServer.reset();
    m_debugActorFactory.reset();
}

void CTavmere::StepDebugServer()
{
    if (m_debugServer != nullptr)
    {
        m_debugServer->Update();
    }
}

} // namespace tavmere
