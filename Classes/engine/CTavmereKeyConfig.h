// The engine's key configuration: the key roles over the input state, saved with every game.
#pragma once

#include "foundation/ISerializable.h"
#include "win32/CKeyConfig.h"

namespace tavmere
{

class CSerializer;

class CTavmereKeyConfig : public CKeyConfig, public ISerializable
{
public:
    // Binds the keys every game starts with to their roles.
    void BindDefaults();

    // The role fired in this frame; Alt+Return never fires a role bound to Return (it belongs to the
    // full-screen switch).
    bool IsTriggered(int role);

    // Only the role -> key set table is saved (field 1); the wheel flags are not.
    void Save(CSerializer &archive) const override;
    void Load(CSerializer &archive) override;
};

} // namespace tavmere
