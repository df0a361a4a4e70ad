// What the "var" tag's engine-state, screen and font queries read, gathered from the parts of the engine that are
// attached: the page's records, the backlog, the stage, the window, the sound and the installed fonts.
#include "engine/CTavmere.h"
#include "engine/CVarSources.h"

#include "engine/CEngineSound.h"
#include "engine/CSaveData.h"
#include "engine/CStage.h"
#include "script/CScriptBlock.h"
#include "text/CBackLog.h"
#include "text/CFontProperty.h"
#include "text/CLinkableTextLayer.h"
#include "text/CSystemFont.h"
#include "win32/CGameWindow.h"

#include <string>
#include <vector>

namespace tavmere
{

namespace
{

// One comma list per text-property set (bottom of the stack first) and per block.
template <typename FontStack, typename Blocks>
void AppendCommaLists(const FontStack &stack, const Blocks &tags, std::vector<std::string> &fonts,
                      std::vector<std::string> &blocks)
{
    // This appends and never clears: the caller's vectors keep what they already held, and fonts
    // come before blocks in each.
    for (const CFontProperty &font : stack)
    {
        fonts.push_back(font.ToString());
    }
    for (const CScriptBlock &tag : tags)
    {
        blocks.push_back(tag.ToCommaList());
    }
}

} // namespace

void CTavmere::CollectVarSources(CVarSources &sources)
{
    // The lambda keeps a pointer to m_pageRecords, not a copy, so it reads the records as they are
    // when the query runs.
    sources.messageRecords = [pages = &m_pageRecords](const std::string &layer, std::vector<std::string> &fonts,
                                                      std::vector<std::string> &blocks) {
        const auto page = pages->messages.find(layer);
        if (page == pages->messages.end())
        {
            return false;
        }
        const auto stack = pages->fontStacks.find(layer);
        // A layer that has blocks but no font stack gets an empty stack. fonts then gains nothing,
        // and the call still returns true.
        AppendCommaLists(stack != pages->fontStacks.end() ? stack->second : CPageRecords::FontStack(), page->second,
                         fonts, blocks);
        return true;
    };
    // With no backlog, backlogPages stays 0 and backlogPage stays empty.
    if (m_backLog)
    {
        // The count is taken at collection time, but the lambda checks the live size again before
        // reading.
        sources.backlogPages = static_cast<int>(m_backLog->GetTagLists().size());
        sources.backlogPage = [backLog = m_backLog](int page, std::vector<std::string> &fonts,
                                                    std::vector<std::string> &blocks) {
            const size_t index = static_cast<size_t>(page);
            // page >= 0 must be tested because a negative page cast to size_t becomes huge. Page
            // -1 fails here, page 5 of 3 pages fails the size test, and either way nothing is
            // appended.
            if (page >= 0 && index < backLog->GetTagLists().size())
            {
                const auto &stacks = backLog->GetFontStacks();
                // Pages beyond the font-stack list get an empty stack, but their blocks are still
                // listed.
                AppendCommaLists(index < stacks.size() ? stacks[index] : CBackLog::FontStack(),
                                 backLog->GetTagLists()[index], fonts, blocks);
            }
        };
    }
    // Screen data is filled only when a renderer is attached; otherwise hasStage stays false and
    // both sizes stay 0.
    if (m_stage && m_stage->HasRenderer())
    {
        sources.hasStage = true;
        sources.screenWidth = m_stage->GetScreenWidth();
        sources.screenHeight = m_stage->GetScreenHeight();
        sources.rootLayer = m_stage->GetRootLayerSet();
        // The current message layer is looked up when the query runs, not now, so it reports
        // whichever layer is current at that moment.
        sources.messageTextExtent = [stage = m_stage](int &width, int &height) {
            const std::shared_ptr<CLinkableTextLayer> &text = stage->GetCurrentMessageLayer();
            if (!text)
            {
                return false;
            }
            width = text->GetTextWidth();
            height = text->GetTextHeight();
            return true;
        };
    }
    // A missing window counts as not full-screen.
    sources.fullscreen = m_window != nullptr && m_window->IsFullscreen();
    // These are addresses of the sound part's own managers and ids, so a query reads the music and
    // effects as they stand when it runs.
    sources.bgm = &m_sound->GetMusic();
    sources.bgmId = m_sound->GetMusicId();
    sources.se = &m_sound->GetEffects();
    sources.seIds = &m_sound->GetEffectIds();
    // The charset is copied at collection time, so the face list follows the charset in force when
    // the sources were gathered.
    sources.fontFaces = [charset = m_charset](std::vector<std::string> &faces, bool fixedPitchOnly) {
        EnumFontFaces(faces, false, true, fixedPitchOnly, true, charset);
    };
}

} // namespace tavmere
