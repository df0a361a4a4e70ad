// The application's loop: window messages first, one paced frame whenever the queue is empty.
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

    CFps &GetFps() { return *m_fps; }

protected:
    std::shared_ptr<CFps> m_fps;
};

} // namespace tavmere
