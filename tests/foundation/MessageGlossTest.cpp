// The English glosses of the engine's fixed messages: every fixed text in the engine's sources has one, and a
// line that carries a message among file names, lines and parameters gets the gloss of that message only.
#include "foundation/MessageGloss.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace tavmere
{
namespace
{

bool HasNonAscii(const std::string &text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    return false;
}

size_t CharacterCount(const std::string &utf8)
{
    size_t count = 0;
    for (const char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    return count;
}

// The string literals of a C++ source with non-ASCII text, adjacent literals joined as the compiler joins them
// and escapes undone; comments and character literals are passed over.
std::vector<std::string> NonAsciiLiterals(const std::string &source)
{
    std::vector<std::string> literals;
    std::string current;
    bool open = false; // a literal that the next one may still continue
    size_t i = 0;
    const auto close = [&]() {
        if (open && HasNonAscii(current))
            literals.push_back(current);
        current.clear();
        open = false;
    };
    while (i < source.size())
    {
        const char c = source[i];
        if (source.compare(i, 2, "//") == 0)
        {
            i = source.find('\n', i);
            i = i == std::string::npos ? source.size() : i;
        }
        else if (source.compare(i, 2, "/*") == 0)
        {
            i = source.find("*/", i + 2);
            i = i == std::string::npos ? source.size() : i + 2;
        }
        else if (c == '\'')
        {
            close();
            for (++i; i < source.size() && source[i] != '\''; ++i)
                if (source[i] == '\\')
                    ++i;
            ++i;
        }
        else if (c == '"')
        {
            for (++i; i < source.size() && source[i] != '"'; ++i)
            {
                if (source[i] == '\\' && i + 1 < source.size())
                {
                    ++i;
                    current += source[i] == 'n' ? '\n' : source[i];
                }
                else
                {
                    current += source[i];
                }
            }
            ++i;
            open = true;
        }
        else
        {
            if (c != ' ' && c != '\n' && c != '\t' && c != '\r')
                close();
            ++i;
        }
    }
    close();
    return literals;
}

// Non-ASCII texts in the sources that are no messages: the face names of fonts.
const std::set<std::string> NOT_MESSAGES = {"ＭＳ ゴシック"};

// The heads of messages built around a name: the whole message, as the engine writes it, carries the gloss.
const std::map<std::string, std::string> MESSAGE_HEADS = {
    {"タグ ", "タグ font が閉じられないままファイルが終わりました。無視されます。"},
    {"未知のプリプロセッサ ", "未知のプリプロセッサ &foo が見つかりました。無視されます。"},
    {"メッセージレイヤーが ", "メッセージレイヤーが msg に変更されました。"},
    {" です。", "対になるchgmsgタグが見つかりません。現在のメッセージレイヤーは msg です。"},
};

TEST(MessageGloss, EveryFixedTextOfTheEngineHasAGloss)
{
    namespace fs = std::filesystem;
    const fs::path classes = fs::path(TAVMERE_TEST_SOURCE_DIR) / ".." / "Classes";
    size_t checked = 0;
    for (const auto &entry : fs::recursive_directory_iterator(classes))
    {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h"))
            continue;
        std::ifstream file(entry.path(), std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        for (const std::string &literal : NonAsciiLiterals(text.str()))
        {
            std::istringstream lines(literal);
            std::string line;
            while (std::getline(lines, line))
            {
                // Single characters are the tables of line breaking and pairs; "%s" stands for a name.
                if (!HasNonAscii(line) || CharacterCount(line) == 1 || NOT_MESSAGES.count(line) != 0)
                    continue;
                const auto head = MESSAGE_HEADS.find(line);
                const std::string written = head != MESSAGE_HEADS.end() ? head->second : line;
                EXPECT_NE(MessageGloss(written), "") << entry.path().filename().string() << ": \"" << written << "\"";
                ++checked;
            }
        }
    }
    // The scan found the engine's messages at all (the sources were where the test looked).
    EXPECT_GT(checked, 50u);
}

TEST(MessageGloss, ALineGetsTheGlossOfTheMessagesItCarries)
{
    struct CASE
    {
        const char *line;
        const char *glossed;
    };
    const CASE cases[] = {
        {"main.iet(12): [sparkle] 未知のタグ、または未定義のマクロです。",
         "main.iet(12): [sparkle] 未知のタグ、または未定義のマクロです。 (unknown tag or undefined macro)"},
        {"main.iet(3): [lyprop id=\"nolayer\"] 指定されたレイヤーが見つかりません。",
         "main.iet(3): [lyprop id=\"nolayer\"] 指定されたレイヤーが見つかりません。 (the layer was not found)"},
        // A message built around a name is known by its fixed tail.
        {"main.iet(5): タグ font が閉じられないままファイルが終わりました。無視されます。",
         "main.iet(5): タグ font が閉じられないままファイルが終わりました。無視されます。 (this tag has no ] "
         "before the end of the file: ignored)"},
        // The longest message wins where a shorter one starts at the same place or lies inside it.
        {"[Lua] onstart: includeで対象のファイルが見つかりません",
         "[Lua] onstart: includeで対象のファイルが見つかりません (the file to include was not found)"},
        // Two messages on one line: both glosses, in their order.
        {"[Lua] f: getScriptBlockの引数が不正です。指定されたブロックは見つかりません",
         "[Lua] f: getScriptBlockの引数が不正です。指定されたブロックは見つかりません (wrong arguments to this "
         "function: the block was not found)"},
        {"起動エラー: The game folder was not found: /tmp/none",
         "起動エラー: The game folder was not found: /tmp/none (start-up error)"},
        // Each line of a message of several lines has its own gloss; a line without a fixed text stays as it is.
        {"起動エラー: 起動スクリプトの読み込みに失敗しました。\n\nパックファイルパス: /g/tavmere <NG>\n",
         "起動エラー: 起動スクリプトの読み込みに失敗しました。 (start-up error: the boot scenario that BOOT= names "
         "could not be read)\n\nパックファイルパス: /g/tavmere <NG> (the pack archive)\n"},
        // A patch numbered 0 was found: the gloss does not read as "none".
        {"パッチファイル状況: 0 ",
         "パッチファイル状況: 0  (the numbers of the patch archives found: 0 is the archive's "
         ".000; none when empty)"},
        {"main.iet(4): the game ran 100000 blocks in one frame without waiting",
         "main.iet(4): the game ran 100000 blocks in one frame without waiting"},
        // A message that ends another one, which starts first, is not glossed again.
        {"main.iet(2): [httppost] パラメータで指定されたファイルが見つかりません。",
         "main.iet(2): [httppost] パラメータで指定されたファイルが見つかりません。 (the file to upload was not found)"},
        // Beginnings of messages that never finish, then a message.
        {"[x data=\"指定された指定された指定された指定されたファイル\"] 未知のタグ、または未定義のマクロです。",
         "[x data=\"指定された指定された指定された指定されたファイル\"] 未知のタグ、または未定義のマクロです。 "
         "(unknown "
         "tag or undefined macro)"},
        // Game text in the line that is no message stays without a gloss.
        {"main.iet(9): [jump label=\"未知\"] 指定された場所は見つかりません。",
         "main.iet(9): [jump label=\"未知\"] 指定された場所は見つかりません。 (the label was not found)"},
    };
    for (const CASE &c : cases)
        EXPECT_EQ(WithMessageGloss(c.line), c.glossed) << c.line;
    // A long parameter value before the message.
    EXPECT_EQ(MessageGloss(std::string(10000, 'x') + "未知のタグ、または未定義のマクロです。"),
              "unknown tag or undefined macro");
}

} // namespace
} // namespace tavmere
