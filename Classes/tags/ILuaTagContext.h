// What the Lua tags see of the engine besides its one object for telling mistakes: a call of a Lua function made
// as the engine makes its own (who runs the code kept for the lines of the tags it makes, the watchdog told), and
// the place a line about a tag names.
#pragma once

#include "engine/CMistake.h"
#include "engine/ITagMistakes.h"
#include "engine/TagFamily.h"
#include "script/CScriptBlock.h"

#include <string>

namespace tavmere
{

class ILuaTagContext : public CTagFamilyContext
{
public:
    explicit ILuaTagContext(ITagMistakes &mistakes) : m_mistakes(mistakes) {}

    ITagMistakes &GetMistakes() const { return m_mistakes; }

    // The place as a line names it: "file(line)", with the macro use when it is the running tag's.
    virtual std::string Where(const CPlace &place) const = 0;
    // Calls the Lua function with the parameters as its table, the code run by a tag at place: where is that place as
    // a line names it, description the whole of who runs the code. A failure is logged at the place (why a function
    // was not found, when it was not, and who called it). True when the call failed.
    virtual bool CallFunction(const std::string &name, const CScriptBlock::AttributeMap &parameters,
                              const CPlace &place, const std::string &where, const std::string &description) = 0;

private:
    ITagMistakes &m_mistakes;
};

} // namespace tavmere
