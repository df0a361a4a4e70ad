// Opens CWave sources.
#include "sound/CWaveLoader.h"

#include "sound/CWave.h"

namespace tavmere
{

void CWaveLoader::GetExtensions(std::vector<std::string> &extensions)
{
    extensions.clear();
    extensions.push_back("wav");
    extensions.push_back("WAV");
}

bool CWaveLoader::Load(std::shared_ptr<ISound> &sound, const std::shared_ptr<CFile> &file)
{
    // Fails, with sound emptied, when CWave::Open rejects the header: not integer PCM, or neither
    // 1 nor 2 channels.
    return OpenSound<CWave>(sound, file);
}

} // namespace tavmere
