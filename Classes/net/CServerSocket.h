// The engine's small TCP server, advanced once per frame without blocking: listens on a port of this machine,
// accepts connections and hands each to an actor made by a factory. The debug server is one.
#pragma once

#include "platform/Socket.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace tavmere
{

class CActor;
class CActorFactory;

// Use: CServerSocket server(factory, port); then server.Update() once per frame. The server listens on
// 127.0.0.1 only: it serves the author's tools on this machine, never the network.
class CServerSocket
{
public:
    enum ERROR_CODE
    {
        ERROR_SOCKET = 175, // no listening socket could be made
        ERROR_BIND = 203,   // the port cannot be bound (in use)
        ERROR_LISTEN = 209,
        ERROR_POLL = 254,
        ERROR_ACCEPT = 271,
    };

    // Connections served at once. Further clients wait in the system's queue until one closes.
    static constexpr size_t kMaxActors = 64;
    // An actor whose replies pile up unread (a client that sends but never reads) is not read further
    // until the pile shrinks below this.
    static constexpr uint64_t kMaxPendingReplyBytes = 16u * 1024u * 1024u;

    // A connection that makes no progress (no reply queued or sent) for this long is closed: an idle client, or
    // one that sends its request too slowly, cannot hold one of the kMaxActors places for ever.
    static constexpr uint32_t kIdleTimeoutMs = 5000;
    // Requests answered in one Update, over all connections; the rest wait for the next frames, so that no
    // client can stall the game's frame with a pile of pipelined requests.
    static constexpr uint32_t kMaxRequestsPerUpdate = 4;

    CServerSocket(std::shared_ptr<CActorFactory> factory, uint16_t port);
    virtual ~CServerSocket();

    CServerSocket(const CServerSocket &) = delete;
    CServerSocket &operator=(const CServerSocket &) = delete;

    // One step: listens when not listening yet, accepts a waiting connection, reads from and writes to the
    // connections that are ready. True when nothing was ready or after a failure (the next call starts
    // over), false after serving sockets.
    bool Update();
    // Closes the listening socket and every connection.
    void CloseAll();

    int GetErrorCode() const { return m_errorCode; }
    int GetSystemError() const { return m_systemError; }
    bool IsListening() const { return m_listener != platform::INVALID_SOCKET_HANDLE; }
    // The port being listened on (the one the system chose when the server was made with port 0).
    uint16_t GetListeningPort() const;
    size_t GetActorCount() const { return m_actors.size(); }
    void SetIdleTimeout(uint32_t milliseconds) { m_idleTimeoutMs = milliseconds; }

private:
    bool StartListening();
    bool Fail(int code, int systemError);
    void DeleteActors(const std::vector<platform::SocketHandle> &sockets);
    // Lets the actor answer what the Update's allowance still allows, through the call; true asks to close.
    template <typename Call> bool WithAllowance(CActor &actor, Call call);
    // True when the connection made no progress for the idle time-out.
    bool IsIdle(platform::SocketHandle socket, const CActor &actor, uint32_t now);

    std::shared_ptr<CActorFactory> m_factory;
    uint16_t m_port;
    platform::SocketHandle m_listener = platform::INVALID_SOCKET_HANDLE;
    int m_errorCode = 0;
    int m_systemError = 0;
    std::map<platform::SocketHandle, std::unique_ptr<CActor>> m_actors;
    // Per connection: its progress when last seen to change, and when that was.
    struct CLiveness
    {
        uint64_t progress = 0;
        uint32_t since = 0;
    };
    std::map<platform::SocketHandle, CLiveness> m_liveness;
    uint32_t m_idleTimeoutMs = kIdleTimeoutMs;
    // What is left of the current Update's request allowance.
    uint32_t m_requestsLeft = 0;

    // Kept between frames so that polling allocates nothing.
    std::vector<platform::PollEntry> m_pollEntries;
    std::vector<CActor *> m_polledActors;
    std::vector<platform::SocketHandle> m_closed;
};

} // namespace tavmere
