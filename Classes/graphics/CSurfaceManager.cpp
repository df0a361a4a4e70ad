// The surface cache, and the colour copies through which layers show grey pictures.
#include "graphics/CSurfaceManager.h"

#include "graphics/CImageLoaders.h"
#include "graphics/GreyPicture.h"
#include "graphics/ISurface.h"

#include <algorithm>

namespace tavmere
{

// Starts with nothing held: the maps are empty and m_total is 0, so the first Get of any name
// decodes the file.
CSurfaceManager::CSurfaceManager(std::shared_ptr<ISurfaceFactory> factory, std::shared_ptr<CImageLoaders> loaders,
                                 int limit)
    : m_factory(std::move(factory)), m_loaders(std::move(loaders)), m_limit(limit)
{}

std::shared_ptr<ISurface> CSurfaceManager::Take(const std::string &name)
{
    // An active surface only gains a user; its bytes are already in m_total and it stays under the
    // same name.
    auto active = m_active.find(name);
    if (active != m_active.end())
    {
        ++m_useCounts[active->second.get()];
        return active->second;
    }
    auto cached = m_cached.find(name);
    // A cached surface becomes active again. Its bytes were never subtracted when it was cached,
    // so m_total stays as it is. Its name leaves the release order, so Trim cannot evict it while
    // it is in use.
    if (cached != m_cached.end())
    {
        std::shared_ptr<ISurface> surface = cached->second;
        m_cached.erase(cached);
        ForgetCachedName(name);
        m_active[name] = surface;
        m_names[surface.get()] = name;
        m_useCounts[surface.get()] = 1;
        return surface;
    }
    return nullptr;
}

void CSurfaceManager::AddActive(const std::string &name, const std::shared_ptr<ISurface> &surface)
{
    m_active[name] = surface;
    m_names[surface.get()] = name;
    m_useCounts[surface.get()] = 1;
    m_total += surface->GetByteSize();
    // Made anew (decoded, or a grey picture's colour copy): a skip keeps it past the budget from its second making.
    if (m_decodes.size() >= MAX_DECODED_NAMES && m_decodes.count(name) == 0)
    {
        // At 4096 names, a new name clears the whole table rather than one entry. Every count then
        // starts again from 1, so a picture decoded before the clear counts as decoded once.
        m_decodes.clear();
    }
    ++m_decodes[name];
}

std::shared_ptr<ISurface> CSurfaceManager::GetShown(const std::string &name, std::string *refusal)
{
    const std::string colourName = ColourName(name);
    // The colour copy is looked up first: when it is held, the grey picture is neither taken nor
    // decoded.
    if (std::shared_ptr<ISurface> colour = Take(colourName))
        return colour;
    std::shared_ptr<ISurface> picture = Get(name);
    // Colour pictures are returned with the user that Get counted; without a factory, a grey
    // picture is returned as it is.
    if (!picture || picture->GetPixelBits() != ISurface::BITS_8 || !m_factory)
        return picture;
    std::shared_ptr<ISurface> colour = ShownPicture(*m_factory, picture, refusal);
    // The grey picture itself goes back to the cache at once: a mask or a rule of the same name reads it there.
    Release(picture);
    // The grey picture is already released, so a failed copy leaves no user counted on it.
    if (!colour)
        return nullptr;
    // As in Get, Trim runs before AddActive adds the new bytes, so the cache is trimmed against
    // what was held before the copy.
    Trim();
    AddActive(colourName, colour);
    return colour;
}

std::shared_ptr<ISurface> CSurfaceManager::Get(const std::string &name)
{
    if (std::shared_ptr<ISurface> surface = Take(name))
        return surface;

    // Trim before decoding: cached surfaces over the budget are dropped before the new buffer is
    // made.
    Trim();
    if (!m_factory || !m_loaders)
    {
        return nullptr;
    }
    std::shared_ptr<ISurface> surface = m_factory->Create();
    // LoadFile returns true on failure; the surface made for it is then dropped and never counted.
    if (!surface || m_loaders->LoadFile(surface, name))
    {
        return nullptr; // the loaders have logged why
    }
    AddActive(name, surface);
    return surface;
}

void CSurfaceManager::Release(const ISurface *surface)
{
    auto named = m_names.find(surface);
    if (surface == nullptr || named == m_names.end())
    {
        return;
    }
    // Only the last user's release takes the surface out of the active map.
    if (--m_useCounts[surface] > 0)
    {
        return;
    }
    const std::string name = named->second;
    auto active = m_active.find(name);
    if (active != m_active.end())
    {
        // Within the game's own budget, or within the skip's for a picture that came back.
        if (m_limit < m_total && (m_recentLimit < m_total || !WasDecodedAgain(name)))
        {
            // Example: limit 100 MB, recent limit 300 MB, total 150 MB. A picture decoded once is
            // dropped and its bytes subtracted. One decoded twice is cached, since 150 MB is
            // within the recent limit.
            m_total -= surface->GetByteSize();
        }
        else
        {
            m_cached[name] = active->second;
            // Put at the back of the release order, so Trim evicts it after every surface released
            // earlier.
            m_releaseOrder.push_back(name);
        }
        m_active.erase(active);
    }
    // Both maps are keyed by address: removing both entries lets a later surface at the same
    // address start fresh.
    m_names.erase(named);
    m_useCounts.erase(surface);
}

void CSurfaceManager::Purge(const std::string &name)
{
    // A grey picture's colour copy is made from it: it goes with it.
    for (const std::string &held : {name, ColourName(name)})
    {
        // Active surfaces are left alone; only cached ones lose their bytes and their place in the
        // release order.
        auto cached = m_cached.find(held);
        if (cached == m_cached.end())
        {
            continue;
        }
        m_total -= cached->second->GetByteSize();
        m_cached.erase(cached);
        ForgetCachedName(held);
    }
}

void CSurfaceManager::PurgeAll()
{
    for (const auto &entry : m_cached)
    {
        // Only cached bytes are subtracted; active surfaces stay counted in m_total.
        m_total -= entry.second->GetByteSize();
    }
    m_cached.clear();
    m_releaseOrder.clear();
}

int CSurfaceManager::GetUseCount(const ISurface *surface) const
{
    auto count = m_useCounts.find(surface);
    return count == m_useCounts.end() ? 0 : count->second;
}

void CSurfaceManager::Trim()
{
    // The loop also stops when nothing is cached, so a total over budget from active surfaces
    // alone ends it. Example: budget 100, total 130, two cached surfaces of 20: the first eviction
    // leaves 110, the second 90, and the loop stops.
    while (GetHeldLimit() < m_total && !m_cached.empty() && !m_releaseOrder.empty())
    {
        const std::string name = m_releaseOrder.front();
        m_releaseOrder.pop_front();
        auto cached = m_cached.find(name);
        if (cached != m_cached.end())
        {
            m_total -= cached->second->GetByteSize();
            m_cached.erase(cached);
        }
    }
}

void CSurfaceManager::SetRecentLimit(int64_t bytes)
{
    // An unchanged value skips the trim.
    if (bytes == m_recentLimit)
    {
        return;
    }
    // A negative value counts as 0. GetHeldLimit takes the larger budget, so the game's limit then
    // holds alone.
    m_recentLimit = std::max<int64_t>(bytes, 0);
    Trim();
}

bool CSurfaceManager::WasDecodedAgain(const std::string &name) const
{
    const auto decoded = m_decodes.find(name);
    // A count of 1 is the first decode; only a second or later decode counts.
    return decoded != m_decodes.end() && decoded->second > 1;
}

void CSurfaceManager::ForgetCachedName(const std::string &name)
{
    // A linear search of the release order; only the first match is removed.
    auto at = std::find(m_releaseOrder.begin(), m_releaseOrder.end(), name);
    if (at != m_releaseOrder.end())
    {
        m_releaseOrder.erase(at);
    }
}

} // namespace tavmere
