// The message-text layer: its settings, printing unit by unit, new lines, the click-wait glyph, clearing pages,
// cloning and the display passes.
#include "text/CTextLayer.h"

#include "foundation/StringUtil.h"
#include "foundation/TweenRegistry.h"
#include "graphics/BoundsPolygon.h"
#include "graphics/DisplayObjectClone.h"
#include "graphics/FrameSignature.h"
#include "graphics/ILayer.h"
#include "platform/Charset.h"
#include "text/CFontRenderer.h"

#include <algorithm>
#include <cstring>

namespace tavmere
{

namespace
{

std::set<std::string> MakeKinsokuList(std::initializer_list<const char *> ascii,
                                      std::initializer_list<const char *> fullWidth, int charset)
{
    std::set<std::string> list(ascii.begin(), ascii.end());
    // Full-width entries are written here in UTF-8 and stored in the text's own encoding; EUC-JP texts get
    // only the ASCII entries.
    if (charset == CHARSET::SJIS || charset == CHARSET::UTF8)
        for (const char *entry : fullWidth)
            list.insert(charset == CHARSET::UTF8 ? std::string(entry)
                                                 : ConvertText(entry, TEXT_ENCODING::UTF8, TEXT_ENCODING::SHIFT_JIS));
    return list;
}

std::set<std::string> MakeHeadList(int charset)
{
    return MakeKinsokuList(
        {"!", "?", "%", ")", "]", "}", ",", ".", ":", ";"},
        {"、", "。", "，", "．", "・", "：", "；", "！", "？", "」", "』", "）", "｝", "〕", "］", "】"}, charset);
}

std::set<std::string> MakeFootList(int charset)
{
    return MakeKinsokuList({"(", "[", "{"}, {"「", "『", "（", "｛", "〔", "［", "【"}, charset);
}

bool IsAsciiDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

bool IsWordByte(unsigned char c)
{
    return IsAsciiLetter(c) || IsAsciiDigit(c);
}

// The first part of a long word measured to tell whether any line could hold it.
constexpr size_t WORD_PROBE_BYTES = 64;

// Bytes of the word that begins at text, at most limit: ASCII letters and digits, and a '.', ',' or ':' that
// stands between two digits, so that neither a word nor a number ("A4", "3.14", "12:45:30", "1,000") is broken
// where a line wraps. Only a word wider than the whole line is broken, between its characters.
size_t WordLength(const char *text, size_t limit)
{
    size_t length = 1;
    while (length < limit)
    {
        const auto c = static_cast<unsigned char>(text[length]);
        const bool joinsNumber = (c == '.' || c == ',' || c == ':') &&
                                 IsAsciiDigit(static_cast<unsigned char>(text[length - 1])) &&
                                 IsAsciiDigit(static_cast<unsigned char>(text[length + 1]));
        if (!IsWordByte(c) && !joinsNumber)
            break;
        ++length;
    }
    return length;
}

} // namespace

CTextLayer::CProperty::CProperty() : m_face(GetDefaultFace()), m_rubyFace(GetDefaultFace()) {}

const std::string &CTextLayer::CProperty::GetDefaultFace()
{
    static const std::string face = ConvertText("ＭＳ ゴシック", TEXT_ENCODING::UTF8, TEXT_ENCODING::SHIFT_JIS);
    return face;
}

const std::set<std::string> &CTextLayer::GetBuiltInKinsoku(int charset, bool head)
{
    static const std::set<std::string> sjisHead = MakeHeadList(CHARSET::SJIS);
    static const std::set<std::string> sjisFoot = MakeFootList(CHARSET::SJIS);
    static const std::set<std::string> utf8Head = MakeHeadList(CHARSET::UTF8);
    static const std::set<std::string> utf8Foot = MakeFootList(CHARSET::UTF8);
    static const std::set<std::string> otherHead = MakeHeadList(CHARSET::EUC);
    static const std::set<std::string> otherFoot = MakeFootList(CHARSET::EUC);
    if (charset == CHARSET::SJIS)
        return head ? sjisHead : sjisFoot;
    if (charset == CHARSET::UTF8)
        return head ? utf8Head : utf8Foot;
    return head ? otherHead : otherFoot;
}

CTextLayer::CTextLayer() = default;

CTextLayer::CTextLayer(std::shared_ptr<CFontRenderer> fontRenderer, std::shared_ptr<ILayerFactory> layerFactory)
    : m_fontRenderer(std::move(fontRenderer)), m_layerFactory(std::move(layerFactory))
{
    m_lines.push_back(CreateLine());
    SetLineBox(*m_lines.back());
    ResetKinsoku();
}

CTextLayer::~CTextLayer()
{
    // Tweens write into characters and blocks; they end before what they move is deleted.
    for (int handle : m_appearTweens)
        TweenRegistryFinish(handle);
    for (int handle : m_clearTweens)
        TweenRegistryFinish(handle);
}

int CTextLayer::GetTextWidth() const
{
    int widest = 0;
    for (size_t i = 0; i < m_lines.size() && i <= static_cast<size_t>(m_currentLine); ++i)
        widest = std::max(widest, m_lines[i]->GetWidth());
    return widest;
}

int CTextLayer::GetTextHeight() const
{
    if (m_lines.empty())
        return m_currentTop;
    return m_currentTop + m_lines[static_cast<size_t>(m_currentLine)]->GetHeight();
}

void CTextLayer::SetCharset(int charset)
{
    m_charset = charset;
    if (m_fontRenderer)
        m_fontRenderer->SetCharset(charset);
    ResetKinsoku();
}

void CTextLayer::SetKinsoku(const std::set<std::string> &head, const std::set<std::string> &foot)
{
    m_notAtLineStart = head.empty() ? GetBuiltInKinsoku(m_charset, true) : head;
    m_notAtLineEnd = foot.empty() ? GetBuiltInKinsoku(m_charset, false) : foot;
}

void CTextLayer::ResetKinsoku()
{
    SetKinsoku({}, {});
}

void CTextLayer::SetIndent(const std::map<std::string, std::string> &pairs, bool nest)
{
    m_indentPairs = pairs;
    m_indentNest = nest;
}

int CTextLayer::PrintText(const char *text, const char **rest)
{
    // One unit at a time in a fixed buffer: a multibyte character, a word of up to MAX_UNIT_BYTES ASCII
    // letters and digits (a number among them), or any other single byte.
    char unit[MAX_UNIT_BYTES + 1];
    // Whether a long word is wider than a whole line, told from its beginning: parts of twice the length each are
    // measured until one is wider or the whole word would be, so a word of a thousand digits costs about what a
    // line of them does. The page is left as it was. With a negative kerning a longer part may be narrower than a
    // shorter one: only the whole word tells.
    auto isWiderThanLine = [this](const char *word, size_t length) {
        if (m_lines.empty() || m_property.m_kerning < 0)
            return false;
        const int savedCount = m_charCount;
        const bool savedAfterNewline = m_afterNewline;
        char part[MAX_UNIT_BYTES + 1];
        bool wider = false;
        for (size_t probe = WORD_PROBE_BYTES; probe < length && !wider; probe *= 2)
        {
            std::memcpy(part, word, probe);
            part[probe] = '\0';
            wider = m_property.m_width < CreateBlock(part, "")->GetWidth();
        }
        m_charCount = savedCount;
        m_afterNewline = savedAfterNewline;
        return wider;
    };
    const char *position = text;
    while (*position != '\0')
    {
        size_t length = 1;
        if (IsLeadByte(static_cast<unsigned char>(*position), nullptr, m_charset))
        {
            // Cut short by the terminator when the text ends inside the character.
            length = CharLength(position, 0, m_charset);
        }
        else if (IsWordByte(static_cast<unsigned char>(*position)))
        {
            length = WordLength(position, static_cast<size_t>(MAX_UNIT_BYTES));
        }
        std::memcpy(unit, position, length);
        unit[length] = '\0';
        // A long word that no line could hold is broken at once, without making it whole first.
        const bool tooWide = length > WORD_PROBE_BYTES && isWiderThanLine(position, length);
        int result = tooWide ? PRINT_TOO_WIDE : PrintUnit(unit, "");
        if (result == PRINT_TOO_WIDE && CharLength(unit, 0, m_charset) < length)
        {
            // A word wider than the whole line (a long word, a URL, a name in a narrow box) would be lost:
            // it is broken between its characters where the line is full, each character placed as a unit of
            // its own, so the line-break rules hold at the break and a full page stops at the very character.
            result = PrintCharacters(position, length, rest);
            if (result == PRINT_TOO_WIDE || result == PRINT_PAGE_FULL)
                return result;
        }
        else if (result == PRINT_TOO_WIDE || result == PRINT_PAGE_FULL)
        {
            if (rest)
                *rest = position;
            return result;
        }
        position += length;
    }
    return m_charCount;
}

int CTextLayer::PrintCharacters(const char *text, size_t length, const char **rest)
{
    char unit[MAX_UNIT_BYTES + 1];
    for (size_t pos = 0; pos < length;)
    {
        const size_t charLength = std::min(CharLength(text, pos, m_charset), length - pos);
        std::memcpy(unit, text + pos, charLength);
        unit[charLength] = '\0';
        const int result = PrintUnit(unit, "");
        if (result == PRINT_TOO_WIDE || result == PRINT_PAGE_FULL)
        {
            if (rest)
                *rest = text + pos;
            return result;
        }
        pos += charLength;
    }
    return m_charCount;
}

int CTextLayer::Print(const char *text)
{
    return PrintText(text, nullptr);
}

int CTextLayer::PrintUnit(const char *unit, const char *ruby)
{
    if (unit[0] == '\n')
    {
        NewLine();
        return m_charCount;
    }
    if (m_lines.empty())
        return PRINT_TOO_WIDE;
    // A ruby base longer than any unit the printer cuts is refused before anything is made of it.
    if (std::strlen(unit) > static_cast<size_t>(MAX_UNIT_BYTES))
        return PRINT_TOO_WIDE;
    const int savedCount = m_charCount;
    const bool savedAfterNewline = m_afterNewline;
    std::unique_ptr<COneBlock> block = CreateBlock(unit, ruby);
    // Too wide for any line, or lower than the text box: no page could ever take it, so the caller must drop it
    // rather than turn pages.
    if (m_property.m_width < block->GetWidth() || m_property.m_height < block->GetHeight())
    {
        m_charCount = savedCount;
        m_afterNewline = savedAfterNewline;
        return PRINT_TOO_WIDE;
    }
    if (IsBlankAtWrap(*block, unit, ruby))
    {
        // A blank where the line breaks separates nothing: it would only indent the next line by its width.
        m_charCount = savedCount;
        m_afterNewline = savedAfterNewline;
        return m_charCount;
    }
    const int flags = block->GetFlags();
    if (AddBlock(std::move(block)))
    {
        m_charCount = savedCount;
        m_afterNewline = savedAfterNewline;
        return PRINT_PAGE_FULL;
    }
    if ((flags & COneBlock::OPENS_INDENT) != 0 && (m_closingStack.empty() || m_indentNest))
    {
        // Lines that wrap before the closing character begin right after the opening one.
        m_indentStack.push_back(m_lines[static_cast<size_t>(m_currentLine)]->GetWidth());
        m_closingStack.push_back(m_indentPairs[unit]);
    }
    else if ((flags & COneBlock::CLOSES_INDENT) != 0 && !m_closingStack.empty())
    {
        m_indentStack.pop_back();
        m_closingStack.pop_back();
    }
    return m_charCount;
}

bool CTextLayer::IsBlankAtWrap(const COneBlock &block, const char *unit, const char *ruby) const
{
    if (std::strcmp(unit, " ") != 0 || ruby[0] != '\0')
        return false;
    const COneLine &line = *m_lines[static_cast<size_t>(m_currentLine)];
    return m_property.m_width < line.m_width + block.GetWidth();
}

void CTextLayer::NewLine()
{
    if (m_lines.empty())
    {
        m_lines.push_back(CreateLine());
        SetLineBox(*m_lines.back());
    }
    m_layoutValid = false;
    CFrameSignature::NoteChange();
    m_afterNewline = true;
    CloseCurrentLine();
    if (!m_indentStack.empty())
        AddIndentSpacer(*m_lines.back(), m_indentStack.back());
}

void CTextLayer::SetEndGlyph(const std::shared_ptr<ILayer> &glyph)
{
    for (auto &line : m_lines)
    {
        for (auto &block : line->m_blocks)
            block->SetInlineGlyph(nullptr, false);
        line->SetEndGlyph(nullptr);
    }
    if (!glyph || m_lines.empty())
        return;
    COneLine &line = *m_lines[static_cast<size_t>(m_currentLine)];
    if (line.m_blocks.empty())
    {
        line.SetEndGlyph(glyph);
        return;
    }
    // With hung set the glyph may stick out of the box like hanging punctuation.
    const int width = line.m_hasBox ? line.m_box.width : m_property.m_width;
    const bool fits = m_property.m_hung ? line.m_width <= width : glyph->GetWidth() + line.m_width <= width;
    if (fits)
        line.m_blocks.back()->SetInlineGlyph(glyph, false);
    else
        line.m_blocks.front()->SetInlineGlyph(glyph, true);
}

void CTextLayer::ClearWithTweens(const std::vector<CTweenInfo> &infos)
{
    if (m_charCount == 0 && m_currentLine == 0)
        return;
    CancelTweens();
    for (int handle : m_clearTweens)
        TweenRegistryFinish(handle);
    m_clearTweens.clear();
    CFrameSignature::NoteChange();
    m_fadingLines.clear();
    if (!infos.empty())
    {
        Layout();
        StartTweens(infos, 0, m_clearTweens);
        // The old page stays drawn under the new one while it goes.
        m_fadingLines = std::move(m_lines);
    }
    m_lines.clear();
    ResetPage();
}

void CTextLayer::Clear()
{
    ClearWithTweens({});
}

void CTextLayer::ResetPage()
{
    m_layoutValid = false;
    CFrameSignature::NoteChange();
    m_charCount = 0;
    m_tweenStart = 0;
    m_currentLine = 0;
    m_currentTop = 0;
    // A page begins with no lines: no box of an old one is left on it.
    if (m_lines.empty())
        m_pageBoxTops = PAGE_BOX_TOPS::NONE;
    m_lines.push_back(CreateLine());
    SetLineBox(*m_lines.back());
    // Open indents, kinsoku lists, indent pairs and the property survive a clear.
    if (!m_indentStack.empty())
        AddIndentSpacer(*m_lines.back(), m_indentStack.back());
}

std::unique_ptr<CTextLayer::COneLine> CTextLayer::CreateLine()
{
    return std::make_unique<COneLine>();
}

std::unique_ptr<CTextLayer::COneBlock> CTextLayer::CreateBlock(const char *text, const char *ruby)
{
    return std::make_unique<COneBlock>(this, text, ruby);
}

std::unique_ptr<CTextLayer::COneChar> CTextLayer::CreateChar(uint16_t code, bool isRuby)
{
    return std::make_unique<COneChar>(this, code, isRuby);
}

void CTextLayer::OnUpdate(const CMatrix2D &world, float alpha, int)
{
    if (!m_layoutValid)
        Layout();
    for (auto &line : m_fadingLines)
        line->Update(world, alpha);
    for (auto &line : m_lines)
        line->Update(world, alpha);
}

void CTextLayer::OnDraw(const CMatrix2D &world, float alpha, int)
{
    if (!m_layoutValid)
        Layout();
    for (auto &line : m_fadingLines)
        line->Draw(world, alpha);
    for (auto &line : m_lines)
        line->Draw(world, alpha);
}

void CTextLayer::WalkBounds(CBoundsSink &out, const CMatrix2D &parent, bool matrixIsFinal)
{
    if (!m_layoutValid)
        Layout();
    CMatrix2D m(parent);
    if (!matrixIsFinal)
        ApplyTransform(m);
    for (auto &line : m_lines)
        line->WalkBounds(out, m, false);
}

void CTextLayer::CopyLayerTo(CTextLayer &clone) const
{
    clone.CopyProperties(*this);
    clone.m_fontRenderer = m_fontRenderer;
    clone.m_layerFactory = m_layerFactory;
    clone.m_property = m_property;
    clone.m_charset = m_charset;
    clone.m_notAtLineStart = m_notAtLineStart;
    clone.m_notAtLineEnd = m_notAtLineEnd;
    clone.m_indentPairs = m_indentPairs;
    clone.m_indentNest = m_indentNest;
    clone.m_layoutValid = m_layoutValid;
    clone.m_afterNewline = m_afterNewline;
    clone.m_hangGuard = m_hangGuard;
    clone.m_closingStack = m_closingStack;
    clone.m_indentStack = m_indentStack;
    clone.m_currentLine = m_currentLine;
    clone.m_currentTop = m_currentTop;
    clone.m_pageBoxTops = m_pageBoxTops;
    clone.m_pageBoxTop = m_pageBoxTop;
    clone.m_charCount = m_charCount;
    clone.m_tweenStart = m_tweenStart;
    clone.m_lines.clear();
    clone.m_fadingLines.clear();
    for (const auto &line : m_lines)
        clone.m_lines.push_back(CloneOwned<COneLine>(*line));
    for (const auto &line : m_fadingLines)
        clone.m_fadingLines.push_back(CloneOwned<COneLine>(*line));
}

void CTextLayer::StartEmptyPage()
{
    if (m_lines.empty())
        m_lines.push_back(CreateLine());
}

IDisplayObject *CTextLayer::Clone(bool copyProperties) const
{
    auto *clone = new CTextLayer();
    if (copyProperties)
        CopyLayerTo(*clone);
    else
        clone->StartEmptyPage();
    return clone;
}

} // namespace tavmere
