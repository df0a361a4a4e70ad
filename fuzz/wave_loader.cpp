// Fuzzes the RIFF/WAVE source through the sound loader registry, named "bgm_a.wav".
#include "SoundFuzzFiles.h"

using namespace tavmere;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzing::FuzzSound(data, size, "bgm_a.wav");
    return 0;
}
