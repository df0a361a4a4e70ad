// The save folder as start-up resolved it, and the global and system files: written only when what they hold
// changed.
#include "engine/CSaveData.h"

#include "engine/CReadMarks.h"
#include "engine/CTavmereNames.h"
#include "engine/ISaveContext.h"
#include "files/GameFiles.h"
#include "foundation/CSerializer.h"
#include "foundation/Log.h"
#include "platform/ConfinedPath.h"
#include "platform/Directory.h"
#include "platform/HostPath.h"
#include "platform/Paths.h"
#include "platform/TemporaryFile.h"
#include "script/CTavmereVariables.h"

namespace tavmere
{

// An empty save directory setting stands for the game folder, so the process's current directory
// becomes the base every save path is resolved against.
std::string CSaveFolder::SaveBaseDirectory()
{
    const std::string saveDirectory = GetSaveDirectory();
    return saveDirectory.empty() ? platform::GetCurrentDirectory() : saveDirectory;
}

std::string CSaveFolder::DescribeSaveFolder(const std::string &file)
{
    // The folder part of the name, as the save names it ('/' and '\\' alike).
    const size_t slash = file.find_last_of("/\\");
    // For "save/slot1.dat" the slash is at index 4 and the prefix is "save/ in ", giving "save/ in
    // the save folder X"; a bare "slot1.dat" has no prefix.
    const std::string below = slash == std::string::npos ? std::string() : file.substr(0, slash + 1) + " in ";
    const CGameFolders folders = CGameFolders::OfProcess();
    const std::string &save = folders.GetSave();
    // The save folder counts as the game folder when unset or equal to it, either as written or
    // after resolving the game folder's real path.
    if (save.empty() || save == folders.GetGame() || save == platform::RealFolderPath(folders.GetGame()))
    {
        return below + "the save folder, which is the game folder";
    }
    return below + "the save folder " + save;
}

std::string CSaveFolder::SaveFileHostPath(const std::string &file)
{
    return platform::ConfinedHostPath(SaveBaseDirectory(), file);
}

bool CSaveFolder::OpenSaveFolder(const std::string &hostPath, platform::CConfinedFolder &folder, std::string &name)
{
    return folder.OpenFolderOf(hostPath, {SaveBaseDirectory()}, true, name);
}

// Returns true only when the set folder is missing and cannot be made, with the reason filled in;
// made is true only when the folder was created just now, and an existing or unset folder returns
// false with nothing done.
bool CSaveFolder::RemakeSaveFolder(std::string &reason, bool &made)
{
    made = false;
    // An empty setting saves into the game folder, which the engine does not make.
    const std::string saveDirectory = GetSaveDirectory();
    if (saveDirectory.empty() || platform::IsDirectory(saveDirectory))
    {
        return false;
    }
    if (!platform::MakeDirectories(saveDirectory, reason))
    {
        reason = "the save folder " + saveDirectory + " is gone and cannot be made again: " + reason;
        return true;
    }
    made = true;
    return false;
}

void CSaveFolder::RemoveStaleTemporaries()
{
    const std::string saveDirectory = GetSaveDirectory();
    const std::string folder = saveDirectory.empty() ? platform::GetCurrentDirectory() : saveDirectory;
    // Logs only when at least one leftover temporary was removed.
    if (const int removed = platform::RemoveStaleTemporaries(folder))
    {
        Log(LOG_TRACE, "%d unfinished save file(s) of an interrupted run removed", removed);
    }
}

// The file is current only if the same variable store and change count for the scope are recorded,
// the read-mark generation too for the global file, and the file's stamp on disk still matches; an
// edited or deleted file fails the stamp check and forces a rewrite.
bool CSaveData::IsCurrent(const CFileSync &sync, const char *file, bool withMarks) const
{
    ISaveContext &context = *m_context;
    const CTavmereVariables &variables = context.GetVariables();
    const CTavmereVariables::SCOPE scope = withMarks ? CTavmereVariables::GLOBAL : CTavmereVariables::SYSTEM;
    if (!sync.valuesCurrent || sync.storeId != variables.GetStoreId() || sync.changes != variables.GetChanges(scope))
    {
        return false;
    }
    if (withMarks && (!sync.marksCurrent || sync.marks != context.GetAlreadyRead().GetGeneration()))
    {
        return false;
    }
    platform::FileStamp stamp;
    return platform::GetFileStamp(SaveFileHostPath(file), stamp) && stamp == sync.stamp;
}

void CSaveData::KeepSync(CFileSync &sync, const char *file, bool withMarks, const platform::FileStamp *stamp)
{
    ISaveContext &context = *m_context;
    const CTavmereVariables &variables = context.GetVariables();
    sync.storeId = variables.GetStoreId();
    sync.changes = variables.GetChanges(withMarks ? CTavmereVariables::GLOBAL : CTavmereVariables::SYSTEM);
    sync.marks = context.GetAlreadyRead().GetGeneration();
    if (stamp != nullptr)
    {
        sync.stamp = *stamp;
    }
    // With no stamp given, the stamp is read from disk; if that read fails both flags stay false,
    // so the next IsCurrent reports the file as stale.
    sync.valuesCurrent = sync.marksCurrent =
        stamp != nullptr || platform::GetFileStamp(SaveFileHostPath(file), sync.stamp);
}

void CSaveData::WriteMarks(CSerializer &global)
{
    // The variables first: the marks get the room they leave, so that they can never keep the variables out of
    // the file. The file's index takes 4 bytes and 8 for each of the two fields.
    constexpr int64_t INDEX_BYTES = 4 + 2 * 8;
    // When the variables alone reach past the limit, room is negative and the marks are given 0
    // bytes rather than a wrapped size.
    const int64_t room = m_systemFileLimit - int64_t(HEADER_SIZE) - INDEX_BYTES - global.GetStream()->GetPosition();
    const CReadMarks &marks = m_context->GetAlreadyRead();
    const CReadMarks::CLeftOut leftOut = marks.SaveRuns(global, FIELD_GLOBAL_READ_RUNS, room > 0 ? size_t(room) : 0);
    // The error is logged only when the number of left-out files changes to a nonzero count, so
    // repeated saves with the same shortfall log it once.
    if (leftOut.files != m_marksLeftOut && leftOut.files > 0)
    {
        LogLine(ERROR, false,
                "%s: the read marks of %zu of %zu scenario files (%zu marks) left out: with the \"g.\" variables "
                "they would pass the %lld bytes a load reads; they count while the game runs, not after it closes",
                GLOBAL_FILE, leftOut.files, marks.GetFiles().size(), leftOut.marks,
                static_cast<long long>(m_systemFileLimit));
    }
    m_marksLeftOut = leftOut.files;
}

bool CSaveData::SaveSystemData(bool force)
{
    ISaveContext &context = *m_context;
    // Unless a game save came just before, the folder-failure flag is reset so that a folder
    // failure is reported again.
    if (!m_gameSaveBefore)
    {
        m_folderFailureTold = false;
    }
    m_gameSaveBefore = false;
    // Without force and with no dirty variables neither file is touched and false is returned.
    if (!force && !context.GetVariables().IsDirty())
    {
        return false;
    }
    bool failed = false;
    // Each file's hook runs before its contents are gathered, so that what it sets is in that file.
    CallSaveHook(GLOBAL_FILE);
    if (IsCurrent(m_globalSync, GLOBAL_FILE, true))
    {
        // The file holds these values already.
        context.GetVariables().SetDirty(false);
    }
    else
    {
        CSerializer global(true);
        context.GetVariables().SaveWithPrefix(global, "g.", FIELD_GLOBAL_VARIABLES);
        WriteMarks(global);
        // WriteFile returns true on failure; the sync record is emptied so the next IsCurrent
        // check cannot match it.
        if (WriteFile(GLOBAL_FILE, KIND_GLOBAL, global))
        {
            // The change stays marked, so the next chance writes the file again.
            failed = true;
            m_globalSync = CFileSync();
        }
        else
        {
            context.GetVariables().SetDirty(false);
            KeepSync(m_globalSync, GLOBAL_FILE, true, nullptr);
        }
    }

    CallSaveHook(SYSTEM_FILE);
    // The dirty flag is cleared only by the global file's outcome; this file's result affects only
    // the return value and its sync record.
    if (!IsCurrent(m_systemSync, SYSTEM_FILE, false))
    {
        CSerializer system(true);
        context.GetVariables().SaveWithPrefix(system, "s.", FIELD_SYSTEM_VARIABLES);
        if (WriteFile(SYSTEM_FILE, KIND_SYSTEM, system))
        {
            failed = true;
            m_systemSync = CFileSync();
        }
        else
        {
            KeepSync(m_systemSync, SYSTEM_FILE, false, nullptr);
        }
    }
    // True when either file failed to write.
    return failed;
}

} // namespace tavmere
