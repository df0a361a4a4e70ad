// The engine's log: formatting and the replaceable sink.
#include "foundation/Log.h"

#include "foundation/MessageGloss.h"
#include "foundation/StandardStreams.h"

#include <cstdarg>
#include <cstdio>

namespace tavmere
{

namespace
{

// Enough for everything said before a game's log exists (start-up, renderer and sound device choice).
constexpr size_t PENDING_LINE_LIMIT = 256;

// Formats each line into a stack buffer and hands it to the sink set by SetLogSink. With no sink,
// errors go straight to standard error with their English gloss. Other lines are queued, dropping
// the oldest beyond 256, until TakePendingLogLines swaps the queue out and leaves it empty. The
// sink and the queue are function-local statics.
LogSink &CurrentSink()
{
    static LogSink sink;
    return sink;
}

std::vector<std::pair<int, std::string>> &PendingLines()
{
    static std::vector<std::pair<int, std::string>> lines;
    return lines;
}

} // namespace

void SetLogSink(LogSink sink)
{
    CurrentSink() = std::move(sink);
}

void Log(int level, const char *format, ...)
{
    // vsnprintf cuts an overlong message to 10239 bytes plus the terminator instead of writing
    // past the buffer.
    char buffer[10240];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);

    const LogSink &sink = CurrentSink();
    if (sink)
    {
        sink(level, buffer);
    }
    else if (level == LOG_ERROR)
    {
        WriteStandardError(WithMessageGloss(buffer) + "\n");
    }
    else
    {
        auto &pending = PendingLines();
        if (pending.size() >= PENDING_LINE_LIMIT)
        {
            pending.erase(pending.begin());
        }
        pending.emplace_back(level, buffer);
    }
}

std::vector<std::pair<int, std::string>> TakePendingLogLines()
{
    std::vector<std::pair<int, std::string>> lines;
    lines.swap(PendingLines());
    return lines;
}

} // namespace tavmere
