// Cost of the debug server's once-per-frame poll with 64 idle keep-alive connections open, and how many
// requests per second it answers on loopback.
//
// BM_ServeForLoadGenerator serves an outside load generator (wrk) when TAVMERE_BENCH_SERVE_PORT is set:
// TAVMERE_BENCH_SERVE_SECONDS (default 10) long, polled at TAVMERE_BENCH_SERVE_HZ frames per second
// (default 60; 0 polls without pause). Without the variable it is skipped.
#include "net/CActorFactory.h"
#include "net/CHttpActor.h"
#include "net/CServerSocket.h"
#include "platform/Clock.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace tavmere;

namespace
{

// Counts the GETs that every page actor has answered. BM_ServeForLoadGenerator zeroes it at the
// start of its round and divides it by the seconds served.
std::atomic<uint64_t> g_answered{0};

// Answers every GET with a short page, keeping the connection open, as a browser polling a variable sees.
class CPageActor : public CHttpActor
{
public:
    using CHttpActor::CHttpActor;
    void OnGet(const std::string &) override
    {
        static const char page[] = "{\n\t\"g.flag\": \"1\"\n}\n";
        // sizeof less one leaves out the terminating NUL, so the body is the 19 bytes of the page,
        // and the client's Content-Length check expects exactly those.
        ReplyOk(page, sizeof(page) - 1);
        ++g_answered;
    }
    // POSTs get an empty 200 and are not counted in g_answered.
    void OnPost(const std::string &, const char *, uint32_t) override { Reply("200", "", 0, true); }
};

class CPageFactory : public CActorFactory
{
public:
    // The server calls this for each accepted socket, so every connection gets the same page
    // actor.
    CActor *Create(platform::SocketHandle socket, const std::string &peerAddress) override
    {
        return new CPageActor(socket, peerAddress);
    }
};

int Connect(uint16_t port)
{
    // A plain blocking socket on the loopback address; the client side never sets non-blocking
    // mode, and reads use MSG_DONTWAIT instead.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address));
    return fd;
}

// HTTP/1.1 with no Connection header keeps the connection open after each reply; senders pass
// sizeof less one to leave out the NUL.
const char kRequest[] = "GET /var/g.flag HTTP/1.1\r\nHost: localhost\r\n\r\n";

// Reads one reply (its header block and the Content-Length bytes after it) while the server is polled.
bool ReadReply(int fd, CServerSocket *server)
{
    std::string received;
    // With a server, each try polls it once and then reads without waiting, so one thread drives
    // both ends; after 100000 tries it gives up.
    for (int i = 0; i < 100000; ++i)
    {
        if (server != nullptr)
        {
            server->Update();
        }
        char chunk[4096];
        const ssize_t n = recv(fd, chunk, sizeof(chunk), MSG_DONTWAIT);
        if (n > 0)
        {
            received.append(chunk, static_cast<size_t>(n));
            const size_t end = received.find("\r\n\r\n");
            const size_t field = received.find("Content-Length: ");
            // 16 is the length of "Content-Length: ", and stoul stops at the following CR. For
            // example, with the blank line at offset 80 and a 19-byte body, the reply is complete
            // at 80 + 4 + 19 = 103 bytes.
            if (end != std::string::npos && field != std::string::npos &&
                received.size() >= end + 4 + std::stoul(received.substr(field + 16)))
            {
                return true;
            }
        }
        else if (n == 0)
        {
            // Zero from recv means the server closed the connection, so no reply can come.
            return false;
        }
        else if (server == nullptr)
        {
            // Without a server, another thread polls it; this waits up to one second for data
            // instead of spinning.
            pollfd entry{fd, POLLIN, 0};
            poll(&entry, 1, 1000);
        }
    }
    return false;
}

void BM_ServerPoll_64IdleKeepAlive(benchmark::State &state)
{
    CServerSocket server(std::make_shared<CPageFactory>(), 0);
    // Port 0 lets the system pick a free port, which is read back after this first poll.
    server.Update();
    const uint16_t port = server.GetListeningPort();
    std::vector<int> clients;
    for (size_t i = 0; i < CServerSocket::kMaxActors; ++i)
    {
        const int fd = Connect(port);
        send(fd, kRequest, sizeof(kRequest) - 1, MSG_NOSIGNAL);
        // The reply is read before the next connection opens, so each socket has been accepted and
        // has its actor before the timing starts.
        if (!ReadReply(fd, &server))
        {
            state.SkipWithError("a connection was not answered");
            return;
        }
        clients.push_back(fd);
    }
    if (server.GetActorCount() != CServerSocket::kMaxActors)
    {
        state.SkipWithError("not every connection became an actor");
        return;
    }
    for (auto _ : state)
    {
        // Only Update is timed, with every connection open and idle.
        benchmark::DoNotOptimize(server.Update());
    }
    state.counters["connections"] = static_cast<double>(server.GetActorCount());
    for (int fd : clients)
    {
        close(fd);
    }
}

// One client thread sends keep-alive requests one after another; the server is polled without pause.
void BM_ServerRequests_Unpaced(benchmark::State &state)
{
    CServerSocket server(std::make_shared<CPageFactory>(), 0);
    server.Update();
    const uint16_t port = server.GetListeningPort();
    // One client thread and connection per argument: 1 or 8.
    const int connections = static_cast<int>(state.range(0));
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> completed{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < connections; ++c)
    {
        clients.emplace_back([&] {
            const int fd = Connect(port);
            while (!stop)
            {
                send(fd, kRequest, sizeof(kRequest) - 1, MSG_NOSIGNAL);
                if (!ReadReply(fd, nullptr))
                {
                    break;
                }
                ++completed;
            }
            close(fd);
        });
    }
    // Requests completed before the timed loop are left out of the rate.
    const uint64_t start = completed;
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        server.Update();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const uint64_t done = completed - start;
    // Threads check stop only between requests, so one that is mid-request still needs its reply
    // before it can be joined.
    stop = true;
    for (int i = 0; i < 1000; ++i)
    {
        server.Update(); // lets the clients' last requests finish
    }
    for (auto &client : clients)
    {
        client.join();
    }
    state.counters["requests_per_second"] = static_cast<double>(done) / seconds;
}

void BM_ServeForLoadGenerator(benchmark::State &state)
{
    const char *portText = std::getenv("TAVMERE_BENCH_SERVE_PORT");
    if (portText == nullptr)
    {
        state.SkipWithError("set TAVMERE_BENCH_SERVE_PORT to serve a load generator");
        return;
    }
    const char *secondsText = std::getenv("TAVMERE_BENCH_SERVE_SECONDS");
    const char *hzText = std::getenv("TAVMERE_BENCH_SERVE_HZ");
    // atof and atoi give 0 for text they cannot read; an hz of 0 polls without sleeping.
    const double seconds = secondsText != nullptr ? std::atof(secondsText) : 10.0;
    const int hz = hzText != nullptr ? std::atoi(hzText) : 60;
    CServerSocket server(std::make_shared<CPageFactory>(), static_cast<uint16_t>(std::atoi(portText)));
    uint64_t frames = 0;
    uint64_t pollMicroseconds = 0;
    uint64_t worstPoll = 0;
    for (auto _ : state)
    {
        g_answered = 0;
        const auto begin = std::chrono::steady_clock::now();
        // next advances from begin in fixed steps: at 60 Hz it moves 1000000 / 60 = 16666
        // microseconds each frame. A slow poll shortens the next sleep, and sleep_until returns at
        // once when next has already passed.
        auto next = begin;
        while (std::chrono::steady_clock::now() - begin < std::chrono::duration<double>(seconds))
        {
            const uint64_t before = platform::GetMicroseconds();
            server.Update();
            const uint64_t spent = platform::GetMicroseconds() - before;
            pollMicroseconds += spent;
            worstPoll = spent > worstPoll ? spent : worstPoll;
            ++frames;
            if (hz > 0)
            {
                next += std::chrono::microseconds(1000000 / hz);
                std::this_thread::sleep_until(next);
            }
        }
    }
    // Divided by the configured seconds, not by the measured time.
    state.counters["requests_per_second"] = static_cast<double>(g_answered) / seconds;
    // If the seconds are 0, no frame runs, and the mean is reported as 0.
    state.counters["mean_poll_us"] = frames != 0 ? static_cast<double>(pollMicroseconds) / frames : 0.0;
    state.counters["worst_poll_us"] = static_cast<double>(worstPoll);
}

} // namespace

BENCHMARK(BM_ServerPoll_64IdleKeepAlive)->Unit(benchmark::kMicrosecond);
// Real time, because the clients work on other threads while this thread only polls.
BENCHMARK(BM_ServerRequests_Unpaced)->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond)->UseRealTime();
// One round, which itself lasts the configured seconds.
BENCHMARK(BM_ServeForLoadGenerator)->Iterations(1)->Unit(benchmark::kMillisecond);
