// Mounts arbitrary bytes as a pack archive, lists it and reads every entry it yields.
#include "files/CPackFile.h"
#include "files/CTavmerePackFile.h"
#include "foundation/Log.h"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

using namespace tavmere;

namespace
{

// A private directory, made current, so that loose-name probes see only the archive (rewritten in place).
const std::string &ArchivePath()
{
    // Built once: a fresh temporary folder becomes the working directory and the archive gets a
    // relative name. If mkdtemp or chdir fails, an absolute name in /tmp made from the process id
    // is used.
    static const std::string path = [] {
        char pattern[] = "/tmp/tavmere-fuzz-XXXXXX";
        const char *dir = mkdtemp(pattern);
        if (dir && chdir(dir) == 0)
        {
            return std::string("fuzz.pfs");
        }
        return "/tmp/tavmere-fuzz-" + std::to_string(getpid()) + ".pfs";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = (SetLogSink([](int, const std::string &) {}), true);
    (void)quiet;
    // Opening with "wb" truncates, so each input replaces the archive left by the one before it.
    std::FILE *out = std::fopen(ArchivePath().c_str(), "wb");
    if (!out)
    {
        return 0;
    }
    std::fwrite(data, 1, size, out);
    std::fclose(out);

    // Cleared so that nothing cached from the previous input's archive is used for this one.
    CPackFile::ClearCache();
    CPackFile::SetCurrentArchivePath(ArchivePath());
    CPackFile mounter;
    std::vector<std::string> names;
    // Zero means the archive was listed; any other result skips reading its entries.
    if (!mounter.ListEntries(ArchivePath(), names))
    {
        std::vector<char> buffer(4096);
        for (const std::string &name : names)
        {
            CTavmerePackFile entry;
            // Empty names are skipped, and so is any entry whose Open returns nonzero.
            if (name.empty() || entry.Open(name))
            {
                continue;
            }
            const int32_t size = entry.GetSize();
            int64_t total = 0;
            int32_t got = 0;
            // Reads in 4096-byte chunks until Read returns zero or a negative value.
            while ((got = entry.Read(buffer.data(), static_cast<uint32_t>(buffer.size()))) > 0)
            {
                total += got;
            }
            // Traps when more bytes come back than GetSize reported; a negative size skips the
            // check.
            if (size >= 0 && total > size)
            {
                __builtin_trap();
            }
        }
    }
    CPackFile::ClearCache();
    return 0;
}
