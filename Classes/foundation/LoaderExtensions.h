// The file extensions a list of loaders (pictures, sounds) tries, in the loaders' order.
#pragma once

#include <string>
#include <vector>

namespace tavmere
{

template <class TLoaders> std::vector<std::string> CollectLoaderExtensions(const TLoaders &loaders)
{
    std::vector<std::string> all;
    for (const auto &loader : loaders)
    {
        std::vector<std::string> extensions;
        loader->GetExtensions(extensions);
        all.insert(all.end(), extensions.begin(), extensions.end());
    }
    return all;
}

} // namespace tavmere
