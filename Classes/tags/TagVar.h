// The functions of the "var" tag, shared by the files of its families: one call (the block, the result name N
// and the tag's context), the ways results are stored, and the sources the state and system queries read.
#pragma once

#include "engine/CVarSources.h"
#include "tags/IVarTagContext.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tavmere
{

class CScriptBlock;
class CSoundManager;
class CTavmereLayer;
class CTavmereVariables;

// One "var" call. Results go to variables named after N: N itself, N + "." + a field, N.size with N.0, N.1...
// All of them are written with the store's SetInt and SetString (global table, unchanged values not
// rewritten).
class CVarCall
{
public:
    // Items of a list stored or read between two looks at the player's quit.
    static constexpr size_t QUIT_CHECK_ITEMS = 4096;

    // The context, the block, the name and the sources are held by reference: they must outlive the call. The
    // variables are the context's when the call is made.
    CVarCall(IVarTagContext &context, const CScriptBlock &block, const std::string &name, const CVarSources *sources);
    CVarCall(IVarTagContext &context, const CScriptBlock &block, std::string &&name,
             const CVarSources *sources) = delete;

    // A parameter's value, "" when absent.
    const std::string &Get(const std::string &key) const;
    bool Has(const std::string &key) const;
    // A switch parameter: on when present and not "0".
    bool IsOn(const std::string &key) const;
    // A number parameter, read as atoi reads it.
    int GetInt(const std::string &key) const;

    IVarTagContext &GetContext() { return m_context; }
    ITagMistakes &GetMistakes() const { return m_context.GetMistakes(); }
    CTavmereVariables &GetVariables() { return m_variables; }
    const std::string &GetName() const { return m_name; }
    const CScriptBlock &GetBlock() const { return m_block; }
    // Never null inside a query that reads sources.
    const CVarSources &GetSources() const { return *m_sources; }

    void SetInt(int value);
    void SetString(const std::string &text);
    // N + "." + field.
    void SetFieldInt(const std::string &field, int value);
    void SetFieldString(const std::string &field, const std::string &text);
    // N.0, N.1 ... = the items, then N.size = the count; false, nothing stored, when they would pass what the
    // variables may hold (a line says so), or when the player quits while they are stored.
    bool SetList(const std::vector<std::string> &items);

    // Logs an English line of the engine's (printf-style) at the error level, at the tag with its name shown.
    void Refuse(const char *format, ...) __attribute__((format(printf, 2, 3)));
    // Logs the message (UTF-8, given in the game's character set) at the error level with the scenario
    // position in front.
    void Fail(const char *message);

private:
    // N + "." + suffix, in a buffer kept for the call.
    const std::string &Field(const std::string &suffix);

    IVarTagContext &m_context;
    CTavmereVariables &m_variables;
    const CScriptBlock &m_block;
    const std::string &m_name;
    const CVarSources *m_sources;
    std::string m_field;
};

// Variables and byte strings.
void VarExist(CVarCall &call);
void VarDelete(CVarCall &call);
void VarArray(CVarCall &call);
void VarRandom(CVarCall &call);
void VarLength(CVarCall &call);
void VarFind(CVarCall &call);
void VarSubstr(CVarCall &call);
void VarImplode(CVarCall &call);
void VarExplode(CVarCall &call);

// Text encodings.
void VarConvertEncoding(CVarCall &call);
void VarToUtf8(CVarCall &call);
void VarToSjis(CVarCall &call);
void VarCharacterReferenceToUtf8(CVarCall &call);
void VarUrlEncode(CVarCall &call);
void VarUrlDecode(CVarCall &call);
void VarBase64Encode(CVarCall &call);
void VarHmacSha1Base64(CVarCall &call);

// Time, system and files.
void VarDate(CVarCall &call);
void VarUnixtime(CVarCall &call);
void VarOs(CVarCall &call);
void VarScreenWidth(CVarCall &call);
void VarScreenHeight(CVarCall &call);
void VarFullscreen(CVarCall &call);
void VarFileExist(CVarCall &call);
void VarFileUpdateTime(CVarCall &call);
void VarFileCrc(CVarCall &call);
void VarGetFont(CVarCall &call);

// Engine state.
void VarGetMessageLayerWidth(CVarCall &call);
void VarGetMessageLayerHeight(CVarCall &call);
void VarGetMessageTags(CVarCall &call);
void VarGetBacklogSize(CVarCall &call);
void VarGetBacklogTags(CVarCall &call);
void VarGetLayerInfo(CVarCall &call);
void VarGetSoundInfo(CVarCall &call);

} // namespace tavmere
