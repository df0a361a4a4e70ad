// Named pipes for tests of code that must never block on one: a FIFO opened the usual way waits for its
// other end, so a fault shows as a hang. The probe turns that hang into a failed check.
#pragma once

#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

namespace tavmere
{
namespace testing
{

// Makes a FIFO at path (relative to the current directory); false when the file system has none.
inline bool MakeFifo(const std::string &path)
{
    return mkfifo(path.c_str(), 0600) == 0;
}

// Runs action and tells whether it returned within the limit. When it is still waiting on the FIFO, the
// FIFO's other end is opened and closed once, which releases a blocked open (reads then see the end of
// the file), so that the test can report the fault instead of hanging. A blocked open never returns by
// itself, so the limit is only a guard, long enough for an action that does not block to end on a machine
// with every processor busy.
template <typename Action>
bool FinishesWithoutBlocking(const std::string &fifo, Action action,
                             std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    auto done = std::async(std::launch::async, action);
    if (done.wait_for(limit) == std::future_status::ready)
    {
        done.get();
        return true;
    }
    const int other = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    if (other >= 0)
    {
        close(other);
    }
    done.wait();
    return false;
}

} // namespace testing
} // namespace tavmere
