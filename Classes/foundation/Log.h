// The engine's log: every subsystem reports through here; the engine core decides where lines go.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tavmere
{

// Levels: 0 plain, 1 errors, 2 warnings, 3 trace.
enum LOG_LEVEL
{
    LOG_PLAIN = 0,
    LOG_ERROR = 1,
    LOG_WARNING = 2,
    LOG_TRACE = 3,
};

// Receives each formatted line (without its newline). An empty sink restores the default, which writes errors to
// standard error at once and keeps the other lines (the newest few hundred) until the engine takes them for its
// own log, which routes them by the game's debug settings.
using LogSink = std::function<void(int level, const std::string &line)>;

void SetLogSink(LogSink sink);

// The lines the default sink kept (errors excluded: they went to standard error), oldest first; the list is
// emptied.
std::vector<std::pair<int, std::string>> TakePendingLogLines();

// printf-style; the line is cut at 10239 bytes.
void Log(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));

} // namespace tavmere
