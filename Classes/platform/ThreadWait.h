// Sleeping until another thread changes a word: the waiting side of the engine's worker threads, so that a thread
// with nothing to do costs no processor time.
#pragma once

#include <atomic>
#include <climits>
#include <cstdint>

namespace tavmere
{
namespace platform
{

// Sleeps while word still holds expected, until WakeWord is called on it; may also return early for no reason,
// so the caller looks at what it waits for again.
void WaitOnWord(const std::atomic<uint32_t> &word, uint32_t expected);
// Wakes up to count of the threads sleeping in WaitOnWord on word, every one by default.
void WakeWord(std::atomic<uint32_t> &word, int count = INT_MAX);

} // namespace platform
} // namespace tavmere
