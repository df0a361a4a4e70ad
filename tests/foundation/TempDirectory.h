// A scratch directory for file tests, made current while the test runs and removed afterwards, and the
// helpers that write files into it and read them back.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

namespace tavmere
{
namespace testing
{

// Writes the bytes as the whole file at path (relative to the current directory), replacing what was there.
inline void WriteFileBytes(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The whole file at path (relative to the current directory) as bytes; "" when it cannot be opened.
inline std::string ReadFileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class TempDirectory
{
public:
    TempDirectory()
    {
        char pattern[] = "/tmp/tavmere-test-XXXXXX";
        m_path = mkdtemp(pattern);
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_path);
    }
    ~TempDirectory()
    {
        std::error_code ignored;
        std::filesystem::current_path(m_previous, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDirectory(const TempDirectory &) = delete;
    TempDirectory &operator=(const TempDirectory &) = delete;

    const std::string &Path() const { return m_path; }

    // Writes a file below the directory (host path with '/'), creating its directories.
    void Write(const std::string &relative, const std::string &bytes) const
    {
        const std::filesystem::path target = std::filesystem::path(m_path) / relative;
        std::filesystem::create_directories(target.parent_path());
        WriteFileBytes(target.string(), bytes);
    }

private:
    std::string m_path;
    std::filesystem::path m_previous;
};

} // namespace testing
} // namespace tavmere
