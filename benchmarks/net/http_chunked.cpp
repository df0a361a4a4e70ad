// How many frames (Receive calls, one a frame) and how much time the HTTP client needs for 1 MiB from a loopback
// server: in 1 KiB chunks, and with a Content-Length, the server writing each piece as soon as it can.
#include "net/CHttpSocket.h"

// The tests' scripted loopback server; its header names the tests' folder for their Python peer.
#define TAVMERE_TEST_SOURCE_DIR TAVMERE_SOURCE_DIR "/tests"
#include "../../tests/net/NetTestSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

using namespace tavmere;
using namespace tavmere::nettest;

namespace
{

constexpr size_t kBody = 1024 * 1024;
constexpr size_t kChunk = 1024;

// The answer to every request: 1 MiB in 1 KiB chunks, or with a Content-Length.
CScriptedServer::Script Answer(bool chunked)
{
    return [chunked](CPeerConnection &connection, int) {
        connection.ReadRequest();
        if (chunked)
        {
            connection.Write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
            char line[16];
            std::snprintf(line, sizeof(line), "%zx\r\n", kChunk);
            const std::string chunk = line + std::string(kChunk, 'c') + "\r\n";
            for (size_t sent = 0; sent < kBody; sent += kChunk)
            {
                connection.Write(chunk);
            }
            connection.Write("0\r\n\r\n");
        }
        else
        {
            connection.Write("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kBody) + "\r\n\r\n");
            connection.Write(std::string(kBody, 'c'));
        }
    };
}

void Download(benchmark::State &state, bool chunked)
{
    CScriptedServer server(Answer(chunked));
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
