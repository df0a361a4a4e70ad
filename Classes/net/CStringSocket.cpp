// Reset of the line-oriented client connection.
#include "net/CStringSocket.h"

namespace tavmere
{

CStringSocket::~CStringSocket()
{
    Reset(false);
}

void CStringSocket::Reset(bool keepCurrent)
{
    const size_t keep = keepCurrent && !m_received.empty() ? 1 : 0;
    while (m_received.size() > keep)
    {
        m_received.pop_front();
    }
    m_receiveState = keepCurrent ? 1 : 0;
    m_text.clear();
    m_lines.clear();
    m_lineCount = 0;
    m_byteCount = 0;
    if (!keepCurrent)
    {
        m_needsMoreData = true;
        m_pending = nullptr;
        m_pendingLength = 0;
    }
}

} // namespace tavmere
