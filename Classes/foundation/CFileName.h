// A game path split into directory, file name, stem and extension.
#pragma once

#include <string>

namespace tavmere
{

// Separators are searched from the end; the extension's dot only inside the file-name part, so a dot in a
// directory name never counts. Game paths use '\'; derived classes (URLs) choose another separator.
class CFileName
{
public:
    explicit CFileName(const std::string &path, char separator = '\\') : m_path(path), m_separator(separator) {}
    virtual ~CFileName() = default;

    std::string GetPath() const { return m_path; }
    std::string GetDirectory() const;
    std::string GetDirectoryWithSeparator() const;
    std::string GetFileName() const;
    std::string GetStem() const;
    std::string GetExtension() const;
    std::string GetPathWithoutExtension() const;

protected:
    std::string m_path;
    char m_separator;
};

} // namespace tavmere
