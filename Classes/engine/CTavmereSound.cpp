// The engine's side of sound and video: the music and effect managers with their volumes and gains, the state of
// an effect, and the stage's video. An engine made without a window plays no video.
#include "engine/CTavmere.h"

#include "engine/CStage.h"
#include "script/CTavmereVariables.h"
#include "sound/CSoundLoaders.h"
#include "sound/CSoundManager.h"
#include "sound/CSoundPlayer.h"
#include "sound/CSoundPlayerFactory.h"
#include "win32/graphics/CVideo.h"

#include <string>
#include <vector>

namespace tavmere
{

void CTavmere::ResetSoundManagers()
{
    // The old managers go with their sounds, which fall silent.
    m_bgm = std::make_shared<CSoundManager>(m_soundPlayerFactory, m_soundLoaders);
    m_se = std::make_shared<CSoundManager>(m_soundPlayerFactory, m_soundLoaders);
}

void CTavmere::UpdateSoundManagers()
{
    // A finish handler may reboot the engine, which replaces the managers: the one being updated lives until its
    // walk is over.
    const std::shared_ptr<CSoundManager> bgm = m_bgm;
    bgm->Update();
    const std::shared_ptr<CSoundManager> se = m_se;
    se->Update();
}

void CTavmere::SyncVolumes()
{
    const int bgmVolume = m_variables->GetInt("s.bgmvol");
    if (m_bgm->GetVolume() != bgmVolume)
    {
        m_bgm->SetVolume(bgmVolume);
    }
    // A movie's sound is heard as music: it follows the music volume.
    if (m_stage && m_stage->GetVideo())
    {
        const int movieVolume = CSoundPlayer::VolumeToHundredths(bgmVolume);
        if (m_stage->GetVideo()->GetSoundVolume() != movieVolume)
        {
            m_stage->GetVideo()->SetSoundVolume(movieVolume);
        }
    }
    const int seVolume = m_variables->GetInt("s.sevol");
    if (m_se->GetVolume() != seVolume)
    {
        m_se->SetVolume(seVolume);
    }
    // Effects found stopped (ended, stopped, or gone with their manager) are forgotten after the walk.
    std::vector<std::string> ended;
    for (const auto &effect : m_seIds)
    {
        if (GetSoundState(effect.second) == ISoundPlayer::STOPPED)
        {
            ended.push_back(effect.first);
            continue;
        }
        CVariant *gain = m_variables->Find("s.segain." + effect.first);
        if (gain == nullptr)
        {
            continue;
        }
        const int factor = gain->GetInt();
        if (m_se->GetGainFactor(effect.second, CSoundManager::FACTOR_SYSTEM_GAIN) != factor)
        {
            m_se->SetGainFactor(effect.second, CSoundManager::FACTOR_SYSTEM_GAIN, factor, 0);
        }
    }
    for (const std::string &id : ended)
    {
        m_seIds.erase(id);
    }
}

int CTavmere::GetSoundState(int soundId)
{
    return static_cast<int>(m_se->GetState(soundId));
}

bool CTavmere::IsVideoPlaying()
{
    return m_stage && m_stage->GetVideo() && m_stage->GetVideo()->IsPlaying();
}

void CTavmere::StopVideo()
{
    if (m_stage && m_stage->GetVideo())
    {
        m_stage->GetVideo()->Stop();
    }
}

} // namespace tavmere
