// Makes sound players for the channel managers.
#pragma once

#include <memory>

namespace tavmere
{

class ISoundPlayer;

class ISoundPlayerFactory
{
public:
    virtual ~ISoundPlayerFactory() = default;
    virtual std::shared_ptr<ISoundPlayer> Create() = 0;
};

} // namespace tavmere
