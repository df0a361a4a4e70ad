// A request/reply channel between two processes of this machine: one shared memory block and two events,
// named after the channel. The engine is the client of the debugger's channel "Tavmere_Debug" and sends it
// the log text of each frame; nothing waits, the client is polled once per frame.
#pragma once

#include "foundation/CMemory.h"
#include "platform/SharedMemory.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace tavmere
{

// Layout of the block, one message at a time: offset 0, 4 bytes, the message length (unsigned,
// little-endian); offset 4, the message bytes. The server overwrites the request with its reply.
// Objects for channel N: the block N + "_map", the events N + "_server" (a request is waiting) and
// N + "_client" (the reply is written).
//
// Engine use (log mode 2): CProcessCommunication channel("Tavmere_Debug", 0); each frame
// channel.Send(text, size + 1) when the frame's log text is not empty, then channel.Update();
// at shutdown channel.Send("EXIT", 5).
class CProcessCommunication
{
public:
    // Messages waiting for the previous reply are kept up to this many bytes; when a debugger stops
    // answering, the oldest are dropped first, so the most recent log text is what remains.
    static constexpr uint64_t kMaxQueuedBytes = 1024 * 1024;

    // size 0 opens the client side of a channel the server made; a size makes the server side with a block
    // of that many bytes. A channel whose objects are missing is not valid and refuses every send.
    CProcessCommunication(const std::string &name, uint32_t size);
    virtual ~CProcessCommunication();

    CProcessCommunication(const CProcessCommunication &) = delete;
    CProcessCommunication &operator=(const CProcessCommunication &) = delete;

    // Client side: writes the message and signals the server, or queues a copy while a reply is outstanding.
    // A message longer than the block holds is cut to fit (keeping a final NUL when it had one). True when
    // the channel is not valid or is the server side.
    bool Send(const void *data, uint32_t length);
    // One step without waiting: the server answers a waiting request; the client takes a waiting reply, or
    // when idle sends the next queued message. True when the channel is not valid.
    bool Update();

    bool IsValid() const { return m_valid; }
    bool IsBusy() const { return m_busy; }
    size_t GetQueuedCount() const { return m_queue.size(); }
    uint64_t GetQueuedBytes() const { return m_queuedBytes; }
    // Bytes the block holds for one message.
    uint32_t GetCapacity() const;

protected:
    // Server side: the request's bytes, which the handler may rewrite in place (up to the capacity) and whose
    // length it may change to form the reply. The base leaves them, so the reply equals the request.
    virtual void OnRequest(uint8_t *data, uint32_t &length);
    // Client side: the reply. The base ignores it.
    virtual void OnReply(const uint8_t *data, uint32_t length);

private:
    bool Write(const uint8_t *data, uint32_t length);
    uint32_t ReadLength() const;

    uint32_t m_size;
    platform::CSharedMemory m_mapping;
    platform::CNamedEvent m_serverEvent;
    platform::CNamedEvent m_clientEvent;
    bool m_valid = false;
    bool m_busy = false;
    std::deque<std::shared_ptr<CMemory>> m_queue;
    uint64_t m_queuedBytes = 0;
};

} // namespace tavmere
