// Text tweens: each new character (or block) of a page gets tweens of position, alpha, scale or rotation, delayed
// by its step in reading order or in a random order, so that the text types itself out; a cleared page can go the
// same way while the next one is printed.
#include "text/CTextLayer.h"

#include "foundation/TTween.h"
#include "foundation/TweenRegistry.h"
#include "foundation/WrappingInt.h"
#include "graphics/FrameSignature.h"

#include <cstdlib>
#include <utility>

namespace tavmere
{

namespace
{

// The shuffle of the runtime library's random_shuffle, driven by rand(), so that scripts that seed rand() see
// the orders they always saw.
template <class T> std::deque<T> Shuffled(const std::deque<T> &in)
{
    std::deque<T> out(in);
    for (size_t i = 1; i < out.size(); ++i)
        std::swap(out[i], out[static_cast<size_t>(std::rand()) % (i + 1)]);
    return out;
}

int PopFront(std::deque<int> &queue)
{
    if (queue.empty())
        return 0;
    const int value = queue.front();
    queue.pop_front();
    return value;
}

// A character's delay: the tween's delay times the character's step, held in the int range, since a script may
// give any delay and a long text many steps.
int StepDelay(int delay, int step)
{
    return SaturatingFloatToInt(static_cast<double>(delay) * step);
}

// Ruby steps are fractions; the product is taken in float as before, then held in range.
int StepDelay(int delay, float step)
{
    return SaturatingFloatToInt(static_cast<float>(delay) * step);
}

float PopFront(std::deque<float> &queue)
{
    if (queue.empty())
        return 0.0f;
    const float value = queue.front();
    queue.pop_front();
    return value;
}

} // namespace

bool CTextLayer::CTweenInfo::operator==(const CTweenInfo &other) const
{
    return m_param == other.m_param && m_entire == other.m_entire && m_ease == other.m_ease && m_diff == other.m_diff &&
           m_time == other.m_time && m_delay == other.m_delay && m_randomDelay == other.m_randomDelay &&
           m_roundTrip == other.m_roundTrip && m_out == other.m_out;
}

int CreateTextTween(IDisplayObject *target, int param, int ease, int diff, int time, int delay, int roundTrip, bool out)
{
    if (!target)
        return 0;
    int value = 0;
    TTween<int>::Setter setter;
    switch (param)
    {
    case CTextLayer::CTweenInfo::LEFT:
        value = target->GetX();
        setter = [target](int v) { target->SetLeft(v); };
        break;
    case CTextLayer::CTweenInfo::TOP:
        value = target->GetY();
        setter = [target](int v) { target->SetTop(v); };
        break;
    case CTextLayer::CTweenInfo::ALPHA:
        value = target->GetAlpha();
        setter = [target](int v) { target->SetAlpha(v); };
        break;
    case CTextLayer::CTweenInfo::XSCALE:
        value = target->GetXScale();
        setter = [target](int v) { target->SetXScale(v); };
        break;
    case CTextLayer::CTweenInfo::YSCALE:
        value = target->GetYScale();
        setter = [target](int v) { target->SetYScale(v); };
        break;
    case CTextLayer::CTweenInfo::ROTATE:
        value = target->GetRotate();
        setter = [target](int v) { target->SetRotate(v); };
        break;
    default:
        return 0;
    }
    // Script values: the sum wraps instead of overflowing.
    const int moved = static_cast<int>(static_cast<unsigned>(value) + static_cast<unsigned>(diff));
    const int from = out ? value : moved;
    const int to = out ? moved : value;
    if (!out)
        setter(from);
    auto *tween = new TTween<int>(setter, from, to, time, delay);
    tween->SetEaseType(ease);
    tween->SetRoundTripCount(roundTrip);
    return TweenRegistryAdd(tween);
}

void CTextLayer::COneBlock::PlayTweens(const CTweenInfo &info, std::deque<int> &queue, std::deque<float> &rubyQueue,
                                       std::set<int> &handles)
{
    auto make = [&info](IDisplayObject *target, int delay) {
        return CreateTextTween(target, info.m_param, info.m_ease, info.m_diff, info.m_time, delay, info.m_roundTrip,
                               info.m_out);
    };
    if (info.m_entire)
    {
        handles.insert(make(this, StepDelay(info.m_delay, PopFront(queue))));
        return;
    }
    // Characters without a glyph take their step all the same.
    for (auto &c : m_baseChars)
    {
        const int step = PopFront(queue);
        if (c->GetGlyph())
            handles.insert(make(c.get(), StepDelay(info.m_delay, step)));
    }
    for (auto &c : m_rubyChars)
    {
        const float step = PopFront(rubyQueue);
        if (c->GetGlyph())
            handles.insert(make(c.get(), StepDelay(info.m_delay, step)));
    }
}

void CTextLayer::COneLine::PlayTweens(int start, const CTweenInfo &info, std::deque<int> &queue,
                                      std::deque<float> &rubyQueue, std::set<int> &handles)
{
    for (auto &block : m_blocks)
        if (block->GetFirstIndex() >= start)
            block->PlayTweens(info, queue, rubyQueue, handles);
}

void CTextLayer::CollectChars(int start, std::deque<int> &baseSeq, std::deque<float> &rubySeq,
                              std::deque<int> &blockSeq)
{
    baseSeq.clear();
    rubySeq.clear();
    blockSeq.clear();
    int n = 0;
    for (const auto &line : m_lines)
    {
        for (const auto &block : line->m_blocks)
        {
            if (block->GetFirstIndex() < start)
                continue;
            // Block steps count from the first block that takes part, as character steps do: text printed
            // after an earlier start begins again at step 0 in both.
            blockSeq.push_back(n);
            const float first = static_cast<float>(n);
            const size_t baseCount = block->GetBaseChars().size();
            for (size_t i = 0; i < baseCount; ++i)
                baseSeq.push_back(n++);
            const size_t rubyCount = block->GetRubyChars().size();
            if (rubyCount != 0)
            {
                // The ruby of a block is spread over the steps of its base characters.
                const float step = static_cast<float>(baseCount) / static_cast<float>(rubyCount);
                for (size_t k = 0; k < rubyCount; ++k)
                    rubySeq.push_back(first + static_cast<float>(k) * step);
            }
        }
    }
}

void CTextLayer::StartTweens(const std::vector<CTweenInfo> &infos, int start, std::set<int> &handles)
{
    std::deque<int> baseSeq, blockSeq;
    std::deque<float> rubySeq;
    CollectChars(start, baseSeq, rubySeq, blockSeq);
    bool anyRandom = false;
    for (const CTweenInfo &info : infos)
        anyRandom = anyRandom || info.m_randomDelay;
    // One random order for the whole call: a character's tweens of one call start together.
    std::deque<int> shuffledBase, shuffledBlock;
    std::deque<float> shuffledRuby;
    if (anyRandom)
    {
        shuffledBase = Shuffled(baseSeq);
        shuffledRuby = Shuffled(rubySeq);
        shuffledBlock = Shuffled(blockSeq);
    }
    for (const CTweenInfo &info : infos)
    {
        std::deque<int> queue = info.m_entire ? (info.m_randomDelay ? shuffledBlock : blockSeq)
                                              : (info.m_randomDelay ? shuffledBase : baseSeq);
        std::deque<float> rubyQueue = info.m_randomDelay ? shuffledRuby : rubySeq;
        for (auto &line : m_lines)
            line->PlayTweens(start, info, queue, rubyQueue, handles);
    }
}

void CTextLayer::PlayTweens(const std::vector<CTweenInfo> &infos, bool continueFromLast)
{
    if (!m_layoutValid)
        Layout();
    if (!continueFromLast)
        m_tweenStart = 0;
    StartTweens(infos, m_tweenStart, m_appearTweens);
    m_tweenStart = m_charCount;
}

void CTextLayer::CancelTweens()
{
    // Finishing runs setters, which may not touch this set; the handles are taken out first.
    std::set<int> handles;
    handles.swap(m_appearTweens);
    for (int handle : handles)
        TweenRegistryFinish(handle);
}

void CTextLayer::Invalidate()
{
    CancelTweens();
    m_layoutValid = false;
    CFrameSignature::NoteChange();
}

bool CTextLayer::IsTweenDone() const
{
    for (int handle : m_appearTweens)
        if (TweenRegistryExists(handle))
            return false;
    return true;
}

bool CTextLayer::IsClearTweenDone() const
{
    for (int handle : m_clearTweens)
        if (TweenRegistryExists(handle))
            return false;
    return true;
}

} // namespace tavmere
