// Standard output and error written through stdio, each given up at its first failed write.
#include "foundation/StandardStreams.h"

#include <atomic>
#include <cstdio>

namespace tavmere
{

namespace
{

std::atomic<bool> g_outputGone{false};
std::atomic<bool> g_errorGone{false};

bool Write(std::FILE *stream, std::atomic<bool> &gone, const std::string &text)
{
    if (gone.load())
    {
        return false;
    }
    // The flush finds out now whether the reader is there: stdio would otherwise keep the text of a pipe buffered.
    if ((!text.empty() && std::fwrite(text.data(), 1, text.size(), stream) != text.size()) || std::fflush(stream) != 0)
    {
        gone.store(true);
        return false;
    }
    return true;
}

} // namespace

bool WriteStandardOutput(const std::string &text)
{
    return Write(stdout, g_outputGone, text);
}

bool WriteStandardError(const std::string &text)
{
    return Write(stderr, g_errorGone, text);
}

bool IsStandardOutputGone()
{
    return g_outputGone.load();
}

bool IsStandardErrorGone()
{
    return g_errorGone.load();
}

void ResetStandardStreams()
{
    g_outputGone.store(false);
    g_errorGone.store(false);
    std::clearerr(stdout);
    std::clearerr(stderr);
}

} // namespace tavmere
