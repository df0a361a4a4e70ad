// The engine's debugging channels: the debugger channel and the debug server.
#include "engine/CEngineDebugChannels.h"

#include "engine/CEngineLog.h"
#include "net/CProcessCommunication.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace tavmere
{

CEngineDebugChannels::CEngineDebugChannels(CEngineLog &log, std::unique_ptr<IDebugServer> server)
    : m_log(log), m_server(std::move(server))
{}

CEngineDebugChannels::~CEngineDebugChannels() = default;

void CEngineDebugChannels::OpenDebugger(const std::string &channel)
{
    if (m_log.GetDebugMode() == 2 && !m_debugger)
    {
        m_debugger = std::make_shared<CProcessCommunication>(channel, 0);
    }
}

bool CEngineDebugChannels::IsServing() const
{
    return (m_log.GetDebugMode() == 2 && m_debugger) || m_serverPort != 0;
}

void CEngineDebugChannels::Serve()
{
    if (m_log.GetDebugMode() == 2 && m_debugger)
    {
        std::string &text = m_log.GetDebuggerText();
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
    if (m_serverPort != 0)
    {
        m_servingRequest = true;
        m_server->Step();
        m_servingRequest = false;
    }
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

void CEngineDebugChannels::ReplaceServer(int port)
{
    if (m_serverPort != 0)
    {
        m_server->Close();
        m_serverPort = 0;
    }
    if (port != 0)
    {
        m_server->Open(port);
        m_serverPort = port;
    }
}

} // namespace tavmere
