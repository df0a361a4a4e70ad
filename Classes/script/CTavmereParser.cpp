// The scenario dialect: blocks, labels, line tags, preprocessor tags, block structure and Lua capture.
#include "script/CTavmereParser.h"

#include "files/CPackFile.h"
#include "files/SettingsFile.h"
#include "foundation/CIni.h"
#include "foundation/StringUtil.h"
#include "platform/Charset.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace tavmere
{

const char *const CTavmereParser::GOTO_TAG = "\x0bgoto";
const char *const CTavmereParser::INDEX_ATTRIBUTE = CScenarioBlocks::JUMP_ATTRIBUTE;

const char *const CTavmereParser::MSG_LINE_TAG_NO_SETTINGS =
    "スクリプト内にラインタグを見つけましたが、タグ設定ファイルが見つからないため、無視されます。";
const char *const CTavmereParser::MSG_LINE_TAG_NOT_CONFIGURED =
    "スクリプト内にラインタグを見つけましたが、タグ設定ファイルに該当のタグの設定が見つからないか、不足しているため、無"
    "視されます。";
const char *const CTavmereParser::MSG_ELSEIF_WITHOUT_IF = "elseif に対応する if が見つかりません。";
const char *const CTavmereParser::MSG_ELSEIF_AFTER_ELSE = "else の次に elseif がきています。";
const char *const CTavmereParser::MSG_ELSE_WITHOUT_IF = "else に対応する if が見つかりません。";
const char *const CTavmereParser::MSG_ELSE_AFTER_ELSE = "else の次に else がきています。";
const char *const CTavmereParser::MSG_ENDIF_WITHOUT_IF = "/if に対応する if が見つかりません。";
const char *const CTavmereParser::MSG_ENDLOOP_WITHOUT_LOOP = "/loop に対応する loop が見つかりません。";
const char *const CTavmereParser::MSG_BLOCK_NOT_CLOSED = "対応する /if または /loop が見つかりません。";
const char *const CTavmereParser::MSG_SCPSUPPORT_BAD_MODE = "&scpsupport modeパラメータが不正です。";
const char *const CTavmereParser::MSG_UNKNOWN_PREPROCESSOR_HEAD = "未知のプリプロセッサ ";
const char *const CTavmereParser::MSG_UNKNOWN_PREPROCESSOR_TAIL = " が見つかりました。無視されます。";
// Authors are told about a tag the end of the file cut off; the tag itself is still dropped.
const char *const CTavmereParser::MSG_UNTERMINATED_TAG_HEAD = "タグ ";
const char *const CTavmereParser::MSG_UNTERMINATED_TAG_TAIL =
    " が閉じられないままファイルが終わりました。無視されます。";

namespace
{

const std::string &Attribute(const CScriptParser::AttributeMap &attributes, const char *key)
{
    static const std::string empty;
    auto it = attributes.find(key);
    return it == attributes.end() ? empty : it->second;
}

// "tag.ini" through the pack layer (a loose file first), read whole and parsed as Shift_JIS; null when it
// does not open or is refused for its size.
std::shared_ptr<CIni> LoadTagSettings()
{
    CPackFile file;
    if (file.Open("tag.ini"))
        return nullptr;
    std::string text;
    const bool refused = ReadSettingsFile(file, "tag.ini", text);
    file.Close();
    if (refused)
        return nullptr;
    auto ini = std::make_shared<CIni>();
    ini->Parse(text.c_str());
    return ini;
}

} // namespace

CTavmereParser::CTavmereParser() : CTavmereParser(LoadTagSettings()) {}

CTavmereParser::CTavmereParser(std::shared_ptr<CIni> tagSettings) : m_tagSettings(std::move(tagSettings))
{
    SetUpClasses();
}

CTavmereParser::~CTavmereParser() = default;

void CTavmereParser::SetUpClasses()
{
    AddSpecialChar('@');
    AddLineCommandChar('*');
    AddTagBracket('[', ']');
    AddLineComment("//");
    AddLineComment(";");
    AddBlockComment("/*", "*/");
}

std::string CTavmereParser::GameText(const char *utf8) const
{
    if (m_charset == CHARSET::UTF8)
        return utf8;
    // The messages are fixed texts: convert each once per character set (the engine has one thread).
    static std::map<std::pair<int, const char *>, std::string> converted;
    const auto key = std::make_pair(static_cast<int>(m_charset), utf8);
    auto it = converted.find(key);
    if (it == converted.end())
        it = converted.emplace(key, Utf8ToCharset(utf8, m_charset)).first;
    return it->second;
}

void CTavmereParser::TakeBlocks(BlockList &out)
{
    // The tables give back what their growth left unused: trimmed through realloc, nothing is copied.
    m_blocks.ShrinkToFit();
    out = std::move(m_blocks);
    m_blocks.Clear();
    m_printId = m_dataId = m_clickWaitId = UINT32_MAX;
}

CTavmereParser::LabelMap CTavmereParser::TakeLabels()
{
    LabelMap labels = std::move(m_labels);
    m_labels.clear();
    m_labelLines.clear();
    m_labelRepeats.clear();
    return labels;
}

void CTavmereParser::OnUnterminatedTag(const std::string &name)
{
    // Reported where the tag opens, not at the end of the file where reading it stopped.
    m_line = m_constructLine;
    AddMistake(GameText(MSG_UNTERMINATED_TAG_HEAD) + name + GameText(MSG_UNTERMINATED_TAG_TAIL));
}

void CTavmereParser::OnQuoteTakenAsTrail(int32_t line, const std::string &tag, const std::string &key,
                                         unsigned char lead)
{
    // Told at the line of the stray byte, where the author has to look; the scan goes on where it stands.
    if (CountOnly())
        return;
    char byte[8];
    std::snprintf(byte, sizeof(byte), "0x%02X", lead);
    Keep(CParseMistake{line, "[" + tag + " " + key + "=\"...]",
                       std::string("the byte ") + byte +
                           " before the closing quote begins a multibyte character, which takes the "
                           "quote in: the value runs on over the line break and what follows, up to "
                           "the next quote"});
}

void CTavmereParser::OnCutCharacter(int32_t line, unsigned char lead)
{
    // A line is told once, however often a scan steps over its end.
    if (m_lastCutAt == m_mistakeCount && m_lastCutLine == line && m_lastCutLead == lead)
        return;
    if (!CountOnly())
    {
        char byte[8];
        std::snprintf(byte, sizeof(byte), "0x%02X", lead);
        Keep(CParseMistake{line, std::string(),
                           std::string("the line ends in the byte ") + byte +
                               ", which begins a multibyte character the line break cuts off: the byte is kept as "
                               "read, and the next line is read as a line of its own",
                           true});
    }
    m_lastCutAt = m_mistakeCount;
    m_lastCutLine = line;
    m_lastCutLead = lead;
}

void CTavmereParser::OnCommentAfterText(int32_t line, const std::string &starter, const std::string &dropped)
{
    // English prose holds semicolons: the clause after one vanishes with the click wait or the tag that ends the line.
    if (CountOnly())
        return;
    const std::string escape(1, GetEscapeChar());
    Keep(CParseMistake{line, std::string(),
                       "\"" + starter + "\" after text begins a comment: the rest of the line, \"" + dropped +
                           "\", is dropped with the tags and click waits in it (write \"" + escape + starter +
                           "\" to print \"" + starter + "\" as text)",
                       true});
}

void CTavmereParser::AddMistake(const std::string &message, const std::string &tag)
{
    Keep(CParseMistake{m_line, tag, message});
}

bool CTavmereParser::CountOnly()
{
    if (KeepsNotes())
        return false;
    ++m_mistakeCount;
    return true;
}

void CTavmereParser::Keep(CParseMistake &&mistake)
{
    ++m_mistakeCount;
    if (m_mistakes.size() < KEPT_MISTAKES)
        m_mistakes.push_back(std::move(mistake));
}

void CTavmereParser::AppendBlock(const std::string &name, int32_t line, AttributeMap &attributes)
{
    m_blocks.Append(name, line, attributes);
}

void CTavmereParser::SetIndex(int32_t block, int32_t target)
{
    if (block >= 0 && block < BlockCount())
        m_blocks.SetJump(static_cast<size_t>(block), target);
}

void CTavmereParser::ParseString(const char *text)
{
    if (m_inserting)
        return;
    // The inserted text is copied: a preprocessor tag inside it may replace the setting it came from.
    const std::string copy(text);
    const char *savedCursor = m_cursor;
    const int32_t savedLineStart = m_lineStart;
    const char *savedRunStart = m_textRunStart;
    m_cursor = copy.c_str();
    m_lineStart = 1;
    m_inserting = true;
    // The inserted tags' values were told of as the preprocessor tag's own.
    m_noteLoneEscapes = false;
    CScriptParser::Parse();
    m_noteLoneEscapes = true;
    m_inserting = false;
    m_cursor = savedCursor;
    m_lineStart = savedLineStart;
    m_textRunStart = savedRunStart;
}

void CTavmereParser::ParseText()
{
    m_textRunStart = m_cursor;
    CScriptParser::ParseText();
}

void CTavmereParser::Parse()
{
    CScriptParser::Parse();
    // Each block left open is told at the line of its own tag, in the order of the file. Closed at the end of the
    // file, it goes on there as the engine would without an index: a false "if" or "loop" ends the file, and so
    // does the end of a branch that ran.
    std::vector<int32_t> open;
    const int32_t end = BlockCount();
    while (!m_ifStack.empty())
    {
        if (m_ifStack.back() != -1)
            SetIndex(m_ifStack.back(), end);
        for (int32_t jump : m_pendingJumps.back())
            SetIndex(jump, end);
        open.push_back(m_ifBlocks.back());
        m_ifStack.pop_back();
        m_pendingJumps.pop_back();
        m_ifBlocks.pop_back();
    }
    while (!m_loopStack.empty())
    {
        SetIndex(m_loopStack.back(), end);
        open.push_back(m_loopStack.back());
        m_loopStack.pop_back();
    }
    std::sort(open.begin(), open.end());
    const int32_t line = m_line;
    for (const int32_t index : open)
    {
        m_line = m_blocks.GetLine(static_cast<size_t>(index));
        AddMistake(GameText(MSG_BLOCK_NOT_CLOSED), "[" + m_blocks.GetTagName(static_cast<size_t>(index)) + "]");
    }
    m_line = line;
}

void CTavmereParser::OnSpecialChar(char)
{
    if (m_clickWaitId == UINT32_MAX)
        m_clickWaitId = m_blocks.NameId("@");
    m_blocks.Append(m_clickWaitId, m_line);
}

void CTavmereParser::OnTextRead(const char *text, size_t length)
{
    size_t blanks = 0;
    while (blanks < length && text[blanks] == ' ')
        ++blanks;
    if (blanks > 0)
    {
        // Leading blanks are dropped, except from an escaped blank on: walk the source of this run.
        size_t walked = 0;
        for (const char *p = m_textRunStart; p && p < m_cursor; ++p)
        {
            if (*p == ' ')
            {
                ++walked;
                continue;
            }
            if (*p == GetEscapeChar() && p[1] == ' ')
                blanks = walked;
            break;
        }
        if (blanks >= length)
            return;
        text += blanks;
        length -= blanks;
    }
    if (m_printId == UINT32_MAX)
    {
        m_printId = m_blocks.NameId("print");
        m_dataId = m_blocks.NameId("data");
    }
    m_blocks.Append(m_printId, m_line);
    m_blocks.AddValue(m_dataId, text, length);
}

void CTavmereParser::OnLineHead()
{
    if (!m_lineHeadText.empty())
        ParseString(m_lineHeadText.c_str());
}

void CTavmereParser::OnLineEnd(const std::string &lastChar)
{
    if (m_lineEndCommands.empty() && m_lineEndText.empty())
        return;
    auto it = m_lineEndCommands.find(lastChar);
    if (it == m_lineEndCommands.end())
        it = m_lineEndCommands.find(std::string());
    if (it != m_lineEndCommands.end())
        ParseString(it->second.c_str());
    if (!m_lineEndText.empty())
        ParseString(m_lineEndText.c_str());
}

void CTavmereParser::OnBlankLine()
{
    if (!m_blankLineText.empty())
        ParseString(m_blankLineText.c_str());
}

void CTavmereParser::OnLineCommand(char prefix, const std::string &name, std::vector<std::string> &items)
{
    // The newline that ends the command has been stepped over: what the command makes and what is said of it
    // belong to the line it stands on.
    struct CLineRestore
    {
        int32_t &line;
        int32_t next;
        ~CLineRestore() { line = next; }
    } restore{m_line, m_line};
    m_line = m_constructLine;
    if (prefix == '*')
    {
        // A label takes its line whole: what stands after its name is no text of the story, and the author who
        // began a line of text with a star hears where it went.
        std::string dropped;
        for (size_t i = 0; i < items.size(); ++i)
            dropped += (i == 0 ? "" : ",") + items[i];
        if (dropped.find_first_not_of(" \t\r") != std::string::npos)
        {
            const std::string escape(1, GetEscapeChar());
            Keep(CParseMistake{m_line, std::string(),
                               "a line that begins with \"*\" is a label: this one is named \"" + name +
                                   "\", and the rest of the line, \"" + dropped + "\", is dropped (write \"" + escape +
                                   "*\" to begin a line of text with a star)",
                               true});
        }
        // A label costs one insertion: its first line is kept beside the name held in the table, and looked up
        // only for the few labels written again.
        if (m_labels.Set(name, BlockCount()).second)
            m_labelLines.push_back(m_line);
        else
            m_labelRepeats.emplace_back(name, m_line);
        return;
    }
    if (!items.empty() && !m_tagSettings)
    {
        AddMistake(GameText(MSG_LINE_TAG_NO_SETTINGS));
        return;
    }
    AttributeMap parameters;
    for (size_t i = 0; i < items.size(); ++i)
    {
        std::string key = m_tagSettings->GetString(name, std::to_string(i));
        if (key.empty())
        {
            AddMistake(GameText(MSG_LINE_TAG_NOT_CONFIGURED));
            return;
        }
        parameters[key] = std::move(items[i]);
    }
    OnTag('[', ']', name, parameters);
}

std::vector<CTavmereParser::CRepeatedLabel> CTavmereParser::GetRepeatedLabels() const
{
    std::vector<CRepeatedLabel> repeated;
    if (m_labelRepeats.empty())
        return repeated;
    std::unordered_map<std::string, size_t> at;
    for (const auto &repeat : m_labelRepeats)
    {
        const auto found = at.emplace(repeat.first, repeated.size());
        if (found.second)
            repeated.push_back(
                {repeat.first, {m_labelLines[static_cast<size_t>(m_labels.find(repeat.first) - m_labels.begin())]}});
        repeated[found.first->second].lines.push_back(repeat.second);
    }
    return repeated;
}

void CTavmereParser::SetText(const char *text, CHARSET kind)
{
    CScriptParser::SetText(text, kind);
    // Scenarios average a few dozen bytes per block and per parameter, and somewhat less of values: room for twice
    // that spares the tables their regrowth. Room never touched costs no memory, and what is left over is given
    // back when the file is stored.
    const size_t bytes = std::strlen(text);
    m_blocks.Reserve(m_blocks.size() + bytes / 16, bytes / 16, bytes / 2);
}

void CTavmereParser::OnTagRead(char open, char close, const std::string &name, const CTagParameters &parameters)
{
    // The preprocessor tags and the Lua capture are handled with a map; any other tag is stored as it was read.
    const char first = name.empty() ? 0 : name[0];
    if (first == '&' || (first == 'l' && name.size() == 3 && name == "lua"))
    {
        CScriptParser::OnTagRead(open, close, name, parameters);
        return;
    }
    if (!MoveStructure(name))
        return;
    m_blocks.Append(m_blocks.NameId(name), m_line);
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        const std::string_view value = parameters.Value(i);
        m_blocks.AddValue(m_blocks.NameId(parameters.Key(i)), value.data(), value.size());
    }
}

