// The engine's player factory: players on the audio device's mixer, or on a mixer of the caller's choosing.
#pragma once

#include "platform/Window.h"
#include "sound/ISoundPlayerFactory.h"

namespace tavmere
{

namespace platform
{
class CAudioMixer;
}

class CSoundPlayerFactory : public ISoundPlayerFactory
{
public:
    explicit CSoundPlayerFactory(platform::WindowHandle window) : m_window(window) {}
    // Players that play through the given mixer instead of the audio device's (null: the device's).
    CSoundPlayerFactory(platform::WindowHandle window, std::shared_ptr<platform::CAudioMixer> mixer)
        : m_window(window), m_mixer(std::move(mixer))
    {}

    // A new CSoundPlayer for the window.
    std::shared_ptr<ISoundPlayer> Create() override;

private:
    platform::WindowHandle m_window;
    std::shared_ptr<platform::CAudioMixer> m_mixer;
};

} // namespace tavmere
