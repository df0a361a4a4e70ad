// Sleeping until another thread changes a word: the waiting side of the engine's worker threads, so that a thread
// with nothing to do costs no processor time.
#pragma once

#include <atomic>
#include <cstdint>

namespace tavmere
{
namespace platform
{

// Sleeps while word still holds expected, until WakeWord is called on it; may also return early for no reason,
// so the caller looks at what it waits for again.
void WaitOnWord(const std::atomic<uint32_t> &word, uint32_t expected);
// Wakes every thread sleeping in WaitOnWord on word.
void WakeWord(std::atomic<uint32_t> &word);

} // namespace platform
} // namespace tavmere
