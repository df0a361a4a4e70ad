// Shared memory and named events over POSIX shm_open and named semaphores.
#include "platform/SharedMemory.h"

#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace tavmere
{
namespace platform
{

// POSIX object names take one leading slash and no other, so "a/b" becomes "/a_b".
std::string SharedObjectName(const std::string &name)
{
    std::string result = "/";
    for (char c : name)
    {
        result += c == '/' ? '_' : c;
    }
    return result;
}

CSharedMemory::~CSharedMemory()
{
    Close();
}

bool CSharedMemory::Create(const std::string &name, uint32_t size)
{
    Close();
    // A zero size is refused before any object is made.
    if (size == 0)
    {
        return false;
    }
    const std::string systemName = SharedObjectName(name);
    // A leftover object of the same name is removed so that O_EXCL can succeed; processes that
    // already mapped it keep that old memory.
    shm_unlink(systemName.c_str());
    const int fd = shm_open(systemName.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        return false;
    }
    void *data = MAP_FAILED;
    if (ftruncate(fd, static_cast<off_t>(size)) == 0)
    {
        data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    // The mapping stays valid after its descriptor is closed.
    close(fd);
    if (data == MAP_FAILED)
    {
        // On failure the creator removes the name it made, so no empty object is left behind.
        shm_unlink(systemName.c_str());
        return false;
    }
    m_name = systemName;
    m_data = static_cast<uint8_t *>(data);
    m_size = size;
    m_owner = true;
    return true;
}

bool CSharedMemory::Open(const std::string &name)
{
    Close();
    const std::string systemName = SharedObjectName(name);
    const int fd = shm_open(systemName.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0)
    {
        return false;
    }
    struct stat info
    {};
    void *data = MAP_FAILED;
    // Only objects owned by the effective user, non-empty and small enough for uint32_t are
    // mapped, with the size taken from the object itself.
    if (fstat(fd, &info) == 0 && info.st_uid == geteuid() && info.st_size > 0 && info.st_size <= 0xFFFFFFFFLL)
    {
        data = mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    close(fd);
    if (data == MAP_FAILED)
    {
        return false;
    }
    m_name = systemName;
    m_data = static_cast<uint8_t *>(data);
    m_size = static_cast<uint32_t>(info.st_size);
    m_owner = false;
    return true;
}

void CSharedMemory::Close()
{
    if (m_data != nullptr)
    {
        munmap(m_data, m_size);
    }
    // Only the creator removes the name; other processes' mappings stay valid until they unmap.
    // Calling Close on a closed object does nothing.
    if (m_owner)
    {
        shm_unlink(m_name.c_str());
    }
    m_data = nullptr;
    m_size = 0;
    m_owner = false;
    m_name.clear();
}

CNamedEvent::~CNamedEvent()
{
    Close();
}

bool CNamedEvent::Create(const std::string &name)
{
    Close();
    const std::string systemName = SharedObjectName(name);
    // The same removal as in CSharedMemory::Create, and the semaphore starts at 0, that is, unset.
    sem_unlink(systemName.c_str());
    sem_t *semaphore = sem_open(systemName.c_str(), O_CREAT | O_EXCL, 0600, 0u);
    if (semaphore == SEM_FAILED)
    {
        return false;
    }
    m_name = systemName;
    m_semaphore = semaphore;
    m_owner = true;
    return true;
}

bool CNamedEvent::Open(const std::string &name)
{
    Close();
    const std::string systemName = SharedObjectName(name);
    // Flags of 0 open only an existing semaphore.
    sem_t *semaphore = sem_open(systemName.c_str(), 0);
    if (semaphore == SEM_FAILED)
    {
        return false;
    }
    m_name = systemName;
    m_semaphore = semaphore;
    m_owner = false;
    return true;
}

void CNamedEvent::Close()
{
    if (m_semaphore != nullptr)
    {
        sem_close(static_cast<sem_t *>(m_semaphore));
    }
    if (m_owner)
    {
        sem_unlink(m_name.c_str());
    }
    m_semaphore = nullptr;
    m_owner = false;
    m_name.clear();
}

void CNamedEvent::Set()
{
    if (m_semaphore == nullptr)
    {
        return;
    }
    sem_t *semaphore = static_cast<sem_t *>(m_semaphore);
    // An event is either set or not: a semaphore that already holds a count is not raised further. Each
    // event has one setter (the request side or the reply side), so nobody raises it in between.
    int value = 0;
    if (sem_getvalue(semaphore, &value) == 0 && value > 0)
    {
        return;
    }
    sem_post(semaphore);
}

bool CNamedEvent::TryWait(uint32_t timeoutMilliseconds)
{
    if (m_semaphore == nullptr)
    {
        return false;
    }
    sem_t *semaphore = static_cast<sem_t *>(m_semaphore);
    // A zero timeout only polls: a signal retries, and any other failure (no count) gives false. A
    // successful wait takes the count, so the event resets itself.
    if (timeoutMilliseconds == 0)
    {
        while (sem_trywait(semaphore) != 0)
        {
            if (errno != EINTR)
            {
                return false;
            }
        }
        return true;
    }
    timespec deadline{};
    // sem_timedwait takes an absolute CLOCK_REALTIME deadline: 5.9 s plus 1500 ms gives 6 s and
    // 1.4e9 ns, carried to 7.4 s.
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += static_cast<time_t>(timeoutMilliseconds / 1000u);
    deadline.tv_nsec += static_cast<long>(timeoutMilliseconds % 1000u) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L)
    {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    // A signal restarts the wait with the same deadline, so the total wait does not grow; a
    // timeout gives false.
    while (sem_timedwait(semaphore, &deadline) != 0)
    {
        if (errno != EINTR)
        {
            return false;
        }
    }
    return true;
}

} // namespace platform
} // namespace tavmere
