// What the system, dialog and input, web, save and load, and movie tags see of the engine besides its one object for
// telling mistakes: the state they leave for the engine (CEngineSystem) and its dialog, and, through calls, the
// variables, the stage, window and input, the log, the callback waits, the save data and a few of the engine's own
// steps.
#pragma once

#include "engine/CCaret.h"
#include "engine/ITagMistakes.h"
#include "engine/TagFamily.h"

#include <cstdint>
#include <string>

namespace tavmere
{

class CDialog;
class CEngineSystem;
class CGameWindow;
class CInput;
class CRect;
class CLayerRecords;
class CScriptBlock;
class CStage;
class CTavmereVariables;
struct CPlace;

class ISystemTagContext : public CTagFamilyContext
{
public:
    // The mistakes are told through the engine's object for them; the state and the dialog are the engine's, which
    // live as long.
    ISystemTagContext(ITagMistakes &mistakes, CEngineSystem &system, CDialog &dialog)
        : m_mistakes(mistakes), m_system(system), m_dialog(dialog)
    {}

    ITagMistakes &GetMistakes() const { return m_mistakes; }
    CEngineSystem &GetSystem() const { return m_system; }
    CDialog &GetDialog() const { return m_dialog; }

    // The variables (a load replaces the engine's), and the layers' records.
    virtual CTavmereVariables &GetVariables() = 0;
    virtual CLayerRecords &GetLayerRecords() = 0;
    // The stage, the game window and the input: null for an engine made without them.
    virtual CStage *GetStage() = 0;
    virtual CGameWindow *GetWindow() = 0;
    virtual CInput *GetInput() = 0;

    // The file and line of the block (no tag), and a line of the log at any level about a place (the tag's own
    // lines: "debugprint", the notes of a save or a load not begun).
    virtual CPlace PlaceOf(const CScriptBlock &block) const = 0;
    virtual void LogAt(int level, const CPlace &place, const std::string &text) = 0;
    // The same for a line of two words joined by a space, joined only when the line is written.
    virtual void LogAt(int level, const CPlace &place, const std::string &first, const std::string &second) = 0;
    // The debug mode and level; the debugger channel opened when the mode asks for it.
    virtual void SetDebugMode(int mode) = 0;
    virtual void SetDebugLevel(int level) = 0;
    virtual void OpenDebugger() = 0;

    // The engine's callback waits: one begun for the tag, and one that cannot start ended at once.
    virtual uint32_t BeginCallbackWait(CCaret::WAIT_KIND kind, CCaret::STATUS status) = 0;
    virtual void FailCallbackWait(uint32_t token, const CScriptBlock &block, const std::string &reason) = 0;
    // What the dialog and the text input call back: the dialog closed (ok 1 or 0), the input's text changed, the
    // input decided.
    virtual void OnDialogClosed(int ok, const std::string &text) = 0;
    virtual void OnTextFieldChanged(const std::string &variable, const std::string &text) = 0;
    virtual void OnImeFinished() = 0;
    // A rectangle of the game screen in window coordinates.
    virtual CRect GameToWindowRect(const CRect &gameRect) = 0;

    // The volume variables applied to the sound (a movie's sound follows the music's).
    virtual void SyncVolumes() = 0;
    // A layer path too long or too deep for the tree: told, and true.
    virtual bool RefuseLayerPath(const CScriptBlock &block, const char *key) = 0;
    // Runs the handler of a tag of the engine's table on the block; false when the table holds no such tag.
    virtual bool RunTag(const char *name, CScriptBlock &block, bool replay) = 0;
    // The game saved to the file with its backlog; the game restored from the file (true when it was not, with why
    // in quiet when the save data kept it quiet); the global and system files written (also when no "g." value
    // changed); the prepared screen shown.
    virtual void SaveGame(const std::string &file) = 0;
    virtual bool LoadGame(const std::string &file, std::string &quiet) = 0;
    virtual void SaveSystemData() = 0;
    virtual void FlipStage() = 0;

private:
    ITagMistakes &m_mistakes;
    CEngineSystem &m_system;
    CDialog &m_dialog;
};

} // namespace tavmere
