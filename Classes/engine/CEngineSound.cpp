// The engine's sound object: the managers made over the shared loaders, the music replaced or cross-faded, the
// effects loaded, found and stopped by id.
#include "engine/CEngineSound.h"

#include "sound/CSoundLoaders.h"
#include "sound/CSoundManager.h"
#include "sound/CSoundPlayerFactory.h"
#include "sound/CVorbisLoader.h"
#include "sound/CWaveLoader.h"

#include <algorithm>
#include <utility>

namespace tavmere
{

CEngineSound::CEngineSound(std::shared_ptr<CFileFactory> files, platform::WindowHandle window)
    : m_loaders(std::make_shared<CSoundLoaders>(std::move(files))),
      m_playerFactory(std::make_shared<CSoundPlayerFactory>(window))
{
    // A name without extension that exists as both finds the Ogg Vorbis file.
    m_loaders->AddLoader(std::make_shared<CVorbisLoader>());
    m_loaders->AddLoader(std::make_shared<CWaveLoader>());
    Reset();
}

CEngineSound::~CEngineSound() = default;

void CEngineSound::Reset()
{
    m_musicId = 0;
    m_fadingMusicId = 0;
    m_effectIds.clear();
    // The old managers go with their sounds, which fall silent.
    m_music = std::make_shared<CSoundManager>(m_playerFactory, m_loaders);
    m_effects = std::make_shared<CSoundManager>(m_playerFactory, m_loaders);
}

void CEngineSound::SetPlayerFactory(std::shared_ptr<ISoundPlayerFactory> factory)
{
    m_playerFactory = std::move(factory);
    Reset();
}

void CEngineSound::Update()
{
    // A finish handler may reboot the engine, which replaces the managers: the one being updated lives until its
    // walk is over.
    const std::shared_ptr<CSoundManager> music = m_music;
    music->Update();
    const std::shared_ptr<CSoundManager> effects = m_effects;
    effects->Update();
}

uint32_t CEngineSound::GetUpdateSlack() const
{
    return std::min(m_music->GetUpdateSlack(), m_effects->GetUpdateSlack());
}

const std::string &CEngineSound::GetRefusal() const
{
    return m_loaders->GetRefusal();
}

int CEngineSound::ReplaceMusic(const std::string &file)
{
    m_music->FadeOut(m_musicId, 0);
    m_music->FadeOut(m_fadingMusicId, 0);
    // Music is always streamed.
    m_musicId = m_music->Load(file, false);
    m_fadingMusicId = 0;
    return m_musicId;
}

int CEngineSound::CrossFadeMusic(const std::string &file, int milliseconds)
{
    m_music->FadeOut(m_fadingMusicId, 0);
    m_fadingMusicId = m_musicId;
    m_musicId = m_music->Load(file, false);
    m_music->FadeOut(m_fadingMusicId, milliseconds);
    return m_musicId;
}

int CEngineSound::FindEffect(const std::string &id) const
{
    const auto found = m_effectIds.find(id);
    return found != m_effectIds.end() ? found->second : 0;
}

bool CEngineSound::StopEffect(const std::string &id)
{
    const auto found = m_effectIds.find(id);
    if (found == m_effectIds.end())
    {
        return false;
    }
    m_effects->FadeOut(found->second, 0);
    m_effectIds.erase(found);
    return true;
}

int CEngineSound::LoadEffect(const std::string &id, const std::string &file, bool whole)
{
    const int sound = m_effects->Load(file, whole);
    if (sound != 0)
    {
        m_effectIds[id] = sound;
    }
    return sound;
}

} // namespace tavmere
