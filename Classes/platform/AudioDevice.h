// The engine's one audio output: an SDL2 device that plays what our mixer makes. Without a usable device the engine
// runs silent: a timer thread drains the mixer at the same pace, so sounds still start, end and loop on time.
#pragma once

#include <memory>
#include <string>

namespace tavmere
{
namespace platform
{

class CAudioMixer;

// Opens the output on first use and returns the mixer every sound plays through; never null. The device is SDL's
// default one (SDL_AUDIODRIVER chooses the driver: "disk" writes the raw output to the file SDL_DISKAUDIOFILE names,
// "dummy" discards it). When no device opens, the output is silent and the log says so once.
std::shared_ptr<CAudioMixer> GetAudioMixer();

// True while an SDL device plays the mixer's output (false before the first GetAudioMixer and when silent).
bool IsAudioDeviceOpen();

// The SDL driver in use, "" when none.
std::string GetAudioDriverName();

// Stops the output and SDL's audio (at exit, or in tests to choose another driver). Buffers of the old mixer stay
// valid but are no longer heard or advanced; the next GetAudioMixer opens a new output with a new mixer.
void CloseAudioDevice();

} // namespace platform
} // namespace tavmere
