// The engine's save data: the replay records (the tag blocks that rebuild the message pages, the layers and the
// sounds of a saved game) and the save files that hold them with the rest of the game state.
//
// Every save file is "BOW", a kind byte, the format number as a little-endian u32 and one tagged archive:
//   'G' "saveg.dat"    3 scenario blocks already read, as runs (older files: 1, as single indices), 2 the "g."
//                      variables
//   'X' "system.dat"   1 the "s." variables
//   'S' game saves     the fields of CSaveFields::FIELD, written in the order of that list
// A game save does not hold pictures or sound positions: loading reboots the engine and runs the recorded blocks
// again with the replay flag set, while the status stays LOADING so that no handler can wait. Text tween
// descriptions, which the engine's tween lists and the backlog hold, go into archives through the one archive
// extension of the engine, registered while the save data lives.
//
// The save data sees the engine through its context (ISaveContext): the engine's services write and read their own
// fields, and the save data writes their runs and the engine's own fields in the file's order.
#pragma once

#include "engine/CSaveFields.h"
#include "engine/CSaveFolder.h"
#include "engine/ISaveContext.h"
#include "foundation/ISerializerExtension.h"
#include "platform/FileTime.h"
#include "script/CScriptBlock.h"
#include "text/CFontProperty.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tavmere
{
class CCaret;
class CMemory;
class CSerializer;
class CTavmere;
struct CSoundRecords;
class CLayerRecords;
struct CPageRecords;

// The save folder's functions (CSaveFolder.h) are the save data's too: CSaveData::SaveFileHostPath and the rest.
class CSaveData : public CSaveFields, public CSaveFolder
{
public:
    using BlockList = std::vector<CScriptBlock>;
    using BlockListMap = std::map<std::string, BlockList>;
    using BlockMap = std::map<std::string, CScriptBlock>;
    using FontStack = std::deque<CFontProperty>;
    using FontStackMap = std::map<std::string, FontStack>;

    // The one archive extension of the engine: writes and reads a CTextLayer::CTweenInfo as a nested block of
    // tagged fields. Registered with RegisterSerializerExtension when the save data is made.
    class CTweenInfoSerializer : public ISerializerExtension
    {
    public:
        // Field ids of the stored description.
        enum FIELD : uint32_t
        {
            FIELD_OUT = 1,
            FIELD_ROUND_TRIP = 2,
            FIELD_DIFF = 3,
            FIELD_EASE = 4,
            FIELD_PARAM = 5,
            FIELD_DELAY = 6,
            FIELD_TIME = 7,
            FIELD_ENTIRE = 8,
            FIELD_RANDOM_DELAY = 9,
        };

        ~CTweenInfoSerializer() override = default;
        // False unless value holds a const CTextLayer::CTweenInfo pointer.
        bool Save(CSerializer &archive, const std::any &value) override;
        // False unless value holds a CTextLayer::CTweenInfo pointer; an absent field keeps its member.
        bool Load(CSerializer &archive, const std::any &value) override;
    };

    enum KIND : char
    {
        KIND_GLOBAL = 'G',
        KIND_SYSTEM = 'X',
        KIND_GAME = 'S',
    };

    // Fields of "saveg.dat" and "system.dat".
    enum SYSTEM_FIELD : uint32_t
    {
        FIELD_GLOBAL_ALREADY_READ = 1,
        FIELD_GLOBAL_VARIABLES = 2,
        FIELD_GLOBAL_READ_RUNS = 3,
        FIELD_SYSTEM_VARIABLES = 1,
    };

    // Written into every file; a reader takes 1000 to 1099.
    static constexpr uint32_t FORMAT_NUMBER = 1000;
    static constexpr size_t HEADER_SIZE = 8;
    // Larger files are refused before anything is read: a save holds text and tag blocks, never pictures.
    static constexpr int64_t MAX_FILE_SIZE = int64_t(64) << 20;
    // "saveg.dat" and "system.dat" are read at every start and written at every close: millions of read marks
    // or variables would hold up both for many seconds. The "g." variables take at most 12 MiB of it; the read
    // marks, a few bytes a run of blocks read, get the rest (SaveSystemData).
    static constexpr int64_t MAX_SYSTEM_FILE_SIZE = int64_t(16) << 20;
    static constexpr const char *GLOBAL_FILE = "saveg.dat";
    static constexpr const char *SYSTEM_FILE = "system.dat";
    static constexpr const char *AUTOSAVE_FILE = "autosave.dat";

    explicit CSaveData(std::unique_ptr<ISaveContext> context);
    ~CSaveData();
    // The save data of a running engine, over its context (engine/CSaveContext.cpp).
    static std::shared_ptr<CSaveData> ForEngine(CTavmere &engine);
    CSaveData(const CSaveData &) = delete;
    CSaveData &operator=(const CSaveData &) = delete;

    // Every record list emptied, the music flag off (the engine's boot).
    void Clear();

    // The records of the layers and the message pages, which their services keep (CLayerRecords, CPageRecords):
    // the save writes and restores them.
    CLayerRecords &LayerRecords() const;
    CPageRecords &PageRecords() const;
    // The sound's records, which the engine's sound keeps (CEngineSound::GetRecords): the save writes and restores
    // them.
    BlockMap &GetSoundRecords();
    bool IsMusicPlaying() const;
    void SetMusicPlaying(bool playing);
    CScriptBlock &GetMusicBlock();

    // The format number of the last file read (0 before any).
    uint32_t GetLastFormatNumber() const { return m_lastFormatNumber; }

    // "saveg.dat" and "system.dat", each after the "onSave" hook for it, when forced or a "g." variable changed
    // since "saveg.dat" was last written. Of the two, only a file whose contents changed since it was last
    // written or read whole is gathered and written: the marks and millions of variables of a long game cost a
    // save nothing while they stay as they were. True when a file that was due could not be written.
    bool SaveSystemData(bool force);
    // A game save under a name below the save directory, gathered after the "onSave" hook for it ran; true when it
    // could not be written.
    bool SaveGame(const std::string &file, bool withBacklog);
    // The game-save fields into an archive.
    void WriteState(CSerializer &archive, bool withBacklog);
    // Calls the "onSave" hook with the file's name. The callers call it before they gather a file's contents.
    void CallSaveHook(const std::string &file);
    // Writes the header and the archive to a temporary file beside the target,
    // syncs it to the disk and renames it over the target, so that the old file stays whole until the new one
    // is. True (and a log line) when the name is refused or the file cannot be written.
    bool WriteFile(const std::string &file, char kind, CSerializer &archive);
    // Reads a save file of any kind; true on failure. A missing, short or foreign file or a format number
    // outside 1000-1099 fails without a log line (the start reads the global and system files that a first run
    // has not written yet), its reason in words going to quiet when given; a damaged archive fails with a log line.
    // Either way nothing has changed: a game save is read whole and checked before the engine is rebooted for it.
    bool Load(const std::string &file, std::string *quiet = nullptr);
    // The same for the bytes of a file already read (the name is what the "onLoad" hook and the log see).
    bool LoadBytes(const std::string &file, const std::shared_ptr<CMemory> &bytes, std::string *quiet = nullptr);
    // The largest file of a kind that is read or written.
    int64_t MaxFileSize(char kind) const;
    // Another limit for "saveg.dat" and "system.dat" (tests: a small one plays the room of the read marks with
    // small data).
    void SetSystemFileLimit(int64_t bytes) { m_systemFileLimit = bytes; }
    // Whether a game-save archive reads without damage and holds only statuses a caret can be restored to (false
    // too when the player quit while its macro file list was read).
    bool CheckState(CSerializer &archive);
    // Restores a checked game save: reboot, fields, variables, backlog, scenarios, self-repair of the call
    // stack, replay of the records, then the saved status.
    void ReadState(CSerializer &archive, const std::string &file);
    // The store holds what "saveg.dat" (global) or "system.dat" holds, as the engine wrote or read it last, and
    // neither changed since: a boot may keep those values instead of reading the file again.
    bool HoldsCurrentFile(bool global) const
    {
        return global ? IsCurrent(m_globalSync, GLOBAL_FILE, true) : IsCurrent(m_systemSync, SYSTEM_FILE, false);
    }

private:
    // What "saveg.dat" or "system.dat" holds, as far as the engine wrote or read it last: the variable store it
    // came from or went into and that store's change count, the read marks' generation, and the file's stamp
    // then. A file on disk with another stamp was changed by someone else.
    struct CFileSync
    {
        bool valuesCurrent = false;
        bool marksCurrent = false;
        uint64_t storeId = 0;
        uint64_t changes = 0;
        uint64_t marks = 0;
        platform::FileStamp stamp;
    };
    bool IsCurrent(const CFileSync &sync, const char *file, bool withMarks) const;
    void KeepSync(CFileSync &sync, const char *file, bool withMarks, const platform::FileStamp *stamp);
    bool LoadBytes(const std::string &file, const std::shared_ptr<CMemory> &bytes, std::string *quiet,
                   const platform::FileStamp *stamp);

    // The fields of a game save in their order, with the sound records as written (noted) or read.
    // The read marks into "saveg.dat" after its variables, in the room those leave (a line when some files' marks
    // do not fit).
    void WriteMarks(CSerializer &global);
    template <class Io> void VisitStateFields(Io &io, CSoundRecords &soundRecords);
    void ReadGlobal(CSerializer &archive);
    // Keeps the blocks around the caret's place for a later load (CCaret::m_blockCopy, m_blockBefore).
    void KeepPlace(CCaret &caret) const;
    // Finds the place of every caret again in its file as loaded now; the current caret whose place is lost
    // stops there instead of running blocks of another place.
    void RepairCarets();
    void Replay(const std::vector<std::string> &attachedMessageLayers);
    // The sound records as a save writes them: each sound still heard that is on its way (a fade in or out, a
    // gain changing) gets where its fade stands, and a fading sound's record is kept only while it is heard. The
    // music that a fade-out lets go counts as playing while it fades.
    void NoteSoundFades(CSoundRecords &records) const;
    // After a load: the sounds the records brought back are put where their fades stood, and go on from there; the
    // fades' notes leave the records.
    void RestoreSoundFades(const BlockMap &records, bool musicPlaying, const CScriptBlock &musicBlock);
    // The music restored from the record of the music a cross-fade lets go, before the music record itself.
    void ReplayFadingMusic(const BlockMap &records);

    CSoundRecords &SoundRecords() const;
    // A line of the log, printf-style (unfiltered: an error written each time).
    void LogLine(int level, bool unfiltered, const char *format, ...) const __attribute__((format(printf, 4, 5)));

    std::unique_ptr<ISaveContext> m_context;
    std::shared_ptr<CTweenInfoSerializer> m_tweenInfoSerializer;
    uint32_t m_lastFormatNumber = 0;
    // A game save is being restored: a replayed block cannot start another restore.
    bool m_restoring = false;
    CFileSync m_globalSync;
    CFileSync m_systemSync;
    int64_t m_systemFileLimit = MAX_SYSTEM_FILE_SIZE;
    // The files whose read marks the last "saveg.dat" written left out for want of room: told again only when
    // that changes.
    size_t m_marksLeftOut = 0;
    // A save folder that cannot be made again is told once a save: a game save and the system data written after
    // it (every caller writes them in that order) are one save, the system data written alone another.
    bool m_folderFailureTold = false;
    bool m_gameSaveBefore = false;
};

} // namespace tavmere
