// The limits on what of an author's mistakes reaches standard error, apart from the engine: the kind a warning is
// counted under, the bound on the kinds of one file, a warning taken by its place, a file however it is spelt,
// and the bounds of the whole run.
#include "engine/CMistakeLimits.h"

#include "engine/CMistake.h"
#include "engine/CTavmereNames.h"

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

CMistake Mistake(int level, const std::string &file, int line, const std::string &tag, const std::string &message)
{
    CMistake mistake;
    mistake.level = level;
    mistake.place = {file, line, tag};
    mistake.message = message;
    return mistake;
}

// A line through the limits, counted against the file it is about.
bool Take(CMistakeLimits &limits, const CMistake &mistake, Lines &said)
{
    return limits.TakeLine(mistake.level == ERROR, mistake.place.file, mistake.Kind(),
                           mistake.Line() + mistake.macroCaller, said);
}

bool TakeError(CMistakeLimits &limits, const std::string &file, int line, Lines &said)
{
    return Take(limits, Mistake(ERROR, file, line, "[foo]", "unknown tag"), said);
}

// Lines of one message with ever new names count against one kind: the message after the place and the tag.
TEST(CMistakeLimits, AWarningsKindIsItsMessageWithoutPlaceAndTag)
{
    struct Case
    {
        bool placed;
        const char *tag;
        const char *message;
        const char *kind;
    };
    const Case cases[] = {
        {true, "[lyprop id=\"a%d\"]", "the layer was not found", "the layer was not found"},
        {true, "", "page full (a%d)", "page full (a%d)"},
        {false, "", "files are written only below the game folder; refused: a%d",
         "files are written only below the game folder; refused: a%d"},
        {true, "", "[lyprop id=\"a%d\" unclosed", "[lyprop id=\"a%d\" unclosed"},
    };
    for (const Case &c : cases)
    {
        CMistakeLimits limits;
        Lines said;
        char tag[200];
        char message[200];
        int written = 0;
        for (int i = 0; i < 150; ++i)
        {
            std::snprintf(tag, sizeof tag, c.tag, i);
            std::snprintf(message, sizeof message, c.message, i);
            CMistake mistake =
                Mistake(WARNING, c.placed ? "main.iet" : "", c.placed ? i : CPlace::NO_LINE, tag, message);
            written += limits.TakeLine(false, "main.iet", mistake.Kind(), mistake.Line(), said) ? 1 : 0;
        }
        const bool oneKind = std::string(c.kind).find("%d") == std::string::npos;
        if (oneKind)
        {
            EXPECT_EQ(written, 100) << c.message;
            EXPECT_THAT(Texts(said), ::testing::ElementsAre("main.iet: more than 100 \"" + std::string(c.kind) +
                                                            "\" warnings of this file: the rest of them are counted, "
                                                            "not written"));
        }
        else
        {
            // A message with a name of its own in it: the first 32 kinds, then a hundred more as "other".
            EXPECT_EQ(written, 132) << c.message;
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
        written += TakeError(limits, "a.iet", 1, said) ? 1 : 0;
    for (int i = 0; i < 120; ++i)
    {
        // What is asked before a costly part of a line is made agrees with what is then written.
        const bool past = limits.IsErrorPastLimits("a.iet");
        const bool taken = TakeError(limits, "a.iet", i + 2, said);
        EXPECT_EQ(past, !taken) << i;
        written += taken ? 1 : 0;
    }
    EXPECT_TRUE(limits.IsErrorPastLimits("./A.IET")) << "the file however it is spelt";
    EXPECT_FALSE(limits.IsErrorPastLimits("b.iet"));
    written += Take(limits, Mistake(WARNING, "a.iet", 200, "[lyprop]", "the layer was not found"), said) ? 1 : 0;
    EXPECT_EQ(written, 101) << "100 errors and the first warning";
    EXPECT_THAT(Texts(said),
                ::testing::ElementsAre("a.iet: more than 100 errors of this file: the rest are counted, not written"));
    EXPECT_THAT(Texts(limits.TakeCounts()),
                ::testing::ElementsAre("repeated 4 more times: a.iet(1): [foo] unknown tag",
                                       "a.iet: 21 more errors of this file were not written"));
    EXPECT_THAT(limits.TakeCounts(), ::testing::IsEmpty()) << "the counts start again";
    EXPECT_FALSE(TakeError(limits, "a.iet", 1, said)) << "written once in a run";
}

// A place is taken once in a run, and taking it counts as writing its warning: the kind's limit holds the rest.
TEST(CMistakeLimits, APlaceIsTakenOnceInARunAndCountsAgainstItsKind)
{
    CMistakeLimits limits;
    Lines said;
    EXPECT_TRUE(limits.TakePlace("a.iet", 7, "size", "number", said));
    EXPECT_FALSE(limits.TakePlace("a.iet", 7, "size", "number", said));
    EXPECT_FALSE(limits.TakePlace("./A.iet", 7, "size", "number", said)) << "the same file, spelt otherwise";
    EXPECT_TRUE(limits.TakePlace("a.iet", 7, "color", "number", said));
    EXPECT_TRUE(limits.TakePlace("a.iet", 8, "size", "number", said));
    for (int i = 0; i < 97; ++i)
        ASSERT_TRUE(limits.TakePlace("a.iet", 100 + i, "size", "number", said));
    EXPECT_THAT(said, ::testing::IsEmpty());
    EXPECT_FALSE(limits.TakePlace("a.iet", 300, "size", "number", said)) << "past the kind's hundred";
    EXPECT_THAT(Texts(said), ::testing::ElementsAre("a.iet: more than 100 \"number\" warnings of this file: the rest "
                                                    "of them are counted, not written"));
    EXPECT_TRUE(limits.TakePlace("a.iet", 300, "x", "expression", said)) << "another kind has its own hundred";
    EXPECT_FALSE(limits.TakePlace("a.iet", 300, "size", "number", said)) << "a place held back is counted once";
    EXPECT_THAT(Texts(limits.TakeCounts()),
                ::testing::ElementsAre("a.iet: 1 more \"number\" warnings of this file were not written"));
}

TEST(CMistakeLimits, AFileIsCountedAsTheFileItsNameLeadsTo)
{
    const std::pair<const char *, const char *> cases[] = {
        {"sub.iet", "sub.iet"},
        {"./sub.iet", "sub.iet"},
        {"././sub.iet", "sub.iet"},
        {".//sub.iet", "sub.iet"},
        {"Sub.IET", "sub.iet"},
        {"a/../sub.iet", "sub.iet"},
        {"a/b/./../c\\d.iet", "a/c/d.iet"},
        {"../sub.iet", "../sub.iet"},
        {"a/../../sub.iet", "../sub.iet"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CMistakeLimits::FileKey(c.first), c.second) << c.first;

    // One file called under ever new spellings: its hundred errors, named by its first spelling.
    CMistakeLimits limits;
    Lines said;
    std::string spelling = "sub.iet";
    int written = 0;
    for (int i = 0; i < 1000; ++i)
    {
        spelling = "./" + spelling;
        written += TakeError(limits, spelling, 3, said) ? 1 : 0;
    }
    EXPECT_EQ(written, 100);
    EXPECT_THAT(Texts(said), ::testing::ElementsAre("./sub.iet: more than 100 errors of this file: the rest are "
                                                    "counted, not written"));
}

// A loop over new files, each with a new mistake: the files past the limit count as one, and the run as a whole
// stops writing at its own limit.
TEST(CMistakeLimits, FilesAndLinesOfARunAreBounded)
{
    CMistakeLimits limits;
    Lines said;
    size_t written = 0;
    for (size_t i = 0; i < CMistakeLimits::FILE_LIMIT + 200; ++i)
    {
        const std::string file = "f" + std::to_string(i) + ".iet";
        written += TakeError(limits, file, 1, said) ? 1 : 0;
    }
    // 100 of the files past the limit, counted as one.
    EXPECT_EQ(written, CMistakeLimits::FILE_LIMIT + 100);
    EXPECT_TRUE(limits.IsErrorPastLimits("another.iet")) << "counted with the other files";
    EXPECT_FALSE(limits.IsErrorPastLimits("f0.iet"));
    EXPECT_THAT(Texts(said), ::testing::ElementsAre("other files: more than 100 errors of this file: the rest are "
                                                    "counted, not written"));

    CMistakeLimits run;
    said.clear();
    written = 0;
    for (size_t i = 0; i < 2 * CMistakeLimits::RUN_LIMIT; ++i)
    {
        const std::string file = "g" + std::to_string(i % 10) + ".iet";
        const int at = static_cast<int>(i);
        written += Take(run, Mistake(WARNING, file, at, "", "w" + std::to_string(i / 10 % 30)), said) ? 1 : 0;
    }
    EXPECT_EQ(written, CMistakeLimits::RUN_LIMIT);
    EXPECT_TRUE(run.IsErrorPastLimits("fresh.iet"));
    EXPECT_THAT(Texts(said), ::testing::Contains("more than 5000 errors and warnings were written: the rest are "
                                                 "counted, not written"));
    EXPECT_THAT(Texts(run.TakeCounts()), ::testing::Contains(::testing::EndsWith(" more errors and warnings were not "
                                                                                 "written")));
}

} // namespace
} // namespace test
} // namespace tavmere
