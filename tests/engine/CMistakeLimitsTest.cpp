// The limits on what of an author's mistakes reaches standard error, apart from the engine: the kind a warning is
// counted under, the bound on the kinds of one file, and a warning let through by its place passing once.
#include "engine/CMistakeLimits.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace tavmere
{
namespace test
{
namespace
{

using Lines = std::vector<CMistakeLimits::CLine>;

std::vector<std::string> Texts(const Lines &lines)
{
    std::vector<std::string> texts;
    for (const auto &line : lines)
        texts.push_back(line.text);
    return texts;
}

// Lines of one message with ever new names count against one kind: the message after the place and the tag.
TEST(CMistakeLimits, AWarningsKindIsItsMessageWithoutPlaceAndTag)
{
    struct Case
    {
        const char *line;
        const char *kind;
    };
    const Case cases[] = {
        {"main.iet(%d): [lyprop id=\"a%d\"] the layer was not found", "the layer was not found"},
        {"main.iet(%d): page full (a%d)", "page full (a%d)"},
        {"files are written only below the game folder; refused: a%d", "files are written only below the game folder; "
                                                                       "refused: a%d"},
        {"main.iet(%d): [lyprop id=\"a%d\" unclosed", "[lyprop id=\"a%d\" unclosed"},
    };
    for (const Case &c : cases)
    {
        CMistakeLimits limits;
        Lines said;
        char line[200];
        int written = 0;
        for (int i = 0; i < 150; ++i)
        {
            std::snprintf(line, sizeof line, c.line, i, i);
            written += limits.TakeLine(false, "main.iet", line, said) ? 1 : 0;
        }
        const bool oneKind = std::string(c.kind).find("%d") == std::string::npos;
        if (oneKind)
        {
            EXPECT_EQ(written, 100) << c.line;
            EXPECT_THAT(Texts(said), ::testing::ElementsAre("main.iet: more than 100 \"" + std::string(c.kind) +
                                                            "\" warnings of this file: the rest of them are counted, "
                                                            "not written"));
        }
        else
        {
            // A message with a name of its own in it: the first 32 kinds, then a hundred more as "other".
            EXPECT_EQ(written, 132) << c.line;
            EXPECT_THAT(Texts(said), ::testing::ElementsAre(::testing::HasSubstr("100 \"other\" warnings")));
        }
    }
}

TEST(CMistakeLimits, ALineRepeatedIsWrittenOnceAndCountedAndErrorsHaveALimitOfTheirOwn)
{
    CMistakeLimits limits;
    Lines said;
    int written = 0;
    for (int i = 0; i < 5; ++i)
        written += limits.TakeLine(true, "a.iet", "a.iet(1): [foo] unknown tag", said) ? 1 : 0;
    for (int i = 0; i < 120; ++i)
        written += limits.TakeLine(true, "a.iet", "a.iet(" + std::to_string(i + 2) + "): [foo] unknown tag", said);
    written += limits.TakeLine(false, "a.iet", "a.iet(200): [lyprop] the layer was not found", said) ? 1 : 0;
    EXPECT_EQ(written, 101) << "100 errors and the first warning";
    EXPECT_THAT(Texts(said),
                ::testing::ElementsAre("a.iet: more than 100 errors of this file: the rest are counted, not written"));
    EXPECT_THAT(Texts(limits.TakeCounts()),
                ::testing::ElementsAre("repeated 4 more times: a.iet(1): [foo] unknown tag",
                                       "a.iet: 21 more errors of this file were not written"));
    EXPECT_TRUE(limits.TakeLine(true, "a.iet", "a.iet(1): [foo] unknown tag", said)) << "the counts start again";
}

// A warning that its place let through is not held up on its way out, even past the kind's limit of lines.
TEST(CMistakeLimits, AWarningTakenByItsPlacePassesOnceAndAPlaceIsTakenOnceUntilForgotten)
{
    CMistakeLimits limits;
    Lines said;
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(limits.TakeLine(false, "a.iet", "a.iet(" + std::to_string(i) + "): not a number", said));
    EXPECT_TRUE(limits.TakePlace("a.iet", 7, "size", "number", said));
    EXPECT_TRUE(limits.TakeLine(false, "a.iet", "a.iet(7): not a number", said)) << "written once more, as taken";
    EXPECT_FALSE(limits.TakeLine(false, "a.iet", "a.iet(8): not a number", said)) << "then the limit holds";
    EXPECT_FALSE(limits.TakePlace("a.iet", 7, "size", "number", said));
    limits.ForgetPlaces();
    EXPECT_TRUE(limits.TakePlace("a.iet", 7, "size", "number", said));
}

} // namespace
} // namespace test
} // namespace tavmere
