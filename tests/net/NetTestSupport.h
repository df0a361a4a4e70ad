// Peers for the network tests on loopback: a scripted TCP server on a thread (exact bytes, split writes,
// early closes), the Python web server in http_peer.py, and helpers that drive a client request frame by frame.
#pragma once

#include "net/CHttpSocket.h"
#include "net/CUrl.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace tavmere
{
namespace nettest
{

// How long a wait for a peer's own word (its ready line, its next line) may last: only a guard against a peer that
// never speaks, far past what a loaded machine takes; the wait ends as soon as the line comes.
constexpr int PEER_GUARD_MS = 300000;

inline void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Polls the condition once a millisecond until it holds (true) or the guard has passed (false). The guard only ends
// a test whose state never comes; the wait itself ends as soon as the state is there.
template <class Condition> bool WaitUntil(Condition condition, int guardMs = PEER_GUARD_MS)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(guardMs);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            return condition();
        }
        SleepMs(1);
    }
    return true;
}

// A listening socket on 127.0.0.1 with a port the system chose.
inline int ListenLoopback(uint16_t &port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address));
    listen(fd, 16);
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

// A blocking client socket connected to 127.0.0.1:port (a listener that has not accepted yet still takes it).
inline int ConnectLoopback(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address));
    return fd;
}

// The peer's end of one connection, blocking, with a time limit on every wait.
class CPeerConnection
{
public:
    // written, when given, counts every byte this connection hands to the system.
    explicit CPeerConnection(int fd, std::atomic<size_t> *written = nullptr) : m_fd(fd), m_written(written) {}
    ~CPeerConnection() { Close(); }

    // Reads one request: the header block and as many body bytes as its Content-Length says.
    std::string ReadRequest(int timeoutMs = 3000)
    {
        while (m_buffer.find("\r\n\r\n") == std::string::npos)
        {
            if (!ReadMore(timeoutMs))
            {
                return TakeAll();
            }
        }
        const size_t headEnd = m_buffer.find("\r\n\r\n") + 4;
        size_t bodyLength = 0;
        const std::string head = m_buffer.substr(0, headEnd);
        const size_t field = head.find("Content-Length: ");
        if (field != std::string::npos)
        {
            bodyLength = std::stoul(head.substr(field + 16));
        }
        while (m_buffer.size() < headEnd + bodyLength && ReadMore(timeoutMs))
        {}
        const std::string request = m_buffer.substr(0, headEnd + bodyLength);
        m_buffer.erase(0, request.size());
        return request;
    }

    // Everything until the client closes or the time limit passes.
    std::string ReadUntilClosed(int timeoutMs = 3000)
    {
        while (ReadMore(timeoutMs))
        {}
        return TakeAll();
    }

    void Write(const std::string &bytes)
    {
        size_t done = 0;
        while (done < bytes.size())
        {
            const ssize_t n = send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
            {
                return;
            }
            done += static_cast<size_t>(n);
            if (m_written != nullptr)
            {
                *m_written += static_cast<size_t>(n);
            }
        }
    }

    // Writes the bytes in pieces, pausing between them so that the client reads each piece on its own.
    void WriteInPieces(const std::vector<std::string> &pieces, int pauseMs = 30)
    {
        for (const std::string &piece : pieces)
        {
            Write(piece);
            SleepMs(pauseMs);
        }
    }

    void Close()
    {
        if (m_fd >= 0)
        {
            close(m_fd);
            m_fd = -1;
        }
    }

    int Fd() const { return m_fd; }

private:
    bool ReadMore(int timeoutMs)
    {
        pollfd entry{m_fd, POLLIN, 0};
        if (poll(&entry, 1, timeoutMs) <= 0)
        {
            return false;
        }
        char chunk[65536];
        const ssize_t n = recv(m_fd, chunk, sizeof(chunk), 0);
        if (n <= 0)
        {
            return false;
        }
        m_buffer.append(chunk, static_cast<size_t>(n));
        return true;
    }

