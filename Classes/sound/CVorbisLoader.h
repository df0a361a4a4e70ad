// The loader of Ogg Vorbis files: "ogg" and "OGG".
#pragma once

#include "sound/ISoundLoader.h"

namespace tavmere
{

class CVorbisLoader : public ISoundLoader
{
public:
    void GetExtensions(std::vector<std::string> &extensions) override;
    bool Load(std::shared_ptr<ISound> &sound, const std::shared_ptr<CFile> &file) override;
};

} // namespace tavmere
