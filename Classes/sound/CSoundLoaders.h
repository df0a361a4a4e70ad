// The registry of sound loaders: opens a sound by the name a scenario gives, with or without its extension, through a
// file factory (loose files first, then the pack archives, for the engine's factory).
#pragma once

#include "sound/ISoundLoader.h"

#include <memory>
#include <string>
#include <vector>

namespace tavmere
{

class CFileFactory;

class CSoundLoaders : public ISoundLoader
{
public:
    explicit CSoundLoaders(std::shared_ptr<CFileFactory> fileFactory);

    // Leaves the list as it is: the registry has no extensions of its own.
    void GetExtensions(std::vector<std::string> &extensions) override;
    // Tries each loader in order on the file, each from the file's start; false at the first success.
    bool Load(std::shared_ptr<ISound> &sound, const std::shared_ptr<CFile> &file) override;
    // True (nothing added) for an empty pointer; a loader already registered is not added again.
    virtual bool AddLoader(const std::shared_ptr<ISoundLoader> &loader);
    // The extensions of every loader, in their order: the names LoadFile tries beside the name itself.
    std::vector<std::string> GetLoaderExtensions() const;
    // Opens the name and tries the loaders whose extensions hold the name's extension (case matters), then every
    // loader; then the name with each loader's extensions appended, in registration order. False when loaded; true,
    // with sound emptied, when not. Nothing is logged.
    virtual bool LoadFile(std::shared_ptr<ISound> &sound, const std::string &name);
    // Why the last LoadFile that failed found no file to read where one of the names it tried is there or was
    // refused before it was looked up (a FIFO, a folder, a path longer than the system takes...), for the caller's
    // line: the first such reason, after the name it was for when that is not the name asked for ("x.wav: ...").
    // "" after a success or when nothing was there.
    const std::string &GetRefusal() const { return m_refusal; }

private:
    std::shared_ptr<CFileFactory> m_fileFactory;
    std::vector<std::shared_ptr<ISoundLoader>> m_loaders;
    std::string m_refusal;
};

} // namespace tavmere
