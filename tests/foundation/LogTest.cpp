/*
 * Checks that the sink installed by SetLogSink receives each Log call's level and printf-style
 * formatted text, and that a 20000-character line reaches it cut to 10239 characters.
 */
#include "foundation/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace tavmere;

TEST(Log, SinkReceivesFormattedLinesAndLongLinesAreCut)
{
    std::vector<std::pair<int, std::string>> lines;
    SetLogSink([&](int level, const std::string &line) { lines.emplace_back(level, line); });
    Log(LOG_ERROR, "%s(%d): %s", "main.iet", 12, "unknown tag");
    Log(LOG_TRACE, "%s", std::string(20000, 'x').c_str());
    // Removes the sink while lines still exists, so later logging cannot reach the lambda's
    // captured reference.
    SetLogSink(nullptr);

    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].first, LOG_ERROR);
    EXPECT_EQ(lines[0].second, "main.iet(12): unknown tag");
    EXPECT_EQ(lines[1].second.size(), 10239u);
}
