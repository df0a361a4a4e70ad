// The application's loop: window messages first, one paced frame whenever the queue is empty; while the game
// says it has nothing to do, the loop sleeps until a message comes or the game's next deadline.
#pragma once

#include <cstdint>
#include <memory>

namespace tavmere
{

class CFps;

class CGameApplication
{
public:
    explicit CGameApplication(uint32_t framesPerSecond);
    virtual ~CGameApplication();

    // Runs until the quit message; returns 0 whatever exit code it carries.
    virtual int Run();
    virtual void Update() = 0;
    virtual void Draw() = 0;
    // How long the loop may sleep after a drawn frame (0: not at all); asked after each drawn frame.
    virtual uint32_t GetIdleMilliseconds() { return 0; }

    // The sleeps taken so far (for measurements and tests).
    uint64_t GetIdleSleeps() const { return m_idleSleeps; }

    CFps &GetFps() { return *m_fps; }

    // The longest single sleep: a frame at least this often even when the game names no deadline.
    static constexpr uint32_t IDLE_HEARTBEAT_MS = 250;

protected:
    // Sleeps up to milliseconds (at most the heartbeat) until a message or other input comes, or a signal.
    void SleepWhileIdle(uint32_t milliseconds);

    std::shared_ptr<CFps> m_fps;
    uint64_t m_idleSleeps = 0;
};

} // namespace tavmere
