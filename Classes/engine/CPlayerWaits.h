// The waits for the player: a wait's deadline and the text that appears for it, the waits told on standard output to a
// program that plays the game from outside (the setting "TellWaits"), whether the game has ever waited, and the
// commands a tag asks the next click wait or stop to act on as their keys would ("rclick", "hide", "backlog").
#pragma once

#include "engine/CCaret.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tavmere
{

class CMessageTextState;
class CTavmere;
class IEngineStage;

// What the waits need of the engine that holds them.
class IPlayerWaitsHost
{
public:
    virtual ~IPlayerWaitsHost() = default;
    // The engine's millisecond clock (CTimer), wrapping at 2^32.
    virtual uint32_t GetTime() = 0;
    // Enters the status the engine's way (CTavmere::SetStatus): while a saved game is replayed it is refused.
    virtual void SetStatus(CCaret::STATUS status) = 0;
    // Mistakes have been reported to the author (CEngineLog::HasReportedMistakes).
    virtual bool HasReportedMistakes() const = 0;
};

class CPlayerWaits
{
public:
    // What a tag may ask of the next click wait or stop; the frame's status machine acts on it and clears it.
    enum class REQUEST : size_t
    {
        RCLICK,
        HIDE,
        BACKLOG,
    };

    // The engine side of the host (engine/CTavmereStatus.cpp).
    static std::unique_ptr<IPlayerWaitsHost> NewEngineHost(CTavmere &engine);

    // caret, stageCalls (the engine's pointer, which a test double of the engine replaces) and messageText are the
    // engine's; all outlive this object.
    CPlayerWaits(std::unique_ptr<IPlayerWaitsHost> host, CCaret &caret, const std::unique_ptr<IEngineStage> &stageCalls,
                 const CMessageTextState &messageText);
    CPlayerWaits(const CPlayerWaits &) = delete;
    CPlayerWaits &operator=(const CPlayerWaits &) = delete;

    // The boot: no request stands, no wait has been told, and "TellWaits" is as the settings say; whether the game
    // has ever waited stays.
    void Reset(bool tellWaits);
    // "TellWaits" (TAVMERE_TELL_WAITS=1): each wait for the player is told on standard output, for a program that
    // plays the game from outside and must not press before the game listens.
    void SetTellWaits(bool on) { m_tellWaits = on; }

    // A wait's deadline on the caret: the clock plus the delay. 0 stands for none, so a sum that wraps to 0 becomes 1.
    void SetWaitDeadline(uint32_t delay);
    // The current message layer's text appearing for a wait: untilShown, its appearance tweens, also while skipping
    // (the wait is for them); otherwise those of a timed wait, which skipping finishes at once.
    void PlayWaitAppearance(bool untilShown);
    // A wait of one frame (the layer tags'): the wait status with a deadline that the next frame finds past.
    void WaitOneFrame();

    // The engine entered the status (CTavmere::SetStatus, after the saves it makes): a game that ends before it ever
    // waited, so that it showed nothing anyone could see, tells the terminal so on standard error (pointing at the
    // reported mistakes when there are any); every status but running and the end is a wait; a click wait is new and
    // not told yet; a stop is told at once, as it takes a link or a button from the next frame on.
    void OnStatusEntered(CCaret::STATUS status);
    // From here a click reads on in the current click wait (before, it only completes the text): told once per click
    // wait, so that coming back to it from the backlog or from hiding does not tell it again.
    void TellClickWaitReady();

    // "rclick", "hide" or "backlog" is requested; false, and nothing requested, for another command.
    bool RequestCommand(const std::string &command);
    bool HasRequest(REQUEST which) const { return m_requests[static_cast<size_t>(which)]; }
    void ClearRequest(REQUEST which) { m_requests[static_cast<size_t>(which)] = false; }
    bool HasAnyRequest() const { return m_requests != decltype(m_requests){}; }

private:
    // Marks the current wait as told and, with "TellWaits" on, writes "tavmere: <what>" on standard output at once.
    void TellWait(const char *what);

    std::unique_ptr<IPlayerWaitsHost> m_host;
    CCaret &m_caret;
    const std::unique_ptr<IEngineStage> &m_stageCalls;
    const CMessageTextState &m_messageText;
    // Indexed by REQUEST.
    std::array<bool, 3> m_requests = {};
    bool m_tellWaits = false;
    // The current click wait has been told; cleared when a click wait begins.
    bool m_waitTold = false;
    // Whether the game has ever waited for the player.
    bool m_hasWaited = false;
};

} // namespace tavmere
