// A main-window frame while an "httpget" request waits: on a server of 127.0.0.1 that takes the connection and
// never answers, and on a host name whose lookup takes two seconds. The longest frame ("max_ms", drawing included)
// and the longest engine update ("max_update_ms") are reported: neither wait may hold a frame.
#include "../../tests/foundation/TempDirectory.h"
#include "engine/CMainWindow.h"
#include "engine/CTavmere.h"
#include "foundation/CDynamicVariables.h"
#include "platform/Socket.h"
#include "platform/Window.h"
#include "win32/CInput.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

using namespace tavmere;

namespace
{

// A listener on 127.0.0.1 that the system accepts connections for and nobody ever reads or answers.
int SilentListener(uint16_t &port)
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 || listen(listener, 4) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
    {
        close(listener);
        return -1;
    }
    port = ntohs(address.sin_port);
    return listener;
}

int SlowResolve(const std::string &, uint16_t port, std::vector<platform::SocketAddress> &out)
{
    std::this_thread::sleep_for(std::chrono::seconds(2));
    return platform::ResolveHost("127.0.0.1", port, out);
}

void FramesWhileARequestWaits(benchmark::State &state, const std::string &host)
{
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    uint16_t port = 0;
    const int listener = SilentListener(port);
    if (listener < 0)
    {
        state.SkipWithError("no listener on 127.0.0.1");
        return;
    }
    testing::TempDirectory directory;
    directory.Write("main.iet",
                    "[httpget url=\"http://" + host + ":" + std::to_string(port) + "/\" varname_code=code]\n[exit]\n");
    CDynamicVariables::GetInstance()->SetString("ini.Boot", "main.iet");
    double longest = 0;
    double longestUpdate = 0;
    {
        CMainWindow window;
        if (window.CreateFitted(CWindow::CENTER, CWindow::CENTER, 800, 600, 1, "Tavmere", "",
                                platform::WS_OVERLAPPED | platform::WS_CAPTION, platform::SW_SHOW, nullptr) != 0)
        {
            state.SkipWithError("the window or the boot failed");
            close(listener);
            return;
        }
        window.Update();
        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            window.Update();
            const auto updated = std::chrono::steady_clock::now();
            window.Draw();
            const auto drawn = std::chrono::steady_clock::now();
            longestUpdate = std::max(longestUpdate, std::chrono::duration<double, std::milli>(updated - start).count());
            longest = std::max(longest, std::chrono::duration<double, std::milli>(drawn - start).count());
            // About the pace of a 60 fps loop, so that the run spans the whole wait.
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        if (window.GetEngine()->GetStatus() != CCaret::STATUS::HTTP)
        {
            state.SkipWithError("the request did not wait");
        }
    }
    state.counters["max_ms"] = longest;
    state.counters["max_update_ms"] = longestUpdate;
    close(listener);
    CInput::ReleaseInstance();
    CDynamicVariables::ReleaseInstance();
}

void BM_FrameWhileASilentServerIsAsked(benchmark::State &state)
{
    FramesWhileARequestWaits(state, "127.0.0.1");
}
BENCHMARK(BM_FrameWhileASilentServerIsAsked)->Iterations(150)->Unit(benchmark::kMillisecond);

void BM_FrameWhileTheHostNameIsLookedUp(benchmark::State &state)
{
    const platform::ResolveFunction previous = platform::SetResolveFunction(&SlowResolve);
    FramesWhileARequestWaits(state, "slow-lookup.test");
    platform::SetResolveFunction(previous);
}
BENCHMARK(BM_FrameWhileTheHostNameIsLookedUp)->Iterations(150)->Unit(benchmark::kMillisecond);

} // namespace
