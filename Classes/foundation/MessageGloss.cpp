// The table of the engine's fixed messages (or the fixed part of those built around a name) and their English
// glosses, and the lookup that finds them in a line.
#include "foundation/MessageGloss.h"

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace tavmere
{

namespace
{

struct GLOSS_ENTRY
{
    const char *message; // UTF-8, as the engine writes it
    const char *gloss;
};

// A message built around a name (a tag, a layer, a preprocessor word) is listed by its tail, which names it
// alone; its head ("タグ ", "メッセージレイヤーが ", ...) is no message of its own.
const GLOSS_ENTRY GLOSSES[] = {
    // Start-up and the window.
    {"起動エラー", "start-up error"},
    {"起動スクリプトの読み込みに失敗しました。", "the boot scenario that BOOT= names could not be read"},
    {"パックファイルパス", "the pack archive"},
    {"パッチファイル状況", "the numbers of the patch archives found: 0 is the archive's .000; none when empty"},
    {"ホームディレクトリ", "the game folder"},
    {"セーブディレクトリ", "the save folder"},
    {"起動スクリプトパス", "the boot scenario"},
    {"ウィンドウの生成に失敗しました。", "the window could not be made"},
    {"デスクトップ解像度が低すぎることが原因の可能性があります。", "perhaps the desktop is too small"},
    {"デスクトップ解像度が不足しているため起動できません。", "the desktop is too small for the game's window"},
    {"デバッグ", "debug"},
    {"読み込み済みのスクリプトを全て破棄し、", "every loaded scenario was dropped"},
    {"現在のスクリプトを再読み込みしました。", "and the current one read again"},
    {"スクリプトを編集した場合は、", "where a scenario was edited"},
    {"実行位置がずれることによって、", "the place being played may have moved"},
    {"異常な動作になることがあります。", "and the game may behave oddly"},

    // Scenarios and their structure.
    {"未知のタグ、または未定義のマクロです。", "unknown tag or undefined macro"},
    {"指定された場所は見つかりません。", "the label was not found"},
    {"パラメータが不正です。", "wrong parameters"},
    {"不正なパラメータです。", "a wrong parameter"},
    {"パラメータが不足しているか、間違っています。", "a parameter is missing or wrong"},
    {"レイヤーIDの階層が深すぎるか長すぎるため、レイヤーを作成できません。",
     "the layer was not made: its id has more than 64 names or 1024 bytes"},
    {"スクリプト内にラインタグを見つけましたが、タグ設定ファイルが見つからないため、無視されます。",
     "a line starting with an ASCII letter is read as a line command, and there is no tag.ini: ignored; "
     "write [&linetag allow=0] above English text"},
    {"スクリプト内にラインタグを見つけましたが、タグ設定ファイルに該当のタグの設定が見つからないか、不足しているため、"
     "無視されます。",
     "a line starting with an ASCII letter is read as a line command, and tag.ini does not describe it: ignored; "
     "write [&linetag allow=0] above English text"},
    {"elseif に対応する if が見つかりません。", "elseif without if"},
    {"else の次に elseif がきています。", "elseif after else"},
    {"else に対応する if が見つかりません。", "else without if"},
    {"else の次に else がきています。", "a second else"},
    {"/if に対応する if が見つかりません。", "/if without if"},
    {"/loop に対応する loop が見つかりません。", "/loop without loop"},
    {"対応する /if または /loop が見つかりません。", "this if or loop has no /if or /loop"},
    {"&scpsupport modeパラメータが不正です。", "wrong mode of &scpsupport"},
    {" が見つかりました。無視されます。", "unknown preprocessor word: ignored"},
    {" が閉じられないままファイルが終わりました。無視されます。",
     "this tag has no ] before the end of the file: ignored"},

    // Text.
    {"このシナリオブロックは単体で一行に収まらないため無視されます。",
     "this piece of text is wider than a whole line of the text box: not printed"},
    {"メッセージレイヤーがあふれました。", "the text box is full: the rest goes to the next page"},
    {"対になるrubyタグが見つかりません。", "/ruby without ruby"},
    {"rubyタグは二重にできません。", "a ruby inside a ruby"},
    {"対になるfontタグが見つかりません。", "/font without font"},
    {"対になるchgmsgタグが見つかりません。", "/chgmsg without chgmsg"},
    {"現在のメッセージレイヤーは ", "the current message layer is the one named"},
    {" に変更されました。", "the current message layer is now the one named"},

    // Layers, images, sounds and movies.
    {"指定されたファイルは見つからないか、非対応形式です。", "the file was not found or its format is not supported"},
    {"指定されたレイヤーが見つかりません。", "the layer was not found"},
    {"指定されたアニメーションが見つかりません。", "the animation was not found"},
    {"指定されたファイルは見つかりません。", "the file was not found"},
    {"指定されたファイルは非対応形式です。", "the file's format is not supported"},
    {"このレイヤーにはサーフェイスがありません。", "this layer has no picture"},
    {"このレイヤーはピクセル操作できません。", "this layer's pixels cannot be edited"},
    {"lycタグで useclickablethreshold を 1 にしないとピクセル操作できません。",
     "make it with [lyc useclickablethreshold=1]"},
    {"24ビットか32ビットの画像だけを編集できます。", "only 24-bit and 32-bit pictures can be edited"},
    {"エクスターナルトランジション用のルール画像が読み込めません。", "the transition's rule image could not be loaded"},
    {"エクスターナルトランジション用のルール画像のフォーマットがグレースケールではありません。",
     "the transition's rule image is not greyscale"},
    {"roleパラメータが必要です。", "the role parameter is required"},

    // Variables and files.
    {"positionパラメータまたはlengthパラメータに負の値が設定されています。", "position or length is negative"},
    {"positionパラメータとlengthパラメータの合計が、sourceパラメータの長さを超えています。",
     "position plus length passes the end of source"},
    {"変換元文字コード(from)または変換先文字コード(to)の指定がありません。", "from or to is missing"},
    {"変換先文字コード(to)に未知の文字コードが指定されています。", "unknown character set in to"},
    {"変換元文字コード(from)に未知の文字コードが指定されています。", "unknown character set in from"},
    {"ファイルが見つかりません。", "the file was not found"},
    {"書き込み先ファイルが作成できません。", "the destination file cannot be made"},
    {"ファイルのコピーに失敗しました。", "the file could not be copied"},
    {"ロードデータの自己修復に失敗しました",
     "the saved place is no longer in the scenario and could not be found again"},
    {"ロードデータを自己修復しました", "the saved place moved in the edited scenario and was found again"},

    // Lua.
    {"指定されたfunctionが見つかりません", "the Lua function was not found"},
    {"指定されたファイルが見つかりません", "the file was not found"},
    {"includeで対象のファイルが見つかりません", "the file to include was not found"},
    {"の引数が不正です", "wrong arguments to this function"},
    {"指定されたブロックは見つかりません", "the block was not found"},

    // The network.
    {"ドメインが見つからないか、不正なURLです", "the host was not found or the URL is wrong"},
    {"サーバとの通信に失敗しました", "sending to the server failed"},
    {"サーバからの受信に失敗しました", "receiving from the server failed"},
    {"パラメータで指定されたファイルが見つかりません。", "the file to upload was not found"},
    {"パラメータがありません。", "a form field lacks its name, or its value or file"},
    {"サーバへの接続に失敗しました", "could not connect to the server"},
    {"サーバとの通信中に問題が発生しました", "the exchange with the server failed"},
    {"情報取得中にサーバが不正な応答を返しました", "the server answered the information request wrongly"},
    {"指定されたファイルが開けません", "the file cannot be opened"},
    {"アップロード中にサーバが不正な応答を返しました", "the server answered the upload wrongly"},
};

// The messages of the table as one automaton (a trie whose failure links lead to the longest suffix that is also
// a prefix): one pass over a line finds every message in it, so that a line costs its length whatever the size
// of the table. Trying each message at each character cost their product, which a long line on standard error
// (a parameter value of ten thousand bytes) made felt.
class CMessageFinder
{
public:
    CMessageFinder()
    {
        m_nodes.emplace_back();
        for (const GLOSS_ENTRY &entry : GLOSSES)
        {
            int32_t node = 0;
            for (const char *p = entry.message; *p != 0; ++p)
            {
                const unsigned char c = static_cast<unsigned char>(*p);
                int32_t next = Child(node, c);
                if (next < 0)
                {
                    next = static_cast<int32_t>(m_nodes.size());
                    m_nodes[static_cast<size_t>(node)].children.emplace_back(c, next);
                    m_nodes.emplace_back();
                    m_nodes.back().depth = m_nodes[static_cast<size_t>(node)].depth + 1;
                }
                node = next;
            }
            // A message listed twice keeps its first gloss.
            if (m_nodes[static_cast<size_t>(node)].entry == nullptr)
            {
                m_nodes[static_cast<size_t>(node)].entry = &entry;
            }
        }
        // Breadth first, so that a node's failure link is complete before its children need it.
        std::vector<int32_t> queue;
        for (const auto &child : m_nodes[0].children)
        {
            queue.push_back(child.second);
        }
        for (size_t at = 0; at < queue.size(); ++at)
        {
            const int32_t node = queue[at];
            for (const auto &child : m_nodes[static_cast<size_t>(node)].children)
            {
                NODE &next = m_nodes[static_cast<size_t>(child.second)];
                next.fail = Step(m_nodes[static_cast<size_t>(node)].fail, child.first);
                const NODE &fail = m_nodes[static_cast<size_t>(next.fail)];
                next.output = fail.entry != nullptr ? next.fail : fail.output;
                queue.push_back(child.second);
            }
        }
    }

    // For each byte of the line, the longest message that starts there (null where none does).
    std::vector<const GLOSS_ENTRY *> LongestAt(const std::string &line) const
    {
        std::vector<const GLOSS_ENTRY *> longest(line.size(), nullptr);
        std::vector<int32_t> lengths(line.size(), 0);
        int32_t node = 0;
        for (size_t i = 0; i < line.size(); ++i)
        {
            node = Step(node, static_cast<unsigned char>(line[i]));
            int32_t found =
                m_nodes[static_cast<size_t>(node)].entry != nullptr ? node : m_nodes[static_cast<size_t>(node)].output;
            for (; found > 0; found = m_nodes[static_cast<size_t>(found)].output)
            {
                const NODE &match = m_nodes[static_cast<size_t>(found)];
                const size_t start = i + 1 - static_cast<size_t>(match.depth);
                if (match.depth > lengths[start])
                {
                    lengths[start] = match.depth;
                    longest[start] = match.entry;
                }
            }
        }
        return longest;
    }

private:
    struct NODE
    {
        std::vector<std::pair<unsigned char, int32_t>> children;
        int32_t fail = 0;
        // The nearest node down the failure links that ends a message (0: none).
        int32_t output = 0;
        int32_t depth = 0;
        const GLOSS_ENTRY *entry = nullptr;
    };

    int32_t Child(int32_t node, unsigned char c) const
    {
        for (const auto &child : m_nodes[static_cast<size_t>(node)].children)
        {
            if (child.first == c)
            {
                return child.second;
            }
        }
        return -1;
    }

    // The node after reading c in node.
    int32_t Step(int32_t node, unsigned char c) const
    {
        for (;;)
        {
            const int32_t next = Child(node, c);
            if (next >= 0)
            {
                return next;
            }
            if (node == 0)
            {
                return 0;
            }
            node = m_nodes[static_cast<size_t>(node)].fail;
        }
    }

    std::vector<NODE> m_nodes;
};

const CMessageFinder &Finder()
{
    static const CMessageFinder finder;
    return finder;
}

} // namespace

std::string MessageGloss(const std::string &line)
{
    std::string gloss;
    const std::vector<const GLOSS_ENTRY *> longest = Finder().LongestAt(line);
    size_t at = 0;
    while (at < line.size())
    {
        // Messages begin on a character: the continuation bytes of UTF-8 are never tried.
        const bool continuation = (static_cast<unsigned char>(line[at]) & 0xC0) == 0x80;
        const GLOSS_ENTRY *entry = continuation ? nullptr : longest[at];
        if (entry == nullptr)
        {
            ++at;
            continue;
        }
        if (!gloss.empty())
        {
            gloss += ": ";
        }
        gloss += entry->gloss;
        at += std::strlen(entry->message);
    }
    return gloss;
}

std::string WithMessageGloss(const std::string &text)
{
    std::string result;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        const bool broken = end != std::string::npos;
        if (!broken)
        {
            end = text.size();
        }
        const std::string line = text.substr(start, end - start);
        result += line;
        const std::string gloss = MessageGloss(line);
        if (!gloss.empty())
        {
            result += " (" + gloss + ")";
        }
        if (broken)
        {
            result += '\n';
        }
        start = end + 1;
    }
    return result;
}

} // namespace tavmere
