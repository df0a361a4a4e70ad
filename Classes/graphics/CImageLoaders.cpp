// The registry of image loaders and its fallback order.
#include "graphics/CImageLoaders.h"

#include "files/CFile.h"
#include "files/CFileFactory.h"
#include "files/GameFiles.h"
#include "foundation/CFileName.h"
#include "foundation/LoaderExtensions.h"
#include "foundation/Log.h"
#include "graphics/ISurface.h"

#include <algorithm>

namespace tavmere
{

CImageLoaders::CImageLoaders(std::shared_ptr<CFileFactory> fileFactory) : m_fileFactory(std::move(fileFactory)) {}

void CImageLoaders::GetExtensions(std::vector<std::string> &) {}

std::vector<std::string> CImageLoaders::GetLoaderExtensions() const
{
    return CollectLoaderExtensions(m_loaders);
}

bool CImageLoaders::Load(const std::shared_ptr<ISurface> &surface, const std::shared_ptr<CFile> &file)
{
    if (!file)
    {
        return true;
    }
    const int32_t start = file->Tell();
    for (const auto &loader : m_loaders)
    {
        if (!TryLoad(*loader, surface, file, start))
        {
            return false;
        }
    }
    return true;
}

bool CImageLoaders::AddLoader(const std::shared_ptr<IImageLoader> &loader)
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

// Every attempt starts where the file started: a loader that failed may have moved the position, and the next
// one must still see the whole image (a JPEG named ".png" is read by the JPEG loader after the PNG loader).
bool CImageLoaders::TryLoad(IImageLoader &loader, const std::shared_ptr<ISurface> &surface,
                            const std::shared_ptr<CFile> &file, int32_t start)
{
    if (start >= 0 && file->Seek(start, 0) != 0)
    {
        return true;
    }
    return loader.Load(surface, file);
}

bool CImageLoaders::LoadFile(const std::shared_ptr<ISurface> &surface, const std::string &name)
{
    m_refusal.clear();
    if (!surface || !m_fileFactory)
    {
        return true;
    }
    std::shared_ptr<CFile> file = m_fileFactory->Create();
    if (!file)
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
    // Scripts name the pictures: a name that leads out of the game reads as missing.
    if (OpenConfinedFile(*file, name))
    {
        noteRefusal(*file, name);
    }
    else
    {
        const std::string extension = CFileName(name).GetExtension();
        if (!extension.empty())
        {
            for (const auto &loader : m_loaders)
            {
                std::vector<std::string> extensions;
                loader->GetExtensions(extensions);
                for (const std::string &e : extensions)
                {
                    if (e == extension)
                    {
                        if (!TryLoad(*loader, surface, file, 0))
                        {
                            return false;
                        }
                        break; // a failure moves on to the next loader
                    }
                }
            }
        }
        for (const auto &loader : m_loaders)
        {
            if (!TryLoad(*loader, surface, file, 0))
            {
                return false;
            }
        }
        file->Close();
    }

    for (const auto &loader : m_loaders)
    {
        std::vector<std::string> extensions;
        loader->GetExtensions(extensions);
        for (const std::string &e : extensions)
        {
            std::shared_ptr<CFile> candidate = m_fileFactory->Create();
            if (!candidate)
            {
                continue;
            }
            const std::string tried = name + "." + e;
            if (OpenConfinedFile(*candidate, tried))
            {
                noteRefusal(*candidate, tried);
            }
            else if (!TryLoad(*loader, surface, candidate, 0))
            {
                return false;
            }
        }
    }
    // A warning: the caller reports the failure with its own place (a tag's file and line), and the terminal
    // hears of it once.
    Log(LOG_WARNING, "image \"%s\" could not be loaded", name.c_str());
    m_refusal = refusal;
    return true;
}

} // namespace tavmere
