// Ogg Vorbis sounds: the whole file held in memory and decoded on demand into signed 16-bit little-endian PCM.
#pragma once

#include "sound/ISound.h"

namespace tavmere
{

class CVorbis : public ISound
{
public:
    CVorbis();
    ~CVorbis() override;

    CVorbis(const CVorbis &) = delete;
    CVorbis &operator=(const CVorbis &) = delete;

    // Reads the file from its current position to its end and opens the decoder on the bytes; true on failure.
    bool Open(const std::shared_ptr<CFile> &file) override;
    // -1 when not open.
    int32_t Read(uint8_t *buffer, uint32_t length) override;
    // Opens the decoder again on the same bytes; no file is read.
    void Rewind() override;
    uint32_t GetFrequency() override { return m_frequency; }
    uint16_t GetBitsPerSample() override { return 16; }
    uint16_t GetChannels() override { return m_channels; }
    uint32_t GetDataSize() override { return m_dataSize; }
    uint32_t GetLoopPartSize() override;

private:
    // The file's bytes with the decoder reading them; kept apart so that switching to the "_b" part is a swap.
    struct CDecoder;

    void Close();
    bool SwitchToLoopPart();
    // Opens the "_b" partner into loopPart; true when there is none of this source's format.
    bool OpenLoopPart(CVorbis &loopPart);

    std::shared_ptr<CFile> m_file;
    std::unique_ptr<CDecoder> m_decoder;
    uint32_t m_frequency = 0;
    uint16_t m_channels = 0;
    uint32_t m_dataSize = 0;
    int32_t m_loopPartSize = -1;
    bool m_noLoopPart = false;
    // The trace line of the partner was written (TellLoopPart).
    bool m_loopPartTold = false;
    // Nothing has been read since the decoder was opened: a rewind has nothing to undo (opening the decoder again
    // costs as much as the first time, a voice started while skipping pays it on every page).
    bool m_atStart = false;
};

} // namespace tavmere
