// The engine's debugging channels: the debugger channel and the debug server.
#include "engine/CEngineDebugChannels.h"

#include "net/CActorFactory.h"
#include "net/CProcessCommunication.h"
#include "net/CServerSocket.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace tavmere
{

CEngineDebugChannels::CEngineDebugChannels() = default;

CEngineDebugChannels::~CEngineDebugChannels() = default;

void CEngineDebugChannels::OpenDebugger(const std::string &channel)
{
    if (!m_debugger)
    {
        m_debugger = std::make_shared<CProcessCommunication>(channel, 0);
    }
}

void CEngineDebugChannels::SendToDebugger(std::string &text)
{
    if (!text.empty())
    {
        // With its NUL. The text goes whether or not the channel takes it: a debugger that is not there must not
        // make it pile up.
        const size_t length = std::min<size_t>(text.size() + 1, UINT32_MAX);
        m_debugger->Send(text.c_str(), static_cast<uint32_t>(length));
        text.clear();
    }
    m_debugger->Update();
}

void CEngineDebugChannels::SayExit()
{
    if (m_debugger)
    {
        // A reply that has come in since the last frame frees the channel, so that "EXIT" is written rather than
        // queued; it is not waited for.
        m_debugger->Update();
        m_debugger->Send("EXIT", 5);
    }
}

void CEngineDebugChannels::OpenServer(int port, std::shared_ptr<CActorFactory> factory)
{
    m_actorFactory = std::move(factory);
    m_server = std::make_shared<CServerSocket>(m_actorFactory, static_cast<uint16_t>(port));
}

void CEngineDebugChannels::CloseServer()
{
    m_server.reset();
    m_actorFactory.reset();
}

void CEngineDebugChannels::StepServer()
{
    if (m_server != nullptr)
    {
        m_server->Update();
    }
}

void CEngineDebugChannels::ServeRequests(const std::function<void()> &step)
{
    m_servingRequest = true;
    step();
    m_servingRequest = false;
}

} // namespace tavmere
