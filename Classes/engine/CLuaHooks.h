// The Lua hooks of a running game: the names of the Lua functions the engine calls at its moments (each frame, a
// click wait begun and ended, a file saved or loaded), which the game sets through Lua, and what the last loaded save
// named, for the note on a hook whose function is gone after the load. The engine owns one; a game save holds the
// names and the hooks write and read them themselves.
#pragma once

#include <string>
#include <vector>

namespace tavmere
{

class CSerializer;

class CLuaHooks
{
public:
    // No hook, and no save loaded.
    void Reset();
    // Sets the hook of the event a script names ("onEnterFrame", "onClickWait" or "onClickWaitIn", "onClickWaitOut",
    // "onSave", "onLoad"); another name sets nothing.
    void Set(const std::string &event, const std::string &function);

    // The run of a game save's fields (CSaveFields.h): the five names in the order of the members; an absent field
    // keeps its member.
    void Save(CSerializer &archive) const;
    void Load(CSerializer &archive);

    // A game save of that name was loaded: the names it held are kept, with its name.
    void NoteLoadedFrom(const std::string &file);
    // Whether the name is one the last loaded save held (false while none was loaded).
    bool WasNamedByLoad(const std::string &name) const;

    // "" for no hook. A failing hook is dropped: the engine empties its name.
    std::string m_onEnterFrame;
    std::string m_onClickWaitIn;
    std::string m_onClickWaitOut;
    std::string m_onSave;
    std::string m_onLoad;
    // The save the game was loaded from ("" for none), and the hook names it held.
    std::string m_loadedFrom;
    std::vector<std::string> m_loadedNames;
};

} // namespace tavmere
