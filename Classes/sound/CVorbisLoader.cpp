// Opens CVorbis sources.
#include "sound/CVorbisLoader.h"

#include "sound/CVorbis.h"

namespace tavmere
{

void CVorbisLoader::GetExtensions(std::vector<std::string> &extensions)
{
    extensions.clear();
    extensions.push_back("ogg");
    extensions.push_back("OGG");
}

bool CVorbisLoader::Load(std::shared_ptr<ISound> &sound, const std::shared_ptr<CFile> &file)
{
    // Fails, with sound emptied, when CVorbis::Open fails; on success the source holds the rest of
    // the file in memory.
    return OpenSound<CVorbis>(sound, file);
}

} // namespace tavmere
