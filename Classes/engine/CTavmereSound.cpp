// The engine's side of sound and video: its sound object with the volumes and gains the variables set, the state
// of an effect, and the stage's video. An engine made without a window plays no video.
#include "engine/CTavmere.h"

#include "engine/CEngineSound.h"
#include "engine/CStage.h"
#include "script/CTavmereVariables.h"
#include "sound/CSoundManager.h"
#include "sound/CSoundPlayer.h"
#include "win32/graphics/CVideo.h"

#include <string>
#include <vector>

namespace tavmere
{

void CTavmere::ResetSoundManagers()
{
    m_sound->Reset();
}

void CTavmere::UpdateSoundManagers()
{
    m_sound->Update();
}

void CTavmere::SyncVolumes()
{
    CSoundManager &music = m_sound->GetMusic();
    CSoundManager &effects = m_sound->GetEffects();
    const int bgmVolume = m_variables->GetInt("s.bgmvol");
    if (music.GetVolume() != bgmVolume)
    {
        music.SetVolume(bgmVolume);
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
    if (effects.GetVolume() != seVolume)
    {
        effects.SetVolume(seVolume);
    }
    // Effects found stopped (ended, stopped, or gone with their manager) are forgotten after the walk.
    std::vector<std::string> ended;
    for (const auto &effect : m_sound->GetEffectIds())
    {
        if (GetSoundState(effect.second) == ISoundPlayer::STOPPED)
        {
            ended.push_back(effect.first);
            continue;
        }
        m_sound->ApplySystemGain(*m_variables, effect.first, effect.second, true);
    }
    // A faded-out effect's record was kept only while it was heard.
    std::map<std::string, CScriptBlock> &records = m_sound->GetRecords().effects;
    for (const std::string &id : ended)
    {
        m_sound->ForgetEffect(id);
        const auto record = records.find(id);
        if (record != records.end() && record->second.HasAttribute(FADING_OUT_ATTRIBUTE))
        {
            records.erase(record);
        }
    }
}

int CTavmere::GetSoundState(int soundId)
{
    return static_cast<int>(m_sound->GetEffects().GetState(soundId));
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
