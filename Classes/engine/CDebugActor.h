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

#include "net/CActorFactory.h"
#include "net/CHttpActor.h"

#include <cstdint>
#include <string>

namespace tavmere
{

class CTavmere;

class CDebugActor : public CHttpActor
{
public:
    CDebugActor(platform::SocketHandle socket, const std::string &peerAddress, CTavmere *engine);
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

    CTavmere *m_engine;
};

class CDebugActorFactory : public CActorFactory
{
public:
    explicit CDebugActorFactory(CTavmere *engine) : m_engine(engine) {}
    ~CDebugActorFactory() override = default;

    CActor *Create(platform::SocketHandle socket, const std::string &peerAddress) override;

private:
    CTavmere *m_engine;
};

} // namespace tavmere
