// What the layer tags see of the engine besides its one object for telling mistakes: the stage (its layer tree,
// message layers, surfaces and transition machinery), the save's layer records, the tweens kept between tags, and
// the engine's own part: its log, its picture flips and transition layer, its callback waits and layer events.
#pragma once

#include "engine/CCaret.h"
#include "engine/ITagMistakes.h"
#include "engine/TagFamily.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tavmere
{

class CLayerTweens;
class CLayerRecords;
class CScriptBlock;
class CStage;
class CTavmereVariables;

class ILayerTagContext : public CTagFamilyContext
{
public:
    // The stage, the save data and the tweens are the engine's and live as long as it; the stage is null for an
    // engine made without a window.
    ILayerTagContext(ITagMistakes &mistakes, const std::shared_ptr<CStage> &stage, CLayerRecords &layerRecords,
                     CLayerTweens &tweens)
        : m_mistakes(mistakes), m_stage(stage), m_layerRecords(layerRecords), m_tweens(tweens)
    {}

    ITagMistakes &GetMistakes() const { return m_mistakes; }
    const std::shared_ptr<CStage> &GetStage() const { return m_stage; }
    CLayerRecords &GetLayerRecords() const { return m_layerRecords; }
    CLayerTweens &GetTweens() const { return m_tweens; }

    // Lines that are not errors (a warning, a trace line), with a place or without; whether the game runs in a
    // debug mode (the deletion of layers then lists the surfaces held).
    virtual void LogAt(int level, const CPlace &place, const std::string &line) = 0;
    virtual void Log(int level, const std::string &line) = 0;
    virtual bool IsDebugMode() const = 0;
    // A parameter read as a number holds none: told once per place and parameter.
    virtual void WarnOfNotANumber(const CScriptBlock &block, const std::string &key, const std::string &value) = 0;

    // The variable store as it is now (a load replaces it: a slider keeps the one it was made on) and whether the
    // player skips.
    virtual std::shared_ptr<CTavmereVariables> GetVariableStore() = 0;
    virtual bool IsSkipping() const = 0;

    // The prepared picture shown; the cross-fade's transition layer started, and its alpha; the scenario held for
    // one frame.
    virtual void FlipStage() = 0;
    virtual void StartTransitionLayer() = 0;
    virtual void SetTransitionAlpha(int alpha) = 0;
    virtual void WaitOneFrame() = 0;

    // The engine's callback waits (CTavmere::BeginCallbackWait), its guard for callbacks that may outlive it, and a
    // layer event run as a click that passes through (a tween's end).
    virtual uint32_t BeginCallbackWait(CCaret::WAIT_KIND kind, CCaret::STATUS status,
                                       const std::string &layer = std::string()) = 0;
    virtual bool EndCallbackWait(uint32_t token) = 0;
    virtual std::function<void()> GuardedCallback(std::function<void()> callback) const = 0;
    virtual void RunLayerEvent(const CScriptBlock &block) = 0;

private:
    ITagMistakes &m_mistakes;
    const std::shared_ptr<CStage> &m_stage;
    CLayerRecords &m_layerRecords;
    CLayerTweens &m_tweens;
};

} // namespace tavmere
