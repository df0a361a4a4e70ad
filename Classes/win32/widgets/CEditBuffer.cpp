// Editing of a byte string in the game's character set by whole characters.
#include "win32/widgets/CEditBuffer.h"

#include "foundation/StringUtil.h"

#include <algorithm>

namespace tavmere
{

// The buffer starts empty, with the caret and anchor both at 0 and no character limit.
CEditBuffer::CEditBuffer(int charset, size_t limit) : m_charset(charset), m_limit(limit) {}

size_t CEditBuffer::FitWholeChars(const std::string &text, size_t limit, int charset)
{
    // Walks whole characters from the start and stops before the first one that would end past the
    // limit. For example, with limit 3 and the text "a", then a two-byte character, then "b", end
    // goes 0, 1, 3; "b" would reach 4, so the result is 3.
    size_t end = 0;
    while (end < text.size())
    {
        const size_t next = end + CharLength(text, end, charset);
        if (next > limit)
        {
            break;
        }
        end = next;
    }
    return end;
}

size_t CEditBuffer::CountChars(const std::string &text, size_t from, size_t to, int charset)
{
    size_t count = 0;
    // Each character that starts at or after from and before to counts once, even when its last
    // byte lies past to.
    for (size_t offset = from; offset < to && offset < text.size(); offset += CharLength(text, offset, charset))
    {
        ++count;
    }
    return count;
}

bool CEditBuffer::SetText(const std::string &text)
{
    const size_t end = FitWholeChars(text, m_limit, m_charset);
    m_text = text.substr(0, end);
    m_caret = m_text.size();
    m_anchor = m_caret;
    // The caret and anchor were both put at the end above, so the new text has no selection.
    return end < text.size();
}

std::string CEditBuffer::GetSelectedText() const
{
    return m_text.substr(GetSelectionStart(), GetSelectionEnd() - GetSelectionStart());
}

size_t CEditBuffer::Snap(size_t offset) const
{
    // Offsets at or past the end snap to the end of the text.
    if (offset >= m_text.size())
    {
        return m_text.size();
    }
    size_t start = 0;
    // Walks whole characters from the start to find the one containing offset. For example, offset
    // 2 inside a two-byte character at bytes 1 and 2 gives 1.
    while (start < m_text.size())
    {
        const size_t next = start + CharLength(m_text, start, m_charset);
        if (offset < next)
        {
            return start;
        }
        start = next;
    }
    return m_text.size();
}

void CEditBuffer::SetSelection(size_t anchor, size_t caret)
{
    m_anchor = Snap(anchor);
    m_caret = Snap(caret);
}

void CEditBuffer::SelectAll()
{
    m_anchor = 0;
    m_caret = m_text.size();
}

bool CEditBuffer::Insert(const std::string &text)
{
    const size_t start = GetSelectionStart();
    const size_t removed = GetSelectionEnd() - start;
    size_t inserted = text.size();
    if (m_charLimit != 0)
    {
        // Only the characters outside the selection count against the limit, since the selection
        // is about to be replaced.
        const size_t kept =
            CountChars(m_text, 0, start, m_charset) + CountChars(m_text, start + removed, m_text.size(), m_charset);
        size_t room = m_charLimit > kept ? m_charLimit - kept : 0;
        inserted = 0;
        while (inserted < text.size() && room > 0)
        {
            // Whole characters of the new text are taken until the room runs out. The min below
            // keeps a last lead byte without its trail byte from pushing the count past the text.
            inserted += CharLength(text, inserted, m_charset);
            --room;
        }
        inserted = std::min(inserted, text.size());
        // Nothing of a non-empty text fits, so the edit is refused whole and the selection stays.
        // For example, with a limit of 5, the text "abcde" and no selection, inserting "x" leaves
        // room 0 and returns false.
        if (inserted == 0 && !text.empty())
        {
            return false;
        }
    }
    // The byte limit is checked on the part that survived the character trim, so a trimmed paste
    // can still go in.
    if (m_text.size() - removed + inserted > m_limit)
    {
        return false;
    }
    // An empty text with a selection still goes through and deletes the selection. With no
    // selection there is no change, so false is returned.
    if (inserted == 0 && removed == 0)
    {
        return false;
    }
    // Only the first inserted bytes of the new text replace the selection.
    m_text.replace(start, removed, text, 0, inserted);
    m_caret = start + inserted;
    m_anchor = m_caret;
    return true;
}

bool CEditBuffer::DeleteSelection()
{
    if (!HasSelection())
    {
        return false;
    }
    const size_t start = GetSelectionStart();
    m_text.erase(start, GetSelectionEnd() - start);
    m_caret = start;
    m_anchor = start;
    return true;
}

bool CEditBuffer::DeleteBackward()
{
    if (HasSelection())
    {
        return DeleteSelection();
    }
    if (m_caret == 0)
    {
        return false;
    }
    const size_t start = PreviousChar(m_caret);
    m_text.erase(start, m_caret - start);
    m_caret = start;
    m_anchor = start;
    return true;
}

bool CEditBuffer::DeleteForward()
{
    if (HasSelection())
    {
        return DeleteSelection();
    }
    if (m_caret >= m_text.size())
    {
        return false;
    }
    // The caret stays where it is and the text after it moves up, so only the anchor has to
    // collapse onto it.
    m_text.erase(m_caret, NextChar(m_caret) - m_caret);
    m_anchor = m_caret;
    return true;
}

std::vector<size_t> CEditBuffer::GetCharStarts() const
{
    std::vector<size_t> starts;
    for (size_t offset = 0; offset < m_text.size(); offset += CharLength(m_text, offset, m_charset))
    {
        starts.push_back(offset);
    }
    return starts;
}

size_t CEditBuffer::PreviousChar(size_t offset) const
{
    // Shift_JIS trail bytes can look like lead bytes: only a walk from the start finds the boundary.
    size_t previous = 0;
    // The result is the start of the last character that begins before offset, and 0 when offset
    // is 0.
    for (size_t start = 0; start < m_text.size() && start < offset; start += CharLength(m_text, start, m_charset))
    {
        previous = start;
    }
    return previous;
}

size_t CEditBuffer::NextChar(size_t offset) const
{
    if (offset >= m_text.size())
    {
        return m_text.size();
    }
    // Snapping first sends an offset that falls inside a character to the end of that character
    // rather than into the next one.
    const size_t start = Snap(offset);
    return start + CharLength(m_text, start, m_charset);
}

bool CEditBuffer::IsBlankAt(size_t offset) const
{
    return offset < m_text.size() && (m_text[offset] == ' ' || m_text[offset] == '\t');
}

void CEditBuffer::MoveTo(size_t offset, bool extend)
{
    // The offset is snapped, so the caret always sits on a character boundary.
    m_caret = Snap(offset);
    if (!extend)
    {
        m_anchor = m_caret;
    }
}

void CEditBuffer::MoveLeft(bool word, bool extend)
{
    // A plain left move with a selection only collapses it to its start; the caret moves no
    // further.
    if (!extend && HasSelection() && !word)
    {
        MoveTo(GetSelectionStart(), false);
        return;
    }
    if (!word)
    {
        MoveTo(PreviousChar(m_caret), extend);
        return;
    }
    // Characters by index, so that a long word costs one walk over the text.
    const std::vector<size_t> starts = GetCharStarts();
    size_t index = 0;
    // index ends at the first character starting at or after the caret, or at starts.size() when
    // the caret is at the end of the text.
    while (index < starts.size() && starts[index] < m_caret)
    {
        ++index;
    }
    // Blanks before the caret are skipped first, then the word before them, which lands on that
    // word's start. For example, in "ab  cd" with the caret at 6, the caret goes to 4, and from 4
    // on to 0.
    while (index > 0 && IsBlankAt(starts[index - 1]))
    {
        --index;
    }
    while (index > 0 && !IsBlankAt(starts[index - 1]))
    {
        --index;
    }
    // index can equal starts.size() only when nothing was skipped from the end, such as in an
    // empty text.
    MoveTo(index < starts.size() ? starts[index] : m_text.size(), extend);
}

void CEditBuffer::MoveRight(bool word, bool extend)
{
    if (!extend && HasSelection() && !word)
    {
        MoveTo(GetSelectionEnd(), false);
        return;
    }
    if (!word)
    {
        MoveTo(NextChar(m_caret), extend);
        return;
    }
    size_t offset = m_caret;
    // The rest of the current word is skipped first, then the blanks after it, which lands on the
    // next word's start. For example, in "ab  cd" the caret goes from 0 to 4, and from 4 to 6.
    while (offset < m_text.size() && !IsBlankAt(offset))
    {
        offset += CharLength(m_text, offset, m_charset);
    }
    while (offset < m_text.size() && IsBlankAt(offset))
    {
        offset += CharLength(m_text, offset, m_charset);
    }
    MoveTo(offset, extend);
}

void CEditBuffer::MoveHome(bool extend)
{
    MoveTo(0, extend);
}

void CEditBuffer::MoveEnd(bool extend)
{
    MoveTo(m_text.size(), extend);
}

} // namespace tavmere
