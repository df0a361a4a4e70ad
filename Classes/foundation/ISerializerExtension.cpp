// The process-wide list of archive extensions.
#include "foundation/ISerializerExtension.h"

#include <algorithm>

namespace tavmere
{

namespace
{
// Keeps the extension list in a function-local static, so it is built on first use whatever the
// order of static initialisation. Register appends only non-null extensions, Unregister removes
// the first entry holding the same object, and GetSerializerExtensions returns the list itself by
// reference.
std::vector<std::shared_ptr<ISerializerExtension>> &Extensions()
{
    static std::vector<std::shared_ptr<ISerializerExtension>> extensions;
    return extensions;
}
} // namespace

void RegisterSerializerExtension(std::shared_ptr<ISerializerExtension> extension)
{
    if (extension)
    {
        Extensions().push_back(std::move(extension));
    }
}

void UnregisterSerializerExtension(const std::shared_ptr<ISerializerExtension> &extension)
{
    auto &list = Extensions();
    auto found = std::find(list.begin(), list.end(), extension);
    if (found != list.end())
    {
        list.erase(found);
    }
}

const std::vector<std::shared_ptr<ISerializerExtension>> &GetSerializerExtensions()
{
    return Extensions();
}

} // namespace tavmere