    std::string TakeAll()
    {
        std::string all;
        all.swap(m_buffer);
        return all;
    }

    int m_fd;
    std::atomic<size_t> *m_written;
    std::string m_buffer;
};

// A loopback server that runs the script for each connection it accepts, one after another, on its own
// thread. What the scripts read is kept in requests.
class CScriptedServer
{
public:
    using Script = std::function<void(CPeerConnection &, int connectionIndex)>;

    explicit CScriptedServer(Script script) : m_script(std::move(script))
    {
        m_listener = ListenLoopback(m_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~CScriptedServer()
    {
        m_stop = true;
        m_thread.join();
        close(m_listener);
    }

    uint16_t Port() const { return m_port; }
    int Connections() const { return m_connections; }
    // The bytes the scripts have written with Write (and WriteInPieces) so far, on all connections.
    size_t Written() const { return m_written; }
    // Waits for the scripts' word that they have written this many bytes in all; false when the guard passed first.
    bool WaitUntilWritten(size_t bytes) const
    {
        return WaitUntil([&] { return m_written >= bytes; });
    }

    void Record(const std::string &request)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(request);
    }
    std::vector<std::string> Requests()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }

private:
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
            if (fd < 0)
            {
                continue;
            }
            CPeerConnection connection(fd, &m_written);
            m_script(connection, m_connections++);
        }
    }

    Script m_script;
    uint16_t m_port = 0;
    int m_listener = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::atomic<size_t> m_written{0};
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<std::string> m_requests;
};

// Waits until the client's connection holds at least this many received bytes that no read has taken yet (the
// system's count), so that the next read meets them all; false when the guard passed first.
inline bool WaitUntilWaiting(const CClientSocket &socket, uint32_t bytes)
{
    return WaitUntil([&] { return socket.GetBytesWaiting() >= bytes; });
}

// A child process with its standard output on a pipe; terminated and reaped when the object goes.
class CChildProcess
{
public:
    explicit CChildProcess(const std::vector<std::string> &arguments)
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
        {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        std::vector<char *> argv;
        for (const std::string &argument : arguments)
        {
            argv.push_back(const_cast<char *>(argument.c_str()));
        }
        argv.push_back(nullptr);
        if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        m_output = fds[0];
    }
    ~CChildProcess()
    {
        Terminate();
        if (m_output >= 0)
        {
            close(m_output);
        }
    }

    bool Started() const { return m_pid > 0; }

    // One line of the child's output (without its line feed); "" when the child closed its output first or no
    // byte came within the time limit.
    std::string ReadLine(int timeoutMs = PEER_GUARD_MS)
    {
        for (;;)
        {
            const size_t end = m_buffer.find('\n');
            if (end != std::string::npos)
            {
                const std::string line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                return line;
            }
            pollfd entry{m_output, POLLIN, 0};
            if (poll(&entry, 1, timeoutMs) <= 0)
            {
                return "";
            }
            char chunk[4096];
            const ssize_t n = read(m_output, chunk, sizeof(chunk));
            if (n <= 0)
            {
                return "";
            }
            m_buffer.append(chunk, static_cast<size_t>(n));
        }
    }

    // Everything the child writes until it closes its output (or the time limit passes).
    std::string ReadAll(int timeoutMs = PEER_GUARD_MS)
    {
        for (;;)
        {
            pollfd entry{m_output, POLLIN, 0};
            char chunk[4096];
            if (poll(&entry, 1, timeoutMs) <= 0)
            {
                break;
            }
            const ssize_t n = read(m_output, chunk, sizeof(chunk));
            if (n <= 0)
            {
                break;
            }
            m_buffer.append(chunk, static_cast<size_t>(n));
        }
        std::string all;
        all.swap(m_buffer);
        return all;
    }

