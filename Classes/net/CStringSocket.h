// A client connection with the members of a line-oriented receiver. Only its reset is defined: nothing in
// the engine reads lines through it, but it is kept as a base for tools that talk line protocols.
#pragma once

#include "net/CClientSocket.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace tavmere
{

class CStringSocket : public CClientSocket
{
public:
    CStringSocket(const std::string &host, uint16_t port) : CClientSocket(host, port) {}
    ~CStringSocket() override;

    // Frees the received buffers (all but the last when keeping the current one) and clears the text, the
    // lines and the counters; without keeping it also forgets the pending bytes and asks for more data.
    void Reset(bool keepCurrent);

    int GetReceiveState() const { return m_receiveState; }
    bool NeedsMoreData() const { return m_needsMoreData; }
    size_t GetReceivedCount() const { return m_received.size(); }

protected:
    int m_receiveState = 0;
    std::deque<std::unique_ptr<char[]>> m_received;
    std::string m_text;
    std::vector<std::string> m_lines;
    uint32_t m_lineCount = 0;
    uint32_t m_byteCount = 0;
    bool m_needsMoreData = true;
    const char *m_pending = nullptr;
    uint32_t m_pendingLength = 0;
};

} // namespace tavmere
