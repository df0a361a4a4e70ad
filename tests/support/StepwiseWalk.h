// The tests of the confined opens run a second time with the walk made one folder at a time, as where the kernel has
// no openat2: the ctest entries named "...WithoutOpenat2" set TAVMERE_TEST_STEPWISE_WALK for the whole test program.
#pragma once

#include "platform/ConfinedPath.h"

#include <cstdlib>

namespace tavmere
{
namespace testing
{

inline const bool kStepwiseWalk = [] {
    const bool stepwise = std::getenv("TAVMERE_TEST_STEPWISE_WALK") != nullptr;
    platform::SetConfinedWalkStepwise(stepwise);
    return stepwise;
}();

} // namespace testing
} // namespace tavmere
