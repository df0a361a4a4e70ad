// Files that are either loose on disk or entries of pack archives ("pf0" to "pf3"), with lazy mounting,
// patch archives and a process-wide archive table.
#pragma once

#include "files/CFile.h"
#include "foundation/ISerializable.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tavmere
{

class CSerializer;

// The 20 bytes that "pf3" index blocks are combined with by exclusive-or (byte i with key byte i mod 20).
// The built-in value is the SHA-1 digest of the text "Tavmere pack index key"; archives are written with it.
// A game made with another key gives it on the settings board as kPackIndexKeySetting (40 hex digits),
// before the first archive is mounted.
extern const uint8_t kPackIndexKey[20];
extern const char kPackIndexKeySetting[];

// The key "pf3" archives are read with: the setting when it holds 40 hex digits, else the built-in value.
void GetPackIndexKey(uint8_t key[20]);
// Reads a key written as 40 hex digits into key; false, with what is wrong with the text in problem, otherwise.
bool ParsePackIndexKey(const std::string &text, uint8_t key[20], std::string &problem);

class CPackFile : public CFile
{
public:
    // One directory entry: the file holding the bytes (empty for a loose file), the absolute offset of the
    // first byte in that file and the length.
    class CHeader : public ISerializable
    {
    public:
        CHeader() = default;
        CHeader(uint32_t offset, uint32_t size) : m_offset(offset), m_size(size) {}
        CHeader(const std::string &archivePath, uint32_t offset, uint32_t size)
            : m_archivePath(archivePath), m_offset(offset), m_size(size)
        {}
        CHeader(const CHeader &) = default;
        CHeader &operator=(const CHeader &) = default;
        ~CHeader() override = default;

        void Save(CSerializer &archive) const override;
        void Load(CSerializer &archive) override;

        std::string m_archivePath;
        uint32_t m_offset = 0;
        uint32_t m_size = 0;
    };

    // An archive's entries by their names.
    using EntryMap = std::unordered_map<std::string, CHeader>;

    CPackFile() = default;
    ~CPackFile() override = default;

    std::shared_ptr<CFile> Clone(bool copyState) const override;
    // Finds the name as a loose file, in the current archive, or in an archive named by the leading
    // components of the name; true on failure.
    bool Open(const std::string &name) override;
    bool OpenNotLoose(const std::string &name) override;
    int32_t Read(void *buffer, uint32_t count) override;
    bool AtStartOfHostFile() const override
    {
        return IsOpen() && m_header.m_archivePath.empty() && m_header.m_offset == 0 && m_position == 0;
    }
    int32_t Seek(int32_t offset, int origin) override;
    int32_t Tell() override;
    int32_t GetSize() override;
    int64_t GetSize64() override;
    int32_t Close() override;

    virtual std::string GetArchivePath() const { return m_header.m_archivePath; }
    // The names of every entry of the archive (patches included); true when it cannot be mounted.
    virtual bool ListEntries(const std::string &archive, std::vector<std::string> &list);
    // Mounts an archive, and unless asPatch, merges its patch archives "%s.%03d"; true on failure.
    virtual bool LoadArchive(const std::string &path, bool asPatch);
    virtual bool LoadArchive(const std::string &path) { return LoadArchive(path, false); }

    void CopyFrom(const CPackFile &other);
    const CHeader &GetHeader() const { return m_header; }

    // What the look-up of a name that did not open searched: the mounted archives it looked in (the current archive,
    // then those named by the name's leading folders), and an entry that equals the name but for the letter case
    // (names inside an archive match exactly): the name to write for it, and the archive file holding it.
    struct CSearch
    {
        std::vector<std::string> archives;
        std::string caseName;
        std::string caseArchive;
    };
    static CSearch DescribeSearch(const std::string &name);

    // Forgets every mounted archive and every name looked up in vain; the current archive path stays.
    static void ClearCache();
    // While one is alive (they nest), an archive path found missing is not looked for again: a lookup that tries
    // several spellings of one name (its extensions) asks the disk for a missing archive once, not once a spelling.
    // The engine's thread only.
    class CLookupRound
    {
    public:
        CLookupRound();
        ~CLookupRound();
        CLookupRound(const CLookupRound &) = delete;
        CLookupRound &operator=(const CLookupRound &) = delete;
    };
    static void SetCurrentArchivePath(const std::string &path);
    static std::string GetCurrentArchivePath();
    // What the searches through archives ask between archives and patches: true stops them at once, finding nothing
    // and remembering nothing (the engine passes the player's quit). None: they always run to their end.
    static void SetSearchStop(std::function<bool()> stopAsked);

protected:
    // Opens the entry found under a header: the holding file, positioned at the entry's first byte.
    bool OpenEntry(const CHeader &header, const std::string &name);

private:
    // Reads the index of the archive open on this object into entries; true when it is no archive or its "pf0"
    // index is cut short.
    bool MountIndex(const std::string &path, EntryMap &entries);
    // The archive half of Open, for a name (normalised, '\\' between its parts) no loose file answered: the current
    // archive, then those its leading parts name. True, with nothing open, when none holds it.
    bool OpenInArchives(const std::string &normalised, bool hasSeparator);
    bool Fail();

    CHeader m_header;
    // The length of what is open: the header's for an entry, the whole file's (any size) for a loose file.
    int64_t m_size = 0;
    // This object's offset in the holding file. Entries of one archive share its stream, so each keeps
    // its own position and the stream is moved only when another holder moved it.
    int64_t m_position = 0;
};

} // namespace tavmere
