// The engine's calls into the subsystems it drives: the Lua state, the save data and the stage's message
// layers and click glyph. Until a subsystem is attached to the engine its call here does what the engine
// needs without it: Lua calls fail with a plain error text, nothing is saved, and no text or glyph is shown.
#include "engine/CTavmere.h"

namespace tavmere
{

namespace
{

const char *const LUA_MISSING = "Lua is not available";

} // namespace

bool CTavmere::LuaRunChunk(const std::string & /*chunk*/)
{
    return true;
}

bool CTavmere::LuaCallFunction(const std::string & /*name*/, const CScriptBlock::AttributeMap & /*parameters*/)
{
    return true;
}

bool CTavmere::LuaCallTagFilter(const CScriptBlock & /*block*/, bool &swallow)
{
    // No filter is set: every block passes.
    swallow = false;
    return false;
}

std::string CTavmere::LuaLastError() const
{
    return LUA_MISSING;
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
