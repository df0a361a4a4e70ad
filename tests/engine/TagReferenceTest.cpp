// The tag reference for game authors (docs/tags.md) stays in step with the tag table: every tag the engine runs
// has its entry, and no entry names a tag the engine does not run; every parameter an entry lists is one its tag
// reads, and every parameter a tag reads is listed in its entry.
#include "engine/TagParameters.h"
#include "engine/TagVocabulary.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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
    for (const CTagRow &row : GetTagVocabulary())
        for (const char *name : row.names)
            if (name[0] != '\x0b') // the parser's own jump, never written in a scenario
                built[name] = row.HasHandler();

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

// The names in backquotes of a text; a name that ends in a number stands for every number ("key0" -> "key#").
std::vector<std::string> QuotedNames(const std::string &text)
{
    std::vector<std::string> names;
    for (size_t open = text.find('`'); open != std::string::npos; open = text.find('`', open))
    {
        const size_t close = text.find('`', open + 1);
        if (close == std::string::npos)
            break;
        std::string name = text.substr(open + 1, close - open - 1);
        size_t stem = name.size();
        while (stem > 0 && std::isdigit(static_cast<unsigned char>(name[stem - 1])))
            --stem;
        if (stem > 0 && stem < name.size())
            name = name.substr(0, stem) + "#";
        names.push_back(name);
        open = close + 1;
    }
    return names;
}

// A parameter column of a table ("further parameters", "other parameters (default)"): in each part between
// ";", the names before a ":" and outside parentheses (those hold defaults and values).
std::vector<std::string> ColumnNames(const std::string &cell)
{
    std::vector<std::string> names;
    std::stringstream parts(cell);
    std::string part;
    while (std::getline(parts, part, ';'))
    {
        part = part.substr(0, part.find(':'));
        std::string outside;
        int depth = 0;
        for (char c : part)
        {
            depth += c == '(' ? 1 : 0;
            if (depth == 0)
                outside += c;
            depth -= c == ')' && depth > 0 ? 1 : 0;
        }
        for (const std::string &name : QuotedNames(outside))
            names.push_back(name);
    }
    return names;
}

std::vector<std::string> Cells(const std::string &row)
{
    std::vector<std::string> cells;
    std::stringstream parts(row.substr(1));
    std::string cell;
    while (std::getline(parts, cell, '|'))
        cells.push_back(cell);
    return cells;
}

struct CDocumented
{
    std::set<std::string> names;
    bool any = false;
    std::vector<std::string> sameAs; // "the parameters of `tag`"
};

