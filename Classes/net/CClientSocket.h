// The engine's TCP client connection: resolves a host, connects, sends a queue of byte buffers and receives,
// either waiting in 1 ms sleeps or, in the asynchronous mode the engine uses, returning at once whenever the
// system would block so that the caller tries again on the next frame (the host lookup then runs on a thread of
// its own, polled by each Flush). The base of the HTTP client.
#pragma once

#include "platform/Socket.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tavmere
{

// Operations return true on failure and record a code of the failing step with the system's error number
// (errno here). The codes are shown to scripts by the HTTP tags, so their numbers stay as they are.
class CClientSocket
{
public:
    enum ERROR_CODE
    {
        ERROR_RESOLVE = 115,           // the host name cannot be resolved (system error: the resolver's)
        ERROR_SOCKET = 153,            // no socket could be made
        ERROR_CONNECT_CANCELLED = 178, // time-out or cancel before connecting
        ERROR_CONNECT = 204,           // connect failed at once
        ERROR_SEND_TIMEOUT = 225,      // time-out or cancel while sending
        ERROR_SEND_STALLED = 243,      // async with a time-out: sending made no progress for the time-out
        ERROR_POLL = 272,              // polling the socket failed
        ERROR_CONNECT_FAILED = 293,    // the connection attempt failed (the pending socket error)
        ERROR_SEND = 321,              // send failed
        ERROR_NOT_CONNECTED = 362,     // Receive while not connected
        ERROR_RECEIVE_TIMEOUT = 378,   // time-out or cancel while receiving
        ERROR_WOULD_BLOCK = 416,       // an async read would block (recorded, not a failure)
        ERROR_RECEIVE = 427,           // recv failed
    };

    // Connection states.
    enum STATE
    {
        STATE_NONE = 0,
        STATE_CONNECTING = 1,
        STATE_CONNECTED = 2,
    };

    // The first receive buffer holds this many bytes; it doubles whenever a read fills it, up to the cap.
    static constexpr uint32_t kInitialReceiveSize = 4095;
    static constexpr uint32_t kMaxReceiveSize = 4095u * 256u;

    CClientSocket(const std::string &host, uint16_t port);
    virtual ~CClientSocket();

    CClientSocket(const CClientSocket &) = delete;
    CClientSocket &operator=(const CClientSocket &) = delete;

    // A time-out of 0 means none. A non-zero time-out or async mode makes the socket non-blocking.
    // In async mode the time-out bounds the host lookup, a connection or a send that makes no progress, and a
    // wait for received bytes (measured from the last byte sent or received).
    void SetTimeout(uint32_t milliseconds);
    uint32_t GetTimeout() const { return m_timeout; }
    void SetAsync(bool async);
    // How long a closed connection is kept open (parked) before it is shut; 0 closes at once.
    void SetKeepAliveTime(uint32_t milliseconds) { m_keepAliveTime = milliseconds; }
    // Asks the current or next operation to give up.
    void Cancel() { m_cancel = true; }

    // The socket takes the buffer and frees it once sent (or when destroyed).
    void QueueSend(std::unique_ptr<char[]> buffer, uint32_t length);
    // QueueSend, then Flush.
    bool Send(std::unique_ptr<char[]> buffer, uint32_t length);
    // Connects when needed and sends queued data. False when everything queued has been handed to the system
    // or, in async mode, when it would block; true on failure.
    bool Flush();
    // The bytes of all queued buffers (the first counted whole, even when partly sent).
    uint32_t GetSendQueueSize() const;

    // Reads. With a minimum of 0: one read, whose bytes come back in a buffer of their own followed by a NUL;
    // a null buffer without failure means nothing has arrived yet (async) or the peer closed (state 0 then).
    // With a minimum: reads until at least that many bytes arrived and returns them joined. True on failure.
    bool Receive(std::unique_ptr<char[]> &buffer, uint32_t *length, uint32_t minimum = 0);
    // The bytes that have arrived on the connection and wait for a read (0 while not connected).
    uint32_t GetBytesWaiting() const;

    int GetState() const { return m_state; }
    void Close();

    // Records a failure; a system error of 0 is replaced by the last socket error.
    void SetError(int code, int systemError);
    int GetErrorCode() const { return m_errorCode; }
    int GetSystemError() const { return m_systemError; }

    const std::string &GetHost() const { return m_host; }
    uint16_t GetPort() const { return m_port; }
    uint32_t GetReceiveSize() const { return m_receiveSize; }
    size_t GetParkedCount() const { return m_parked.size(); }

protected:
    // Aims later connections elsewhere; the addresses are resolved again for the next connection.
    void SetHostAndPort(const std::string &host, uint16_t port);
    // Records a failure with exactly this system error (0 for failures that are not the system's).
    void RecordError(int code, int systemError)
    {
        m_errorCode = code;
        m_systemError = systemError;
    }

private:
    void ApplyBlockingMode();
    void CloseParkedSockets(bool expiredOnly, uint32_t now);
    // A socket for the current address with the connection's options; false (error recorded) on failure.
    bool CreateSocket();
    // Makes a socket for the current address and starts connecting. False (with the error recorded and the
    // socket closed) when connect fails at once.
    bool OpenAndConnect(bool &inProgress);
    // After a failed attempt: moves on to the next resolved address when there is one.
    bool TryNextAddress();

    std::string m_host;
    uint16_t m_port;
    int m_errorCode = 0;
    int m_systemError = 0;
    uint32_t m_timeout = 0;
    uint32_t m_keepAliveTime = 0;
    std::map<platform::SocketHandle, uint32_t> m_parked;
    platform::SocketHandle m_socket = platform::INVALID_SOCKET_HANDLE;
    int m_state = STATE_NONE;
    bool m_cancel = false;
    bool m_async = false;
    uint32_t m_stallStart = 0;
    // Async mode: when a byte last went out or came in, for the receive time-out.
    uint32_t m_lastTransfer = 0;
    bool m_transferSeen = false;
    uint32_t m_sendOffset = 0;
    std::deque<std::pair<std::unique_ptr<char[]>, uint32_t>> m_sendQueue;
    uint32_t m_receiveSize = kInitialReceiveSize;

    // The host is resolved once per connection: when a new socket is made, not on every call.
    std::vector<platform::SocketAddress> m_addresses;
    size_t m_addressIndex = 0;
    // Async mode: the lookup under way and when it began (for the time-out).
    std::unique_ptr<platform::CHostLookup> m_lookup;
    uint32_t m_lookupStart = 0;
};

} // namespace tavmere
