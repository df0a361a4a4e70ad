// A read-only file over the runtime's buffered streams; the base of every file class of the engine.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace tavmere
{

namespace platform
{
class CTextBuffer;
}

// Offsets, positions and sizes are signed 32-bit (-1 reports an error). Open reports failure with true.
// Loose files are named as the game names them and found through the host-path mapper.
class CFile
{
public:
    CFile() = default;
    virtual ~CFile();

    CFile(const CFile &) = delete;
    CFile &operator=(const CFile &) = delete;

    // A new object of the same class: closed, or, with copyState, on the same open stream as this one.
    virtual std::shared_ptr<CFile> Clone(bool copyState) const;
    virtual bool Open(const std::string &path);
    virtual int32_t Read(void *buffer, uint32_t count);
    // origin 0 = from the start, 1 = from the current position, 2 = from the end.
    virtual int32_t Seek(int32_t offset, int origin);
    virtual int32_t Tell();
    // -1 also for a file larger than INT32_MAX bytes, whose size only GetSize64 tells.
    virtual int32_t GetSize();
    // The size in 64 bits (-1 on failure): files of any size are streamed by it.
    virtual int64_t GetSize64();
    virtual int32_t Close();
    virtual std::string GetPath() const { return m_path; }
    // Whether reading from here to the end gives the host file the stream reads, whole from its first byte (a loose
    // file nothing was read from yet): ReadWhole may then map it instead of reading it.
    virtual bool AtStartOfHostFile() const { return false; }

    // Shares the stream (it is closed once, by whichever holder closes last) and copies the path.
    void CopyFrom(const CFile &other);

    bool IsOpen() const { return m_stream != nullptr; }
    // Why the last Open did not open a loose file that is there (a FIFO, a folder, a link out, a file where a
    // folder must be, a path longer than the system takes...), in words for a log line; "" when it opened or nothing
    // was there.
    const std::string &GetRefusal() const { return m_refusal; }
    // Whether the last Open of a confined file refused the name for its form ("..", an absolute name elsewhere, a
    // drive...) before looking anything up: such a name names nothing inside the game, in an archive neither.
    bool IsNameRefused() const { return m_nameRefused; }
    // For spellings of one name (the name, and the name with each extension a loader tries), whether each may open as
    // a loose file: one look at the folder they lie in answers them all (platform::ProbeSpellings). Only a confined
    // file (ConfineTo) is probed so; for any other each may.
    std::vector<bool> ProbeLooseSpellings(const std::vector<std::string> &names) const;
    // As Open, for a name that ProbeLooseSpellings found missing as a loose file: a pack file looks for it in the
    // mounted archives alone; any other opens it as Open does. True on failure, as Open.
    virtual bool OpenNotLoose(const std::string &name);
    // Leaves the file closed as an Open refused for that reason would (a name refused before it is looked up);
    // true, as a failed Open returns.
    bool Refuse(const std::string &reason);

    // From now on a loose file opens only when what is opened lies below one of these host folders at that
    // moment (platform::OpenConfinedHostFile): a name checked before the open cannot be turned into a link
    // out of them in between. Empty: loose files open wherever their names lead. Archives are not affected.
    void ConfineTo(std::vector<std::string> folders) { m_confinement = std::move(folders); }
    // From now on a relative name of a loose file counts from this host folder instead of the process's current
    // folder; "" goes back to the current folder. Archives are not affected.
    void CountFrom(std::string hostFolder) { m_base = std::move(hostFolder); }

    // One open stream with its own buffer. Several file objects may hold it (clones, entries of one
    // archive); whoever lets go last closes it. position is the stream's offset when a holder that tracks
    // it last read or seeked, -1 when unknown, so holders with positions of their own seek only when needed.
    struct CStream
    {
        explicit CStream(std::FILE *handle);
        ~CStream();
        CStream(const CStream &) = delete;
        CStream &operator=(const CStream &) = delete;

        std::FILE *m_handle;
        int64_t m_position = 0;
        // The size of a regular file when it was opened; -1 when unknown.
        int64_t m_openSize = -1;
        std::unique_ptr<char[]> m_buffer;
    };

    // Opens a game name as a stream (through the host-path mapper); null when it does not open or is a
    // directory.
    static std::shared_ptr<CStream> OpenStream(const std::string &path);
    // As OpenStream, for a loose file confined to host folders (ConfineTo).
    // A relative path counts from base when it is given.
    static std::shared_ptr<CStream> OpenConfinedStream(const std::string &path, const std::vector<std::string> &folders,
                                                       const std::string &base = std::string());

    // What is read whole into memory (scenarios, scripts, settings) stays below this.
    static constexpr int64_t MAX_WHOLE_READ = 256LL * 1024 * 1024;
    // Reads an open file from its current position to its end into out. False, with a log line naming the
    // file, when it is larger than limit bytes; false when it cannot be read.
    static bool ReadWhole(CFile &file, std::string &out, int64_t limit = MAX_WHOLE_READ);
    // The same into a text buffer, followed by its NUL: a loose file at its start is mapped where it lies, any other
    // is read into room of its own.
    static bool ReadWhole(CFile &file, platform::CTextBuffer &out, int64_t limit = MAX_WHOLE_READ);

protected:
    std::FILE *GetHandle() const;
    const std::shared_ptr<CStream> &GetStream() const { return m_stream; }
    // Makes this (closed) object hold a stream that is already open.
    void AdoptStream(const std::shared_ptr<CStream> &stream, const std::string &path);
    void SetPath(const std::string &path) { m_path = path; }
    void SetRefusal(const std::string &refusal) { m_refusal = refusal; }
    // For each leading part of a name ('\\' or '/' between parts), whether it may name a loose file as it is or with
    // the suffix (the bits of platform::ProbeLeadingFiles), found in one walk below the folders this file is confined
    // to, or, when it is not confined, from the working folder.
    std::vector<uint8_t> ProbeLeadingFiles(const std::string &name, const std::string &suffix) const;

private:
    std::shared_ptr<CStream> m_stream;
    std::string m_path;
    std::vector<std::string> m_confinement;
    std::string m_base;
    std::string m_refusal;
    bool m_nameRefused = false;
};

} // namespace tavmere
