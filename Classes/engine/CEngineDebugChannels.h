// The engine's debugging channels: the debugger's shared-memory channel, which the log text collected for it goes
// through each frame, and the debug server with the port it listens on.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace tavmere
{

class CActorFactory;
class CProcessCommunication;
class CServerSocket;

class CEngineDebugChannels
{
public:
    CEngineDebugChannels();
    ~CEngineDebugChannels();
    CEngineDebugChannels(const CEngineDebugChannels &) = delete;
    CEngineDebugChannels &operator=(const CEngineDebugChannels &) = delete;

    // The debugger channel of the name, opened unless one is open: it stays for the life of the engine. A debugger
    // that is not running leaves a channel that takes nothing.
    void OpenDebugger(const std::string &channel);
    // Null while no channel was opened.
    const std::shared_ptr<CProcessCommunication> &GetDebugger() const { return m_debugger; }
    // The text (when there is any) sent with its NUL and cleared, then the channel polled once.
    void SendToDebugger(std::string &text);
    // The engine ends: "EXIT" goes to an open channel.
    void SayExit();

    // The debug server on the port, its actors made by the factory; closed; one step of it (none without a server).
    void OpenServer(int port, std::shared_ptr<CActorFactory> factory);
    void CloseServer();
    void StepServer();
    // The port the engine's debug server listens on (0: none), as the engine opens and closes it.
    int GetServerPort() const { return m_serverPort; }
    void SetServerPort(int port) { m_serverPort = port; }
    // Runs a step of the server as its own request: meanwhile IsServingRequest says so, and a reboot leaves the
    // server alone until the next frame.
    void ServeRequests(const std::function<void()> &step);
    bool IsServingRequest() const { return m_servingRequest; }

private:
    std::shared_ptr<CActorFactory> m_actorFactory;
    std::shared_ptr<CServerSocket> m_server;
    std::shared_ptr<CProcessCommunication> m_debugger;
    int m_serverPort = 0;
    bool m_servingRequest = false;
};

} // namespace tavmere
