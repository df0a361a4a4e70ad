// A restored game's carets: the blocks kept beside each saved place, and the places found again when the scenario
// file changed since the save (lines added or removed above them), or told lost.
#include "engine/CSaveData.h"

#include "engine/CTavmereNames.h"
#include "engine/ISaveContext.h"
#include "foundation/Log.h"
#include "script/CScenarioBlocks.h"

#include <deque>

namespace tavmere
{

namespace
{

const char *const MSG_REPAIR_FAILED = "ロードデータの自己修復に失敗しました";
const char *const MSG_REPAIRED = "ロードデータを自己修復しました";

using STATUS = CCaret::STATUS;

} // namespace

void CSaveData::KeepPlace(CCaret &caret) const
{
    caret.m_blockCopy.Clear();
    caret.m_blockBefore.Clear();
    caret.m_placeKept = true;
    const CScenarioBlocks *blocks = m_context->FindStoredScenario(caret.m_fileName);
    if (blocks == nullptr)
    {
        return;
    }
    const uint32_t index = static_cast<uint32_t>(caret.m_index);
    if (index < blocks->size())
    {
        caret.m_blockCopy = (*blocks)[index];
    }
    if (index >= 1 && index - 1 < blocks->size())
    {
        caret.m_blockBefore = (*blocks)[index - 1];
    }
}

namespace
{

enum class PLACE
{
    UNMOVED,
    MOVED,
    LOST,
};

// Where the caret's kept blocks are in the file as it is now. The block at the saved index, unchanged line
// included, means nothing moved; otherwise the first block equal to the copy, line included; otherwise the one
// place whose blocks are the same steps on other lines (lines were added or removed above). Several such places,
// or none, and the place is lost.
PLACE FindPlace(const CCaret &caret, const CScenarioBlocks &blocks, uint32_t &found)
{
    const CScriptBlock &at = caret.m_blockCopy;
    const CScriptBlock &before = caret.m_blockBefore;
    const bool hasAt = at.GetLine() > 0;
    const bool hasBefore = caret.m_placeKept && before.GetLine() > 0;
    const uint32_t index = static_cast<uint32_t>(caret.m_index);
    const size_t size = blocks.size();
    auto beforeFits = [&](size_t p, bool exact) {
        return !hasBefore || (p >= 1 && p - 1 < size && blocks.Matches(p - 1, before, exact));
    };
    if (hasAt ? index < size && blocks.Matches(index, at, true) : index <= size && beforeFits(index, true))
    {
        return PLACE::UNMOVED;
    }
    if (hasAt && index < size)
    {
        for (size_t p = 0; p < size; ++p)
        {
            if (blocks.Matches(p, at, true))
            {
                found = static_cast<uint32_t>(p);
                return PLACE::MOVED;
            }
        }
    }
    size_t matches = 0;
    // A place at the end of the file (no block at it) is found by the block before it alone.
    for (size_t p = hasAt ? 0 : 1; p <= size && matches < 2; ++p)
    {
        if (hasAt ? p < size && blocks.Matches(p, at, false) && beforeFits(p, false) : beforeFits(p, false))
        {
            found = static_cast<uint32_t>(p);
            ++matches;
        }
    }
    return matches == 1 ? PLACE::MOVED : PLACE::LOST;
}

} // namespace

void CSaveData::RepairCarets()
{
    ISaveContext &context = *m_context;
    static const CScenarioBlocks noBlocks;
    auto repair = [&](CCaret &caret) {
        const CScenarioBlocks *stored = context.FindStoredScenario(caret.m_fileName);
        const CScenarioBlocks &blocks = stored != nullptr ? *stored : noBlocks;
        uint32_t found = 0;
        const PLACE place = FindPlace(caret, blocks, found);
        if (place == PLACE::MOVED)
        {
            LogLine(ERROR, false, "%s file:%s index:%d->%lu", context.GameText(MSG_REPAIRED).c_str(),
                    caret.m_fileName.c_str(), caret.m_index, static_cast<unsigned long>(found));
            caret.m_index = static_cast<int32_t>(found);
        }
        else if (place == PLACE::LOST)
        {
            LogLine(ERROR, false, "%s file:%s index:%d", context.GameText(MSG_REPAIR_FAILED).c_str(),
                    caret.m_fileName.c_str(), caret.m_index);
        }
        return place != PLACE::LOST;
    };
    for (CCaret &caret : context.GetCallStack())
    {
        if (caret.m_blockCopy.GetLine() > 0)
        {
            repair(caret);
        }
    }
    // Saves before the current caret kept its place give it nothing to look for.
    CCaret &caret = context.GetCaret();
    if (caret.m_placeKept && (caret.m_blockCopy.GetLine() > 0 || caret.m_blockBefore.GetLine() > 0) && !repair(caret))
    {
        // Run from the saved index, the game would run blocks of another place: whatever stood before the save
        // would run again. It stops instead, on the restored screen, where its links, the menus and a load still
        // work.
        caret.SetStatus(STATUS::STOP);
        caret.SetPreviousStatus(STATUS::STOP);
    }
}

} // namespace tavmere
