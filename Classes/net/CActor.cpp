// Reading and queued sending of one server connection.
#include "net/CActor.h"

#include <cstring>

namespace tavmere
{

CActor::CActor(platform::SocketHandle socket, const std::string &peerAddress)
    : m_peerAddress(peerAddress), m_socket(socket)
{}

CActor::~CActor()
{
    // Closes the socket if it is still open. Queued buffers that were never sent are freed
    // together with the deque.
    Close();
}

bool CActor::OnReceive(const char *data, uint32_t length)
{
    // A copy is needed because data points into m_receiveBuffer, which the next read overwrites.
    // Returning false keeps the connection open.
    std::unique_ptr<char[]> copy(new char[length]);
    std::memcpy(copy.get(), data, length);
    QueueSend(std::move(copy), length);
    return false;
}

bool CActor::IsFinished()
{
    return false;
}

bool CActor::Receive()
{
    if (m_socket == platform::INVALID_SOCKET_HANDLE)
    {
        return true;
    }
    // Reads at most kReceiveBufferSize - 1 bytes, so the NUL always fits at m_receiveBuffer[n].
    const long n = platform::ReceiveBytes(m_socket, m_receiveBuffer, kReceiveBufferSize - 1);
    // A read of zero bytes means the peer closed the connection in an orderly way.
    if (n == 0)
    {
        Close();
        return true;
    }
    if (n < 0)
    {
        const int error = platform::GetLastSocketError();
        // Would-block only means nothing is there yet; it is not an error.
        if (platform::IsWouldBlock(error))
        {
            return false;
        }
        m_errorCode = ERROR_RECEIVE;
        m_systemError = error;
        Close();
        return true;
    }
    if (m_closeAfterSending)
    {
        // The socket is still read so that the peer's bytes are drained, but they are dropped;
        // SendQueued closes the socket once the queue is empty.
        return false; // a refused request's connection: what follows is not read any more
    }
    m_receiveBuffer[n] = '\0';
    if (OnReceive(m_receiveBuffer, static_cast<uint32_t>(n)))
    {
        Close();
        return true;
    }
    return false;
}

bool CActor::SendQueued()
{
    if (m_socket == platform::INVALID_SOCKET_HANDLE)
    {
        return true;
    }
    while (!m_sendQueue.empty())
    {
        auto &front = m_sendQueue.front();
        // A partly sent front buffer resumes at m_sendOffset.
        const long sent = platform::SendBytes(m_socket, front.first.get() + m_sendOffset, front.second - m_sendOffset);
        if (sent < 0)
        {
            const int error = platform::GetLastSocketError();
            if (platform::IsWouldBlock(error))
            {
                return false;
            }
            m_errorCode = ERROR_SEND;
            m_systemError = error;
            Close();
            return true;
        }
        m_sendOffset += static_cast<uint32_t>(sent);
        m_pendingBytes -= static_cast<uint64_t>(sent);
        m_progress += static_cast<uint64_t>(sent);
        // A partial send means the socket is full; the rest waits for the next call.
        if (m_sendOffset < front.second)
        {
            return false;
        }
        m_sendQueue.pop_front();
        m_sendOffset = 0;
    }
    // The close comes only here, once the queue has fully drained.
    if (m_closeAfterSending)
    {
        Close();
        return true;
    }
    return false;
}

void CActor::QueueSend(std::unique_ptr<char[]> buffer, uint32_t length)
{
    m_sendQueue.emplace_back(std::move(buffer), length);
    m_pendingBytes += length;
    // Progress also grows when bytes are sent, so one reply of N bytes adds 2N over its life.
    m_progress += length;
}

void CActor::Close()
{
    // Repeated calls do nothing, so the destructor's call is harmless after an earlier Close.
    if (m_socket != platform::INVALID_SOCKET_HANDLE)
    {
        platform::ShutdownAndClose(m_socket);
        m_socket = platform::INVALID_SOCKET_HANDLE;
    }
}

} // namespace tavmere
