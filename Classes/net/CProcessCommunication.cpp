// The shared-memory message channel.
#include "net/CProcessCommunication.h"

#include "foundation/ByteOrder.h"

#include <algorithm>
#include <cstring>

namespace tavmere
{

CProcessCommunication::CProcessCommunication(const std::string &name, uint32_t size) : m_size(size)
{
    if (size > 0)
    {
        m_valid = m_mapping.Create(name + "_map", size) && m_serverEvent.Create(name + "_server") &&
                  m_clientEvent.Create(name + "_client");
    }
    else
    {
        m_valid = m_mapping.Open(name + "_map") && m_serverEvent.Open(name + "_server") &&
                  m_clientEvent.Open(name + "_client");
    }
    if (!m_valid)
    {
        m_clientEvent.Close();
        m_serverEvent.Close();
        m_mapping.Close();
    }
}

CProcessCommunication::~CProcessCommunication() = default;

uint32_t CProcessCommunication::GetCapacity() const
{
    return m_mapping.GetSize() > 4 ? m_mapping.GetSize() - 4 : 0;
}

uint32_t CProcessCommunication::ReadLength() const
{
    // The other process writes the length: it is never trusted beyond the block.
    return std::min(ReadLe32(m_mapping.GetData()), GetCapacity());
}

bool CProcessCommunication::Send(const void *data, uint32_t length)
{
    if (!m_valid || m_size != 0)
    {
        return true;
    }
    const uint8_t *bytes = static_cast<const uint8_t *>(data);
    if (m_busy)
    {
        auto copy = std::make_shared<CMemory>(bytes, std::min(length, GetCapacity()));
        if (copy->GetSize() < length && copy->GetSize() > 0 && bytes[length - 1] == 0)
        {
            copy->GetData()[copy->GetSize() - 1] = 0;
        }
        while (!m_queue.empty() && m_queuedBytes + copy->GetSize() > kMaxQueuedBytes)
        {
            m_queuedBytes -= m_queue.front()->GetSize();
            m_queue.pop_front();
        }
        m_queuedBytes += copy->GetSize();
        m_queue.push_back(std::move(copy));
        return false;
    }
    return Write(bytes, length);
}

bool CProcessCommunication::Write(const uint8_t *data, uint32_t length)
{
    if (m_mapping.GetSize() < 4)
    {
        return true;
    }
    const uint32_t count = std::min(length, GetCapacity());
    uint8_t *block = m_mapping.GetData();
    WriteLe32(block, count);
    if (count != 0)
    {
        std::memcpy(block + 4, data, count);
        if (count < length && data[length - 1] == 0)
        {
            block[4 + count - 1] = 0; // a cut text stays terminated
        }
    }
    m_serverEvent.Set();
    m_busy = true;
    return false;
}

bool CProcessCommunication::Update()
{
    if (!m_valid)
    {
        return true;
    }
    if (m_size != 0)
    {
        if (m_serverEvent.TryWait())
        {
            uint8_t *block = m_mapping.GetData();
            uint32_t length = ReadLength();
            OnRequest(block + 4, length);
            WriteLe32(block, std::min(length, GetCapacity()));
            m_clientEvent.Set();
        }
        return false;
    }
    if (!m_busy)
    {
        if (!m_queue.empty())
        {
            const std::shared_ptr<CMemory> message = m_queue.front();
            m_queue.pop_front();
            m_queuedBytes -= message->GetSize();
            if (Write(message->GetData(), message->GetSize()))
            {
                return true;
            }
        }
        return false;
    }
    if (m_clientEvent.TryWait())
    {
        OnReply(m_mapping.GetData() + 4, ReadLength());
        m_busy = false;
    }
    return false;
}

void CProcessCommunication::OnRequest(uint8_t *, uint32_t &) {}

void CProcessCommunication::OnReply(const uint8_t *, uint32_t) {}

} // namespace tavmere
