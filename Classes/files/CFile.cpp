// Plain files read through stdio.
#include "files/CFile.h"

#include "foundation/Log.h"
#include "platform/ConfinedPath.h"
#include "platform/HostPath.h"
#include "platform/TextBuffer.h"

#include <cerrno>
#include <climits>

namespace tavmere
{

namespace
{

// Our own buffer spares the runtime a status query and an allocation on every open.
constexpr std::size_t kStreamBufferSize = 8192;

} // namespace

CFile::CStream::CStream(std::FILE *handle) : m_handle(handle), m_buffer(new char[kStreamBufferSize])
{
    std::setvbuf(m_handle, m_buffer.get(), _IOFBF, kStreamBufferSize);
}

CFile::CStream::~CStream()
{
    // Closed before the buffer goes.
    if (m_handle)
    {
        std::fclose(m_handle);
    }
}

std::shared_ptr<CFile::CStream> CFile::OpenStream(const std::string &path)
{
    return OpenConfinedStream(path, {});
}

std::shared_ptr<CFile::CStream>
CFile::OpenConfinedStream(const std::string &path, const std::vector<std::string> &folders, const std::string &base)
{
    int64_t size = -1;
    std::FILE *handle = OpenHostFileForReading(path, &size, folders.empty() ? nullptr : &folders, base);
    if (!handle)
    {
        return nullptr;
    }
    auto stream = std::make_shared<CStream>(handle);
    stream->m_openSize = size;
    return stream;
}

std::vector<uint8_t> CFile::ProbeLeadingFiles(const std::string &name, const std::string &suffix) const
{
    return platform::ProbeLeadingFiles(MapGameName(name), m_confinement, suffix);
}

std::vector<bool> CFile::ProbeLooseSpellings(const std::vector<std::string> &names) const
{
    if (m_confinement.empty())
    {
        return std::vector<bool>(names.size(), true);
    }
    std::vector<std::string> paths;
    paths.reserve(names.size());
    for (const std::string &name : names)
    {
        paths.push_back(MapGameNameFrom(name, m_base));
    }
    return platform::ProbeSpellings(paths, m_confinement);
}

bool CFile::OpenNotLoose(const std::string &name)
{
    // A class that opens names its own way (from memory, counting them) is asked as ever.
    return Open(name);
}

void CFile::AdoptStream(const std::shared_ptr<CStream> &stream, const std::string &path)
{
    if (m_stream)
    {
        Close();
    }
    m_stream = stream;
    m_path = path;
}

CFile::~CFile()
{
    // The stream closes itself when the last holder goes; Close is virtual and must not run here.
    m_stream.reset();
}

std::shared_ptr<CFile> CFile::Clone(bool copyState) const
{
    auto file = std::make_shared<CFile>();
    if (copyState)
    {
        file->CopyFrom(*this);
    }
    return file;
}

void CFile::CopyFrom(const CFile &other)
{
    m_stream = other.m_stream;
    m_path = other.m_path;
}

std::FILE *CFile::GetHandle() const
{
    return m_stream ? m_stream->m_handle : nullptr;
}

bool CFile::Open(const std::string &path)
{
    if (m_stream)
    {
        Close();
    }
    m_stream = OpenConfinedStream(path, m_confinement, m_base);
    if (!m_stream)
    {
        const int error = errno;
        m_refusal = error == ENOENT || error == 0 ? std::string() : platform::DescribeOpenFailure(error);
        m_nameRefused = !m_confinement.empty() && platform::WasGameNameRefused();
        return true;
    }
    m_refusal.clear();
    m_nameRefused = false;
    m_path = path;
    return false;
}

bool CFile::Refuse(const std::string &reason)
{
    if (m_stream)
    {
        Close();
    }
    m_refusal = reason;
    m_nameRefused = false;
    return true;
}

int32_t CFile::Read(void *buffer, uint32_t count)
{
    std::FILE *handle = GetHandle();
    if (!handle || !buffer || count == 0)
    {
        return 0;
    }
    // The result is signed 32-bit: never ask for more than it can report.
    if (count > static_cast<uint32_t>(INT32_MAX))
    {
        count = static_cast<uint32_t>(INT32_MAX);
    }
    return static_cast<int32_t>(std::fread(buffer, 1, count, handle));
}

int32_t CFile::Seek(int32_t offset, int origin)
{
    std::FILE *handle = GetHandle();
    if (!handle)
    {
        return -1;
    }
    int whence = SEEK_SET;
    if (origin == 1)
    {
        whence = SEEK_CUR;
    }
    else if (origin == 2)
    {
        whence = SEEK_END;
    }
    else if (origin != 0)
    {
        return -1;
    }
    return std::fseek(handle, offset, whence);
}

int32_t CFile::Tell()
{
    std::FILE *handle = GetHandle();
    if (!handle)
    {
        return -1;
    }
    const long position = std::ftell(handle);
    // Positions past 2 GiB cannot be reported in the 32-bit interface.
    return position < 0 || position > INT32_MAX ? -1 : static_cast<int32_t>(position);
}

int64_t CFile::GetSize64()
{
    // Regular files answer from their status; anything else (and classes without a stream) as GetSize does.
    if (std::FILE *handle = GetHandle())
    {
        const int64_t known = HostFileSize(handle);
        if (known >= 0)
        {
            return known;
        }
    }
    return GetSize();
}

namespace
{

// The size of a file to be read whole: -1 when it cannot be told or is over the limit (said in the log).
int64_t WholeReadSize(CFile &file, int64_t limit)
{
    const int64_t size = file.GetSize64();
    if (size > limit)
    {
        Log(LOG_ERROR, "%s: %lld bytes, more than the %lld a file read whole may have; not read",
            file.GetPath().c_str(), static_cast<long long>(size), static_cast<long long>(limit));
        return -1;
    }
    return size;
}

} // namespace

bool CFile::ReadWhole(CFile &file, platform::CTextBuffer &out, int64_t limit)
{
    const int64_t size = WholeReadSize(file, limit);
    if (size < 0)
    {
        return false;
    }
    // Mapped, a long scenario is neither copied nor put in memory cleared for it: its pages are the system's
    // cache of the file. The file is left at its end, as a reading leaves it.
    if (size > 0 && size <= INT32_MAX && file.AtStartOfHostFile() &&
        out.MapFile(file.GetHandle(), static_cast<size_t>(size)))
    {
        if (file.Seek(static_cast<int32_t>(size), 0) == 0)
        {
            return true;
        }
        out.Free();
    }
    if (!out.Allocate(static_cast<size_t>(size)))
    {
        return false;
    }
    const int32_t got = size > 0 ? file.Read(out.Data(), static_cast<uint32_t>(size)) : 0;
    if (got < 0)
    {
        out.Free();
        return false;
    }
    out.SetLength(static_cast<size_t>(got));
    return true;
}

bool CFile::ReadWhole(CFile &file, std::string &out, int64_t limit)
{
    const int64_t size = WholeReadSize(file, limit);
    if (size < 0)
    {
        return false;
    }
    out.assign(static_cast<size_t>(size), '\0');
    const int32_t got = size > 0 ? file.Read(&out[0], static_cast<uint32_t>(size)) : 0;
    if (got < 0)
    {
        return false;
    }
    out.resize(static_cast<size_t>(got));
    return true;
}

int32_t CFile::GetSize()
{
    std::FILE *handle = GetHandle();
    if (!handle)
    {
        return -1;
    }
    // Regular files answer from their status, without moving the stream.
    const int64_t known = HostFileSize(handle);
    if (known >= 0)
    {
        return known > INT32_MAX ? -1 : static_cast<int32_t>(known);
    }
    const long position = std::ftell(handle);
    if (position < 0)
    {
        return -1;
    }
    if (std::fseek(handle, 0, SEEK_END) != 0)
    {
        return -1;
    }
    const long size = std::ftell(handle);
    std::fseek(handle, position, SEEK_SET);
    return size < 0 || size > INT32_MAX ? -1 : static_cast<int32_t>(size);
}

int32_t CFile::Close()
{
    if (!m_stream)
    {
        return -1;
    }
    int32_t result = 0;
    if (m_stream.use_count() == 1 && m_stream->m_handle)
    {
        result = std::fclose(m_stream->m_handle);
        m_stream->m_handle = nullptr;
    }
    m_stream.reset();
    m_path.clear();
    return result;
}

} // namespace tavmere
