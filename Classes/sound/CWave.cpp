// The RIFF/WAVE reader. Layout (little-endian): "RIFF", u32 size, "WAVE", then chunks of a 4-byte id, a u32 size and
// the body, padded to an even length. The "fmt " body starts: u16 format tag, u16 channels, u32 frequency,
// u32 average bytes per second, u16 block align, u16 bits per sample.
#include "sound/CWave.h"

#include "files/CFile.h"
#include "foundation/ByteOrder.h"
#include "sound/LoopPair.h"

#include <algorithm>
#include <cstring>

namespace tavmere
{
namespace
{

constexpr uint16_t kFormatPcm = 1;

bool ReadExactly(CFile &file, uint8_t *buffer, uint32_t count)
{
    return file.Read(buffer, count) == static_cast<int32_t>(count);
}

// The end of a chunk whose body starts at the file's position: past its pad byte when its size is odd. -1 when it
// would lie beyond the file (or the position is unknown), so that a huge size can neither wrap the 32-bit seek nor
// make the search run backwards.
int64_t ChunkEnd(CFile &file, uint32_t size)
{
    const int32_t position = file.Tell();
    const int32_t fileSize = file.GetSize();
    if (position < 0 || fileSize < 0)
    {
        return -1;
    }
    const int64_t end = static_cast<int64_t>(position) + size + (size & 1u);
    return end <= fileSize ? end : -1;
}

// Reads chunk headers until one has the id; its size is returned and the file stands at its body. True when the
// headers run out first.
bool FindChunk(CFile &file, const char *id, uint32_t &size)
{
    for (;;)
    {
        uint8_t header[8];
        if (!ReadExactly(file, header, sizeof(header)))
        {
            return true;
        }
        size = ReadLe32(header + 4);
        if (std::memcmp(header, id, 4) == 0)
        {
            return false;
        }
        const int64_t end = ChunkEnd(file, size);
        if (end < 0 || file.Seek(static_cast<int32_t>(end), 0) != 0)
        {
            return true;
        }
    }
}

} // namespace

bool CWave::Open(const std::shared_ptr<CFile> &file)
{
    m_open = false;
    m_noLoopPart = false;
    m_loopPartTold = false;
    if (!file)
    {
        return true;
    }
    uint8_t riff[12];
    if (!ReadExactly(*file, riff, sizeof(riff)) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0)
    {
        return true;
    }
    uint32_t size = 0;
    if (FindChunk(*file, "fmt ", size))
    {
        return true;
    }
    const int64_t formatEnd = ChunkEnd(*file, size);
    uint8_t format[16];
    if (formatEnd < 0 || !ReadExactly(*file, format, sizeof(format)))
    {
        return true;
    }
    const uint16_t formatTag = ReadLe16(format);
    const uint16_t channels = ReadLe16(format + 2);
    const uint32_t frequency = ReadLe32(format + 4);
    const uint32_t averageBytes = ReadLe32(format + 8);
    const uint16_t blockAlign = ReadLe16(format + 12);
    const uint16_t bitsPerSample = ReadLe16(format + 14);
    const uint32_t sampleBytes = bitsPerSample / 8u;
    if (formatTag != kFormatPcm || (channels != 1 && channels != 2) ||
        static_cast<uint64_t>(averageBytes) != static_cast<uint64_t>(channels) * frequency * sampleBytes ||
        blockAlign != channels * sampleBytes)
    {
        return true;
    }
    // Extension bytes of the format chunk are skipped.
    if (file->Seek(static_cast<int32_t>(formatEnd), 0) != 0 || FindChunk(*file, "data", size))
    {
        return true;
    }
    const int32_t dataStart = file->Tell();
    const int32_t fileSize = file->GetSize();
    if (dataStart < 0 || fileSize < dataStart)
    {
        return true;
    }
    m_file = file;
    m_frequency = frequency;
    m_bitsPerSample = bitsPerSample;
    m_channels = channels;
    m_dataSize = std::min<uint32_t>(size, static_cast<uint32_t>(fileSize - dataStart));
    m_dataStart = static_cast<uint32_t>(dataStart);
    m_position = 0;
    m_open = true;
    return false;
}

int32_t CWave::Read(uint8_t *buffer, uint32_t length)
{
    if (!m_open || buffer == nullptr)
    {
        return 0;
    }
    const uint32_t wanted = std::min(std::min(m_dataSize - m_position, length), static_cast<uint32_t>(INT32_MAX));
    const int32_t got = wanted > 0 ? std::max<int32_t>(m_file->Read(buffer, wanted), 0) : 0;
    m_position += static_cast<uint32_t>(got);
    if (m_position >= m_dataSize && SwitchToLoopPart())
    {
        return got + Read(buffer + got, length - static_cast<uint32_t>(got));
    }
    return got;
}

bool CWave::SwitchToLoopPart()
{
    if (m_noLoopPart)
    {
        return false;
    }
    CWave next;
    if (OpenLoopPart(next))
    {
        m_noLoopPart = true;
        return false;
    }
    m_file = next.m_file;
    m_dataSize = next.m_dataSize;
    m_dataStart = next.m_dataStart;
    m_position = 0;
    return true;
}

// A partner that is no WAVE file, or one of another format, would play as noise: it counts as missing.
bool CWave::OpenLoopPart(CWave &loopPart)
{
    const std::shared_ptr<CFile> partner = tavmere::OpenLoopPart(*m_file);
    const bool refused = !partner || loopPart.Open(partner) || loopPart.m_frequency != m_frequency ||
                         loopPart.m_bitsPerSample != m_bitsPerSample || loopPart.m_channels != m_channels;
    if (!refused && !m_loopPartTold)
    {
        m_loopPartTold = true;
        TellLoopPart(*m_file, *partner);
    }
    return refused;
}

void CWave::Rewind()
{
    if (m_open)
    {
        m_file->Seek(static_cast<int32_t>(m_dataStart), 0);
        m_position = 0;
    }
}

uint32_t CWave::GetLoopPartSize()
{
    if (m_loopPartSize != -1)
    {
        return static_cast<uint32_t>(m_loopPartSize);
    }
    m_loopPartSize = 0;
    if (m_open)
    {
        CWave loopPart;
        if (!OpenLoopPart(loopPart))
        {
            m_loopPartSize = static_cast<int32_t>(std::min<uint32_t>(loopPart.GetDataSize(), INT32_MAX));
        }
    }
    return static_cast<uint32_t>(m_loopPartSize);
}

} // namespace tavmere
