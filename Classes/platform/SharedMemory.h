// Named shared memory and named auto-reset events between processes of one user, for the debugger channel:
// POSIX shared memory objects and named semaphores, named after the channel as the debugger names them.
#pragma once

#include <cstdint>
#include <string>

namespace tavmere
{
namespace platform
{

// A named block of shared memory, mapped whole for reading and writing while the object lives. The side
// that creates it removes the name when it is destroyed (a later creator starts afresh); the side that
// opens it only unmaps.
class CSharedMemory
{
public:
    CSharedMemory() = default;
    ~CSharedMemory();
    CSharedMemory(const CSharedMemory &) = delete;
    CSharedMemory &operator=(const CSharedMemory &) = delete;

    // Creates the block (size bytes, zero-filled, readable and writable by this user only), replacing a
    // stale one of the same name. False on failure.
    bool Create(const std::string &name, uint32_t size);
    // Opens a block that another process created. Refused (false) when it does not exist, is empty, or
    // belongs to another user: the engine hands its log only to the user's own debugger.
    bool Open(const std::string &name);
    void Close();

    uint8_t *GetData() const { return m_data; }
    uint32_t GetSize() const { return m_size; }

private:
    std::string m_name;
    uint8_t *m_data = nullptr;
    uint32_t m_size = 0;
    bool m_owner = false;
};

// A named event that resets itself when a waiter takes it: setting it twice before a wait leaves it set
// once, as with the events of the original platform.
class CNamedEvent
{
public:
    CNamedEvent() = default;
    ~CNamedEvent();
    CNamedEvent(const CNamedEvent &) = delete;
    CNamedEvent &operator=(const CNamedEvent &) = delete;

    // Creates the event not set, replacing a stale one of the same name.
    bool Create(const std::string &name);
    bool Open(const std::string &name);
    void Close();

    bool IsOpen() const { return m_semaphore != nullptr; }
    void Set();
    // Takes the event when it is set (resetting it); false at once when it is not. With a time-out, waits
    // up to that many milliseconds.
    bool TryWait(uint32_t timeoutMilliseconds = 0);

private:
    std::string m_name;
    void *m_semaphore = nullptr;
    bool m_owner = false;
};

// The system name for a channel object's name: POSIX names start with a single '/'.
std::string SharedObjectName(const std::string &name);

} // namespace platform
} // namespace tavmere
