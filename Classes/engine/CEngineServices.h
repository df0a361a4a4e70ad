// What the tag families' contexts are made from: the engine's services, each the engine's own object reached by
// reference, and the calls into the engine itself (IEngineCalls: status changes, jumps and calls, halts, ...) for
// the contexts that need them. No context includes the engine's header.
// The engine builds one record, before its save data and the families' contexts, and keeps it as long as its tag
// table; the rest of the engine and the tests reach the services through it (CTavmere::GetServices).
#pragma once

#include <memory>

namespace tavmere
{

class CBackLog;
class CBacklogSettings;
class CCallbackWaits;
class CCaret;
class CDialog;
class CEngineBacklog;
class CEngineLog;
class CEngineLuaCalls;
class CEngineSound;
class CEngineSystem;
class CEventHandlers;
class CLayerEvents;
class CLayerRecords;
class CLayerTweens;
class CMessageTextState;
class CModeSwitches;
class CNativeInput;
class CParameterExpressions;
struct CPageRecords;
class CPlayerWaits;
class CReadingModes;
class CSaveData;
class CScenarioStore;
class CStage;
class CTavmereVariables;
class IEngineCalls;
class IEngineStage;
class ITagMistakes;

struct CEngineServices
{
    // How the families tell mistakes: one object for all of them; and the engine's log, for the lines that are not
    // about a mistake (traces, the places Lua code names).
    ITagMistakes &mistakes;
    CEngineLog &log;
    // The warnings about a running tag's parameters (a value read as a number that holds none).
    CParameterExpressions &parameterExpressions;

    // The services that keep their objects for the life of the engine.
    CCaret &caret;
    CScenarioStore &scenarioStore;
    CReadingModes &modes;
    CModeSwitches &modeSwitches;
    CMessageTextState &messageText;
    CBacklogSettings &backlogSettings;
    CEngineBacklog &engineBacklog;
    CEventHandlers &eventHandlers;
    CLayerTweens &layerTweens;
    // The records a restored game runs again: the layers', and the message pages'.
    CLayerRecords &layerRecords;
    CPageRecords &pageRecords;
    CEngineLuaCalls &luaCalls;
    CEngineSound &sound;
    CEngineSystem &system;
    CDialog &dialog;
    CCallbackWaits &callbackWaits;
    CPlayerWaits &playerWaits;
    // Where the actions that layers, sounds and tweens run with a handler block hand it.
    CLayerEvents &layerEvents;
    // What the dialog, the IME and the text field call back, and where the game screen lies in the window.
    CNativeInput &nativeInput;

    // What may be replaced while the engine runs, reached through the engine's own pointers and so read at the
    // time of use: the stage (empty for an engine made without a window), the calls into it (a test double of
    // the engine installs its own), the save data, the backlog (a restored game gets a new one) and the variables
    // (a load replaces them).
    const std::shared_ptr<CStage> &stage;
    const std::unique_ptr<IEngineStage> &stageCalls;
    const std::shared_ptr<CSaveData> &saveData;
    const std::shared_ptr<CBackLog> &backLog;
    const std::shared_ptr<CTavmereVariables> &variables;

    // The engine's own operations that the contexts call.
    IEngineCalls &engineCalls;
};

} // namespace tavmere
