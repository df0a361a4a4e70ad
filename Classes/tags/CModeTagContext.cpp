// The wait and reading-aid tags' context on a running engine (the engine side of the family): its reading aids, its
// caret and sound, its waits for the player with the commands requested of them, and its status, message text and
// mode switches.
#include "engine/CEngineServices.h"
#include "engine/CMessageTextState.h"
#include "engine/CModeSwitches.h"
#include "engine/CPlayerWaits.h"
#include "engine/IEngineCalls.h"
#include "tags/CModeTags.h"

namespace tavmere
{

namespace
{

class CEngineModeTagContext : public IModeTagContext
{
public:
    explicit CEngineModeTagContext(const CEngineServices &services)
        : IModeTagContext(services.mistakes, services.modes, services.caret, services.sound), m_services(services),
          m_engine(services.engineCalls)
    {}

    void SetStatus(CCaret::STATUS status) override { m_engine.SetStatus(status); }
    void SetWaitDeadline(uint32_t delay) override { m_services.playerWaits.SetWaitDeadline(delay); }
    void PlayWaitAppearance(bool untilShown) override { m_services.playerWaits.PlayWaitAppearance(untilShown); }
    const std::string &GetMessageLayer() const override { return m_services.messageText.m_messageLayer; }
    void SetAutoModeAllowed(bool allowed) override { m_services.modeSwitches.SetAutoModeAllowed(allowed); }
    void SetSkipAllowed(bool allowed) override { m_services.modeSwitches.SetSkipAllowed(allowed); }
    void SetAutoMode(bool on, bool force) override { m_services.modeSwitches.SetAutoMode(on, force); }
    void SetCommandSkip(bool on, bool force) override { m_services.modeSwitches.SetCommandSkip(on, force); }
    bool RequestCommand(const std::string &command) override { return m_services.playerWaits.RequestCommand(command); }
    void ToggleFullscreen() override { m_engine.ToggleFullscreen(); }

private:
    const CEngineServices &m_services;
    IEngineCalls &m_engine;
};

} // namespace

std::unique_ptr<CTagFamilyContext> CModeTags::NewContext(const CEngineServices &services)
{
    return std::make_unique<CEngineModeTagContext>(services);
}

} // namespace tavmere
