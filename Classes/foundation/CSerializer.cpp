// The tagged archive: field index, nested object blocks and the non-template encodings.
#include "foundation/CSerializer.h"

#include "foundation/ByteOrder.h"

#include <vector>

namespace tavmere
{

namespace
{

// Nested blocks up to this size are copied into their parent rather than moved chunk by chunk.
constexpr uint32_t COPY_LIMIT = 4096;

} // namespace

CSerializer::CSerializer() : CSerializer(true) {}

CSerializer::CSerializer(bool tracking) : m_stream(std::make_shared<CBinaryStream>()), m_tracking(tracking) {}

CSerializer::~CSerializer() = default;

void CSerializer::WriteRaw32(uint32_t value)
{
    uint8_t bytes[4];
    WriteLe32(bytes, value);
    m_stream->Write(bytes, 4);
}

bool CSerializer::ReadRaw32(uint32_t &value)
{
    uint8_t bytes[4];
    if (m_stream->Read(bytes, 4) != 4)
    {
        MarkDamaged();
        return false;
    }
    value = ReadLe32(bytes);
    return true;
}

bool CSerializer::ChargeMemory(uint64_t bytes)
{
    uint64_t &left = m_root->m_memoryLeft;
    if (bytes > left)
    {
        left = 0;
        MarkDamaged();
        return false;
    }
    left -= bytes;
    return true;
}

uint32_t CSerializer::ReadCount(uint32_t minElementSize)
{
    uint32_t count = 0;
    ReadRaw32(count);
    // Every element takes at least minElementSize bytes, so a larger count cannot be genuine.
    const uint32_t fits = m_stream->GetRemaining() / (minElementSize == 0 ? 1 : minElementSize);
    if (count > fits)
    {
        MarkDamaged();
        return fits;
    }
    return count;
}

void CSerializer::PrepareChild()
{
    if (m_child)
    {
        m_child->Reset();
    }
    else
    {
        m_child = std::make_unique<CSerializer>(true);
        m_child->m_depth = m_depth + 1;
        m_child->m_root = m_root;
    }
}

void CSerializer::BeginWriteField(uint32_t id, bool isObject)
{
    if (m_tracking && id != 0)
    {
        m_index[id] = m_stream->GetPosition();
    }
    if (isObject)
    {
        PrepareChild();
    }
}

void CSerializer::EndWriteObject()
{
    if (!m_child)
    {
        return;
    }
    m_child->Finish();
    const uint32_t length = m_child->m_stream->GetPosition();
    WriteRaw32(length);
    // A small block is copied: moving its chunks would leave this stream a long list of mostly empty ones,
    // each a separate allocation (a save holds thousands of small objects).
    if (length <= COPY_LIMIT)
    {
        m_stream->AppendCopy(*m_child->m_stream);
        m_child->m_stream->Rewind();
    }
    else
    {
        m_stream->Append(*m_child->m_stream);
    }
}

bool CSerializer::BeginReadField(uint32_t id, bool isObject)
{
    if (m_tracking && id != 0)
    {
        auto found = m_index.find(id);
        if (found == m_index.end())
        {
            return true;
        }
        // Every value takes at least one byte, so a position at or past the end of the block is damage.
        const auto &buffer = m_stream->GetReadBuffer();
        if (!buffer || found->second >= buffer->GetSize())
        {
            MarkDamaged();
            return true;
        }
        // A value inside the index itself is read as it stands, but no writer puts one there.
        if (found->second < m_dataStart)
        {
            MarkDamaged();
        }
        m_stream->SetPosition(found->second);
    }
    if (isObject)
    {
        uint32_t length = 0;
        ReadRaw32(length);
        std::shared_ptr<CMemory> block;
        if (length > m_stream->GetRemaining())
        {
            MarkDamaged();
        }
        else if (length != 0)
        {
            if (m_depth < MAX_OBJECT_DEPTH)
            {
                block = m_stream->GetReadBuffer()->MakeView(m_stream->GetPosition(), length);
            }
            else
            {
                MarkDamaged();
            }
            m_stream->SetPosition(m_stream->GetPosition() + length);
        }
        // A length past the end of the data, or nesting too deep, gives an empty object.
        PrepareChild();
        m_child->SetBuffer(std::move(block));
    }
    return false;
}

void CSerializer::Finish()
{
    if (m_finished)
    {
        return;
    }
    m_finished = true;
    const uint32_t indexSize = 4 + 8 * static_cast<uint32_t>(m_index.size());
    for (auto &entry : m_index)
    {
        entry.second += indexSize;
    }
    // A block in which nothing was written stays empty, without an index.
    if (m_stream->GetPosition() == 0)
    {
        return;
    }
    std::vector<uint8_t> header(indexSize);
    WriteLe32(header.data(), static_cast<uint32_t>(m_index.size()));
    uint8_t *pair = header.data() + 4;
    for (const auto &entry : m_index)
    {
        WriteLe32(pair, entry.first);
        WriteLe32(pair + 4, entry.second);
        pair += 8;
    }
    m_stream->Write(header.data(), indexSize, true);
}

std::shared_ptr<CMemory> CSerializer::GetBuffer()
{
    if (m_tracking)
    {
        Finish();
    }
    return m_stream->GetBuffer();
}

void CSerializer::SetBuffer(std::shared_ptr<CMemory> buffer)
{
    if (m_root == this)
    {
        m_damaged = false;
        m_memoryLeft = MEMORY_BUDGET_FLOOR + MEMORY_BUDGET_FACTOR * (buffer ? uint64_t(buffer->GetSize()) : 0);
    }
    const bool empty = !buffer || buffer->GetSize() == 0;
    m_stream->SetBuffer(std::move(buffer));
    m_index.clear();
    m_finished = false;
    m_dataStart = 0;
    // A block in which nothing was written is empty: it has no index to read.
    if (m_tracking && !empty)
    {
        ReadIndex(m_index, 0);
    }
    m_dataStart = m_stream->GetPosition();
}

void CSerializer::Reset()
{
    // The storage stays for the next object written through this archive.
    m_stream->Rewind();
    m_index.clear();
    m_finished = false;
    m_dataStart = 0;
    if (m_root == this)
    {
        m_damaged = false;
    }
}

void CSerializer::WriteIndex(const FieldIndex &index, uint32_t id)
{
    BeginWriteField(id, false);
    WriteRaw32(static_cast<uint32_t>(index.size()));
    for (const auto &entry : index)
    {
        Write(entry.first, 0);
        Write(entry.second, 0);
    }
}

void CSerializer::ReadIndex(FieldIndex &index, uint32_t id)
{
    if (BeginReadField(id, false))
    {
        return;
    }
    index.clear();
    const uint32_t count = ReadCount(8);
    index.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t fieldId = 0;
        uint32_t position = 0;
        Read(fieldId, 0);
        Read(position, 0);
        index.emplace(fieldId, position);
    }
}

