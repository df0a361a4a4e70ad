// Test helpers for the image loader tests: fixture files, log capture.
#pragma once

#include "support/LogCapture.h"

#include <fstream>
#include <iterator>
#include <string>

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

} // namespace testing
} // namespace tavmere
