// The registry of image loaders: opens an image by name through a file factory, picks the loader by the
// name's extension and falls back to the other loaders and to other extensions.
#pragma once

#include "graphics/IImageLoader.h"

#include <memory>
#include <string>
#include <vector>

namespace tavmere
{

class CFileFactory;

class CImageLoaders : public IImageLoader
{
public:
    explicit CImageLoaders(std::shared_ptr<CFileFactory> fileFactory);

    // Adds nothing: the registry has no extensions of its own.
    void GetExtensions(std::vector<std::string> &extensions) override;
    // Offers the file to each loader in order, each from the position the file had when called; false at the
    // first success.
    bool Load(const std::shared_ptr<ISurface> &surface, const std::shared_ptr<CFile> &file) override;
    // True for an empty pointer; a loader already in the list is not added twice.
    virtual bool AddLoader(const std::shared_ptr<IImageLoader> &loader);
    // The extensions of every loader, in their order: the names LoadFile tries beside the name itself.
    std::vector<std::string> GetLoaderExtensions() const;
    // Opens the name and decodes it: first with the loaders whose extension equals the name's (case matters),
    // then with every loader not offered it yet, then tries the name with each loader's extensions appended. A
    // loader that refuses the file with a reason (GetFailure) ends the offers of that file. True on failure,
    // which is logged.
    virtual bool LoadFile(const std::shared_ptr<ISurface> &surface, const std::string &name);
    // Why the last LoadFile that failed could not read a file that is there: the first reason met, after the name
    // it was for when that is not the name asked for ("x.png: ..."): a loader's refusal of a file of its kind (a
    // damaged PNG, a large Photoshop document), or a name that was refused before it was looked up (a FIFO, a
    // folder, a path longer than the system takes...). "" after a success or when nothing was there.
    const std::string &GetRefusal() const { return m_refusal; }

private:
    // failure (when given) receives the loader's reason for refusing the file, "" when it was not asked.
    bool TryLoad(IImageLoader &loader, const std::shared_ptr<ISurface> &surface, const std::shared_ptr<CFile> &file,
                 int32_t start, std::string *failure = nullptr);

    std::shared_ptr<CFileFactory> m_fileFactory;
    std::vector<std::shared_ptr<IImageLoader>> m_loaders;
    std::string m_refusal;
};

} // namespace tavmere
