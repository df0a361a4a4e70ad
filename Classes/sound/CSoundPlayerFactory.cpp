// Hands out streaming players.
#include "sound/CSoundPlayerFactory.h"

#include "sound/CSoundPlayer.h"

namespace tavmere
{

std::shared_ptr<ISoundPlayer> CSoundPlayerFactory::Create()
{
    return std::make_shared<CSoundPlayer>(m_window, m_mixer);
}

} // namespace tavmere
