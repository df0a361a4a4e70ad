// The intro-and-loop file pairs: a sound file whose stem ends in "_a" continues in the file named with "_b".
#pragma once

#include <memory>
#include <string>

namespace tavmere
{

class CFile;

// True when the path's stem (the path without its extension) is at least 2 bytes long and ends in "_a".
bool IsIntroPart(const std::string &path);

// The partner's name: the stem without "_a", then "_b.", then the extension in its case ("bgm_a.ogg" gives
// "bgm_b.ogg", "bgm_a" gives "bgm_b."). Only meaningful when IsIntroPart holds.
std::string GetLoopPartName(const std::string &path);

// Opens the partner of the file's path through a new file object of the file's own class, so that a pack-archive
// entry finds its partner in the archives too. Null when the file is no intro or the partner does not open.
std::shared_ptr<CFile> OpenLoopPart(const CFile &file);

// Writes the trace line that says a source takes its partner as its loop part (two tracks named "x_a" and "x_b" by
// chance are otherwise joined without a word). A source calls it once, when it first opens its partner.
void TellLoopPart(const CFile &intro, const CFile &partner);

} // namespace tavmere
