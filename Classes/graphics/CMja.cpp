// ".mja" frame animations.
//
// File layout (integers unsigned 32-bit little-endian):
//   0  "MJA"
//   3  flags: bit 0 = every frame record carries a mask
//   4  frames per second
//   8  frame records back to back up to the end of the file, with no count:
//        length L, L bytes of a complete JPEG file,
//        and with flags bit 0: length M, M bytes of a greyscale JPEG file whose values are the frame's alpha.
#include "graphics/CMja.h"

#include "files/CFile.h"
#include "foundation/ByteOrder.h"
#include "foundation/Log.h"
#include "graphics/CJpg.h"
#include "graphics/FrameSignature.h"
#include "graphics/ISurface.h"
#include "platform/CTimer.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

namespace tavmere
{

namespace
{

// True when exactly four bytes came; got receives how many did.
bool ReadWord(CFile &file, uint32_t &value, int32_t &got)
{
    uint8_t bytes[4];
    got = file.Read(bytes, 4);
    if (got != 4)
        return false;
    value = ReadLe32(bytes);
    return true;
}

// Steps over length bytes from the current position, which goes to start; false when they run past the end.
bool StepOver(CFile &file, int32_t size, uint32_t length, int32_t &start)
{
    start = file.Tell();
    if (start < 0 || start > size || length > uint32_t(size - start))
        return false;
    return file.Seek(int32_t(length), 1) == 0;
}

// Movies are made and dropped by the frame's thread only.
int g_liveMovies = 0;

} // namespace

CMja::CMja() : m_decoder(std::make_shared<CJpg>())
{
    ++g_liveMovies;
}

CMja::~CMja()
{
    Uncount();
}

void CMja::Uncount()
{
    if (m_counted)
    {
        m_counted = false;
        --g_liveMovies;
    }
}

void CMja::Release()
{
    Stop();
    m_file.reset();
    m_frameBuffer = std::vector<uint8_t>();
    m_maskBuffer = std::vector<uint8_t>();
    Uncount();
}

int CMja::GetLiveCount()
{
    return g_liveMovies;
}

void CMja::Stop()
{
    // Whether a movie plays is part of what its node's frames are made of (the clock).
    CFrameSignature::NoteChange();
    m_frameDuration = 0.0f;
    m_frames.clear();
}

bool CMja::Open(const std::shared_ptr<ISurface> &target, const std::shared_ptr<CFile> &file, bool loop)
{
    m_target = target;
    m_file = file;
    m_loop = loop;
    m_startTime = 0;
    Stop();
    if (!m_target || !m_file)
        return true;

    uint8_t header[4];
    if (m_file->Read(header, 4) != 4 || header[0] != 'M' || header[1] != 'J' || header[2] != 'A')
        return true;
    m_flags = header[3];
    uint32_t rate = 0;
    int32_t got = 0;
    if (!ReadWord(*m_file, rate, got))
        return true;
    if (rate == 0)
    {
        Log(LOG_ERROR, "movie \"%s\": frame rate 0", m_file->GetPath().c_str());
        return true;
    }
    if (IndexFrames())
    {
        Stop();
        return true;
    }
    m_frameDuration = static_cast<float>(1000.0 / rate);
    CFrameSignature::NoteChange();
    DecodeFrame(0);
    return false;
}

// Every length is checked against the bytes left in the file before it is stepped over, so that the table
// never points outside the file and the buffers are never larger than the file.
bool CMja::IndexFrames()
{
    CFile &file = *m_file;
    const std::string path = file.GetPath();
    const int32_t size = file.GetSize();
    if (size < 0)
        return true;
    const bool masked = (m_flags & 1) != 0;
    uint32_t longest = 0;
    uint32_t longestMask = 0;
    for (;;)
    {
        uint32_t length = 0;
        int32_t got = 0;
        if (!ReadWord(file, length, got))
        {
            if (got == 0)
                break;
            Log(LOG_ERROR, "movie \"%s\": %d stray bytes after frame %u", path.c_str(), int(got),
                unsigned(m_frames.size()));
            return true;
        }
        int32_t offset = 0;
        if (!StepOver(file, size, length, offset))
        {
            Log(LOG_ERROR, "movie \"%s\": frame %u runs past the end of the file", path.c_str(),
                unsigned(m_frames.size()));
            return true;
        }
        uint32_t maskLength = 0;
        if (masked)
        {
            if (!ReadWord(file, maskLength, got))
            {
                Log(LOG_ERROR, "movie \"%s\": frame %u has no mask", path.c_str(), unsigned(m_frames.size()));
                return true;
            }
            int32_t maskOffset = 0;
            if (!StepOver(file, size, maskLength, maskOffset))
            {
                Log(LOG_ERROR, "movie \"%s\": the mask of frame %u runs past the end of the file", path.c_str(),
                    unsigned(m_frames.size()));
                return true;
            }
        }
        if (m_frames.size() >= MAX_FRAMES)
        {
            Log(LOG_ERROR, "movie \"%s\": more than %u frames", path.c_str(), unsigned(MAX_FRAMES));
            return true;
        }
        m_frames.push_back({uint32_t(offset), length, maskLength});
        longest = std::max(longest, length);
        longestMask = std::max(longestMask, maskLength);
    }
    if (m_frames.empty())
    {
        Log(LOG_ERROR, "movie \"%s\": no frames", path.c_str());
        return true;
    }
    if (longest > uint32_t(CJpg::MAX_FILE_BYTES) || longestMask > uint32_t(CJpg::MAX_FILE_BYTES))
    {
        Log(LOG_ERROR, "movie \"%s\": a frame larger than %d bytes", path.c_str(), int(CJpg::MAX_FILE_BYTES));
        return true;
    }
    try
    {
        m_frameBuffer.assign(longest, 0);
        m_maskBuffer.assign(longestMask, 0);
    }
    catch (const std::bad_alloc &)
    {
        Log(LOG_ERROR, "movie \"%s\": out of memory for its frame buffers", path.c_str());
        return true;
    }
    return false;
}

void CMja::DecodeFrame(unsigned index)
{
    if (index >= m_frames.size() || !m_file)
        return;
    const CFrame &frame = m_frames[index];
    if (m_file->Seek(int32_t(frame.offset), 0) != 0)
        return;
    // A file that shrank since it was indexed gives short reads; only whole records are decoded.
    if (frame.length != 0 && m_file->Read(m_frameBuffer.data(), frame.length) != int32_t(frame.length))
        return;
    const uint8_t *mask = nullptr;
    if (m_flags & 1)
    {
        m_file->Seek(4, 1);
        if (frame.maskLength != 0 && m_file->Read(m_maskBuffer.data(), frame.maskLength) != int32_t(frame.maskLength))
            return;
        // Without any mask bytes in the whole movie there is no mask buffer, and frames decode without one.
        mask = m_maskBuffer.empty() ? nullptr : m_maskBuffer.data();
    }
    m_decoder->Decode(m_target, m_frameBuffer.data(), frame.length, mask, mask ? frame.maskLength : 0);
}

void CMja::Update()
{
    if (m_frameDuration == 0.0f)
        return;
    if (m_startTime == 0)
    {
        m_startTime = CTimer::GetInstance()->GetTime();
        return;
    }
    const uint32_t now = CTimer::GetInstance()->GetTime();
    const uint32_t elapsed = now - m_startTime;
    const float quotient = static_cast<float>(elapsed) / m_frameDuration;
    const uint32_t last = static_cast<uint32_t>(m_frames.size() - 1);
    // Compared as floats first: a quotient beyond the unsigned range has no integer to become.
    uint32_t index;
    if (quotient >= static_cast<float>(last))
        index = last;
    else
        index = static_cast<uint32_t>(std::floor(quotient));
    if (index >= last)
    {
        index = last;
        if (m_loop)
            m_startTime = now;
        else
        {
            m_frameDuration = 0.0f;
            CFrameSignature::NoteChange();
        }
    }
    DecodeFrame(index);
}

} // namespace tavmere
