// The engine's scenario parser: turns scenario text into script blocks ("print" for message text, "@" for
// click waits, one block per tag), a label table and the mistakes of the writing, each at its line; resolves line tags
// through "tag.ini", the preprocessor tags and the if/elseif/else and loop structure into jump indices.
#pragma once

#include "script/CLabelTable.h"
#include "script/CScenarioBlocks.h"
#include "script/CScriptBlock.h"
#include "script/CScriptParser.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tavmere
{

class CIni;

class CTavmereParser : public CScriptParser
{
public:
    using BlockList = CScenarioBlocks;
    using LabelMap = CLabelTable;

    // Internal names made by the parser start with 0x0B so that no scenario tag can collide with them.
    static const char *const GOTO_TAG;        // "\x0bgoto"
    static const char *const INDEX_ATTRIBUTE; // "\x0bindex"

    // Reads "tag.ini" through the pack-file layer; without it line tags with items are refused.
    CTavmereParser();
    // With the given line-tag settings (null: none).
    explicit CTavmereParser(std::shared_ptr<CIni> tagSettings);
    ~CTavmereParser() override;

    void SetText(const char *text, CHARSET kind) override;
    // Parses the whole text; an "if" or "loop" still open at its end is reported at its own line and closed
    // there, so that its branches and its body go on at the end of the file.
    void Parse() override;

    // A mistake in the writing of the text: the line it is told at, the tag it is about ("[name]", "" when it is
    // about the line), and what is wrong, in the character set of the text. The caller names the file.
    struct CParseMistake
    {
        int32_t line;
        std::string tag;
        std::string message;
        // Told as a warning: the text reads on, though not as its author may have meant.
        bool warning = false;
    };

    // Notes a mistake at the current line.
    void AddMistake(const std::string &message, const std::string &tag = std::string());
    void Preprocess(const std::string &name, AttributeMap &attributes);
    // Parses an inserted text at the current place (the three automatic insertions); never nests.
    void ParseString(const char *text);

    const BlockList &GetBlocks() const { return m_blocks; }
    // Hands the block list over: afterwards the parser holds none.
    void TakeBlocks(BlockList &out);
    const LabelMap &GetLabels() const { return m_labels; }
    // Hands the label table over (a long file has hundreds of thousands): afterwards the parser holds none, and
    // GetRepeatedLabels lists nothing.
    LabelMap TakeLabels();
    // A label written more than once: its name and the lines it stands on, in the order of the file (jumps reach
    // the last one).
    struct CRepeatedLabel
    {
        std::string name;
        std::vector<int32_t> lines;
    };
    // The labels written more than once, in the order their second writing comes in the file.
    std::vector<CRepeatedLabel> GetRepeatedLabels() const;
    // The mistakes in the order they were found, the first KEPT_MISTAKES of them: a generated or broken file can
    // earn one on every line, and past those only their number is kept (GetMistakeCount counts them all).
    const std::vector<CParseMistake> &GetMistakes() const { return m_mistakes; }
    size_t GetMistakeCount() const { return m_mistakeCount; }
    static constexpr size_t KEPT_MISTAKES = 1000;
    const std::shared_ptr<CIni> &GetTagSettings() const { return m_tagSettings; }

    // The fixed error messages as UTF-8 (the form kept in the source).
    static const char *const MSG_LINE_TAG_NO_SETTINGS;
    static const char *const MSG_LINE_TAG_NOT_CONFIGURED;
    static const char *const MSG_ELSEIF_WITHOUT_IF;
    static const char *const MSG_ELSEIF_AFTER_ELSE;
    static const char *const MSG_ELSE_WITHOUT_IF;
    static const char *const MSG_ELSE_AFTER_ELSE;
    static const char *const MSG_ENDIF_WITHOUT_IF;
    static const char *const MSG_ENDLOOP_WITHOUT_LOOP;
    static const char *const MSG_BLOCK_NOT_CLOSED;
    static const char *const MSG_SCPSUPPORT_BAD_MODE;
    static const char *const MSG_UNKNOWN_PREPROCESSOR_HEAD;
    static const char *const MSG_UNKNOWN_PREPROCESSOR_TAIL;
    static const char *const MSG_UNTERMINATED_TAG_HEAD;
    static const char *const MSG_UNTERMINATED_TAG_TAIL;

protected:
    void OnSpecialChar(char c) override;
    void OnLineCommand(char prefix, const std::string &name, std::vector<std::string> &items) override;
    void OnTag(char open, char close, const std::string &name, AttributeMap &attributes) override;
    void OnTagRead(char open, char close, const std::string &name, const CTagParameters &parameters) override;
    void OnLineHead() override;
    void OnTextRead(const char *text, size_t length) override;
    void OnLineEnd(const std::string &lastChar) override;
    void OnBlankLine() override;
    void OnUnterminatedTag(const std::string &name) override;
    void OnQuoteTakenAsTrail(int32_t line, const std::string &tag, const std::string &key, unsigned char lead) override;
    void OnCutCharacter(int32_t line, unsigned char lead) override;
    void OnCommentAfterText(int32_t line, const std::string &starter, const std::string &dropped) override;
    bool KeepsNotes() const override { return m_mistakes.size() < KEPT_MISTAKES; }
    void ParseText() override;

private:
    void SetUpClasses();
    // A fixed UTF-8 message in the character set of the text being parsed.
    std::string GameText(const char *utf8) const;
    void AppendBlock(const std::string &name, int32_t line, AttributeMap &attributes);
    void SetIndex(int32_t block, int32_t target);
    // Moves the if/elseif/else and loop structure on for a tag about to be stored (a tag of no structure changes
    // nothing); false when the tag makes no block of its own (else, /if, /loop and a misplaced one).
    bool MoveStructure(const std::string &name);
    int32_t BlockCount() const { return static_cast<int32_t>(m_blocks.size()); }

    BlockList m_blocks;
    // The numbers of the names every text run and click wait is stored under, looked up once per block list
    // (UINT32_MAX: not yet).
    uint32_t m_printId = UINT32_MAX;
    uint32_t m_dataId = UINT32_MAX;
    uint32_t m_clickWaitId = UINT32_MAX;
    LabelMap m_labels;
    // The line of each label's first writing, beside its entry in m_labels, and every later writing of a label
    // (name and line).
    std::vector<int32_t> m_labelLines;
    std::vector<std::pair<std::string, int32_t>> m_labelRepeats;
    std::vector<CParseMistake> m_mistakes;
    size_t m_mistakeCount = 0;
    // Counts the mistake, and keeps it while fewer than KEPT_MISTAKES are kept.
    void Keep(CParseMistake &&mistake);
    // Once no more are kept: counts the mistake and says so, so that its text is not made.
    bool CountOnly();
    // The count of mistakes when the last cut character was noted, and its line and lead byte: a line is told once
    // however often a scan steps over its end (SIZE_MAX: none yet).
    size_t m_lastCutAt = SIZE_MAX;
    int32_t m_lastCutLine = 0;
    unsigned char m_lastCutLead = 0;
    std::string m_blankLineText;
    std::string m_lineHeadText;
    std::string m_lineEndText;
    // Scenario text inserted after a text line ending in the key character; "" stands for any other.
    std::map<std::string, std::string> m_lineEndCommands;
    std::shared_ptr<CIni> m_tagSettings;
    const char *m_textRunStart = nullptr;
    std::vector<int32_t> m_ifStack;
    // The block of each open "if" itself, beside m_ifStack.
    std::vector<int32_t> m_ifBlocks;
    std::vector<std::vector<int32_t>> m_pendingJumps;
    std::vector<int32_t> m_loopStack;
    bool m_inserting = false;
};

} // namespace tavmere
