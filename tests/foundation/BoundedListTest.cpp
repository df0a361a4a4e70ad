// Bounded append-only lists: the oldest entries go past the limit, with a notice naming the list.
#include "foundation/BoundedList.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

using namespace tavmere;

namespace
{

// Runs the same check for any list type: with a limit of 4 it appends 0 to 9, so each append from
// the fifth on drops one entry, returns 1 and logs one trace notice, leaving 6 to 9.
template <class List> void CheckOldestDropped()
{
    std::vector<std::pair<int, std::string>> lines;
    SetLogSink([&](int level, const std::string &line) { lines.emplace_back(level, line); });
    List list;
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(AppendBounded(list, i, 4, "test list"), i < 4 ? 0u : 1u) << i;
    SetLogSink(nullptr);
    EXPECT_EQ(list, (List{6, 7, 8, 9}));
    ASSERT_EQ(lines.size(), 6u) << "one notice per dropped entry";
    EXPECT_EQ(lines[0].first, LOG_TRACE);
    EXPECT_NE(lines[0].second.find("test list"), std::string::npos);
    EXPECT_NE(lines[0].second.find("4"), std::string::npos);
}

} // namespace

TEST(BoundedList, AVectorOrADequeKeepsItsNewestEntries)
{
    CheckOldestDropped<std::vector<int>>();
    CheckOldestDropped<std::deque<int>>();
}

TEST(BoundedList, AListAlreadyPastTheLimitIsCutBackToIt)
{
    std::vector<std::string> list(10, "old");
    // Ten entries with a limit of 3: adding one makes 11, so the 8 oldest go at once and 8 is
    // returned.
    EXPECT_EQ(AppendBounded(list, std::string("new"), 3, "shrunk list"), 8u);
    EXPECT_EQ(list, (std::vector<std::string>{"old", "old", "new"}));
}
