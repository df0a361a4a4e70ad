// Splitting of game paths into their parts.
#include "foundation/CFileName.h"

namespace tavmere
{

std::string CFileName::GetDirectory() const
{
    // Everything before the last separator. A path with none, such as "a.txt", has an empty
    // directory, and so does "\a.txt".
    const std::string::size_type pos = m_path.rfind(m_separator);
    return pos == std::string::npos ? std::string() : m_path.substr(0, pos);
}

std::string CFileName::GetDirectoryWithSeparator() const
{
    std::string directory = GetDirectory();
    if (!directory.empty())
    {
        // Only a non-empty directory gets the separator, so GetPathWithoutExtension of "a.txt" is
        // "a", not "\a".
        directory += m_separator;
    }
    return directory;
}

std::string CFileName::GetFileName() const
{
    const std::string::size_type pos = m_path.rfind(m_separator);
    return pos == std::string::npos ? m_path : m_path.substr(pos + 1);
}

std::string CFileName::GetStem() const
{
    const std::string name = GetFileName();
    // The last dot wins: for "x\a.b.c" the stem is "a.b" and the extension "c"; a name ending in a
    // dot has an empty extension.
    const std::string::size_type dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string CFileName::GetExtension() const
{
    const std::string name = GetFileName();
    const std::string::size_type dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string CFileName::GetPathWithoutExtension() const
{
    return GetDirectoryWithSeparator() + GetStem();
}

} // namespace tavmere
