// Test helpers for the image loader tests: fixture files, log capture.
#pragma once

#include "foundation/Log.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tavmere
{
namespace testing
{

inline std::string ImagePath(const std::string &name)
{
    return std::string(TAVMERE_TEST_SOURCE_DIR) + "/graphics/images/" + name;
}

inline std::string ReadBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Collects log lines while alive.
class LogCapture
{
public:
    LogCapture()
    {
        SetLogSink([this](int level, const std::string &line) { lines.push_back({level, line}); });
    }
    ~LogCapture() { SetLogSink(nullptr); }

    struct Line
    {
        int level;
        std::string text;
    };
    std::vector<Line> lines;
};

} // namespace testing
} // namespace tavmere
