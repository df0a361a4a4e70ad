// The surface cache: one shared surface per image file name with a use count, and surfaces nobody uses any more
// kept within a byte budget, the oldest released first out.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

namespace tavmere
{

class CImageLoaders;
class ISurface;
class ISurfaceFactory;

class CSurfaceManager
{
public:
    using SurfaceMap = std::map<std::string, std::shared_ptr<ISurface>>;

    // limit: the byte budget ("ini.SurfaceCacheSize"; 0 keeps nothing cached).
    CSurfaceManager(std::shared_ptr<ISurfaceFactory> factory, std::shared_ptr<CImageLoaders> loaders, int limit);
    virtual ~CSurfaceManager() = default;

    // The surface of that image with one user more; empty when the file cannot be loaded.
    virtual std::shared_ptr<ISurface> Get(const std::string &name);
    // The surface a layer shows for that image, with one user more: the image itself, or for a grey image (one byte
    // a pixel) its opaque colour copy, shared by name like any image (the grey image stays cached for masks and
    // rules). Empty when the file cannot be loaded, or when the copy cannot be made: refusal then says why when the
    // copy would pass the largest surface.
    std::shared_ptr<ISurface> GetShown(const std::string &name, std::string *refusal = nullptr);
    // One user less; a surface the manager does not know is ignored.
    virtual void Release(const ISurface *surface);
    void Release(const std::shared_ptr<ISurface> &surface) { Release(surface.get()); }
    // Drops the cached (not the active) surface of that name.
    virtual void Purge(const std::string &name);
    virtual void PurgeAll();
    // Users of an active surface, 0 for any other.
    virtual int GetUseCount(const ISurface *surface) const;
    virtual const SurfaceMap &GetActive() const { return m_active; }
    virtual const SurfaceMap &GetCached() const { return m_cached; }
    // Evicts cached surfaces, oldest release first, while the total is over the budget.
    virtual void Trim();
    // A second budget for the pictures shown last, kept whatever the game's own budget (the larger one holds):
    // a skip that shows the same few backgrounds again decodes each twice, not every time. Only a picture decoded
    // a second time is kept within it beyond the game's own budget (one shown once, as most of a skip's are, is
    // not shown again). Setting it trims to the budget now held.
    void SetRecentLimit(int64_t bytes);
    int64_t GetRecentLimit() const { return m_recentLimit; }

    // Bytes of all surfaces held, active and cached.
    int64_t GetTotalBytes() const { return m_total; }
    int GetLimit() const { return m_limit; }

private:
    // The name a grey image's colour copy is kept under: "<" is in no file name.
    static std::string ColourName(const std::string &name) { return name + " <colour>"; }
    // The named surface, active or cached, with one user more; empty when neither holds it.
    std::shared_ptr<ISurface> Take(const std::string &name);
    void AddActive(const std::string &name, const std::shared_ptr<ISurface> &surface);
    int64_t GetHeldLimit() const { return std::max<int64_t>(m_limit, m_recentLimit); }
    void ForgetCachedName(const std::string &name);
    // Whether the picture was decoded more than once (the names of the last MAX_DECODED_NAMES decoded are known).
    bool WasDecodedAgain(const std::string &name) const;
    static constexpr size_t MAX_DECODED_NAMES = 4096;

    std::shared_ptr<ISurfaceFactory> m_factory;
    std::shared_ptr<CImageLoaders> m_loaders;
    int m_limit = 0;
    int64_t m_recentLimit = 0;
    // 64 bits: many large images would overflow an int.
    int64_t m_total = 0;
    SurfaceMap m_active;
    std::map<const ISurface *, std::string> m_names;
    std::map<const ISurface *, int> m_useCounts;
    SurfaceMap m_cached;
    std::deque<std::string> m_releaseOrder;
    // How often each picture was decoded, while fewer than MAX_DECODED_NAMES are listed.
    std::map<std::string, int> m_decodes;
};

} // namespace tavmere
