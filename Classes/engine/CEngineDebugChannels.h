// The engine's debugging channels: the debugger's shared-memory channel, which the log text collected for it goes
// through each frame, and the debug server with the port it listens on. The server is reached through IDebugServer,
// so that a test double of the engine stands in for it with one of its own.
#pragma once

#include "engine/CTavmereNames.h"

#include <memory>
#include <string>

namespace tavmere
{

class CEngineLog;
class CProcessCommunication;
class CTavmere;

// The debug server as the channels drive it: opened on a port, closed, and one step each frame.
class IDebugServer
{
public:
    virtual ~IDebugServer() = default;
    virtual void Open(int port) = 0;
    virtual void Close() = 0;
    // Nothing while no server is open.
    virtual void Step() = 0;
};

class CEngineDebugChannels
{
public:
    // The engine's server: a socket whose actors work on the engine's caret, call stack, scenarios, variables, Lua
    // and character set (engine/CTavmereDebug.cpp).
    static std::unique_ptr<IDebugServer> NewEngineServer(CTavmere &engine);

    // The log gives the debug mode and the text collected for the debugger; it outlives this object.
    CEngineDebugChannels(CEngineLog &log, std::unique_ptr<IDebugServer> server);
    ~CEngineDebugChannels();
    CEngineDebugChannels(const CEngineDebugChannels &) = delete;
    CEngineDebugChannels &operator=(const CEngineDebugChannels &) = delete;

    // Opens the debugger channel of the name when the debug mode is 2 and no channel is open yet (the "debug" tag,
    // after it has set the mode). The channel stays for the life of the engine: each frame sends it the log text,
    // and the engine's deletion sends it "EXIT". A debugger that is not running leaves a channel that takes nothing.
    void OpenDebugger(const std::string &channel = DEBUGGER_CHANNEL);
    // Null while no channel was opened.
    const std::shared_ptr<CProcessCommunication> &GetDebugger() const { return m_debugger; }
    // Once a frame. Debugger channel (debug mode 2, channel open): the log text collected since the last frame is
    // sent with its NUL and cleared, then the channel is polled once. Debug server (a port set): one step of it, as
    // its own request: meanwhile IsServingRequest says so, and a reboot leaves the server alone until the next frame.
    void Serve();
    // Whether Serve has anything to do: a debugger channel fed in debug mode 2, or a server.
    bool IsServing() const;
    bool IsServingRequest() const { return m_servingRequest; }
    // The engine ends: "EXIT" goes to an open channel.
    void SayExit();

    // Closes the server there is and opens the one on the port (0: none).
    void ReplaceServer(int port);
    // The port the server listens on (0: none).
    int GetServerPort() const { return m_serverPort; }
    void SetServerPort(int port) { m_serverPort = port; }
    // A test double of the engine puts a server of its own in place of the engine's, before one is opened.
    void SetServer(std::unique_ptr<IDebugServer> server) { m_server = std::move(server); }

private:
    CEngineLog &m_log;
    std::unique_ptr<IDebugServer> m_server;
    std::shared_ptr<CProcessCommunication> m_debugger;
    int m_serverPort = 0;
    bool m_servingRequest = false;
};

} // namespace tavmere
