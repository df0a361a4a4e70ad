// The engine's log: formatting and the replaceable sink.
#include "foundation/Log.h"

#include <cstdarg>
#include <cstdio>

namespace tavmere
{

namespace
{

LogSink &CurrentSink()
{
    static LogSink sink;
    return sink;
}

} // namespace

void SetLogSink(LogSink sink)
{
    CurrentSink() = std::move(sink);
}

void Log(int level, const char *format, ...)
{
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
    else if (level <= LOG_WARNING)
    {
        std::fprintf(stderr, "%s\n", buffer);
    }
}

} // namespace tavmere
