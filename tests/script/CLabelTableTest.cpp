// The label table: each name once with the last block set for it, found after any number of regrowths, in the
// order of first writing, and compared as a set of names and blocks.
#include "script/CLabelTable.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace tavmere
{
namespace
{

TEST(CLabelTableTest, EveryNameIsFoundWithItsLastBlockAfterTheTableGrows)
{
    // Names of every length around the eight-byte steps of the hash, and many alike but for one byte.
    std::vector<std::string> names = {"", "a", "ab", "start"};
    for (size_t length = 6; length <= 18; ++length)
        names.push_back(std::string(length, 'x'));
    for (int i = 0; i < 50000; ++i)
        names.push_back("chapter" + std::to_string(i / 6) + "p" + std::to_string(i % 6));
    CLabelTable table;
    for (size_t i = 0; i < names.size(); ++i)
    {
        const auto set = table.Set(names[i], static_cast<int32_t>(i));
        EXPECT_TRUE(set.second) << names[i];
        EXPECT_EQ(set.first, i);
    }
    // Set again, a name keeps its place and takes the new block.
    const auto again = table.Set("start", -7);
    EXPECT_FALSE(again.second);
    EXPECT_EQ(again.first, 3u);
    ASSERT_EQ(table.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i)
    {
        const auto found = table.find(names[i]);
        ASSERT_NE(found, table.end()) << names[i];
        EXPECT_EQ(found->first, names[i]);
        EXPECT_EQ(found->second, names[i] == "start" ? -7 : static_cast<int32_t>(i));
        EXPECT_EQ(found - table.begin(), static_cast<std::ptrdiff_t>(i));
    }
    for (const char *missing : {"chapter9999p6", "star", "startx", "xxxxxxxxxxxxxxxxxxx"})
    {
        EXPECT_EQ(table.find(missing), table.end()) << missing;
        EXPECT_EQ(table.count(missing), 0u) << missing;
    }
    EXPECT_THROW(table.at("nowhere"), std::out_of_range);
    EXPECT_EQ(table.at("ab"), 2);
    table.clear();
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(table.find("ab"), table.end());
    EXPECT_TRUE(table.Set("ab", 1).second);
}

TEST(CLabelTableTest, TablesCompareByTheirNamesAndBlocksInAnyOrder)
{
    CLabelTable one;
    one.Set("a", 1);
    one.Set("b", 2);
    CLabelTable other;
    other.Set("b", 2);
    other.Set("a", 1);
    EXPECT_EQ(one, other);
    other.Set("a", 3);
    EXPECT_NE(one, other);
    other.Set("a", 1);
    other.Set("c", 1);
    EXPECT_NE(one, other);
    EXPECT_EQ(CLabelTable(), CLabelTable());
}

} // namespace
} // namespace tavmere
