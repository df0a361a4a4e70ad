// The message loop over the platform's queue.
#include "win32/CGameApplication.h"

#include "platform/Window.h"
#include "win32/CFps.h"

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
            Draw();
        }
    }
}

} // namespace tavmere