bool CTavmereParser::MoveStructure(const std::string &name)
{
    // Only names of the block structure need the comparisons below: "if", "/if", "else", "loop", "/loop" and
    // "elseif" are two to six bytes long and end in "f" or "e" or "p".
    const size_t size = name.size();
    if (size < 2 || size > 6 || (name[size - 1] != 'f' && name[size - 1] != 'e' && name[size - 1] != 'p'))
        return true;
    // "flip", "stop", "rp", "se" and the like end the same way: the length and the first byte sort them out
    // before any comparison.
    const char first = name[0];
    const bool structure = (size == 2 && first == 'i') || (size == 3 && first == '/') || (size == 4 && first == 'e') ||
                           (size == 4 && first == 'l') || (size == 5 && first == '/') || (size == 6 && first == 'e');
    if (!structure)
        return true;
    if (name == "if")
    {
        m_ifStack.push_back(BlockCount());
        m_pendingJumps.emplace_back();
        m_ifBlocks.push_back(BlockCount());
    }
    else if (name == "elseif")
    {
        if (m_ifStack.empty())
        {
            AddMistake(GameText(MSG_ELSEIF_WITHOUT_IF));
            return false;
        }
        if (m_ifStack.back() == -1)
        {
            AddMistake(GameText(MSG_ELSEIF_AFTER_ELSE));
            return false;
        }
        m_pendingJumps.back().push_back(BlockCount());
        m_blocks.Append(m_blocks.NameId(GOTO_TAG), 0);
        SetIndex(m_ifStack.back(), BlockCount());
        m_ifStack.back() = BlockCount();
    }
    else if (name == "else")
    {
        if (m_ifStack.empty())
        {
            AddMistake(GameText(MSG_ELSE_WITHOUT_IF));
            return false;
        }
        if (m_ifStack.back() == -1)
        {
            AddMistake(GameText(MSG_ELSE_AFTER_ELSE));
            return false;
        }
        m_pendingJumps.back().push_back(BlockCount());
        m_blocks.Append(m_blocks.NameId(GOTO_TAG), 0);
        SetIndex(m_ifStack.back(), BlockCount());
        m_ifStack.back() = -1;
        return false;
    }
    else if (name == "/if")
    {
        if (m_ifStack.empty())
        {
            AddMistake(GameText(MSG_ENDIF_WITHOUT_IF));
            return false;
        }
        const int32_t next = BlockCount();
        if (m_ifStack.back() != -1)
            SetIndex(m_ifStack.back(), next);
        for (int32_t jump : m_pendingJumps.back())
            SetIndex(jump, next);
        m_ifStack.pop_back();
        m_pendingJumps.pop_back();
        m_ifBlocks.pop_back();
        return false;
    }
    else if (name == "loop")
    {
        m_loopStack.push_back(BlockCount());
    }
    else if (name == "/loop")
    {
        if (m_loopStack.empty())
        {
            AddMistake(GameText(MSG_ENDLOOP_WITHOUT_LOOP));
            return false;
        }
        const int32_t loop = m_loopStack.back();
        m_blocks.Append(m_blocks.NameId(GOTO_TAG), 0);
        m_blocks.SetJump(m_blocks.size() - 1, loop);
        SetIndex(loop, BlockCount());
        m_loopStack.pop_back();
        return false;
    }
    return true;
}

