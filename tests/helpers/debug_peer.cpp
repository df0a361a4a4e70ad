// A debugger for the engine's log channel, written straight on POSIX shared memory and named semaphores
// (not on the engine's own channel class, so that the tests check the engine against an independent peer).
// It creates the channel, prints each message the engine sends and answers it, and ends on "EXIT".
//
//   tavmere_debug_peer [--hex] [--no-reply] [--size BYTES] [CHANNEL]
//
// CHANNEL defaults to "Tavmere_Debug". Messages are printed as text up to their NUL, or with --hex as
// "message <length> <hex bytes>". --no-reply prints what arrives but never answers, as a debugger that hangs. Objects:
// shared memory "/<CHANNEL>_map", semaphores "/<CHANNEL>_server" (set by the engine when a message is written) and
// "/<CHANNEL>_client" (set here when the reply is written); a message is a 4-byte little-endian length at offset 0 and
// the bytes from offset 4.
#include <fcntl.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace
{

volatile sig_atomic_t g_stop = 0;

void OnSignal(int)
{
    g_stop = 1;
}

uint32_t ReadLe32(const unsigned char *bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

} // namespace

int main(int argc, char **argv)
{
    std::string channel = "Tavmere_Debug";
    bool hex = false;
    bool reply = true;
    uint32_t size = 65536;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument == "--hex")
        {
            hex = true;
        }
        else if (argument == "--no-reply")
        {
            reply = false;
        }
        else if (argument == "--size" && i + 1 < argc)
        {
            size = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        }
        else
        {
            channel = argument;
        }
    }
    if (size < 4)
    {
        std::fprintf(stderr, "the mapping needs at least 4 bytes\n");
        return 2;
    }
    signal(SIGTERM, OnSignal);
    signal(SIGINT, OnSignal);

    const std::string mapName = "/" + channel + "_map";
    const std::string serverName = "/" + channel + "_server";
    const std::string clientName = "/" + channel + "_client";
    shm_unlink(mapName.c_str());
    sem_unlink(serverName.c_str());
    sem_unlink(clientName.c_str());
    const int fd = shm_open(mapName.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
    if (fd < 0 || ftruncate(fd, size) != 0)
    {
        std::perror("shm_open");
        return 1;
    }
    auto *block = static_cast<unsigned char *>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    close(fd);
    sem_t *server = sem_open(serverName.c_str(), O_CREAT | O_EXCL, 0600, 0u);
    sem_t *client = sem_open(clientName.c_str(), O_CREAT | O_EXCL, 0600, 0u);
    if (block == MAP_FAILED || server == SEM_FAILED || client == SEM_FAILED)
    {
        std::perror("channel");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    while (!g_stop)
    {
        timespec deadline{};
        clock_gettime(CLOCK_REALTIME, &deadline);
        deadline.tv_nsec += 20 * 1000 * 1000;
        if (deadline.tv_nsec >= 1000000000L)
        {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
        if (sem_timedwait(server, &deadline) != 0)
        {
            continue;
        }
        uint32_t length = ReadLe32(block);
        if (length > size - 4)
        {
            length = size - 4;
        }
        const std::string message(reinterpret_cast<const char *>(block + 4), length);
        if (hex)
        {
            std::printf("message %u ", length);
            for (unsigned char c : message)
            {
                std::printf("%02x", c);
            }
            std::printf("\n");
        }
        else
        {
            std::printf("%s", message.c_str());
        }
        std::fflush(stdout);
        if (reply)
        {
            sem_post(client);
        }
        if (message == std::string("EXIT", 5))
        {
            break;
        }
    }
    munmap(block, size);
    sem_close(server);
    sem_close(client);
    shm_unlink(mapName.c_str());
    sem_unlink(serverName.c_str());
    sem_unlink(clientName.c_str());
    return 0;
}
