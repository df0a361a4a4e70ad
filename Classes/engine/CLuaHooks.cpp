// The Lua hooks' names: reset, set by a script, saved with a game and noted when a game is loaded.
#include "engine/CLuaHooks.h"

#include "engine/CSaveFields.h"
#include "foundation/CSerializer.h"

#include <algorithm>
#include <utility>

namespace tavmere
{

namespace
{

// Visits the fields in their order: the same list writes and reads them.
template <class Hooks, class Io> void VisitFields(Hooks &hooks, Io &&io)
{
    io(CSaveFields::FIELD_ON_ENTER_FRAME, hooks.m_onEnterFrame);
    io(CSaveFields::FIELD_ON_CLICK_WAIT_IN, hooks.m_onClickWaitIn);
    io(CSaveFields::FIELD_ON_CLICK_WAIT_OUT, hooks.m_onClickWaitOut);
    io(CSaveFields::FIELD_ON_SAVE, hooks.m_onSave);
    io(CSaveFields::FIELD_ON_LOAD, hooks.m_onLoad);
}

} // namespace

void CLuaHooks::Reset()
{
    *this = CLuaHooks();
}

void CLuaHooks::Set(const std::string &event, const std::string &function)
{
    const std::pair<const char *, std::string *> hooks[] = {
        {"onEnterFrame", &m_onEnterFrame},
        {"onClickWait", &m_onClickWaitIn},
        {"onClickWaitIn", &m_onClickWaitIn},
        {"onClickWaitOut", &m_onClickWaitOut},
        {"onSave", &m_onSave},
        {"onLoad", &m_onLoad},
    };
    for (const auto &hook : hooks)
    {
        if (event == hook.first)
        {
            *hook.second = function;
        }
    }
}

void CLuaHooks::Save(CSerializer &archive) const
{
    VisitFields(*this, [&archive](uint32_t id, const std::string &value) { archive.Write(value, id); });
}

void CLuaHooks::Load(CSerializer &archive)
{
    VisitFields(*this, [&archive](uint32_t id, std::string &value) { archive.Read(value, id); });
}

void CLuaHooks::NoteLoadedFrom(const std::string &file)
{
    m_loadedFrom = file;
    m_loadedNames = {m_onEnterFrame, m_onClickWaitIn, m_onClickWaitOut, m_onSave, m_onLoad};
}

bool CLuaHooks::WasNamedByLoad(const std::string &name) const
{
    return !m_loadedFrom.empty() && std::find(m_loadedNames.begin(), m_loadedNames.end(), name) != m_loadedNames.end();
}

} // namespace tavmere
