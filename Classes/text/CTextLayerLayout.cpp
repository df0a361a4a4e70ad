// Lines of a text layer and the placing of blocks on them: word wrap at the text box width, kinsoku (characters
// that may not begin or end a line) with hanging punctuation, push-down and glued openers, hanging indents, the
// page-full test, alignment, vertical lines and the final layout inside the text box.
#include "text/CTextLayer.h"

#include "graphics/BoundsPolygon.h"
#include "graphics/DisplayObjectClone.h"
#include "graphics/FrameSignature.h"
#include "graphics/ILayer.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace tavmere
{

namespace
{

// Height of a line without blocks: what a block made with these settings would have.
int DefaultLineHeight(const CTextLayer::CProperty &p)
{
    using STYLE = CTextLayer::CProperty::STYLE;
    return p.m_rubySize + p.m_spaceTop + p.m_spaceMiddle + p.m_size + p.m_spaceBottom +
           (HasFlag(p.m_style, STYLE::SHADOW) ? 2 : 0) + (HasFlag(p.m_style, STYLE::OUTLINE) ? 4 : 0);
}

// Blocks of a line that hold characters or follow them: a leading indent spacer is not one. The line-break
// rules never move a line's first such block, so a wrap always leaves something behind and always ends.
size_t MovableCount(const std::vector<std::unique_ptr<CTextLayer::COneBlock>> &blocks)
{
    if (!blocks.empty() && blocks.front()->HasNoChars())
        return blocks.size() - 1;
    return blocks.size();
}

} // namespace

// ---- lines ----

IDisplayObject *CTextLayer::COneLine::Clone(bool copyProperties) const
{
    auto *clone = new COneLine();
    if (!copyProperties)
        return clone;
    clone->CopyProperties(*this);
    clone->m_width = m_width;
    clone->m_height = m_height;
    clone->m_box = m_box;
    clone->m_hasBox = m_hasBox;
    for (const auto &block : m_blocks)
        if (auto copy = CloneOwned<COneBlock>(*block))
            clone->m_blocks.push_back(std::move(copy));
    clone->m_endGlyph = CloneShared(m_endGlyph);
    return clone;
}

void CTextLayer::COneLine::AddBlock(std::unique_ptr<COneBlock> block)
{
    CFrameSignature::NoteChange();
    m_width += block->GetWidth();
    m_height = std::max(m_height, block->GetHeight());
    m_blocks.push_back(std::move(block));
}

std::unique_ptr<CTextLayer::COneBlock> CTextLayer::COneLine::PopBlock()
{
    if (m_blocks.empty())
        return nullptr;
    CFrameSignature::NoteChange();
    std::unique_ptr<COneBlock> block = std::move(m_blocks.back());
    m_blocks.pop_back();
    m_width -= block->GetWidth();
    m_height = 0;
    for (const auto &remaining : m_blocks)
        m_height = std::max(m_height, remaining->GetHeight());
    return block;
}

void CTextLayer::COneLine::Align(const CProperty &p)
{
    int mode = p.m_align;
    if (mode == CProperty::ALIGN_EQUALIZE && m_blocks.size() < 2)
        mode = CProperty::ALIGN_LEFT;
    auto standFrom = [this](int x) {
        for (auto &block : m_blocks)
        {
            block->SetOffset(x, block->GetOffsetY());
            x += block->GetWidth();
        }
    };
    switch (mode)
    {
    case CProperty::ALIGN_LEFT:
        standFrom(0);
        break;
    case CProperty::ALIGN_CENTER:
        standFrom((p.m_width - m_width) / 2);
        break;
    case CProperty::ALIGN_RIGHT:
        standFrom(p.m_width - m_width);
        break;
    case CProperty::ALIGN_EQUALIZE:
    {
        // Float positions as games were laid out with: the last block may end a pixel off the right edge.
        const float gap =
            static_cast<float>(static_cast<double>(p.m_width - m_width) / static_cast<double>(m_blocks.size() - 1));
        float position = 0.0f;
        for (auto &block : m_blocks)
        {
            block->SetOffset(static_cast<int>(std::floor(position)), block->GetOffsetY());
            position = static_cast<float>(block->GetWidth()) + gap + position;
        }
        break;
    }
    default:
        break;
    }
    if (m_height == 0)
        m_height = DefaultLineHeight(p);
    for (auto &block : m_blocks)
        block->SetOffset(block->GetOffsetX(), m_height - block->GetHeight());
    // A vertical line turns about the text box origin (its anchor, set by ApplyLayout).
    if (p.m_vertical)
        SetRotate(90);
}

void CTextLayer::COneLine::ApplyLayout(const CProperty &p)
{
    SetAnchorX(p.m_left - GetX());
    SetAnchorY(p.m_top - GetY());
    // Every block scales and turns about the same point, so the whole text is seen to move as one.
    const int ax = p.m_entireAnchorX;
    const int ay = p.m_entireAnchorY - (GetY() - p.m_top);
    for (auto &block : m_blocks)
    {
        block->SetAnchorX(ax - block->GetOffsetX());
        block->SetAnchorY(ay - block->GetOffsetY());
        block->ApplyProperties();
    }
}

void CTextLayer::COneLine::SetEndGlyph(const std::shared_ptr<ILayer> &glyph)
{
    if (glyph)
    {
        glyph->SetLeft(0);
        glyph->SetTop(0);
    }
    CFrameSignature::NoteChange();
    m_endGlyph = glyph;
}

void CTextLayer::COneLine::OnUpdate(const CMatrix2D &world, float alpha, int)
{
    for (auto &block : m_blocks)
        block->Update(world, alpha);
    if (m_endGlyph)
        m_endGlyph->Update(world, alpha);
}

void CTextLayer::COneLine::OnDraw(const CMatrix2D &world, float alpha, int)
{
    for (auto &block : m_blocks)
        block->Draw(world, alpha);
    if (m_endGlyph)
        m_endGlyph->Draw(world, alpha);
}

void CTextLayer::COneLine::WalkBounds(CBoundsSink &out, const CMatrix2D &parent, bool matrixIsFinal)
{
    CMatrix2D m(parent);
    if (!matrixIsFinal)
        ApplyTransform(m);
    for (auto &block : m_blocks)
        block->WalkBounds(out, m, false);
}

// ---- placing blocks ----

// What a placement may change on the page, kept so that a refused placement leaves the page as it was: the
// blocks (with their places) of the line before the current one and of the lines after it, and the counters.
struct CTextLayer::CPlacementSnapshot
{
    struct CLine
    {
        std::vector<std::pair<COneBlock *, std::pair<int, int>>> blocks;
        int width = 0;
        int height = 0;
        int rotate = 0;
    };
    size_t from = 0;
    std::vector<CLine> lines;
    int currentLine = 0;
    int currentTop = 0;
    bool hangGuard = false;
    std::deque<std::string> closingStack;
    std::deque<int> indentStack;
};

bool CTextLayer::NeedsSnapshot(const COneBlock &block) const
{
    // Only a wrap and the line-start rule move blocks that are already placed; a plain append or a refusal
    // before anything moved needs nothing restored.
    const COneLine &line = *m_lines[static_cast<size_t>(m_currentLine)];
    if (m_property.m_width < line.m_width + block.GetWidth())
        return !CanHangOn(line, block);
    return m_currentLine > 0 && (block.GetFlags() & COneBlock::NOT_AT_LINE_START) != 0 &&
           MovableCount(line.m_blocks) == 0;
}

void CTextLayer::TakeSnapshot(CPlacementSnapshot &snapshot) const
{
    snapshot.from = static_cast<size_t>(std::max(0, m_currentLine - 1));
    for (size_t i = snapshot.from; i < m_lines.size(); ++i)
    {
        const COneLine &line = *m_lines[i];
        CPlacementSnapshot::CLine saved;
        for (const auto &block : line.m_blocks)
            saved.blocks.push_back({block.get(), {block->GetOffsetX(), block->GetOffsetY()}});
        saved.width = line.m_width;
        saved.height = line.m_height;
        saved.rotate = line.GetRotate();
        snapshot.lines.push_back(std::move(saved));
    }
    snapshot.currentLine = m_currentLine;
    snapshot.currentTop = m_currentTop;
    snapshot.hangGuard = m_hangGuard;
    snapshot.closingStack = m_closingStack;
    snapshot.indentStack = m_indentStack;
}

void CTextLayer::RestoreSnapshot(CPlacementSnapshot &snapshot, BlockList &refused)
{
    // Every block the placement touched is either on one of these lines or among the refused ones; the blocks
    // the snapshot names go back where they were, everything else (the new block, new indent spacers) goes.
    CFrameSignature::NoteChange();
    std::map<COneBlock *, std::unique_ptr<COneBlock>> pool;
    for (auto &block : refused)
        pool[block.get()] = std::move(block);
    refused.clear();
    for (size_t i = snapshot.from; i < m_lines.size(); ++i)
    {
        for (auto &block : m_lines[i]->m_blocks)
            pool[block.get()] = std::move(block);
        m_lines[i]->m_blocks.clear();
    }
    m_lines.resize(snapshot.from + snapshot.lines.size());
    for (size_t i = 0; i < snapshot.lines.size(); ++i)
    {
        COneLine &line = *m_lines[snapshot.from + i];
        const CPlacementSnapshot::CLine &saved = snapshot.lines[i];
        for (const auto &entry : saved.blocks)
        {
            auto found = pool.find(entry.first);
            if (found == pool.end())
                continue;
            found->second->SetOffset(entry.second.first, entry.second.second);
            line.m_blocks.push_back(std::move(found->second));
            pool.erase(found);
        }
        line.m_width = saved.width;
        line.m_height = saved.height;
        line.SetRotate(saved.rotate);
    }
    m_currentLine = snapshot.currentLine;
    m_currentTop = snapshot.currentTop;
    m_hangGuard = snapshot.hangGuard;
    m_closingStack = std::move(snapshot.closingStack);
    m_indentStack = std::move(snapshot.indentStack);
}

bool CTextLayer::AddBlock(std::unique_ptr<COneBlock> block)
{
    m_layoutValid = false;
    CFrameSignature::NoteChange();
    if (!block || m_lines.empty())
        return true;
    if (!NeedsSnapshot(*block))
    {
        BlockList refused;
        return PlaceBlock(std::move(block), refused);
    }
    // A wrap or a push-down may move placed characters to a new line before the page turns out to be full;
    // they then stay where they were instead of being lost with the refused block.
    CPlacementSnapshot snapshot;
    TakeSnapshot(snapshot);
    BlockList refused;
    if (!PlaceBlock(std::move(block), refused))
        return false;
    RestoreSnapshot(snapshot, refused);
    return true;
}

void CTextLayer::CloseCurrentLine()
{
    COneLine &line = *m_lines[static_cast<size_t>(m_currentLine)];
    AlignLine(line);
    m_currentTop += line.m_height;
    ++m_currentLine;
    CFrameSignature::NoteChange();
    m_lines.push_back(CreateLine());
    SetLineBox(*m_lines.back());
}

void CTextLayer::SetLineBox(COneLine &line)
{
    if (m_pageBoxTops == PAGE_BOX_TOPS::NONE)
    {
        m_pageBoxTops = PAGE_BOX_TOPS::ONE;
        m_pageBoxTop = m_property.m_top;
    }
    else if (m_pageBoxTop != m_property.m_top)
    {
        m_pageBoxTops = PAGE_BOX_TOPS::SEVERAL;
    }
    line.m_box.left = m_property.m_left;
    line.m_box.top = m_property.m_top;
    line.m_box.width = m_property.m_width;
    line.m_box.align = m_property.m_align;
    line.m_hasBox = true;
}

CTextLayer::CProperty CTextLayer::LineProperty(const COneLine &line) const
{
    CProperty p = m_property;
    if (line.m_hasBox)
    {
        p.m_left = line.m_box.left;
        p.m_top = line.m_box.top;
        p.m_width = line.m_box.width;
        p.m_align = line.m_box.align;
    }
    return p;
}

void CTextLayer::AlignLine(COneLine &line) const
{
    line.Align(LineProperty(line));
}

int CTextLayer::CurrentTopInBox() const
{
    if (m_pageBoxTops == PAGE_BOX_TOPS::NONE ||
        (m_pageBoxTops == PAGE_BOX_TOPS::ONE && m_pageBoxTop == m_property.m_top))
        return m_currentTop;
    int top = m_currentTop;
    for (size_t i = 0; i < static_cast<size_t>(m_currentLine) && i < m_lines.size(); ++i)
    {
        const COneLine &line = *m_lines[i];
        if (line.m_hasBox && line.m_box.top != m_property.m_top)
            top -= line.m_height;
    }
    return top;
}

void CTextLayer::AddIndentSpacer(COneLine &line, int x)
{
    std::unique_ptr<COneBlock> spacer = CreateBlock("", "");
    spacer->SetWidth(x);
    line.AddBlock(std::move(spacer));
}

bool CTextLayer::CanHangOn(const COneLine &line, const COneBlock &block) const
{
    if (!m_property.m_hung || m_hangGuard || (block.GetFlags() & COneBlock::NOT_AT_LINE_START) == 0)
        return false;
    if (line.m_width == 0 || m_property.m_width < line.m_width)
        return false;
    // Glued openers go down with the block, which then no longer begins the line.
    return !(MovableCount(line.m_blocks) >= 2 && (line.m_blocks.back()->GetFlags() & COneBlock::NOT_AT_LINE_END) != 0);
}

bool CTextLayer::PlaceBlock(std::unique_ptr<COneBlock> block, BlockList &refused)
{
    m_layoutValid = false;
    CFrameSignature::NoteChange();
    const CProperty &p = m_property;
    COneLine *line = m_lines[static_cast<size_t>(m_currentLine)].get();

    if (p.m_width < line->m_width + block->GetWidth())
    {
        if (CanHangOn(*line, *block))
        {
            // The hung character ends the line, which stays the current one: no empty line is opened below it,
            // so a line break that follows starts exactly one new line, and a hang on the page's last line
            // needs no room below it.
            line->AddBlock(std::move(block));
            AlignLine(*line);
            return false;
        }
        // Openers that may not end a line go to the next line with the block that follows them.
        std::deque<std::unique_ptr<COneBlock>> moved;
        while (MovableCount(line->m_blocks) >= 2 &&
               (line->m_blocks.back()->GetFlags() & COneBlock::NOT_AT_LINE_END) != 0)
            moved.push_front(line->PopBlock());
        CloseCurrentLine();
        if (!m_indentStack.empty())
        {
            const int x = m_indentStack.back();
            if (x + block->GetWidth() <= p.m_width)
            {
                AddIndentSpacer(*m_lines.back(), x);
            }
            else
            {
                // No room for the block under the indent: the indent is given up.
                m_indentStack.pop_back();
                m_closingStack.pop_back();
            }
        }
        while (!moved.empty())
        {
            std::unique_ptr<COneBlock> next = std::move(moved.front());
            moved.pop_front();
            if (PlaceBlock(std::move(next), refused))
            {
                for (auto &rest : moved)
                    refused.push_back(std::move(rest));
                refused.push_back(std::move(block));
                return true;
            }
        }
        return PlaceBlock(std::move(block), refused);
    }

    if (p.m_height < CurrentTopInBox() + block->GetHeight())
    {
        refused.push_back(std::move(block));
        return true;
    }

    if (m_currentLine > 0 && (block->GetFlags() & COneBlock::NOT_AT_LINE_START) != 0 &&
        MovableCount(line->m_blocks) == 0)
    {
        COneLine *previous = m_lines[static_cast<size_t>(m_currentLine - 1)].get();
        if (p.m_hung && !m_hangGuard && previous->m_width != 0 && previous->m_width <= p.m_width)
        {
            // Hanging: the character stays on the previous line and may stick out of the text box. A wrap hangs
            // its character before it opens a line (CanHangOn); this serves a line begun by NewLine's indent spacer.
            previous->AddBlock(std::move(block));
            AlignLine(*previous);
            return false;
        }
        if (MovableCount(previous->m_blocks) >= 2)
        {
            // Pushing down: the previous line's last block comes along, so the character does not start the
            // line. A pushed block that may not begin a line either pulls the next one down too.
            m_hangGuard = true;
            if (PlaceBlock(previous->PopBlock(), refused))
            {
                refused.push_back(std::move(block));
                return true;
            }
            AlignLine(*previous);
            return PlaceBlock(std::move(block), refused);
        }
    }

    m_hangGuard = false;
    // The line's first character puts it in the box of the font it is printed under.
    if (MovableCount(line->m_blocks) == 0 && !block->HasNoChars())
        SetLineBox(*line);
    line->AddBlock(std::move(block));
    return false;
}

void CTextLayer::Layout()
{
    if (m_layoutValid || m_lines.empty())
        return;
    CProperty &p = m_property;
    COneLine &current = *m_lines[static_cast<size_t>(m_currentLine)];
    if (!current.m_blocks.empty())
        AlignLine(current);
    // Each line stands in its own box, below the lines before it in a box with the same top: a page whose font
    // moved the box part-way shows its earlier text where it was printed and the later text from its box's top.
    std::map<int32_t, int> yInBox;
    int y = 0;
    int widest = 0;
    for (auto &line : m_lines)
    {
        const int32_t left = line->m_hasBox ? line->m_box.left : p.m_left;
        const int32_t top = line->m_hasBox ? line->m_box.top : p.m_top;
        int &below = yInBox[top];
        line->SetLeft(left);
        line->SetTop(top + below);
        below += line->m_height;
        y += line->m_height;
        widest = std::max(widest, line->m_width);
    }
    if (p.m_anchorCenter)
    {
        if (p.m_align == CProperty::ALIGN_LEFT)
            p.m_entireAnchorX = widest / 2;
        else if (p.m_align == CProperty::ALIGN_RIGHT)
            p.m_entireAnchorX = p.m_width - widest / 2;
        else
            p.m_entireAnchorX = p.m_width / 2;
        p.m_entireAnchorY = y / 2;
    }
    for (auto &line : m_lines)
        line->ApplyLayout(LineProperty(*line));
    m_layoutValid = true;
    CFrameSignature::NoteChange();
}

} // namespace tavmere
