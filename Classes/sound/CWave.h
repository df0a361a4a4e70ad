// Uncompressed PCM from RIFF/WAVE files, streamed straight from the open file.
#pragma once

#include "sound/ISound.h"

namespace tavmere
{

class CWave : public ISound
{
public:
    CWave() = default;
    ~CWave() override = default;

    // Accepts integer PCM (format tag 1) with 1 or 2 channels whose byte rate and block size agree with the sample
    // size. A "data" chunk that claims more than the file holds is cut to what is there.
    bool Open(const std::shared_ptr<CFile> &file) override;
    // 0 when not open.
    int32_t Read(uint8_t *buffer, uint32_t length) override;
    void Rewind() override;
    uint32_t GetFrequency() override { return m_frequency; }
    uint16_t GetBitsPerSample() override { return m_bitsPerSample; }
    uint16_t GetChannels() override { return m_channels; }
    uint32_t GetDataSize() override { return m_dataSize; }
    uint32_t GetLoopPartSize() override;

private:
    // Moves on to the "_b" partner once the intro's data has run out; false when reading stays where it is.
    bool SwitchToLoopPart();
    // Opens the "_b" partner into loopPart; true when there is none of this source's format.
    bool OpenLoopPart(CWave &loopPart);

    std::shared_ptr<CFile> m_file;
    bool m_open = false;
    uint32_t m_frequency = 0;
    uint16_t m_bitsPerSample = 0;
    uint16_t m_channels = 0;
    uint32_t m_dataSize = 0;
    int32_t m_loopPartSize = -1;
    uint32_t m_dataStart = 0;
    uint32_t m_position = 0;
    // Set when the partner was missing or unusable, so it is not looked for again on every read.
    bool m_noLoopPart = false;
    // The trace line of the partner was written (TellLoopPart).
    bool m_loopPartTold = false;
};

} // namespace tavmere