void CSerializer::WriteString(const std::string &value, uint32_t id)
{
    BeginWriteField(id, false);
    WriteRaw32(static_cast<uint32_t>(value.size()));
    if (!value.empty())
    {
        m_stream->Write(value.data(), static_cast<uint32_t>(value.size()));
    }
}

void CSerializer::ReadString(std::string &value, uint32_t id)
{
    if (BeginReadField(id, false))
    {
        return;
    }
    uint32_t length = 0;
    ReadRaw32(length);
    if (length > m_stream->GetRemaining() || !ChargeMemory(length))
    {
        MarkDamaged();
        value.clear();
        return;
    }
    if (length == 0)
    {
        value.clear();
        return;
    }
    value.assign(reinterpret_cast<const char *>(m_stream->GetReadBuffer()->GetData() + m_stream->GetPosition()),
                 length);
    m_stream->SetPosition(m_stream->GetPosition() + length);
}

bool CSerializer::BeginReadElements(uint32_t id, uint32_t minElementSize, uint32_t &count)
{
    if (BeginReadField(id, false))
    {
        return false;
    }
    count = ReadCount(minElementSize);
    return true;
}

void CSerializer::SkipString()
{
    uint32_t length = 0;
    ReadRaw32(length);
    if (length > m_stream->GetRemaining())
    {
        MarkDamaged();
        return;
    }
    m_stream->SetPosition(m_stream->GetPosition() + length);
}

void CSerializer::WriteObject(const ISerializable &object, uint32_t id)
{
    BeginWriteField(id, true);
    object.Save(*m_child);
    EndWriteObject();
}

void CSerializer::WriteObject(const ISerializable *object, uint32_t id)
{
    BeginWriteField(id, true);
    if (object)
    {
        object->Save(*m_child);
    }
    EndWriteObject();
}

void CSerializer::ReadObject(ISerializable &object, uint32_t id)
{
    if (BeginReadField(id, true))
    {
        return;
    }
    object.Load(*m_child);
}

void CSerializer::OfferSave(const std::any &holder)
{
    for (const auto &extension : GetSerializerExtensions())
    {
        // Each extension starts from an empty block, so one that declines after writing leaves nothing behind.
        m_child->Reset();
        if (extension->Save(*m_child, holder))
        {
            return;
        }
    }
    m_child->Reset();
}

void CSerializer::OfferLoad(const std::any &holder)
{
    for (const auto &extension : GetSerializerExtensions())
    {
        m_child->m_stream->SetPosition(m_child->m_dataStart);
        if (extension->Load(*m_child, holder))
        {
            return;
        }
    }
}

} // namespace tavmere
