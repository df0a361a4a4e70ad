// Shared by the font tests: where Debian's font packages put their files, and a file factory that counts opens.
#pragma once

#include "foundation/CFile.h"
#include "foundation/CFileFactory.h"

#include <map>
#include <memory>
#include <string>

namespace tavmere
{
namespace testing
{

// fonts-ipafont-gothic, fonts-ipafont-mincho and fonts-dejavu-core.
inline const char *kIpaGothicFile = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
inline const char *kIpaMinchoFile = "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf";
inline const char *kDejaVuSansFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Plain files whose successful opens are counted by name.
class CCountingFileFactory : public CFileFactory
{
public:
    class CCountingFile : public CFile
    {
    public:
        explicit CCountingFile(std::map<std::string, int> *opens) : m_opens(opens) {}
        bool Open(const std::string &path) override
        {
            const bool failed = CFile::Open(path);
            if (!failed)
                ++(*m_opens)[path];
            return failed;
        }

    private:
        std::map<std::string, int> *m_opens;
    };

    std::shared_ptr<CFile> Create() override { return std::make_shared<CCountingFile>(&opens); }

    std::map<std::string, int> opens;
};

} // namespace testing
} // namespace tavmere
