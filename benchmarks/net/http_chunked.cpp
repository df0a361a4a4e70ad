// How many frames (Receive calls, one a frame) and how much time the HTTP client needs for 1 MiB from a loopback
// server: in 1 KiB chunks, and with a Content-Length, the server writing each piece as soon as it can.
#include "net/CHttpSocket.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

using namespace tavmere;

namespace
{

constexpr size_t kBody = 1024 * 1024;
constexpr size_t kChunk = 1024;

// A loopback listener whose thread answers one request per connection, then closes it.
class CAnswerServer
{
public:
    explicit CAnswerServer(bool chunked) : m_chunked(chunked)
    {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof(address));
        listen(m_listener, 16);
        socklen_t size = sizeof(address);
        getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &size);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~CAnswerServer()
    {
        m_stop = true;
        m_thread.join();
        close(m_listener);
    }
    uint16_t Port() const { return m_port; }

private:
    static void Write(int fd, const std::string &bytes)
    {
        size_t done = 0;
        while (done < bytes.size())
        {
            const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
            {
                return;
            }
            done += static_cast<size_t>(n);
        }
    }

    void Run()
    {
        while (!m_stop)
        {
            pollfd entry{m_listener, POLLIN, 0};
            if (poll(&entry, 1, 20) <= 0)
            {
                continue;
            }
            const int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            char request[4096];
            if (fd < 0 || recv(fd, request, sizeof(request), 0) <= 0)
            {
                if (fd >= 0)
                {
                    close(fd);
                }
                continue;
            }
            if (m_chunked)
            {
                Write(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
                char line[16];
                std::snprintf(line, sizeof(line), "%zx\r\n", kChunk);
                const std::string chunk = line + std::string(kChunk, 'c') + "\r\n";
                for (size_t sent = 0; sent < kBody; sent += kChunk)
                {
                    Write(fd, chunk);
                }
                Write(fd, "0\r\n\r\n");
            }
            else
            {
                Write(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kBody) + "\r\n\r\n");
                Write(fd, std::string(kBody, 'c'));
            }
            char rest[64];
            recv(fd, rest, sizeof(rest), 0);
            close(fd);
        }
    }

    bool m_chunked;
    int m_listener = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

void Download(benchmark::State &state, bool chunked)
{
    CAnswerServer server(chunked);
    int64_t frames = 0;
    int64_t requests = 0;
    for (auto _ : state)
    {
        CHttpSocket http("127.0.0.1", server.Port());
        http.SetAsync(true);
        http.SetTimeout(5000);
        if (http.Get("/"))
        {
            state.SkipWithError("the request could not start");
            return;
        }
        for (;;)
        {
            ++frames;
            if (http.GetSendQueueSize() != 0)
            {
                if (http.Flush())
                {
                    state.SkipWithError("sending failed");
                    return;
                }
                continue;
            }
            std::unique_ptr<char[]> body;
            uint32_t length = 0;
            if (http.Receive(body, &length))
            {
                state.SkipWithError("receiving failed");
                return;
            }
            if (body)
            {
                benchmark::DoNotOptimize(body.get());
                break;
            }
            // A short pause between frames, so that the count shows the reader and not the pace of the frames.
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        ++requests;
    }
    state.counters["frames_per_request"] = static_cast<double>(frames) / static_cast<double>(requests);
    state.SetBytesProcessed(requests * static_cast<int64_t>(kBody));
}

void BM_MebibyteInKibibyteChunks(benchmark::State &state)
{
    Download(state, true);
}
BENCHMARK(BM_MebibyteInKibibyteChunks)->Unit(benchmark::kMillisecond);

void BM_MebibyteWithContentLength(benchmark::State &state)
{
    Download(state, false);
}
BENCHMARK(BM_MebibyteWithContentLength)->Unit(benchmark::kMillisecond);

} // namespace
