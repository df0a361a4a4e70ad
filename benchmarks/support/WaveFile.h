// Shared by the sound benchmarks: a mono 16-bit WAVE file at 44.1 kHz around samples they give.
#pragma once

#include <cstdint>
#include <string>

namespace tavmere::bench
{

inline std::string U16(int value)
{
    return std::string{static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

inline std::string U32(uint32_t value)
{
    return U16(static_cast<int>(value & 0xFFFF)) + U16(static_cast<int>(value >> 16));
}

// pcm: little-endian 16-bit samples, one channel.
inline std::string MonoWave(const std::string &pcm)
{
    const std::string format = U16(1) + U16(1) + U32(44100) + U32(88200) + U16(2) + U16(16);
    const std::string body =
        "WAVE" + std::string("fmt ") + U32(16) + format + "data" + U32(static_cast<uint32_t>(pcm.size())) + pcm;
    return "RIFF" + U32(static_cast<uint32_t>(body.size())) + body;
}

} // namespace tavmere::bench