// The parameters each entry of the reference lists, by tag name: bullets that begin with names in backquotes
// (the names up to the first ": "), "the font keys above" and "the display properties above" (the names of the
// last table of keys), "the parameters of `tag`", "any ..." (every parameter), and the parameter columns of the
// entries' tables. A bullet of another form is returned in unread, to be mended.
std::map<std::string, CDocumented> DocumentedParameters(const std::string &path, std::vector<std::string> &unread)
{
    std::ifstream file(path);
    std::map<std::string, CDocumented> entries;
    std::vector<std::string> entry;
    std::set<std::string> keyTable, table;
    int column = -1;
    bool keys = false, fenced = false;
    auto add = [&](const std::function<void(CDocumented &)> &change) {
        for (const std::string &name : entry)
            change(entries[name]);
    };
    std::string line;
    while (std::getline(file, line))
    {
        if (line.rfind("```", 0) == 0)
            fenced = !fenced;
        if (fenced)
            continue;
        if (line.rfind("|", 0) == 0)
        {
            const std::vector<std::string> cells = Cells(line);
            if (table.empty() && column == -1 && !keys)
            {
                // The header: a table of keys, or one with a column of parameters.
                keys = cells.size() > 1 && cells[0].find("key") != std::string::npos;
                for (size_t i = 0; i < cells.size(); ++i)
                    if (cells[i].find("parameters") != std::string::npos)
                        column = static_cast<int>(i);
                table.insert("");
                continue;
            }
            if (line.find("---") != std::string::npos)
                continue;
            if (keys)
                for (const std::string &name : QuotedNames(cells[0]))
                    table.insert(name);
            if (column >= 0 && static_cast<size_t>(column) < cells.size())
                for (const std::string &name : ColumnNames(cells[column]))
                    add([&](CDocumented &d) { d.names.insert(name); });
            continue;
        }
        if (!table.empty())
        {
            if (keys)
            {
                table.erase("");
                keyTable = table;
            }
            table.clear();
            column = -1;
            keys = false;
        }
        if (line.rfind("## ", 0) == 0)
            entry.clear();
        if (line.rfind("### ", 0) == 0)
            entry = QuotedNames(line);
        if (entry.empty() || line.rfind("- ", 0) != 0)
            continue;
        const std::string bullet = line.substr(2);
        if (bullet[0] == '`')
        {
            for (const std::string &name : QuotedNames(bullet.substr(0, bullet.find(": "))))
                add([&](CDocumented &d) { d.names.insert(name); });
        }
        else if (bullet.rfind("the font keys above", 0) == 0 || bullet.rfind("the display properties above", 0) == 0)
        {
            add([&](CDocumented &d) { d.names.insert(keyTable.begin(), keyTable.end()); });
        }
        else if (bullet.rfind("the parameters of `", 0) == 0)
        {
            add([&](CDocumented &d) { d.sameAs.push_back(QuotedNames(bullet).front()); });
        }
        else if (bullet.rfind("any ", 0) == 0)
        {
            add([&](CDocumented &d) { d.any = true; });
        }
        else
        {
            unread.push_back(line);
        }
    }
    for (auto &documented : entries)
        for (const std::string &other : documented.second.sameAs)
        {
            documented.second.names.insert(entries[other].names.begin(), entries[other].names.end());
            documented.second.any = documented.second.any || entries[other].any;
        }
    return entries;
}

TEST(TagReference, EveryParameterAnEntryListsIsReadAndEveryParameterReadIsListed)
{
    const std::string path = std::string(TAVMERE_TEST_SOURCE_DIR) + "/../docs/tags.md";
    std::vector<std::string> unread;
    const std::map<std::string, CDocumented> documented = DocumentedParameters(path, unread);
    EXPECT_TRUE(unread.empty()) << "a bullet of an entry that lists no parameter the way the others do: "
                                << (unread.empty() ? std::string() : unread.front());
    // Spot checks that the reading above finds what the reference says.
    ASSERT_EQ(documented.count("lyc"), 1u);
    EXPECT_EQ(documented.at("lyc").names.count("color"), 1u);
    EXPECT_EQ(documented.at("font").names.count("rubysize"), 1u) << "the font keys";
    EXPECT_EQ(documented.at("anime").names.count("clip"), 1u) << "the display properties";
    EXPECT_EQ(documented.at("voice").names.count("skippable"), 1u) << "the parameters of seplay";
    EXPECT_EQ(documented.at("var").names.count("noexist"), 1u) << "the table of var";
    EXPECT_EQ(documented.at("setonpush").names.count("key"), 1u) << "the table of the handlers";
    EXPECT_EQ(documented.at("httppost").names.count("header_key#"), 1u) << "numbered names";
    EXPECT_TRUE(documented.at("calllua").any);

    for (const CTagRow &row : GetTagVocabulary())
        for (const char *name : row.names)
        {
            const CTagParameters *reads = CTagParameters::Find(name);
            ASSERT_NE(reads, nullptr) << name;
            const auto entry = documented.find(name);
            if (name[0] == '\x0b' || !row.HasHandler() || entry == documented.end())
                continue; // the entries themselves are checked above
            SCOPED_TRACE(name);
            EXPECT_EQ(entry->second.any, reads->TakesAny()) << "any parameter";
            for (const std::string &parameter : entry->second.names)
                EXPECT_EQ(reads->GetNames().count(parameter), 1u) << "listed but not read: " << parameter;
            for (const std::string &parameter : reads->GetNames())
                EXPECT_EQ(entry->second.names.count(parameter), 1u) << "read but not listed: " << parameter;
        }
}

} // namespace
} // namespace tavmere
