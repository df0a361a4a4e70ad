// The message tags' context on a running engine (the engine side of the family): its message text and save data,
// its stage, log, variables, caret and backlog.
#include "engine/CBacklogSettings.h"
#include "engine/CCallbackWaits.h"
#include "engine/CEngineLog.h"
#include "engine/CEngineServices.h"
#include "engine/CMessageTextState.h"
#include "engine/CReadingModes.h"
#include "engine/CScenarioStore.h"
#include "engine/CStage.h"
#include "engine/IEngineCalls.h"
#include "engine/IEngineStage.h"
#include "graphics/CLayerSet.h"
#include "graphics/CTavmereLayer.h"
#include "script/CTavmereVariables.h"
#include "tags/CMessageTags.h"
#include "tags/LayerTags.h"
#include "text/CBackLog.h"
#include "text/CLinkableTextLayer.h"

namespace tavmere
{

namespace
{

// Each override forwards to one engine service; the context keeps references only, so the services
// must outlive it.
class CEngineMessageTagContext : public IMessageTagContext
{
public:
    // The base class gets the mistakes, the message text state and the page records; the other
    // calls reach the engine through m_services and m_engine.
    explicit CEngineMessageTagContext(const CEngineServices &services)
        : IMessageTagContext(services.mistakes, services.messageText, services.pageRecords), m_services(services),
          m_engine(services.engineCalls)
    {}

    void LogLine(int level, const CPlace &place, const std::string &line) override
    {
        // The line is passed as the argument of a "%s" format, so a percent sign in the text is
        // printed as written and not read as a directive.
        m_services.log.LogAt(level, place, "%s", line.c_str());
    }
    CPlace PlaceOf(const CScriptBlock &block) const override { return m_services.log.PlaceOf(block); }

    CTavmereVariables &GetVariables() override { return *m_services.variables; }
    bool IsSkipping() const override { return m_services.modes.IsSkipping(); }
    int GetRandom() override { return m_services.engineCalls.GetRandom(); }
    // The block is copied onto the end of the caret's injected list, so blocks injected one after
    // another keep their order.
    void InjectBlock(const CScriptBlock &block) override { m_services.caret.m_injected.push_back(block); }

    CLinkableTextLayer *CurrentMessageText() const override { return m_services.stageCalls->CurrentMessageText(); }
    bool HasMessageLayer(const std::string &name) const override
    {
        const std::shared_ptr<CStage> &stage = m_services.stage;
        // Without a stage no layer exists, so the answer is false.
        return stage && stage->GetMessageLayers().count(name) != 0;
    }
    void SelectMessageLayer(const std::string &name, int mode) override
    {
        m_services.stageCalls->SelectMessageLayer(name, mode);
    }
    void SetMessageLayerFont(const CFontProperty &font) override { m_services.stageCalls->SetMessageLayerFont(font); }
    void HideClickGlyph() override { m_engine.HideClickGlyph(); }
    void HideGlyphLayer(const std::string &path) override
    {
        // The layer at the path is hidden until a click wait shows it.
        const std::shared_ptr<CStage> &stage = m_services.stage;
        // With no stage or no root layer set there is nothing to hide, and no mistake is reported.
        if (!stage || !stage->GetRootLayerSet())
        {
            return;
        }
        // GetChild gives null when no layer sits at the path; then nothing is hidden.
        if (std::shared_ptr<CLayerSet> layer = stage->GetRootLayerSet()->GetChild(path))
        {
            layer->SetVisible(false);
        }
    }
    bool RefuseLayerPath(const CScriptBlock &block, const char *key) override
    {
        return tavmere::RefuseLayerPath(m_services.mistakes, block, key);
    }

    bool IsBacklogWritten() const override { return m_services.backlogSettings.write; }
    void AddBacklogPage(CLinkableTextLayer &text, const std::deque<CFontProperty> &fonts,
                        const std::vector<CScriptBlock> &records) override
    {
        // The include-font setting and the "s.backlog.annotation" string are read when the page is
        // added, so later changes reach only later pages.
        m_services.backLog->AddPage(text, fonts, records, m_services.backlogSettings.includeFont,
                                    m_services.variables->GetString("s.backlog.annotation"));
    }
    std::vector<CTextLayer::CTweenInfo> *GetBacklogScrollTweens(bool up, bool out) override
    {
        const std::shared_ptr<CBackLog> &backLog = m_services.backLog;
        // Null when there is no backlog; callers test it before using the list.
        return backLog ? &backLog->GetScrollTweens(up, out) : nullptr;
    }

    const std::string &GetCaretFile() const override { return m_services.caret.m_fileName; }
    bool RunEventBlock(const CScriptBlock &block) override { return m_engine.RunEventBlock(block); }
    bool CanCallDeeper() const override { return m_engine.CanCallDeeper(); }
    std::string MissingPlaceMessage(const std::string &file) const override
    {
        return m_services.scenarioStore.MissingPlaceMessage(file);
    }
    std::function<void()> GuardedCallback(std::function<void()> callback) const override
    {
        // The callback is moved into the callback waits, which return the function to call instead
        // of it.
        return m_services.callbackWaits.GuardedCallback(std::move(callback));
    }

private:
    // The services are held by reference; any field read through them is read at the time of each
    // call.
    const CEngineServices &m_services;
    IEngineCalls &m_engine;
};

} // namespace

// The caller owns the context, which refers into the services given here.
std::unique_ptr<CTagFamilyContext> CMessageTags::NewContext(const CEngineServices &services)
{
    return std::make_unique<CEngineMessageTagContext>(services);
}

} // namespace tavmere
