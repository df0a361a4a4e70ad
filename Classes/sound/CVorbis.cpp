// The Ogg Vorbis source on libvorbisfile, reading from memory through its callbacks.
#include "sound/CVorbis.h"

#include "files/CFile.h"
#include "sound/LoopPair.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace tavmere
{

namespace
{

// Gaps the decoder may report in a row before the stream counts as ended: a damaged stream that never recovers
// must not keep a read going for ever.
constexpr int kMaxHolesInARow = 64;

} // namespace

struct CVorbis::CDecoder
{
    CDecoder() { std::memset(&file, 0, sizeof(file)); }
    ~CDecoder() { CloseDecoder(); }

    CDecoder(const CDecoder &) = delete;
    CDecoder &operator=(const CDecoder &) = delete;

    // True on failure.
    bool OpenDecoder()
    {
        CloseDecoder();
        readPosition = 0;
        const ov_callbacks callbacks = {ReadBytes, SeekBytes, CloseBytes, TellBytes};
        // On failure the library clears the decoder itself.
        open = ov_open_callbacks(this, &file, nullptr, 0, callbacks) == 0;
        return !open;
    }

    void CloseDecoder()
    {
        if (open)
        {
            ov_clear(&file);
            open = false;
        }
    }

    static size_t ReadBytes(void *destination, size_t size, size_t count, void *source)
    {
        CDecoder &self = *static_cast<CDecoder *>(source);
        const size_t remaining = self.length - self.readPosition;
        if (remaining == 0 || size == 0)
        {
            return 0;
        }
        const size_t bytes = count > remaining / size ? remaining : size * count;
        std::memcpy(destination, self.buffer.get() + self.readPosition, bytes);
        self.readPosition += bytes;
        return bytes / size;
    }

    // Positions outside the bytes are refused, so no read can start outside them.
    static int SeekBytes(void *source, ogg_int64_t offset, int origin)
    {
        CDecoder &self = *static_cast<CDecoder *>(source);
        const ogg_int64_t base = origin == SEEK_SET   ? 0
                                 : origin == SEEK_CUR ? static_cast<ogg_int64_t>(self.readPosition)
                                                      : static_cast<ogg_int64_t>(self.length);
        if ((origin != SEEK_SET && origin != SEEK_CUR && origin != SEEK_END) || offset < -base ||
            offset > static_cast<ogg_int64_t>(self.length) - base)
        {
            return -1;
        }
        self.readPosition = static_cast<size_t>(base + offset);
        return 0;
    }

    static int CloseBytes(void *) { return 0; }

    static long TellBytes(void *source) { return static_cast<long>(static_cast<CDecoder *>(source)->readPosition); }

    std::unique_ptr<uint8_t[]> buffer;
    size_t length = 0;
    size_t readPosition = 0;
    OggVorbis_File file;
    bool open = false;
};

CVorbis::CVorbis() = default;

CVorbis::~CVorbis() = default;

void CVorbis::Close()
{
    m_decoder.reset();
}

bool CVorbis::Open(const std::shared_ptr<CFile> &file)
{
    Close();
    m_noLoopPart = false;
    m_loopPartTold = false;
    if (!file)
    {
        return true;
    }
    const int32_t size = file->GetSize();
    if (size <= 0)
    {
        return true;
    }
    auto decoder = std::make_unique<CDecoder>();
    decoder->buffer.reset(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
    if (!decoder->buffer)
    {
        return true;
    }
    // Only the bytes actually read are decoded: a file that shrank leaves no unread bytes behind.
    const int32_t got = file->Read(decoder->buffer.get(), static_cast<uint32_t>(size));
    decoder->length = got > 0 ? static_cast<size_t>(got) : 0;
    if (decoder->OpenDecoder())
    {
        return true;
    }
    const vorbis_info *info = ov_info(&decoder->file, -1);
    if (info == nullptr)
    {
        return true;
    }
    const ogg_int64_t samples = ov_pcm_total(&decoder->file, -1);
    m_frequency = static_cast<uint32_t>(info->rate);
    m_channels = static_cast<uint16_t>(info->channels);
    m_dataSize = samples > 0 ? static_cast<uint32_t>(static_cast<uint64_t>(samples) * m_channels * 2u) : 0;
    m_decoder = std::move(decoder);
    m_file = file;
    m_atStart = true;
    return false;
}

int32_t CVorbis::Read(uint8_t *buffer, uint32_t length)
{
    if (!m_decoder)
    {
        return -1;
    }
    if (buffer == nullptr)
    {
        return 0;
    }
    m_atStart = false;
    length = std::min(length, static_cast<uint32_t>(INT32_MAX));
    uint32_t total = 0;
    int holes = 0;
    while (total < length)
    {
        long n = OV_EINVAL;
        if (m_decoder->open)
        {
            int link = 0;
            const int asked = static_cast<int>(std::min<uint32_t>(length - total, INT_MAX));
            n = ov_read(&m_decoder->file, reinterpret_cast<char *>(buffer + total), asked, 0, 2, 1, &link);
            // A chained stream whose next link has another format would play as noise: it ends there.
            const vorbis_info *info = n > 0 ? ov_info(&m_decoder->file, link) : nullptr;
            if (info != nullptr && (static_cast<uint32_t>(info->rate) != m_frequency || info->channels != m_channels))
            {
                n = 0;
            }
        }
        if (n > 0)
        {
            total += static_cast<uint32_t>(std::min<long>(n, static_cast<long>(length - total)));
            holes = 0;
            continue;
        }
        if (n == OV_HOLE && ++holes < kMaxHolesInARow)
        {
            continue;
        }
        // The end of the stream, or damage the decoder does not get past.
        if (!SwitchToLoopPart())
        {
            break;
        }
        holes = 0;
    }
    return static_cast<int32_t>(total);
}

bool CVorbis::SwitchToLoopPart()
{
    if (m_noLoopPart || !m_file)
    {
        return false;
    }
    CVorbis next;
    if (OpenLoopPart(next))
    {
        m_noLoopPart = true;
        return false;
    }
    m_file = std::move(next.m_file);
    m_decoder = std::move(next.m_decoder);
    m_dataSize = next.m_dataSize;
    return true;
}

// A partner that is no Vorbis stream, or one of another format, would play as noise: it counts as missing.
bool CVorbis::OpenLoopPart(CVorbis &loopPart)
{
    const std::shared_ptr<CFile> partner = tavmere::OpenLoopPart(*m_file);
    const bool refused =
        !partner || loopPart.Open(partner) || loopPart.m_frequency != m_frequency || loopPart.m_channels != m_channels;
    if (!refused && !m_loopPartTold)
    {
        m_loopPartTold = true;
        TellLoopPart(*m_file, *partner);
    }
    return refused;
}

void CVorbis::Rewind()
{
    if (m_decoder && !m_atStart)
    {
        m_decoder->OpenDecoder();
        m_atStart = true;
    }
}

uint32_t CVorbis::GetLoopPartSize()
{
    if (m_loopPartSize != -1)
    {
        return static_cast<uint32_t>(m_loopPartSize);
    }
    m_loopPartSize = 0;
    CVorbis loopPart;
    if (m_file && !OpenLoopPart(loopPart))
    {
        m_loopPartSize = static_cast<int32_t>(std::min<uint32_t>(loopPart.m_dataSize, INT32_MAX));
    }
    return static_cast<uint32_t>(m_loopPartSize);
}

} // namespace tavmere
