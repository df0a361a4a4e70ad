// One accepted connection of the engine's small server: reads what arrives, queues replies and sends them
// as the connection takes them. The base echoes what it receives; the HTTP actor parses requests.
#pragma once

#include "platform/Socket.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>

namespace tavmere
{

class CActor
{
public:
    enum ERROR_CODE
    {
        ERROR_RECEIVE = 66, // recv failed
        ERROR_SEND = 94,    // send failed
    };

    static constexpr uint32_t kReceiveBufferSize = 4096; // at most one byte less is read at once

    // Takes the accepted (non-blocking) socket; INVALID_SOCKET_HANDLE gives an actor without a connection,
    // which queues what it would send.
    CActor(platform::SocketHandle socket, const std::string &peerAddress);
    virtual ~CActor();

    CActor(const CActor &) = delete;
    CActor &operator=(const CActor &) = delete;

    // Called with each read's bytes (a NUL follows them). True asks the server to close the connection.
    // The base queues a copy of the bytes to be sent back.
    virtual bool OnReceive(const char *data, uint32_t length);
    // True when the server is to close and delete the actor.
    virtual bool IsFinished();

    // Reads once; true when the connection has been closed.
    bool Receive();
    // Sends queued buffers until the connection would block; true when the connection has been closed.
    bool SendQueued();
    // The actor takes the buffer and frees it once sent.
    void QueueSend(std::unique_ptr<char[]> buffer, uint32_t length);
    bool HasPendingSend() const { return !m_sendQueue.empty(); }
    uint64_t GetPendingSendBytes() const { return m_pendingBytes; }
    void Close();

    // Stops reading and closes the connection once everything queued has been sent: how an actor answers
    // a request it refuses and then hangs up.
    void CloseAfterSending() { m_closeAfterSending = true; }
    bool IsClosingAfterSending() const { return m_closeAfterSending; }

    // Bytes read but held back for a later frame (requests beyond the frame's allowance): while there are
    // any the server does not read the socket and resumes with them instead. True asks to close.
    virtual bool HasHeldInput() const { return false; }
    virtual bool ResumeHeldInput() { return false; }
    // How many requests this actor may still answer in the current frame; the server sets it before each read.
    void SetRequestAllowance(uint32_t allowance) { m_requestAllowance = allowance; }
    uint32_t GetRequestAllowance() const { return m_requestAllowance; }
    // Grows whenever a reply is queued or bytes of one are sent: the server's measure of a connection's life.
    uint64_t GetProgress() const { return m_progress; }

    platform::SocketHandle GetSocket() const { return m_socket; }
    const std::string &GetPeerAddress() const { return m_peerAddress; }
    int GetErrorCode() const { return m_errorCode; }
    int GetSystemError() const { return m_systemError; }

private:
    std::string m_peerAddress;
    int m_errorCode = 0;
    int m_systemError = 0;
    platform::SocketHandle m_socket;
    char m_receiveBuffer[kReceiveBufferSize];
    uint32_t m_sendOffset = 0;
    std::deque<std::pair<std::unique_ptr<char[]>, uint32_t>> m_sendQueue;
    uint64_t m_pendingBytes = 0;
    bool m_closeAfterSending = false;
    uint32_t m_requestAllowance = UINT32_MAX;
    uint64_t m_progress = 0;

protected:
    // Takes one request from the frame's allowance; false when none is left (the request waits).
    bool UseRequestAllowance()
    {
        if (m_requestAllowance == 0)
        {
            return false;
        }
        --m_requestAllowance;
        return true;
    }
};

} // namespace tavmere
