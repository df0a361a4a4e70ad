// Plug-ins that save and load type-erased archive values (records that are not ISerializable themselves).
#pragma once

#include <any>
#include <memory>
#include <vector>

namespace tavmere
{

class CSerializer;

class ISerializerExtension
{
public:
    virtual ~ISerializerExtension() = default;
    // value holds `const T *` for the variable being saved. Returns true when the extension knows T and wrote
    // it into archive (a fresh nested block).
    virtual bool Save(CSerializer &archive, const std::any &value) = 0;
    // value holds `T *` for the variable being loaded. Returns true when the extension knows T and read it
    // from archive; a field it asks for that is absent must leave that member unchanged.
    virtual bool Load(CSerializer &archive, const std::any &value) = 0;
};

// The process-wide extension list, asked in registration order.
void RegisterSerializerExtension(std::shared_ptr<ISerializerExtension> extension);
// Takes one extension off the list again (engine shutdown, tests).
void UnregisterSerializerExtension(const std::shared_ptr<ISerializerExtension> &extension);
const std::vector<std::shared_ptr<ISerializerExtension>> &GetSerializerExtensions();

} // namespace tavmere
