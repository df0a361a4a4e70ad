// A sound source: one sound file turned into a stream of raw PCM bytes for the player to copy into its output.
#pragma once

#include <cstdint>
#include <memory>

namespace tavmere
{

class CFile;

// A source whose file name ends in "_a" is an intro: when its data runs out, reading goes on in the file of the same
// name with "_b" in its place, and from then on the source stands on that file, so rewinding and looping repeat only
// the "_b" part.
class ISound
{
public:
    virtual ~ISound() = default;
    // Reads the header from the file's current position; true on failure. May be called again on an open source.
    virtual bool Open(const std::shared_ptr<CFile> &file) = 0;
    // Copies up to length bytes of PCM into buffer and returns how many. A short count means the data (and the "_b"
    // part that followed, if any) has ended; the caller rewinds or pads with silence.
    virtual int32_t Read(uint8_t *buffer, uint32_t length) = 0;
    // Back to the start of the current part's data.
    virtual void Rewind() = 0;
    virtual uint32_t GetFrequency() = 0;
    virtual uint16_t GetBitsPerSample() = 0;
    virtual uint16_t GetChannels() = 0;
    // Bytes of PCM of the current part.
    virtual uint32_t GetDataSize() = 0;
    // Bytes of PCM of the "_b" part, 0 when there is none. Worked out once, on the first call.
    virtual uint32_t GetLoopPartSize() = 0;
};

} // namespace tavmere
