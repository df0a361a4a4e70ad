// The guide for game authors (docs/guide.md) and the other pages of docs/ as the tests read them: their fenced
// examples, found by their info string below a heading, so that the tests play each example as the page shows it.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <utility>

namespace tavmere
{
namespace test
{

// The whole text of a page of docs/ (the guide unless another is named).
inline std::string GuideText(const std::string &page = "guide.md")
{
    std::ifstream file(std::string(TAVMERE_TEST_SOURCE_DIR) + "/../docs/" + page);
    std::stringstream whole;
    whole << file.rdbuf();
    return whole.str();
}

// The text of the first fenced block below the heading of the page whose info string is the one given, and of
// the block after it (empty when there is none).
inline std::pair<std::string, std::string>
GuideExample(const std::string &info, const std::string &heading = "## Common mistakes and what the engine says",
             const std::string &page = "guide.md")
{
    const std::string guide = GuideText(page);
    const size_t section = guide.find("\n" + heading + "\n");
    auto block = [&](size_t from, size_t &end) {
        end = std::string::npos;
        if (from == std::string::npos)
            return std::string();
        const size_t open = guide.find('\n', from) + 1;
        end = guide.find("\n```\n", open);
        return end == std::string::npos ? std::string() : guide.substr(open, end - open + 1);
    };
    const size_t example = section == std::string::npos ? section : guide.find("```" + info + "\n", section);
    if (example == std::string::npos)
        return {};
    size_t end = 0;
    const std::string text = block(example, end);
    const std::string said = end == std::string::npos ? std::string() : block(guide.find("```", end + 4), end);
    return {text, said};
}

} // namespace test
} // namespace tavmere
