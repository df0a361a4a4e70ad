// Int arithmetic on outside values: 32-bit wrapping sums and float-to-int conversions that stay defined.
#include "foundation/WrappingInt.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

using namespace tavmere;

TEST(WrappingInt, SumsWrapOn32Bits)
{
    // INT_MAX + 1 has no defined result in plain int arithmetic, so expecting INT_MIN shows the
    // sum wraps modulo 2^32; subtraction wraps the other way.
    EXPECT_EQ(WrapAdd(INT_MAX, 1), INT_MIN);
    EXPECT_EQ(WrapSub(INT_MIN, 1), INT_MAX);
    EXPECT_EQ(WrapAdd(-5, 3), -2);
}

TEST(WrappingInt, FloatsBecomeIntsInsideTheRange)
{
    const float infinity = std::numeric_limits<float>::infinity();
    const struct
    {
        float value;
        int expected;
    } cases[] = {
        {1.9f, 1},
        {-1.9f, -1},
        {2147483520.0f, 2147483520}, // the largest float below 2^31
        {2147483648.0f, INT_MAX},
        {3.0e9f, INT_MAX},
        {infinity, INT_MAX},
        {-2147483648.0f, INT_MIN},
        {-3.0e9f, INT_MIN},
        {-infinity, INT_MIN},
        {std::nanf(""), 0},
    };
    // Fractions truncate toward zero, values beyond either end of int saturate to INT_MAX or
    // INT_MIN, and NaN gives 0; each input is streamed into its failure message.
    for (const auto &c : cases)
    {
        EXPECT_EQ(SaturatingFloatToInt(c.value), c.expected) << c.value;
    }
}
