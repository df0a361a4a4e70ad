// The sound loader registry and its fallback order.
#include "sound/CSoundLoaders.h"

#include "files/CFile.h"
#include "files/CFileFactory.h"
#include "files/CPackFile.h"
#include "files/GameFiles.h"
#include "foundation/CFileName.h"
#include "foundation/LoaderExtensions.h"

#include <algorithm>

namespace tavmere
{
namespace
{

// Every attempt reads the file from its start: a loader that failed has moved the position, and the next one must
// still see the whole file (a WAVE file named ".ogg" is read by the WAVE loader after the Vorbis loader).
bool TryLoad(ISoundLoader &loader, std::shared_ptr<ISound> &sound, const std::shared_ptr<CFile> &file)
{
    if (file->Seek(0, 0) != 0)
    {
        return true;
    }
    return loader.Load(sound, file);
}

} // namespace

CSoundLoaders::CSoundLoaders(std::shared_ptr<CFileFactory> fileFactory) : m_fileFactory(std::move(fileFactory)) {}

void CSoundLoaders::GetExtensions(std::vector<std::string> &) {}

std::vector<std::string> CSoundLoaders::GetLoaderExtensions() const
{
    return CollectLoaderExtensions(m_loaders);
}

bool CSoundLoaders::Load(std::shared_ptr<ISound> &sound, const std::shared_ptr<CFile> &file)
{
    sound.reset();
    if (!file)
    {
        return true;
    }
    for (const auto &loader : m_loaders)
    {
        if (!TryLoad(*loader, sound, file))
        {
            return false;
        }
    }
    return true;
}

bool CSoundLoaders::AddLoader(const std::shared_ptr<ISoundLoader> &loader)
{
    if (!loader)
    {
        return true;
    }
    if (std::find(m_loaders.begin(), m_loaders.end(), loader) == m_loaders.end())
    {
        m_loaders.push_back(loader);
    }
    return false;
}

bool CSoundLoaders::LoadFile(std::shared_ptr<ISound> &sound, const std::string &name)
{
    sound.reset();
    m_refusal.clear();
    if (!m_fileFactory)
    {
        return true;
    }
    std::string refusal;
    const auto noteRefusal = [&refusal, &name](const CFile &refused, const std::string &tried) {
        if (refusal.empty() && !refused.GetRefusal().empty())
        {
            refusal = (tried == name ? std::string() : tried + ": ") + refused.GetRefusal();
        }
    };
    // The name and its spellings with each loader's extensions ask the disk for a missing archive once, and look at
    // their folder once.
    const CPackFile::CLookupRound round;
    CConfinedSpellings spellings(name, GetLoaderExtensions());
    std::shared_ptr<CFile> file = m_fileFactory->Create();
    // Scripts name the sounds: a name that leads out of the game reads as missing.
    if (file && spellings.Open(*file, 0))
    {
        noteRefusal(*file, name);
    }
    else if (file)
    {
        const std::string extension = CFileName(name).GetExtension();
        if (!extension.empty())
        {
            for (const auto &loader : m_loaders)
            {
                std::vector<std::string> extensions;
                loader->GetExtensions(extensions);
                // A loader that fails moves on to the next loader, which may know the extension too.
                if (std::find(extensions.begin(), extensions.end(), extension) != extensions.end() &&
                    !TryLoad(*loader, sound, file))
                {
                    return false;
                }
            }
        }
        if (!Load(sound, file))
        {
            return false;
        }
    }
    // A file that opened but that no loader took is no error by itself: "se01.ogg" is tried as "se01.ogg.ogg" too.
    size_t spelling = 0;
    for (const auto &loader : m_loaders)
    {
        std::vector<std::string> extensions;
        loader->GetExtensions(extensions);
        for (size_t k = 0; k < extensions.size(); ++k)
        {
            ++spelling;
            std::shared_ptr<CFile> candidate = m_fileFactory->Create();
            if (!candidate)
            {
                continue;
            }
            const std::string &tried = spellings.Name(spelling);
            if (spellings.Open(*candidate, spelling))
            {
                noteRefusal(*candidate, tried);
            }
            else if (!TryLoad(*loader, sound, candidate))
            {
                return false;
            }
        }
    }
    sound.reset();
    m_refusal = refusal;
    return true;
}

} // namespace tavmere
