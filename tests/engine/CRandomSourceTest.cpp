// The random source's numbers against the Mersenne Twister's published outputs: the C++ standard gives the
// 10000th output of a generator seeded with 5489 as 4123659995, and the first is 3499211612. With 65536 numbers
// that divide the generator's range evenly, each number is an output's top 16 bits, so a game that draws from a
// seed sees the same numbers on every build.
#include "engine/CRandomSource.h"

#include <gtest/gtest.h>

namespace tavmere
{
namespace
{

TEST(RandomSource, EachNumberIsTheTopHalfOfTheGeneratorsOutput)
{
    CRandomSource source(5489);
    EXPECT_EQ(source.Next(), 3499211612u >> 16);
    for (int i = 2; i < 10000; ++i)
    {
        const int n = source.Next();
        ASSERT_GE(n, 0);
        ASSERT_LE(n, 65535);
    }
    EXPECT_EQ(source.Next(), 4123659995u >> 16);
}

TEST(RandomSource, OneSeedGivesOneSequenceAndAnotherSeedAnother)
{
    CRandomSource a(7), b(7), c(8);
    int differences = 0;
    for (int i = 0; i < 100; ++i)
    {
        const int n = a.Next();
        ASSERT_EQ(n, b.Next());
        differences += n != c.Next() ? 1 : 0;
    }
    EXPECT_GT(differences, 90);
}

} // namespace
} // namespace tavmere
