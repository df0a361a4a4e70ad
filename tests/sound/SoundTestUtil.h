// Test helpers for the sound tests: the sox-made fixtures, WAVE files built byte by byte, reading a source to its end,
// and a mixer driven by hand so that players can be checked sample by sample.
#pragma once

#include "files/CTavmerePackFile.h"
#include "foundation/PackArchiveWriter.h" // U32
#include "foundation/TempDirectory.h"     // ReadFileBytes, WriteFileBytes
#include "platform/AudioMixer.h"
#include "sound/ISound.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tavmere
{
namespace testing
{

inline std::string SoundFixture(const std::string &name)
{
    return ReadFileBytes(std::string(TAVMERE_TEST_SOURCE_DIR) + "/sound/fixtures/" + name);
}

// Opens a game file (loose or in the mounted archives); null when it does not open.
inline std::shared_ptr<CFile> OpenGameFile(const std::string &name)
{
    auto file = std::make_shared<CTavmerePackFile>();
    return file->Open(name) ? nullptr : file;
}

// Writes the bytes as the file and opens a source of kind T on it; null when the source does not open.
template <typename T> std::shared_ptr<T> OpenSource(const std::string &name, const std::string &bytes)
{
    WriteFileBytes(name, bytes);
    auto source = std::make_shared<T>();
    return source->Open(OpenGameFile(name)) ? nullptr : source;
}

inline std::string U16(uint16_t value)
{
    return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

// A RIFF chunk: id, size (the body's unless given) and body, with the pad byte after an odd body.
inline std::string Chunk(const std::string &id, const std::string &body, int64_t declaredSize = -1)
{
    std::string out = id + U32(static_cast<uint32_t>(declaredSize < 0 ? body.size() : declaredSize)) + body;
    if (body.size() % 2 != 0)
    {
        out += '\0';
    }
    return out;
}

struct WaveFormat
{
    uint16_t formatTag = 1;
    uint16_t channels = 1;
    uint32_t frequency = 22050;
    uint16_t bitsPerSample = 16;
    // Added to the consistent average-bytes and block-align fields, to make them wrong.
    int averageBytesError = 0;
    int blockAlignError = 0;
    // Extension bytes after the 16 that are read.
    std::string extension;
};

inline std::string FormatChunk(const WaveFormat &format)
{
    const uint32_t block = format.channels * (format.bitsPerSample / 8u);
    return Chunk("fmt ", U16(format.formatTag) + U16(format.channels) + U32(format.frequency) +
                             U32(block * format.frequency + static_cast<uint32_t>(format.averageBytesError)) +
                             U16(static_cast<uint16_t>(block + format.blockAlignError)) + U16(format.bitsPerSample) +
                             format.extension);
}

// "RIFF" size "WAVE", the chunks given before "fmt ", "fmt ", the chunks between, "data".
inline std::string MakeWave(const WaveFormat &format, const std::string &pcm, const std::string &before = "",
                            const std::string &between = "")
{
    const std::string body = "WAVE" + before + FormatChunk(format) + between + Chunk("data", pcm);
    return "RIFF" + U32(static_cast<uint32_t>(body.size())) + body;
}

// A mono 16-bit WAVE at 44.1 kHz whose every sample is level.
inline std::string SteadyWave(int frames, int level)
{
    WaveFormat format;
    format.frequency = 44100;
    std::string pcm;
    for (int i = 0; i < frames; ++i)
        pcm += U16(static_cast<uint16_t>(level));
    return MakeWave(format, pcm);
}

// 16-bit samples counting up from start: each sample tells where it came from.
inline std::string Ramp16(int samples, int start)
{
    std::string out;
    for (int i = 0; i < samples; ++i)
    {
        out += U16(static_cast<uint16_t>(start + i));
    }
    return out;
}

// Everything a source gives in reads of the given size, up to the first short read (at most limit bytes).
inline std::string ReadToEnd(ISound &sound, uint32_t chunk = 1000, size_t limit = 1u << 24)
{
    std::string out;
    std::vector<uint8_t> buffer(chunk);
    while (out.size() < limit)
    {
        const int32_t n = sound.Read(buffer.data(), chunk);
        if (n > 0)
        {
            out.append(reinterpret_cast<const char *>(buffer.data()), static_cast<size_t>(n));
        }
        if (n < static_cast<int32_t>(chunk))
        {
            break;
        }
    }
    return out;
}

// A mixer at 44.1 kHz run by the test: each Run mixes the frames and keeps them.
class CHandMixer
{
public:
    explicit CHandMixer(uint32_t frequency = 44100) : mixer(std::make_shared<platform::CAudioMixer>(frequency)) {}

    // Mixes frames more; returns them (interleaved left, right).
    std::vector<int16_t> Run(uint32_t frames)
    {
        std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
        mixer->Mix(out.data(), frames);
        output.insert(output.end(), out.begin(), out.end());
        return out;
    }

    std::shared_ptr<platform::CAudioMixer> mixer;
    std::vector<int16_t> output;
};

// The left channel of interleaved stereo.
inline std::vector<int16_t> LeftOf(const std::vector<int16_t> &stereo)
{
    std::vector<int16_t> left;
    for (size_t i = 0; i < stereo.size(); i += 2)
    {
        left.push_back(stereo[i]);
    }
    return left;
}

} // namespace testing
} // namespace tavmere
