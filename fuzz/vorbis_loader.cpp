// Fuzzes the Ogg Vorbis source through the sound loader registry, named "bgm_a.ogg".
#include "SoundFuzzFiles.h"

using namespace tavmere;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzing::FuzzSound(data, size, "bgm_a.ogg");
    return 0;
}
