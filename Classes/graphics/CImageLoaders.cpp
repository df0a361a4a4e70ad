// The registry of image loaders and its fallback order.
#include "graphics/CImageLoaders.h"

#include "files/CFile.h"
#include "files/CFileFactory.h"
#include "files/CPackFile.h"
#include "files/GameFiles.h"
#include "foundation/CFileName.h"
#include "foundation/LoaderExtensions.h"
#include "foundation/Log.h"
#include "graphics/ForeignPictures.h"
#include "graphics/ISurface.h"
#include "platform/HostPath.h"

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
                            const std::shared_ptr<CFile> &file, int32_t start, std::string *failure)
{
    if (failure)
    {
        failure->clear();
    }
    if (start >= 0 && file->Seek(start, 0) != 0)
    {
        return true;
    }
    if (!loader.Load(surface, file))
    {
        return false;
    }
    if (failure)
    {
        *failure = loader.GetFailure();
    }
    return true;
}

bool CImageLoaders::LoadFile(const std::shared_ptr<ISurface> &surface, const std::string &name)
{
    m_refusal.clear();
    if (!surface || !m_fileFactory)
    {
        return true;
    }
    // The name and its spellings with each loader's extensions ask the disk for a missing archive once, and look at
    // their folder once.
    const CPackFile::CLookupRound round;
    CConfinedSpellings spellings(name, GetLoaderExtensions());
    std::shared_ptr<CFile> file = m_fileFactory->Create();
    if (!file)
    {
        return true;
    }
    // The first reason found, whether a name opened as no file to read or a loader refused a file of its own kind.
    std::string refusal;
    const auto noteRefusal = [&refusal, &name](const std::string &tried, const std::string &reason) {
        if (refusal.empty() && !reason.empty())
        {
            refusal = (tried == name ? std::string() : tried + ": ") + reason;
        }
    };
    // Scripts name the pictures: a name that leads out of the game reads as missing.
    if (spellings.Open(*file, 0))
    {
        noteRefusal(name, file->GetRefusal());
    }
    else
    {
        // Each loader sees the file once: one that refused it would refuse it again. A loader that refused it with
        // a reason knew it for its own kind (a damaged PNG, a CMYK JPEG): no other loader reads it either.
        std::vector<const IImageLoader *> offered;
        bool claimed = false;
        const auto offer = [&](IImageLoader &loader) {
            offered.push_back(&loader);
            std::string failure;
            if (!TryLoad(loader, surface, file, 0, &failure))
            {
                return true;
            }
            claimed = !failure.empty();
            noteRefusal(name, failure);
            return false;
        };
        const std::string extension = CFileName(name).GetExtension();
        for (size_t i = 0; !extension.empty() && !claimed && i < m_loaders.size(); ++i)
        {
            std::vector<std::string> extensions;
            m_loaders[i]->GetExtensions(extensions);
            if (std::find(extensions.begin(), extensions.end(), extension) != extensions.end() && offer(*m_loaders[i]))
            {
                return false;
            }
        }
        // Contents of another kind than the name says are read by whichever loader knows them.
        for (size_t i = 0; !claimed && i < m_loaders.size(); ++i)
        {
            if (std::find(offered.begin(), offered.end(), m_loaders[i].get()) == offered.end() && offer(*m_loaders[i]))
            {
                return false;
            }
        }
        // No loader knew the contents: a picture of a kind the engine does not read is named as what it is.
        uint8_t head[FOREIGN_PICTURE_HEAD] = {};
        const bool readable = !claimed && file->Seek(0, 0) == 0;
        const int32_t got = readable ? file->Read(head, sizeof head) : 0;
        if (const char *kind = ForeignPictureKind(head, got > 0 ? size_t(got) : 0))
        {
            noteRefusal(name,
                        std::string("the file holds ") + kind + ", which the engine does not read: save it as PNG");
        }
        else if (readable && got == 0)
        {
            noteRefusal(name, "the file is empty (0 bytes)");
        }
        file->Close();
    }

    // Loose files are found whatever the letter case of their names, so "bg.png" and "bg.PNG" may be one file: a
    // loader is not offered the same file twice.
    std::vector<std::string> refused;
    size_t spelling = 0;
    for (const auto &loader : m_loaders)
    {
        refused.clear();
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
                noteRefusal(tried, candidate->GetRefusal());
            }
            else
            {
                std::string hostPath = ToHostPath(tried);
                if (std::find(refused.begin(), refused.end(), hostPath) != refused.end())
                {
                    continue;
                }
                std::string failure;
                if (!TryLoad(*loader, surface, candidate, 0, &failure))
                {
                    return false;
                }
                noteRefusal(tried, failure);
                refused.push_back(std::move(hostPath));
            }
        }
    }
    // A warning: the caller reports the failure with its own place (a tag's file and line), and the terminal
    // hears of it once.
    Log(LOG_WARNING, "image \"%s\" could not be loaded%s", name.c_str(),
        refusal.empty() ? "" : (": " + refusal).c_str());
    m_refusal = refusal;
    return true;
}

} // namespace tavmere
