// The message loop over the platform's queue.
#include "win32/CGameApplication.h"

#include "graphics/DrawBands.h"
#include "platform/Clock.h"
#include "platform/QuitRequest.h"
#include "platform/Window.h"
#include "win32/CFps.h"

#include <algorithm>

namespace tavmere
{

CGameApplication::CGameApplication(uint32_t framesPerSecond) : m_fps(std::make_shared<CFps>(framesPerSecond)) {}

CGameApplication::~CGameApplication() = default;

int CGameApplication::Run()
{
    platform::MSG message{};
    for (;;)
    {
        if (platform::PeekMessage(message, platform::PM_NOREMOVE))
        {
            if (platform::GetMessage(message) == 0)
            {
                return 0;
            }
            platform::TranslateMessage(message);
            platform::DispatchMessage(message);
            continue;
        }
        m_fps->Wait();
        Update();
        if (!m_fps->IsLate())
        {
            // What is left of the frame's time is the drawing's: the drawing threads are woken only for frames one
            // thread would not draw in it. A frame that is not waited for (a skip) wants its drawing at once.
            const int64_t period = int64_t(m_fps->GetPeriod()) * 1000000 / CFps::UNITS_PER_SECOND;
            const int64_t updated = int64_t(uint32_t(platform::GetMilliseconds() - m_fps->GetLastTime())) * 1000;
            SetDrawFrameBudget(m_fps->IsNoWait() ? 0 : std::max<int64_t>(period - updated, 1));
            Draw();
            const uint32_t idle = GetIdleMilliseconds();
            if (idle != 0)
            {
                SleepWhileIdle(idle);
            }
        }
    }
}

void CGameApplication::SleepWhileIdle(uint32_t milliseconds)
{
    ++m_idleSleeps;
    // A quit signal ends the sleep at once where the engine sleeps itself (the drivers that cannot wait for events);
    // the window system's wait it breaks only on this thread, and otherwise it is seen after the heartbeat.
    if (!platform::IsQuitRequested())
    {
        platform::WaitMessage(std::min(milliseconds, IDLE_HEARTBEAT_MS));
    }
    // The frames slept through are not owed: the pacing starts again with the next frame.
    m_fps->Restart();
}

} // namespace tavmere
