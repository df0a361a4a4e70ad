// The sound channel manager: ids, gain factors, fades and pans as registry tweens, and the players' frame update.
#include "sound/CSoundManager.h"

#include "foundation/Log.h"
#include "foundation/TTween.h"
#include "foundation/TweenRegistry.h"
#include "sound/CSoundLoaders.h"
#include "sound/ISound.h"
#include "sound/ISoundPlayerFactory.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tavmere
{

// Sound objects.

CSoundManager::CSoundObject::CSoundObject(CSoundManager *owner, std::shared_ptr<ISoundPlayer> player)
    : m_owner(owner), m_player(std::move(player))
{}

// Factor tweens call SetFactor through this, so each registered tween is cancelled before the
// player is released.
CSoundManager::CSoundObject::~CSoundObject()
{
    // The tweens hold this object as their target: none may run once it is gone.
    for (const auto &tween : m_tweens)
    {
        TweenRegistryCancel(tween.second);
    }
    if (m_player)
    {
        m_player->Release();
    }
}

void CSoundManager::CSoundObject::SetFactor(int key, int factor)
{
    // Every change reaches the player at once; callers need no separate apply step.
    m_factors[key] = factor;
    ApplyVolume();
}

int CSoundManager::CSoundObject::GetFactor(int key) const
{
    const auto it = m_factors.find(key);
    // An absent key counts as 1000, which ApplyVolume treats as unity.
    return it == m_factors.end() ? 1000 : it->second;
}

void CSoundManager::CSoundObject::ApplyVolume()
{
    float volume = static_cast<float>(m_owner->m_volume);
    // Each factor scales by factor/1000 in turn: master 800, fade 500 and another 1000 give
    // 800·500/1000 = 400, then 400·1000/1000 = 400.
    for (const auto &factor : m_factors)
    {
        volume = volume * static_cast<float>(factor.second);
        volume = volume / 1000.0f;
    }
    // Scripts choose the master volume and the system gain: a product beyond an int's range would not convert.
    // From 1000 up the player is at full volume and from 0 down silent, so the bound changes nothing heard.
    constexpr float bound = 1.0e9f;
    volume = std::min(std::max(volume, -bound), bound);
    // floor(v + 0.5) rounds halves up, so 399.5 plays at 400.
    m_player->SetVolume(static_cast<int>(std::floor(volume + 0.5f)));
}

void CSoundManager::CSoundObject::CancelTween(int key)
{
    const auto it = m_tweens.find(key);
    if (it != m_tweens.end())
    {
        TweenRegistryCancel(it->second);
        m_tweens.erase(it);
    }
}

int CSoundManager::CSoundObject::StartFactorTween(int key, int to, int milliseconds)
{
    // The tween starts from the current factor (1000 if never set) and overwrites any handle kept
    // for the key, so callers cancel the key first.
    auto *tween =
        new TTween<int>([this, key](int value) { SetFactor(key, value); }, GetFactor(key), to, milliseconds, 0);
    const int handle = TweenRegistryAdd(tween);
    m_tweens[key] = handle;
    return handle;
}

const TTween<int> *CSoundManager::CSoundObject::FindTween(int key) const
{
    const auto it = m_tweens.find(key);
    // dynamic_cast turns a null result or a tween of another type into null.
    return it == m_tweens.end() ? nullptr : dynamic_cast<const TTween<int> *>(TweenRegistryFind(it->second));
}

int CSoundManager::CSoundObject::StartPanTween(int to, int milliseconds)
{
    // The pan tween holds the player only weakly: once the player is gone its steps do nothing
    // rather than keep it alive.
    std::weak_ptr<ISoundPlayer> player = m_player;
    auto *tween = new TTween<int>(
        [player](int value) {
            if (auto target = player.lock())
            {
                target->SetPan(value);
            }
        },
        m_player->GetPan(), to, milliseconds, 0);
    const int handle = TweenRegistryAdd(tween);
    // Stored under FACTOR_PAN so CancelTween and the destructor find it; the pan never enters
    // m_factors, so it leaves the volume alone.
    m_tweens[FACTOR_PAN] = handle;
    return handle;
}

// The manager.

CSoundManager::CSoundManager(std::shared_ptr<ISoundPlayerFactory> playerFactory, std::shared_ptr<CSoundLoaders> loaders)
    : m_playerFactory(std::move(playerFactory)), m_loaders(std::move(loaders))
{}

CSoundManager::~CSoundManager() = default;

CSoundManager::CSoundObject *CSoundManager::Find(int id) const
{
    const auto it = m_sounds.find(id);
    // The pointer lives only until the entry is erased, which FadeOut, MakeRoom and DropStopped
    // can do.
    return it == m_sounds.end() ? nullptr : it->second.get();
}

void CSoundManager::DropStopped(bool startedOnly)
{
    for (auto it = m_sounds.begin(); it != m_sounds.end();)
    {
        // With startedOnly, a sound loaded but not yet played is kept even when its player reports
        // STOPPED, so an id from Load survives until Play.
        if ((!startedOnly || it->second->HasStarted()) && it->second->GetPlayer()->GetState() == ISoundPlayer::STOPPED)
        {
            it = m_sounds.erase(it);
        }
        else
        {
            ++it;
        }
    }
}

bool CSoundManager::MakeRoom(const std::string &name)
{
    if (m_sounds.size() < MAX_SOUNDS)
    {
        return true;
    }
    // The oldest sound is the one with the lowest id.
    auto oldest = m_sounds.end();
    // Looping sounds are never evicted; since ids only grow, the lowest id is the earliest load.
    // With ids 3 (looping), 5 and 9, id 5 goes.
    for (auto it = m_sounds.begin(); it != m_sounds.end(); ++it)
    {
        if (it->second->GetPlayer()->GetState() != ISoundPlayer::LOOP &&
            (oldest == m_sounds.end() || it->first < oldest->first))
        {
            oldest = it;
        }
    }
    if (oldest == m_sounds.end())
    {
        Log(LOG_WARNING, "sound %s not played: %zu looping sounds are held already", name.c_str(), m_sounds.size());
        return false;
    }
    Log(LOG_WARNING, "%zu sounds are held already: the oldest one not looping is stopped for %s", m_sounds.size(),
        name.c_str());
    m_sounds.erase(oldest);
    return true;
}

int CSoundManager::Load(const std::string &name, bool whole)
{
    DropStopped(false);
    // The flag marks only the refusal for a full table; loader or player failures below also
    // return 0 but leave it false.
    m_lastRefusedAsFull = !MakeRoom(name);
    if (m_lastRefusedAsFull)
    {
        return 0;
    }
    std::shared_ptr<ISound> sound;
    // LoadFile returns false on success, so true here means no sound was loaded.
    if (!m_loaders || !m_playerFactory || m_loaders->LoadFile(sound, name))
    {
        return 0;
    }
    std::shared_ptr<ISoundPlayer> player = m_playerFactory->Create();
    if (!player)
    {
        return 0;
    }
    // Made before Open so that a failed Open destroys the object, whose destructor releases the
    // player.
    auto object = std::make_unique<CSoundObject>(this, player);
    if (player->Open(sound, whole))
    {
        return 0;
    }
    // Ids rise by one and are not reused, which is the order MakeRoom relies on.
    const int id = m_nextId++;
    m_sounds[id] = std::move(object);
    return id;
}

bool CSoundManager::Play(int id, int fadeIn, bool loop)
{
    CSoundObject *object = Find(id);
    if (object == nullptr)
    {
        return true;
    }
    // Any fade still running, such as a fade-out, stops before the new start.
    object->CancelTween(FACTOR_FADE);
    if (fadeIn != 0)
    {
        // The fade factor climbs from 0 to 1000 over fadeIn ms; without a fade, ApplyVolume sends
        // the current factors, including any fade factor left behind.
        object->SetFactor(FACTOR_FADE, 0);
        object->StartFactorTween(FACTOR_FADE, 1000, fadeIn);
    }
    else
    {
        object->ApplyVolume();
    }
    // Marks the sound so that Update's DropStopped(true) may drop it once it stops.
    object->SetStarted();
    return object->GetPlayer()->Play(loop);
}

void CSoundManager::FadeOut(int id, int milliseconds)
{
    CSoundObject *object = Find(id);
    if (object == nullptr)
    {
        return;
    }
    object->CancelTween(FACTOR_FADE);
    // Zero milliseconds erases the sound at once, and the destructor releases the player.
    if (milliseconds == 0)
    {
        m_sounds.erase(id);
        return;
    }
    const int handle = object->StartFactorTween(FACTOR_FADE, 0, milliseconds);
    if (auto *tween = dynamic_cast<TTween<int> *>(TweenRegistryFind(handle)))
    {
        std::weak_ptr<ISoundPlayer> player = object->GetPlayer();
        // When the fade reaches 0 the player stops, and the next Update drops the started sound;
        // the weak capture makes a late completion do nothing.
        tween->SetOnComplete([player] {
            if (auto target = player.lock())
            {
                target->Stop();
            }
        });
    }
}

void CSoundManager::SetGainFactor(int id, int key, int factor, int milliseconds)
{
    CSoundObject *object = Find(id);
    if (object == nullptr)
    {
        return;
    }
    // Cancelling first means the latest call on a key wins over a tween still running.
    object->CancelTween(key);
    if (milliseconds == 0)
    {
        object->SetFactor(key, factor);
    }
    else
    {
        object->StartFactorTween(key, factor, milliseconds);
    }
}

int CSoundManager::GetGainFactor(int id, int key) const
{
    const CSoundObject *object = Find(id);
    // An unknown id reads as -1.
    return object == nullptr ? -1 : object->GetFactor(key);
}

CSoundManager::CFade CSoundManager::GetFade(int id, int key) const
{
    CFade fade;
    const CSoundObject *object = Find(id);
    if (object == nullptr)
    {
        fade.level = -1;
        return fade;
    }
    fade.level = object->GetFactor(key);
    // With no tween running, target equals the level and remaining keeps CFade's default.
    fade.target = fade.level;
    if (const TTween<int> *tween = object->FindTween(key))
    {
        fade.target = tween->GetTarget();
        fade.remaining = tween->GetRemaining();
    }
    return fade;
}

void CSoundManager::SetPan(int id, int pan, int milliseconds)
{
    CSoundObject *object = Find(id);
    if (object == nullptr)
    {
        return;
    }
    object->CancelTween(FACTOR_PAN);
    if (milliseconds == 0)
    {
        object->GetPlayer()->SetPan(pan);
    }
    else
    {
        object->StartPanTween(pan, milliseconds);
    }
}

int CSoundManager::GetPan(int id) const
{
    const CSoundObject *object = Find(id);
    // An unknown id reads as centre pan 0.
    return object == nullptr ? 0 : object->GetPlayer()->GetPan();
}

ISoundPlayer::STATE CSoundManager::GetState(int id) const
{
    const CSoundObject *object = Find(id);
    // An unknown id reads as STOPPED, the same as a sound that has finished.
    return object == nullptr ? ISoundPlayer::STOPPED : object->GetPlayer()->GetState();
}

uint32_t CSoundManager::GetUpdateSlack() const
{
    // UINT32_MAX when nothing plays, LOOP_SLACK_MS when only loops play, and 0 as soon as any
    // one-shot plays: LOOP then ONCE returns 0 at the ONCE.
    uint32_t slack = UINT32_MAX;
    for (const auto &sound : m_sounds)
    {
        const ISoundPlayer::STATE state = sound.second->GetPlayer()->GetState();
        if (state == ISoundPlayer::ONCE)
        {
            return 0;
        }
        if (state == ISoundPlayer::LOOP)
        {
            slack = LOOP_SLACK_MS;
        }
    }
    return slack;
}

void CSoundManager::SetFinishHandler(int id, std::function<void()> handler)
{
    if (CSoundObject *object = Find(id))
    {
        // The handler is kept by the player, so it goes when the sound is dropped.
        object->GetPlayer()->SetFinishHandler(std::move(handler));
    }
}

void CSoundManager::ClearFinishHandler(int id)
{
    if (CSoundObject *object = Find(id))
    {
        object->GetPlayer()->ClearFinishHandler();
    }
}

void CSoundManager::SetVolume(int volume)
{
    // The new master volume reaches every held sound at once through ApplyVolume.
    m_volume = volume;
    for (const auto &sound : m_sounds)
    {
        sound.second->ApplyVolume();
    }
}

void CSoundManager::Update()
{
    // Finish handlers run inside this walk; a handler that loads or drops a sound must not pull the map from under
    // it, so the walk goes over the players as they stood.
    std::vector<std::shared_ptr<ISoundPlayer>> players;
    // The shared_ptr copies keep each player object in memory for the walk even when a handler
    // erases its sound.
    players.reserve(m_sounds.size());
    for (const auto &sound : m_sounds)
    {
        players.push_back(sound.second->GetPlayer());
    }
    for (const auto &player : players)
    {
        player->Update();
    }
    // A one-shot that has played out lets go of its file now, not at the next load.
    DropStopped(true);
}

} // namespace tavmere
