// A game's file, loose or inside a pack archive, as the movie decoder reads it.
#pragma once

#include "files/CFile.h"
#include "platform/VideoDecoder.h"

#include <memory>
#include <utility>

namespace tavmere
{

class CMovieFile : public platform::IMovieInput
{
public:
    explicit CMovieFile(std::shared_ptr<CFile> file) : m_file(std::move(file)) {}
    int32_t Read(void *buffer, uint32_t count) override { return m_file->Read(buffer, count); }
    int32_t Seek(int32_t offset, int origin) override { return m_file->Seek(offset, origin); }
    int32_t Tell() override { return m_file->Tell(); }
    int32_t GetSize() override { return m_file->GetSize(); }

private:
    std::shared_ptr<CFile> m_file;
};

} // namespace tavmere
