// The loader of RIFF/WAVE PCM files: "wav" and "WAV".
#pragma once

#include "sound/ISoundLoader.h"

namespace tavmere
{

class CWaveLoader : public ISoundLoader
{
public:
    void GetExtensions(std::vector<std::string> &extensions) override;
    bool Load(std::shared_ptr<ISound> &sound, const std::shared_ptr<CFile> &file) override;
};

} // namespace tavmere
