// For the sound fuzz targets: opens the input through the engine's loader registry (Vorbis first, then WAVE) under
// an intro's name, so the partner switch runs too (the "_b" name opens to the same bytes), and reads the PCM out.
#pragma once

#include "MemoryFuzzFiles.h"
#include "sound/CSoundLoaders.h"
#include "sound/CVorbisLoader.h"
#include "sound/CWaveLoader.h"

#include <vector>

namespace tavmere
{
namespace fuzzing
{

inline void FuzzSound(const uint8_t *data, size_t size, const char *name)
{
    CSoundLoaders loaders(std::make_shared<CMemoryFileFactory>(data, size));
    loaders.AddLoader(std::make_shared<CVorbisLoader>());
    loaders.AddLoader(std::make_shared<CWaveLoader>());
    std::shared_ptr<ISound> sound;
    if (loaders.LoadFile(sound, name))
    {
        return;
    }
    sound->GetLoopPartSize();
    // Odd read sizes, the intro and its partner, a rewind, and a bounded amount of output per input.
    std::vector<uint8_t> buffer(4099);
    size_t total = 0;
    for (int pass = 0; pass < 2; ++pass)
    {
        while (total < (1u << 21))
        {
            const int32_t n = sound->Read(buffer.data(), static_cast<uint32_t>(buffer.size()));
            if (n < 0 || static_cast<size_t>(n) > buffer.size())
            {
                __builtin_trap();
            }
            total += static_cast<size_t>(n);
            if (static_cast<size_t>(n) < buffer.size())
            {
                break;
            }
        }
        sound->Rewind();
    }
    volatile uint32_t sink = sound->GetDataSize() + sound->GetFrequency() + sound->GetChannels();
    (void)sink;
}

} // namespace fuzzing
} // namespace tavmere
