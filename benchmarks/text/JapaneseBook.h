// A made-up Japanese book for the benchmarks that print message text: pages of about a given number of characters,
// kana and kanji runs with commas and full stops, quotations in corner brackets, and a ruby word every twenty
// characters or so (ruby characters count toward the page). Fixed seed: the same book on every run. Text is in
// Shift_JIS, the engine's default character set.
#pragma once

#include "platform/Charset.h"

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace tavmere
{

// One printed piece of the book: plain text, or a ruby base with its reading.
struct CUnit
{
    std::string text;
    std::string ruby;
};

inline std::string ToGame(const std::string &utf8)
{
    return ConvertText(utf8, TEXT_ENCODING::UTF8, TEXT_ENCODING::SHIFT_JIS);
}

inline std::vector<std::vector<CUnit>> MakeJapaneseBook(int pageCount, int charsPerPage, unsigned seed)
{
    const std::vector<std::string> kana = {"あ", "い", "う", "え", "お", "か", "き", "く", "け", "こ", "さ",
                                           "し", "す", "せ", "そ", "た", "ち", "つ", "て", "と", "な", "に",
                                           "ぬ", "ね", "の", "は", "ひ", "ふ", "へ", "ほ", "ま", "み", "む",
                                           "め", "も", "や", "ゆ", "よ", "ら", "り", "る", "れ", "ろ", "わ"};
    const std::vector<std::string> kanji = {"空", "海", "山", "川", "森", "街", "夜", "朝", "雨", "風",
                                            "星", "月", "花", "鳥", "道", "家", "話", "声", "心", "夢"};
    const std::vector<std::pair<std::string, std::string>> words = {
        {"物語", "ものがたり"}, {"記憶", "きおく"},       {"黄昏", "たそがれ"}, {"約束", "やくそく"},
        {"硝子", "がらす"},     {"蜃気楼", "しんきろう"}, {"灯台", "とうだい"}, {"旅人", "たびびと"}};
    std::mt19937 rng(seed);
    std::vector<std::vector<CUnit>> pages;
    for (int page = 0; page < pageCount; ++page)
    {
        std::vector<CUnit> units;
        std::string run;
        int count = 0;
        bool quoting = false;
        while (count < charsPerPage)
        {
            const unsigned pick = rng() % 100;
            if (pick < 5 && count + 4 < charsPerPage)
            {
                units.push_back({ToGame(run), ""});
                run.clear();
                const auto &word = words[rng() % words.size()];
                units.push_back({ToGame(word.first), ToGame(word.second)});
                count += int(word.first.size() / 3 + word.second.size() / 3);
                continue;
            }
            if (pick < 9)
                run += "、";
            else if (pick < 12)
                run += "。";
            else if (pick < 14)
            {
                run += quoting ? "」" : "「";
                quoting = !quoting;
            }
            else if (pick < 40)
                run += kanji[rng() % kanji.size()];
            else
                run += kana[rng() % kana.size()];
            ++count;
        }
        if (quoting)
            run += "」";
        units.push_back({ToGame(run), ""});
        pages.push_back(std::move(units));
    }
    return pages;
}

} // namespace tavmere