void CTavmereParser::OnTag(char, char, const std::string &name, AttributeMap &attributes)
{
    if (!name.empty() && name[0] == '&')
    {
        Preprocess(name, attributes);
        return;
    }
    if (name == "lua")
    {
        // Raw capture up to "[/lua]": nothing inside is scanned, but characters are stepped over whole.
        static const std::string closer = "[/lua]";
        const char *start = m_cursor;
        while (*m_cursor && !(*m_cursor == '[' && AtText(closer)))
            StepChar();
        if (*m_cursor)
        {
            attributes["script"] = std::string(start, m_cursor);
            m_cursor += closer.size();
        }
    }
    else if (!MoveStructure(name))
    {
        return;
    }
    AppendBlock(name, m_line, attributes);
}

void CTavmereParser::Preprocess(const std::string &name, AttributeMap &attributes)
{
    if (name == "&linetag")
    {
        const int allow = DecimalToInt(Attribute(attributes, "allow"));
        const std::string &prefix = Attribute(attributes, "prefix");
        if (allow != 0 && !prefix.empty())
        {
            AddLineCommandChar(prefix[0]);
            SetLetterLineCommands(false);
        }
        else
        {
            ClearLineCommandChars();
            AddLineCommandChar('*');
            SetLetterLineCommands(allow != 0);
        }
    }
    else if (name == "&scpsupport")
    {
        auto mode = attributes.find("mode");
        if (attributes.empty() || (mode != attributes.end() && mode->second == "init"))
        {
            m_lineEndCommands.clear();
        }
        else if (mode == attributes.end() || (mode->second != "add" && mode->second != "addsp"))
        {
            AddMistake(GameText(MSG_SCPSUPPORT_BAD_MODE));
        }
        else
        {
            const std::string &command = Attribute(attributes, "command");
            const std::string text = (!command.empty() && command[0] == '@') ? std::string("@") : "[" + command + "]";
            m_lineEndCommands[Attribute(attributes, "char")] += text;
        }
    }
    else if (name == "&autoinsert")
    {
        const std::string &target = Attribute(attributes, "target");
        const std::string &command = Attribute(attributes, "command");
        if (target == "blankline")
            m_blankLineText = command;
        else if (target == "linehead")
            m_lineHeadText = command;
        else if (target == "lineend")
            m_lineEndText = command;
    }
    else
    {
        AddMistake(GameText(MSG_UNKNOWN_PREPROCESSOR_HEAD) + name + GameText(MSG_UNKNOWN_PREPROCESSOR_TAIL));
    }
}

} // namespace tavmere
