// The scanner of scenario text: sorts bytes into character classes (special characters, tag brackets, line
// commands, comments, escapes, newlines, multibyte characters) and reports every element through virtual
// operations. It keeps no results; a dialect fills the classes and builds blocks from the reports.
#pragma once

#include "foundation/StringUtil.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavmere
{

class CScriptParser
{
public:
    using AttributeMap = std::map<std::string, std::string>;

    CScriptParser();
    virtual ~CScriptParser() = default;

    CScriptParser(const CScriptParser &) = delete;
    CScriptParser &operator=(const CScriptParser &) = delete;

    // The text is not copied: it must stay alive and unchanged until Parse returns.
    virtual void SetText(const char *text, CHARSET kind);
    virtual void Parse();
    // Asked every few thousand elements while Parse runs: when it answers true the parse ends there, and
    // WasStopped says so until the next SetText (a player who quits is not kept while a long text is read).
    void SetStopCheck(std::function<bool()> check) { m_stopCheck = std::move(check); }
    bool WasStopped() const { return m_stopped; }
    // Told every few thousand elements while Parse runs how far the text was read: the text before that point is
    // not looked at again (its holder may give it back).
    void SetReadProgress(std::function<void(const char *)> progress) { m_readProgress = std::move(progress); }

    int32_t GetLineNumber() const { return m_line; }
    CHARSET GetCharset() const { return m_charset; }
    // The lines where a tag opened whose text holds an opening bracket outside quotes: its "]" was forgotten,
    // and the tag read the next tag (or a page of text) as its parameters. Nothing of the parse changes.
    const std::vector<int32_t> &GetTagsWithBracketInside() const { return m_tagsWithBracketInside; }
    // A tag's value in which a single escape character stands before an ordinary character (not before a quote,
    // another escape, a bracket, a comma or the end of a line): "Image\BG\Room.PNG" written by a Windows author
    // reads as "ImageBGRoom.PNG". Nothing of the parse changes.
    struct CLoneEscape
    {
        int32_t line;
        std::string tag;
        std::string key;
        std::string written; // the value's text between its quotes, or the bare word
        std::string read;
    };
    const std::vector<CLoneEscape> &GetLoneEscapes() const { return m_loneEscapes; }

    // Character classes.
    void AddSpecialChar(char c)
    {
        m_isSpecial[Byte(c)] = true;
        RebuildTables();
    }
    void AddLineCommandChar(char c) { m_isLineCommand[Byte(c)] = true; }
    void ClearLineCommandChars();
    void AddTagBracket(char open, char close);
    void AddLineComment(const std::string &starter);
    void AddBlockComment(const std::string &open, const std::string &close);
    void SetLetterLineCommands(bool on) { m_letterLineCommands = on; }
    bool GetLetterLineCommands() const { return m_letterLineCommands; }
    bool IsLineCommandChar(char c) const { return m_isLineCommand[Byte(c)]; }
    char GetEscapeChar() const { return m_escape; }
    void SetEscapeChar(char c)
    {
        m_escape = c;
        RebuildTables();
    }

protected:
    // Whether tag values with a lone escape are noted (GetLoneEscapes); a dialect turns it off for text it inserts.
    bool m_noteLoneEscapes = true;

    // A tag's parameters as read, in the byte order of their keys and each key once (the last value written wins):
    // ranges of one text that holds them all, valid while the tag is reported. No map is made of them unless the
    // report asks for one.
    class CTagParameters
    {
    public:
        size_t size() const { return m_count; }
        std::string_view Key(size_t i) const { return std::string_view(m_entries[i].key, m_entries[i].keyLength); }
        std::string_view Value(size_t i) const
        {
            return std::string_view(m_entries[i].value, m_entries[i].valueLength);
        }
        // The parameters as the map OnTag is given.
        void CopyTo(AttributeMap &attributes) const;

    private:
        friend class CScriptParser;
        // A key or value is a stretch of the scenario text where it was read in one sweep (key, value set), or
        // else a stretch of the parser's own text, which may move while the tag is read (keyAt, valueAt; key,
        // value null until the tag is finished).
        struct CEntry
        {
            const char *key;
            size_t keyAt;
            size_t keyLength;
            const char *value;
            size_t valueAt;
            size_t valueLength;
        };
        const CEntry *m_entries = nullptr;
        size_t m_count = 0;
    };

    // Reports; the base versions do nothing. Attribute and item containers may be moved from.
    virtual void OnSpecialChar(char c);
    virtual void OnLineCommand(char prefix, const std::string &name, std::vector<std::string> &items);
    virtual void OnTag(char open, char close, const std::string &name, AttributeMap &attributes);
    // A tag as read; the base version makes the map of its parameters and reports it through OnTag.
    virtual void OnTagRead(char open, char close, const std::string &name, const CTagParameters &parameters);
    virtual void OnLineHead();
    virtual void OnText(std::string &text);
    // A run of text as read (the bytes may lie in the scenario text itself, valid during the report); the base
    // version reports it through OnText.
    virtual void OnTextRead(const char *text, size_t length);
    virtual void OnLineEnd(const std::string &lastChar);
    virtual void OnBlankLine();
    // A tag cut off by the end of the text; it is dropped.
    virtual void OnUnterminatedTag(const std::string &name);
    // A quoted value whose closing quote a lead byte took in as one of its trail bytes, so that the value ran on
    // across a line break: the line and the lead byte. The value is kept as read.
    virtual void OnQuoteTakenAsTrail(int32_t line, const std::string &tag, const std::string &key, unsigned char lead);
    // A multibyte character that a line break cuts off (a stray lead byte, or a UTF-8 sequence short of its trail
    // bytes, at the end of a line): the line and the lead byte. The bytes read are kept; the line ends at the break.
    virtual void OnCutCharacter(int32_t line, unsigned char lead);
    // A line comment that begins after text and drops a tag or a special character with the rest of its line: the
    // line, the comment's starter and what is dropped (from the starter to the line's end).
    virtual void OnCommentAfterText(int32_t line, const std::string &starter, const std::string &dropped);
    // Whether the text of a note is wanted: a dialect that keeps only the first notes of a long text answers false
    // past them, and the notes that follow are reported without their text (dropped is then empty).
    virtual bool KeepsNotes() const { return true; }

    // Scanning steps.
    virtual void ParseLineCommand(char prefix);
    virtual void ParseTag(char open);
    virtual void ParseText();
    virtual bool SkipBlank(bool spaces, bool newlines);
    // Appends text up to the first delimiter at a character boundary (not consumed); the escape character
    // takes the next character literally.
    virtual void ReadUntil(const char *delimiters, std::string &out);
    // As ReadUntil, and also ends at a tab, carriage return or comment, which are consumed.
    virtual void ReadToken(const char *delimiters, std::string &out);

    // Steps over one byte, counting lines and the line start.
    void Advance()
    {
        const char c = *m_cursor;
        if (c == 0)
            return;
        if (c == '\n')
        {
            m_line = static_cast<int32_t>(static_cast<uint32_t>(m_line) + 1u);
            m_lineStart = 1;
        }
        else if (c != '\t' && c != '\r')
        {
            m_lineStart = 0;
        }
        ++m_cursor;
    }

    // Steps over one character: a lead byte with its trail bytes, but never past the terminating NUL
    // (a truncated character at the end of the text is taken as far as it goes) nor over a line break, which
    // is no trail byte in any character set read: the line keeps its end and the count of lines stays right.
    void StepChar()
    {
        const unsigned char lead = Byte(*m_cursor);
        const int trail = m_trailCount[lead];
        Advance();
        for (int i = 0; i < trail && *m_cursor; ++i)
        {
            if (*m_cursor == '\n' || *m_cursor == '\r')
            {
                OnCutCharacter(m_line, lead);
                break;
            }
            ++m_cursor;
        }
    }

    // Steps over a run of bytes that are not stops of the given table (plain text: no newline, no
    // multibyte lead byte, nothing the caller looks for); true when the run was not empty.
    bool SkipPlainRun(const bool *stop)
    {
        const char *p = m_cursor;
        while (!stop[Byte(*p)])
            ++p;
        if (p == m_cursor)
            return false;
        m_lineStart = 0;
        m_cursor = p;
        return true;
    }

    // SkipBlank, called only when the byte at the cursor is one the base version would skip (a quick test
    // that spares the hot loops a virtual call per element).
    bool TrySkipBlank(bool spaces, bool newlines)
    {
        const unsigned char c = Byte(*m_cursor);
        if (c == '\t' || c == '\r' || m_isCommentFirst[c] || (spaces && c == ' ') || (newlines && c == '\n'))
            return SkipBlank(spaces, newlines);
        return false;
    }

    // True when the text at the cursor starts with s (never reads past the NUL).
    bool AtText(const std::string &s) const;

    static unsigned char Byte(char c) { return static_cast<unsigned char>(c); }

    const char *m_cursor = nullptr;
    int32_t m_line = 1;
    // The line on which the tag or line command being read began (reading one can step past its end of line).
    int32_t m_constructLine = 1;
    // Nonzero while only newlines, tabs and carriage returns were stepped over since the line began.
    int32_t m_lineStart = 1;
    CHARSET m_charset = CHARSET::SJIS;

private:
    void RebuildTables();
    // Puts the parameters of the tag being read in key order, the last of each key kept.
    void SortTagEntries();
    // The keys and values of the tag being read, one after another, and where each lies: both keep their storage
    // from tag to tag.
    std::string m_tagText;
    std::vector<CTagParameters::CEntry> m_tagEntries;
    // The text of the run being read by ParseText, kept with its storage from run to run.
    std::string m_textRun;
    // Whether the last token ReadTokenStop read held an opening bracket outside an escape; ParseTag reads it right
    // after each word.
    bool m_tokenHeldBracket = false;
    // True when the text between the two points holds an opening bracket that is neither escaped nor a trail
    // byte of a multibyte character.
    bool HoldsOpenBracket(const char *from, const char *to) const;
    // True when the text between the two points holds an escape character before an ordinary character.
    bool HoldsLoneEscape(const char *from, const char *to) const;
    // Tells through OnCommentAfterText of a line comment at the cursor (after tabs and returns) whose dropped rest
    // holds a tag or a special character.
    void NoteCommentAfterText();
    // Reports through OnQuoteTakenAsTrail a quoted value (between the two points, its first byte on the given
    // line) in which a lead byte took a double quote in and a line break follows.
    void NoteQuoteTakenAsTrail(const char *from, const char *to, int32_t line, const std::string &tag,
                               std::string_view key);
    std::vector<int32_t> m_tagsWithBracketInside;
    std::vector<CLoneEscape> m_loneEscapes;
    std::function<bool()> m_stopCheck;
    std::function<void(const char *)> m_readProgress;
    bool m_stopped = false;

    // True when a comment starter or block-comment opener begins at the cursor; sets its length and,
    // for block comments, the closer.
    bool AtComment(size_t &openLength, const std::string *&closer) const;
    // The bytes that ReadUntil (forToken false) or ReadToken must stop at for a delimiter set, cached per set.
    struct StopSet
    {
        std::string delimiters;
        uint64_t key = 0;
        bool forToken = false;
        bool stop[256] = {};
        bool delimiter[256] = {};
    };
    const StopSet &GetStopSet(const char *delimiters, bool forToken);
    void ReadUntilStop(const StopSet &set, std::string &out);
    void ReadTokenStop(const StopSet &set, std::string &out);
    // A word of a tag as ReadTokenStop (forToken) or ReadUntilStop reads it. A word that is one stretch of the
    // text (no escape, multibyte character, tab, comment or bracket in it) is answered where it lies, and
    // nothing is copied; any other is appended to m_tagText and answered as null with its offset there.
    struct CWord
    {
        const char *at;
        size_t offset;
        size_t length;
    };
    CWord ReadTagWord(const StopSet &set);
    // The sets a tag is read with, looked up once after the tables change (null until then).
    const StopSet *m_tagNameStops = nullptr;
    const StopSet *m_tagKeyStops = nullptr;
    const StopSet *m_quotedStops = nullptr;
    // Bytes a look for an opening bracket stops at: the escape character, lead bytes and opening brackets.
    bool m_isBracketScanStop[256] = {};
    // Bytes a sweep through a line comment stops at: NUL, newline, tab, carriage return and lead bytes.
    bool m_isCommentStop[256] = {};
    // Bytes a look through the dropped rest of a line stops at: NUL, newline, special characters, opening brackets and
    // lead bytes.
    bool m_isDroppedScanStop[256] = {};
    // True when m_isCommentStop holds no byte from 0x20 to 0x7F (lead bytes lie above): the sweep then looks at
    // sixteen bytes at once.
    bool m_commentStopsOutsideAscii = false;
    // The first byte at or after the point that m_isCommentStop holds.
    const char *SkipToCommentStop(const char *from) const;

    bool m_isSpecial[256] = {};
    bool m_isLineCommand[256] = {};
    bool m_isOpenBracket[256] = {};
    char m_closeBracket[256] = {};
    // First bytes of every comment starter and block-comment opener: a quick filter for the hot loop.
    bool m_isCommentFirst[256] = {};
    std::vector<std::string> m_lineComments;
    std::vector<std::pair<std::string, std::string>> m_blockComments;
    bool m_letterLineCommands = true;
    char m_escape = '\\';
    // Trail bytes after each lead byte of the current character set (0 for single bytes).
    int8_t m_trailCount[256] = {};
    // Bytes that interrupt a run of message text: NUL, newline, tab, carriage return, escape, special
    // characters, opening brackets, first bytes of comments and lead bytes.
    bool m_isTextStop[256] = {};
    // Lead bytes that are nothing else (no special character, bracket, comment starter or escape): a run of text
    // steps over their characters at once.
    bool m_isPlainLead[256] = {};
    // The first byte at or after the point that m_isTextStop holds.
    const char *SkipToTextStop(const char *from) const;
    // The bytes from 0x20 to 0x7F that m_isTextStop holds, each sixteen times over (unused rows are NUL, which
    // stops anyway), for SkipToTextStop to compare sixteen bytes at once; m_textStopRows is -1 when there are more.
    alignas(16) unsigned char m_textStopVectors[8][16] = {};
    int m_textStopRows = 0;
    // A deque keeps each set in place while later ones are added.
    std::deque<StopSet> m_stopSets;
    static constexpr int STOP_SET_CACHE_BITS = 4;
    const StopSet *m_stopSetCache[1 << STOP_SET_CACHE_BITS] = {};
};

} // namespace tavmere