    // Waits for the child to end by itself; its exit status, or -1 when it did not end in time (or was
    // already reaped).
    int Wait(int timeoutMs = PEER_GUARD_MS)
    {
        for (int waited = 0; m_pid > 0; waited += 5)
        {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid)
            {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            if (waited >= timeoutMs)
            {
                break;
            }
            SleepMs(5);
        }
        return -1;
    }

    void Terminate()
    {
        if (m_pid > 0)
        {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
    }

private:
    pid_t m_pid = -1;
    int m_output = -1;
    std::string m_buffer;
};

// The Python web server of http_peer.py, shared by a test suite. It is ready once it has said so with its port
// ("ready <port>"): a loaded machine only makes that line come later. The port is 0 when the peer ended or
// said something else.
class CPythonPeer
{
public:
    CPythonPeer() : m_process({"python3", TAVMERE_TEST_SOURCE_DIR "/net/http_peer.py"})
    {
        const std::string line = m_process.ReadLine(PEER_GUARD_MS);
        const std::string prefix = "ready ";
        if (line.compare(0, prefix.size(), prefix) == 0)
        {
            const unsigned long port = std::strtoul(line.c_str() + prefix.size(), nullptr, 10);
            m_port = port <= 65535 ? static_cast<uint16_t>(port) : 0;
        }
    }
    uint16_t Port() const { return m_port; }
    std::string Url(const std::string &path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

private:
    CChildProcess m_process;
    uint16_t m_port = 0;
};

// The end of one request driven the way the engine drives it: each "frame" flushes while the request is
// queued and reads after, with a 1 ms pause between frames.
struct SResult
{
    bool failed = false;
    bool timedOut = false;
    int errorCode = 0;
    int systemError = 0;
    int status = 0;
    std::string body;
    uint32_t length = 0;
    int frames = 0;
};

inline SResult RunToEnd(CHttpSocket &http, bool download = false, int timeoutMs = PEER_GUARD_MS)
{
    SResult result;
    const auto start = std::chrono::steady_clock::now();
    for (;;)
    {
        ++result.frames;
        bool failed = false;
        if (http.GetSendQueueSize() != 0)
        {
            failed = http.Flush();
        }
        else
        {
            std::unique_ptr<char[]> body;
            uint32_t length = 0;
            failed = http.Receive(body, &length);
            if (!failed && (body || (download && length != 0)))
            {
                result.body = body ? std::string(body.get(), length) : "";
                result.length = length;
                result.status = http.GetStatusCode();
                return result;
            }
        }
        if (failed)
        {
            result.failed = true;
            result.errorCode = http.GetErrorCode();
            result.systemError = http.GetSystemError();
            result.status = http.GetStatusCode();
            return result;
        }
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(timeoutMs))
        {
            result.timedOut = true;
            return result;
        }
        SleepMs(1);
    }
}

// A GET of the URL in async mode, run to its end (or given up after timeoutMs).
inline SResult Fetch(const std::string &url, const std::string &downloadFile = "", int timeoutMs = PEER_GUARD_MS)
{
    const CUrl parsed(url);
    CHttpSocket http(parsed);
    http.SetAsync(true);
    if (!downloadFile.empty())
    {
        http.SetDownloadFile(downloadFile);
    }
    if (http.Get(parsed.GetPathAndQuery()))
    {
        SResult result;
        result.failed = true;
        result.errorCode = http.GetErrorCode();
        return result;
    }
    return RunToEnd(http, !downloadFile.empty(), timeoutMs);
}

inline std::vector<std::string> SplitFields(const std::string &line, char separator = '\t')
{
    std::vector<std::string> fields;
    std::string field;
    std::istringstream stream(line);
    while (std::getline(stream, field, separator))
    {
        fields.push_back(field);
    }
    if (!line.empty() && line.back() == separator)
    {
        fields.push_back("");
    }
    return fields;
}

inline std::vector<std::string> Lines(const std::string &text)
{
    return SplitFields(text, '\n');
}

inline std::string FromHex(const std::string &hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
    {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

inline std::string ToHex(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes)
    {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

} // namespace nettest
} // namespace tavmere
