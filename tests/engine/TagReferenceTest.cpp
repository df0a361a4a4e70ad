// The tag reference for game authors (docs/tags.md) stays in step with the tag table: every tag the engine runs
// has its entry, and no entry names a tag the engine does not run.
#include "engine/CTavmere.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace tavmere
{
namespace
{

// The names of the reference's entries: each entry starts with a line "### `name`" (names that share a handler
// are listed on one line, "### `splay`, `sfadein`").
std::set<std::string> DocumentedNames(const std::string &path)
{
    std::ifstream file(path);
    std::set<std::string> names;
    std::string line;
    while (std::getline(file, line))
    {
        if (line.rfind("### ", 0) != 0)
            continue;
        for (size_t open = line.find('`'); open != std::string::npos; open = line.find('`', open))
        {
            const size_t close = line.find('`', open + 1);
            if (close == std::string::npos)
                break;
            names.insert(line.substr(open + 1, close - open - 1));
            open = close + 1;
        }
    }
    return names;
}

TEST(TagReference, EveryTagTheEngineRunsHasAnEntryAndNoOther)
{
    const std::string path = std::string(TAVMERE_TEST_SOURCE_DIR) + "/../docs/tags.md";
    const std::set<std::string> documented = DocumentedNames(path);
    ASSERT_FALSE(documented.empty()) << path;

    std::map<std::string, bool> built;
    for (const CTavmere::CTagRow &row : CTavmere::GetTagVocabulary())
        for (const char *name : row.names)
            if (name[0] != '\x0b') // the parser's own jump, never written in a scenario
                built[name] = row.handler != nullptr;

    for (const auto &entry : built)
    {
        if (entry.second)
        {
            EXPECT_EQ(documented.count(entry.first), 1u) << "no entry for [" << entry.first << "]";
        }
    }
    for (const std::string &name : documented)
    {
        const auto found = built.find(name);
        EXPECT_TRUE(found != built.end() && found->second) << "an entry for a tag the engine does not run: " << name;
    }
}

} // namespace
} // namespace tavmere
