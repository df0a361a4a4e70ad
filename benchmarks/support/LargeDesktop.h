// Shared by the benchmarks that open a game window: a desktop large enough for any window size, whatever the video
// driver reports, and no frame around the window.
#pragma once

#include "platform/Window.h"

namespace tavmere
{

class CLargeDesktop : public platform::IDisplayMetrics
{
public:
    platform::SIZE GetDesktopSize() override { return {4096, 4096}; }
    platform::RECT GetFrame(uint32_t) override { return {0, 0, 0, 0}; }
};

} // namespace tavmere
