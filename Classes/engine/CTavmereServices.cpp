// The engine's calls into the subsystems it drives: the Lua state, the save data and the stage's message
// layers and click glyph. Until a subsystem is attached to the engine its call here does what the engine
// needs without it: nothing is saved, and no text or glyph is shown.
#include "engine/CTavmere.h"

#include "engine/CLua.h"

namespace tavmere
{

bool CTavmere::LuaRunChunk(const std::string &chunk)
{
    return m_lua->RunChunk(chunk);
}

bool CTavmere::LuaCallFunction(const std::string &name, const CScriptBlock::AttributeMap &parameters)
{
    return m_lua->CallFunction(name, parameters);
}

bool CTavmere::LuaCallTagFilter(const CScriptBlock &block, bool &swallow)
{
    return m_lua->CallTagFilter(block, swallow);
}

std::string CTavmere::LuaLastError() const
{
    return m_lua->GetLastError();
}

void CTavmere::SaveSystemData(bool /*force*/) {}

void CTavmere::SaveAutosave() {}

void CTavmere::PlayAppearanceTweens() {}

void CTavmere::ShowAutoModeIcon(bool /*visible*/) {}

void CTavmere::HideClickGlyph()
{
    m_caret.m_noGlyph = false;
    if (m_shownGlyph.empty())
    {
        return;
    }
    m_shownGlyph.clear();
}

} // namespace tavmere
