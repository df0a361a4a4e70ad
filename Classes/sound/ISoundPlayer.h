// A sound player: plays one sound source, whole from one buffer or streamed through a ring of two halves, driven
// once per frame by Update.
#pragma once

#include <functional>
#include <memory>

namespace tavmere
{

class ISound;

class ISoundPlayer
{
public:
    enum STATE
    {
        STOPPED = 0,
        ONCE = 1, // playing, not looped
        LOOP = 2, // playing looped
    };

    virtual ~ISoundPlayer() = default;
    // Prepares the output for the source: true loads it whole into one buffer, false streams it. True on failure.
    virtual bool Open(const std::shared_ptr<ISound> &sound, bool whole) = 0;
    // Lets go of the output and the source; volume, pan and finish handler are kept.
    virtual void Release() = 0;
    // Refills, loops and detects the end; the finish handler runs here after a one-shot has played out.
    virtual void Update() = 0;
    // Starts from the source's start; true on failure (the player is then released). Does nothing, with false, while
    // playing.
    virtual bool Play(bool loop) = 0;
    // Stops without calling the finish handler.
    virtual void Stop() = 0;
    virtual STATE GetState() = 0;
    // Volume 0 to 1000 (1000 unchanged), pan -1000 (left) to 1000 (right): the last values set.
    virtual int GetVolume() = 0;
    virtual int GetPan() = 0;
    virtual std::function<void()> GetFinishHandler() = 0;
    virtual void SetVolume(int volume) = 0;
    virtual void SetPan(int pan) = 0;
    virtual void SetFinishHandler(std::function<void()> handler) = 0;
    virtual void ClearFinishHandler() = 0;
};

} // namespace tavmere
