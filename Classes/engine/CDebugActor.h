// The debug HTTP server's side in the engine: an actor per connection that shows a variable, the script
// position or all variables, and runs Lua sent in a POST, answered between two frames.
//
// Requests (segments of the path after its first "/", split at every "/", not URL-decoded):
//   GET  /var/<name>      the variable's text, or "undefined"
//   GET  /trace           "file(line): " per line: the caret's next block, then each caller's, outermost first
//   GET  /<anything else> every variable of the engine's own table as {\n\t"name": "text",...\n}\n
//   POST /lua/<function>  runs the body (up to its first NUL) as a chunk, then calls the function by its
//                         dotted path with the engine's object; the answer is the error text, or empty
// Every answer has the status "200", "Connection: close" and is plain text in the game's character set.
#pragma once

#include "engine/CCaret.h"
#include "net/CActorFactory.h"
#include "net/CHttpActor.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace tavmere
{

class CLua;
class CScenarioStore;
class CTavmere;
class CTavmereVariables;

// What the actors read: the engine's own objects, read at each request. The variable store is reached through the
// engine's pointer to it, which a load replaces.
struct CDebugActorSources
{
    // The sources of a running engine (engine/CTavmereDebug.cpp).
    static CDebugActorSources OfEngine(CTavmere &engine);

    const CCaret &caret;
    const std::deque<CCaret> &callStack;
    const CScenarioStore &scenarios;
    const std::shared_ptr<CTavmereVariables> &variables;
    CLua &lua;
    // The game's character set, which a boot may change: read at each answer.
    const int &charset;
};

class CDebugActor : public CHttpActor
{
public:
    CDebugActor(platform::SocketHandle socket, const std::string &peerAddress, const CDebugActorSources &sources);
    ~CDebugActor() override = default;

    void OnGet(const std::string &path) override;
    void OnPost(const std::string &path, const char *body, uint32_t length) override;

    // The reply texts, for the requests above.
    std::string VariableText(const std::string &name) const;
    std::string TraceText() const;
    std::string ListingText() const;
    std::string RunLua(const std::string &chunk, const std::string &function) const;

private:
    void Answer(const std::string &text);

    CDebugActorSources m_sources;
};

class CDebugActorFactory : public CActorFactory
{
public:
    explicit CDebugActorFactory(const CDebugActorSources &sources) : m_sources(sources) {}
    ~CDebugActorFactory() override = default;

    CActor *Create(platform::SocketHandle socket, const std::string &peerAddress) override;

private:
    CDebugActorSources m_sources;
};

} // namespace tavmere
