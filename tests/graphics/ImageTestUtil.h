// Test helpers for the image loader tests: fixture files (read with ReadFileBytes), log capture.
#pragma once

#include "foundation/TempDirectory.h"
#include "support/LogCapture.h"

#include <string>

namespace tavmere
{
namespace testing
{

inline std::string ImagePath(const std::string &name)
{
    return std::string(TAVMERE_TEST_SOURCE_DIR) + "/graphics/images/" + name;
}

} // namespace testing
} // namespace tavmere
