// TCP client connection over the platform's non-blocking sockets.
#include "net/CClientSocket.h"

#include "platform/CTimer.h"

#include <algorithm>
#include <cstring>

namespace tavmere
{
namespace
{

// Time stamps wrap at 2^32 milliseconds: a deadline is reached when the signed difference says so.
bool Reached(uint32_t now, uint32_t deadline)
{
    // Example across the wrap: now 5 and deadline 0xFFFFFFF0 give a difference of 21, which is not
    // negative, so the deadline is reached.
    return static_cast<int32_t>(now - deadline) >= 0;
}

uint32_t Now()
{
    return CTimer::GetInstance()->GetTime();
}

void SleepOneMillisecond()
{
    CTimer::GetInstance()->Sleep(1);
}

} // namespace

CClientSocket::CClientSocket(const std::string &host, uint16_t port) : m_host(host), m_port(port) {}

CClientSocket::~CClientSocket()
{
    // Close may park the current socket first; the parked sockets are then all closed, expired or
    // not.
    Close();
    CloseParkedSockets(false, 0);
}

void CClientSocket::SetTimeout(uint32_t milliseconds)
{
    m_timeout = milliseconds;
    ApplyBlockingMode();
}

void CClientSocket::SetAsync(bool async)
{
    m_async = async;
    SetTimeout(m_timeout);
}

void CClientSocket::ApplyBlockingMode()
{
    if (m_socket != platform::INVALID_SOCKET_HANDLE)
    {
        // The socket blocks only when there is no timeout and the mode is not async.
        platform::SetNonBlocking(m_socket, m_timeout != 0 || m_async);
    }
}

void CClientSocket::QueueSend(std::unique_ptr<char[]> buffer, uint32_t length)
{
    // Only queues; nothing goes out until Flush.
    m_sendQueue.emplace_back(std::move(buffer), length);
}

bool CClientSocket::Send(std::unique_ptr<char[]> buffer, uint32_t length)
{
    QueueSend(std::move(buffer), length);
    return Flush();
}

uint32_t CClientSocket::GetSendQueueSize() const
{
    uint32_t total = 0;
    for (const auto &entry : m_sendQueue)
    {
        total += entry.second;
    }
    return total;
}

uint32_t CClientSocket::GetBytesWaiting() const
{
    if (m_state != STATE_CONNECTED)
    {
        return 0;
    }
    const long count = platform::GetBytesWaiting(m_socket);
    return count > 0 ? static_cast<uint32_t>(count) : 0;
}

void CClientSocket::SetError(int code, int systemError)
{
    m_errorCode = code;
    // A systemError of 0 takes the platform's last socket error as it stands at this moment.
    m_systemError = systemError != 0 ? systemError : platform::GetLastSocketError();
}

void CClientSocket::SetHostAndPort(const std::string &host, uint16_t port)
{
    m_host = host;
    m_port = port;
    // Clearing the addresses and the lookup forces a fresh resolve on the next Flush that starts
    // without a socket. The open socket is left as it is.
    m_addresses.clear();
    m_addressIndex = 0;
    m_lookup.reset();
}

void CClientSocket::CloseParkedSockets(bool expiredOnly, uint32_t now)
{
    for (auto it = m_parked.begin(); it != m_parked.end();)
    {
        // With expiredOnly, a socket whose keep-alive deadline has not been reached stays parked;
        // otherwise now is unused.
        if (expiredOnly && !Reached(now, it->second))
        {
            ++it;
            continue;
        }
        platform::ShutdownAndClose(it->first);
        it = m_parked.erase(it);
    }
}

bool CClientSocket::CreateSocket()
{
    // Requires resolved addresses and m_addressIndex inside them.
    m_socket = platform::CreateStreamSocket(m_addresses[m_addressIndex].family);
    if (m_socket == platform::INVALID_SOCKET_HANDLE)
    {
        SetError(ERROR_SOCKET, platform::GetLastSocketError());
        return false;
    }
    // Sets the blocking mode before Connect, so that an async or timed connect does not block.
    ApplyBlockingMode();
    platform::SetLingerOff(m_socket);
    platform::SetNoDelay(m_socket);
    return true;
}

bool CClientSocket::OpenAndConnect(bool &inProgress)
{
    for (;;)
    {
        // After TryNextAddress has closed the old socket, a new one is made for the next address's
        // family.
        if (m_socket == platform::INVALID_SOCKET_HANDLE && !CreateSocket())
        {
            return false;
        }
        const int error = platform::Connect(m_socket, m_addresses[m_addressIndex], &inProgress);
        // Zero covers both a finished connect and one still in progress; inProgress tells the two
        // apart.
        if (error == 0)
        {
            return true;
        }
        if (!TryNextAddress())
        {
            // Every address has failed; the error reported is the last one's.
            SetError(ERROR_CONNECT, error);
            Close();
            return false;
        }
    }
}

bool CClientSocket::TryNextAddress()
{
    // A name may resolve to several addresses ("localhost" to ::1 and 127.0.0.1); a server listening on
    // one of them only must still be reached.
    if (m_addressIndex + 1 >= m_addresses.size())
    {
        return false;
    }
    platform::ShutdownAndClose(m_socket);
    m_socket = platform::INVALID_SOCKET_HANDLE;
    m_state = STATE_NONE;
    ++m_addressIndex;
    return true;
}

bool CClientSocket::Flush()
{
    // The deadline is taken once per call and pushed back whenever a send moves bytes, so a
    // timeout limits idle time, not the whole transfer. True from Flush reports a failure; false
    // means the queue is empty or the call is waiting.
    uint32_t now = Now();
    uint32_t deadline = m_timeout != 0 ? now + m_timeout : 0;

    if (m_socket == platform::INVALID_SOCKET_HANDLE)
    {
        if (m_keepAliveTime != 0)
        {
            CloseParkedSockets(true, now);
        }
        int resolveError = 0;
        // The numeric resolve is tried first. Only when it fails does a background lookup start,
        // and resolveError stays 0 on the numeric path.
        if (m_async && platform::ResolveNumericHost(m_host, m_port, m_addresses) != 0)
        {
            // A slow resolver must not hold the frame: the lookup runs beside it and is asked again next time.
            if (!m_lookup)
            {
                m_lookup = std::make_unique<platform::CHostLookup>(m_host, m_port);
                m_lookupStart = now;
            }
            // Poll returns false while the lookup is still running.
            if (!m_lookup->Poll(resolveError, m_addresses))
            {
                // The lookup's time is measured from m_lookupStart, which lasts across calls,
                // unlike the per-call deadline.
                if ((m_timeout != 0 && now - m_lookupStart >= m_timeout) || m_cancel)
                {
                    m_cancel = false;
                    m_lookup.reset();
                    RecordError(ERROR_CONNECT_CANCELLED, 0);
                    return true;
                }
                return false;
            }
            m_lookup.reset();
        }
        else if (!m_async)
        {
            // In blocking mode the resolve may hold the caller.
            resolveError = platform::ResolveHost(m_host, m_port, m_addresses);
        }
        if (resolveError != 0)
        {
            SetError(ERROR_RESOLVE, resolveError);
            return true;
        }
        // A new resolve starts again at the first address.
        m_addressIndex = 0;
        if (!CreateSocket())
        {
            return true;
        }
    }

    if (m_state == STATE_NONE)
    {
        if ((m_timeout != 0 && Reached(now, deadline)) || m_cancel)
        {
            m_cancel = false;
            RecordError(ERROR_CONNECT_CANCELLED, 0);
            Close();
            return true;
        }
        bool inProgress = false;
        if (!OpenAndConnect(inProgress))
        {
            return true;
        }
        // The state is CONNECTING even after a connect that finished at once; it becomes CONNECTED
        // at the first writable poll.
        m_state = STATE_CONNECTING;
        // Without async the loop below waits for writability.
        if (inProgress && m_async)
        {
            return false;
        }
    }

    for (;;)
    {
        if (m_sendQueue.empty())
        {
            return false;
        }
        now = Now();
        // Cancel takes effect here as well, between sends.
        if ((m_timeout != 0 && Reached(now, deadline)) || m_cancel)
        {
            m_cancel = false;
            RecordError(ERROR_SEND_TIMEOUT, 0);
            Close();
            return true;
        }
        if (m_async && m_timeout != 0)
        {
            // m_stallStart lasts across async calls, with 0 meaning unset. A stall longer than the
            // timeout without a byte sent fails the connection, even though each call's deadline
            // is new.
            if (m_stallStart == 0)
            {
                m_stallStart = now;
            }
            else if (now - m_stallStart >= m_timeout)
            {
                m_stallStart = 0;
                m_cancel = false;
                RecordError(ERROR_SEND_STALLED, 0);
                Close();
                return true;
            }
        }

        // A zero wait: the poll only checks whether the socket is writable now.
        const int events = platform::PollOne(m_socket, platform::POLL_WRITABLE, 0);
        if (events < 0)
        {
            SetError(ERROR_POLL, platform::GetLastSocketError());
            Close();
            return true;
        }
        if (m_state == STATE_CONNECTING && events != 0)
        {
            // A failed non-blocking connect shows as writable (with an error); its reason waits in SO_ERROR.
            const int pending = platform::GetPendingError(m_socket);
            if (pending != 0)
            {
                // The connect failed on this address, so the next one is tried. In async mode the
                // next Flush goes on polling it.
                if (TryNextAddress())
                {
                    bool inProgress = false;
                    if (!OpenAndConnect(inProgress))
                    {
                        return true;
                    }
                    m_state = STATE_CONNECTING;
                    if (m_async)
                    {
                        return false;
                    }
                    SleepOneMillisecond();
                    continue;
                }
                SetError(ERROR_CONNECT_FAILED, pending);
                Close();
                return true;
            }
        }
        if (events != 0)
        {
            m_state = STATE_CONNECTED;
            auto &front = m_sendQueue.front();
            const long sent =
                platform::SendBytes(m_socket, front.first.get() + m_sendOffset, front.second - m_sendOffset);
            if (sent < 0)
            {
                const int error = platform::GetLastSocketError();
                if (!platform::IsWouldBlock(error))
                {
                    SetError(ERROR_SEND, error);
                    Close();
                    return true;
                }
                if (m_async)
                {
                    return false;
                }
                SleepOneMillisecond();
                continue;
            }
            // Any progress restarts both the deadline and the stall clock.
            if (sent > 0 && m_timeout != 0)
            {
                deadline = now + m_timeout;
                m_stallStart = 0;
            }
            if (sent > 0)
            {
                m_lastTransfer = now;
                m_transferSeen = true;
            }
            m_sendOffset += static_cast<uint32_t>(sent);
            // A fully sent buffer is freed and the next one starts at offset 0.
            if (m_sendOffset >= front.second)
            {
                m_sendQueue.pop_front();
                m_sendOffset = 0;
            }
            continue;
        }
        if (m_async)
        {
            return false;
        }
        // In blocking mode it waits a millisecond and polls again until the deadline or a cancel.
        SleepOneMillisecond();
    }
}

bool CClientSocket::Receive(std::unique_ptr<char[]> &buffer, uint32_t *length, uint32_t minimum)
{
    if (minimum == 0)
    {
        // For the one-read form, the caller's buffer is emptied up front, so it stays empty on
        // every early return.
        buffer.reset();
    }
    if (m_state != STATE_CONNECTED)
    {
        // True reports a failure, as in Flush.
        RecordError(ERROR_NOT_CONNECTED, 0);
        return true;
    }
    uint32_t now = Now();
    uint32_t deadline = m_timeout != 0 ? now + m_timeout : 0;
    uint64_t total = 0;
    std::vector<std::pair<std::unique_ptr<char[]>, uint32_t>> chunks;
    std::unique_ptr<char[]> read;
    bool failed = false;
    for (;;)
    {
        now = Now();
        if ((m_timeout != 0 && Reached(now, deadline)) || m_cancel)
        {
            m_cancel = false;
            RecordError(ERROR_RECEIVE_TIMEOUT, 0);
            failed = true;
            break;
        }
        if (!read)
        {
            // One extra byte is kept for the NUL. The buffer is kept across would-block retries
            // and made again only after its data has been moved out.
            read.reset(new char[m_receiveSize + 1]);
        }
        const long n = platform::ReceiveBytes(m_socket, read.get(), m_receiveSize);
        if (n == 0)
        {
            // The peer has closed. This is not a failure: whatever arrived before is still
            // returned, even below the minimum.
            read.reset();
            Close();
            break;
        }
        // A count larger than requested takes the error path, just as a negative one does.
        if (n < 0 || static_cast<uint64_t>(n) > m_receiveSize)
        {
            const int error = platform::GetLastSocketError();
            if (!platform::IsWouldBlock(error))
            {
                SetError(ERROR_RECEIVE, error);
                failed = true;
                break;
            }
            if (m_async && m_timeout != 0)
            {
                // A peer that keeps the connection open and sends nothing must not hold the caller for ever.
                if (!m_transferSeen)
                {
                    m_lastTransfer = now;
                    m_transferSeen = true;
                }
                else if (now - m_lastTransfer >= m_timeout)
                {
                    RecordError(ERROR_RECEIVE_TIMEOUT, 0);
                    failed = true;
                    break;
                }
            }
            if (m_async)
            {
                // Nothing (more) has arrived this frame. Bytes gathered toward a minimum are dropped, as the
                // call reports no data; only the one-read form (minimum 0) is used asynchronously.
                SetError(ERROR_WOULD_BLOCK, error);
                buffer.reset();
                return false;
            }
            SleepOneMillisecond();
            continue;
        }
        read[n] = '\0';
        m_lastTransfer = now;
        m_transferSeen = true;
        const uint32_t count = static_cast<uint32_t>(n);
        // A read that fills the buffer doubles the size of later reads, capped at kMaxReceiveSize.
        if (count == m_receiveSize)
        {
            m_receiveSize = std::min(m_receiveSize * 2, kMaxReceiveSize);
        }
        total += count;
        // With minimum 0 the total is always at least the minimum, so exactly one successful read
        // is made.
        if (minimum == 0)
        {
            buffer = std::move(read);
        }
        else
        {
            chunks.emplace_back(std::move(read), count);
        }
        // With minimum 100, reads of 60 and then 50 stop at 110. The result may be longer than the
        // minimum.
        if (total >= minimum)
        {
            break;
        }
        // Each read that brings data gives the next read a full timeout again.
        if (m_timeout != 0)
        {
            deadline = now + m_timeout;
        }
    }
    if (failed)
    {
        buffer.reset();
        Close();
        return true;
    }
    if (minimum != 0)
    {
        // The chunks are joined into one NUL-terminated allocation of total + 1 bytes.
        buffer.reset(new char[total + 1]);
        size_t offset = 0;
        for (const auto &chunk : chunks)
        {
            std::memcpy(buffer.get() + offset, chunk.first.get(), chunk.second);
            offset += chunk.second;
        }
        buffer[total] = '\0';
    }
    if (length != nullptr)
    {
        *length = static_cast<uint32_t>(total);
    }
    return false;
}

void CClientSocket::Close()
{
    if (m_socket != platform::INVALID_SOCKET_HANDLE)
    {
        if (m_keepAliveTime != 0)
        {
            // With keep-alive, the socket is parked with an expiry time instead of being closed. A
            // later Flush that starts without a socket, or the destructor, closes it.
            m_parked[m_socket] = Now() + m_keepAliveTime;
        }
        else
        {
            platform::ShutdownAndClose(m_socket);
        }
    }
    m_socket = platform::INVALID_SOCKET_HANDLE;
    m_state = STATE_NONE;
    // Resetting this makes the next connection's idle clock start fresh.
    m_transferSeen = false;
}

} // namespace tavmere
