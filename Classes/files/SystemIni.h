// Reading "system.ini" onto the settings board.
#pragma once

#include <memory>

namespace tavmere
{

class CDynamicVariables;
class CIni;

// Reads "system.ini" through the pack layer (a loose file first, then the archives) and stores every
// "ini." setting on the board: the built-in default, overridden by the section "WINDOWS".
void SystemIniLoad();

// The game's character set (a CHARSET value) as "ini.Charset" on the board names it: UTF-8 for "utf-8" in any
// letter case, Shift_JIS for anything else.
int GetGameCharset();

// Applies the keys of a section over the board's current "ini." values, key by key.
void SystemIniParse(CDynamicVariables &board, const std::shared_ptr<CIni> &ini, const char *section);

} // namespace tavmere
