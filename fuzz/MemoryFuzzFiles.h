// In-memory files for the loader fuzz targets: every name opens to the same bytes, so a loader registry's whole
// fallback path (extension, every loader, appended extensions) runs on the fuzzer's input, and so does the search
// for a sound's "_b" partner.
#pragma once

#include "files/CFile.h"
#include "files/CFileFactory.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace tavmere
{
namespace fuzzing
{

class CMemoryFile : public CFile
{
public:
    CMemoryFile(const uint8_t *data, size_t size) : m_data(data), m_size(int32_t(std::min<size_t>(size, 0x7FFFFFFF))) {}
    std::shared_ptr<CFile> Clone(bool) const override { return std::make_shared<CMemoryFile>(m_data, size_t(m_size)); }
    bool Open(const std::string &path) override
    {
        m_open = true;
        m_position = 0;
        m_path = path;
        return false;
    }
    int32_t Read(void *buffer, uint32_t count) override
    {
        if (!m_open)
            return 0;
        const int32_t n = int32_t(std::min<int64_t>(count, m_size - m_position));
        std::memcpy(buffer, m_data + m_position, size_t(n));
        m_position += n;
        return n;
    }
    int32_t Seek(int32_t offset, int origin) override
    {
        if (!m_open)
            return -1;
        const int64_t base = origin == 0 ? 0 : origin == 1 ? m_position : m_size;
        const int64_t target = base + offset;
        if (target < 0 || target > m_size)
            return -1;
        m_position = int32_t(target);
        return 0;
    }
    int32_t Tell() override { return m_open ? m_position : -1; }
    int32_t GetSize() override { return m_open ? m_size : -1; }
    int32_t Close() override
    {
        m_open = false;
        return 0;
    }
    std::string GetPath() const override { return m_path; }

private:
    const uint8_t *m_data;
    int32_t m_size;
    int32_t m_position = 0;
    bool m_open = false;
    std::string m_path;
};

class CMemoryFileFactory : public CFileFactory
{
public:
    CMemoryFileFactory(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    std::shared_ptr<CFile> Create() override { return std::make_shared<CMemoryFile>(m_data, m_size); }

private:
    const uint8_t *m_data;
    size_t m_size;
};

} // namespace fuzzing
} // namespace tavmere
