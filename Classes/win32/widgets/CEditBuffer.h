// The text of an edit control with its caret and selection: bytes of the game's character set, edited a whole
// character at a time and held within a byte limit. An edit that would pass the limit is refused whole, so the
// text is never cut, least of all inside a multibyte character. A limit in characters, when set, is the one a
// player meets (a name of at most so many characters): what is typed, pasted or composed beyond it is left out,
// a whole character at a time.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tavmere
{

class CEditBuffer
{
public:
    // charset: a CHARSET value; limit in bytes.
    CEditBuffer(int charset, size_t limit);

    const std::string &GetText() const { return m_text; }
    int GetCharset() const { return m_charset; }
    size_t GetLimit() const { return m_limit; }
    // A smaller limit does not cut the text already there; it only refuses what would pass it.
    void SetLimit(size_t limit) { m_limit = limit; }
    // The most characters the text takes (0: no such limit). A smaller limit cuts nothing already there.
    size_t GetCharLimit() const { return m_charLimit; }
    void SetCharLimit(size_t chars) { m_charLimit = chars; }

    // Replaces the text, cut after the last whole character that fits the limit; the caret at its end (where a
    // player goes on typing after a given text), no selection. True when it had to be cut.
    bool SetText(const std::string &text);

    // Byte offsets, always at the start of a character (or the end of the text).
    size_t GetCaret() const { return m_caret; }
    size_t GetAnchor() const { return m_anchor; }
    bool HasSelection() const { return m_caret != m_anchor; }
    size_t GetSelectionStart() const { return m_caret < m_anchor ? m_caret : m_anchor; }
    size_t GetSelectionEnd() const { return m_caret < m_anchor ? m_anchor : m_caret; }
    std::string GetSelectedText() const;
    // Both offsets are brought to the start of the character they fall in and into the text.
    void SetSelection(size_t anchor, size_t caret);
    void SelectAll();

    // Replaces the selection (or inserts at the caret); the caret ends after the new text. False, with nothing
    // changed, when the text would pass the byte limit. Under a character limit only the new text's first
    // characters that fit go in; false, with nothing changed, when none does.
    bool Insert(const std::string &text);
    // Delete the selection when there is one, else the character before or after the caret. False when nothing
    // was deleted.
    bool DeleteBackward();
    bool DeleteForward();
    bool DeleteSelection();

    // Caret movements; extend keeps the anchor (selecting), otherwise the selection is dropped (a left or right
    // move without extend first goes to the selection's edge). A word move skips blanks and then the run of
    // other characters.
    void MoveLeft(bool word, bool extend);
    void MoveRight(bool word, bool extend);
    void MoveHome(bool extend);
    void MoveEnd(bool extend);
    void MoveTo(size_t offset, bool extend);

    // How many bytes of the text's first characters fit in the limit, whole characters only.
    static size_t FitWholeChars(const std::string &text, size_t limit, int charset);
    // The characters between two byte offsets (a character begins at from).
    static size_t CountChars(const std::string &text, size_t from, size_t to, int charset);

    // The offsets where the characters begin, in order (the end of the text not included).
    std::vector<size_t> GetCharStarts() const;
    size_t PreviousChar(size_t offset) const;
    size_t NextChar(size_t offset) const;

private:
    size_t Snap(size_t offset) const;
    bool IsBlankAt(size_t offset) const;

    int m_charset;
    size_t m_limit;
    size_t m_charLimit = 0;
    std::string m_text;
    size_t m_caret = 0;
    size_t m_anchor = 0;
};

} // namespace tavmere
