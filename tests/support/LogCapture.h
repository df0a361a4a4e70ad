// Collects the engine's log lines while alive, for tests that check what was reported.
#pragma once

#include "foundation/Log.h"

#include <string>
#include <vector>

namespace tavmere
{
namespace testing
{

class LogCapture
{
public:
    LogCapture()
    {
        SetLogSink([this](int level, const std::string &line) { lines.push_back({level, line}); });
    }
    ~LogCapture() { SetLogSink(nullptr); }

    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    struct Line
    {
        int level;
        std::string text;
    };
    std::vector<Line> lines;
};

} // namespace testing
} // namespace tavmere
