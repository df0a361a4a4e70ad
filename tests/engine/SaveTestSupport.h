// An engine for save and load tests: stand-ins for the layer, sound, text and transition tags that record and
// replay as the real handlers do (by the rules of the replay records), a small model of the layer tree they
// build, and a log of everything restoring a game asks of the stage, the text layers and the backlog. The
// fixture gives it a scratch game directory with a save directory below it.
#pragma once

#include "engine/CLua.h"
#include "engine/CSaveData.h"
#include "engine/CTavmere.h"
#include "engine/EngineTestSupport.h"
#include "engine/PassingStage.h"
#include "foundation/ByteOrder.h"
#include "foundation/CDynamicVariables.h"
#include "foundation/CSerializer.h"
#include "script/CTavmereVariables.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tavmere
{
namespace test
{

// The little-endian 32-bit word at byte `at` of a file's bytes.
inline uint32_t At32(const std::string &bytes, size_t at)
{
    return ReadLe32(reinterpret_cast<const uint8_t *>(bytes.data() + at));
}

// The top-level field index of a save file: id -> position counted from the start of the file (empty for a file
// too short to hold one).
inline std::map<uint32_t, uint32_t> FieldIndex(const std::string &file)
{
    std::map<uint32_t, uint32_t> index;
    if (file.size() < CSaveData::HEADER_SIZE + 4)
        return index;
    const uint32_t count = At32(file, CSaveData::HEADER_SIZE);
    for (uint32_t i = 0; i < count; ++i)
    {
        const size_t pair = CSaveData::HEADER_SIZE + 4 + 8 * i;
        index[At32(file, pair)] = At32(file, pair + 4) + CSaveData::HEADER_SIZE;
    }
    return index;
}

class CSaveTestEngine : public CTavmere
{
public:
    using LayerModel = std::map<std::string, CScriptBlock::AttributeMap>;

    CSaveTestEngine() : CTavmere(nullptr)
    {
        for (const char *name :
             {"lyc", "lyprop", "lyedit", "lydel", "seplay", "splay", "print", "font", "indent", "trans", "backlog"})
        {
            m_tagTable[name] = [this](CScriptBlock &block, bool replay) { Stand(block, replay); };
        }
        SetStageCalls(std::make_unique<CRestoreStage>(*this, TakeStageCalls()));
    }

    // Blocks the stand-in tags ran, as "tag key=value ... (replay)", and the calls restoring made.
    std::vector<std::string> ran;
    // Layer id -> properties, as "lyc" and "lyprop" leave them; "lyedit" notes the layer it read from.
    LayerModel layers;
    // What GetAttachedMessageLayers answers.
    std::vector<std::string> attached;
    // Pages the backlog stand-in writes into a save (field 31) and reads back.
    std::vector<std::string> backlogPages;

    static std::string Describe(const CScriptBlock &block)
    {
        std::string text = block.GetTagName();
        for (const auto &attribute : block.GetAttributes())
            text += " " + attribute.first + "=" + attribute.second;
        return text;
    }

    using CTavmere::m_alreadyRead;
    decltype(CMessageTextState::m_glyphs) &m_glyphs = m_messageText.m_glyphs;
    decltype(CMessageTextState::m_hideTweens) &m_hideTweens = m_messageText.m_hideTweens;
    decltype(CMessageTextState::m_inTweens) &m_inTweens = m_messageText.m_inTweens;
    decltype(CMessageTextState::m_messageLayer) &m_messageLayer = m_messageText.m_messageLayer;
    decltype(CMessageTextState::m_messageLayerStack) &m_messageLayerStack = m_messageText.m_messageLayerStack;
    std::string &m_onLoad = m_luaHooks.m_onLoad;
    std::string &m_onSave = m_luaHooks.m_onSave;
    decltype(CMessageTextState::m_outTweens) &m_outTweens = m_messageText.m_outTweens;
    decltype(CMessageTextState::m_showTweens) &m_showTweens = m_messageText.m_showTweens;

protected:
    void Stand(CScriptBlock &block, bool replay)
    {
        ran.push_back(Describe(block) + (replay ? " (replay)" : ""));
        const std::string &name = block.GetTagName();
        const std::string &id = block.GetAttribute("id");
        CSaveData &save = *GetServices().saveData;
        if (name == "lyc")
        {
            layers[id] = block.GetAttributes();
            if (!replay)
            {
                save.LayerRecords().GetLists()[id] = {block};
            }
        }
        else if (name == "lyprop")
        {
            auto layer = layers.find(id);
            if (layer == layers.end())
            {
                ran.push_back("no layer " + id);
                return;
            }
            for (const auto &attribute : block.GetAttributes())
                layer->second[attribute.first] = attribute.second;
            if (!replay)
                save.LayerRecords().Add(block, true);
        }
        else if (name == "lyedit")
        {
            if (layers.count(block.GetAttribute("src")) == 0)
                ran.push_back("no source " + block.GetAttribute("src"));
            if (!replay)
                save.LayerRecords().GetLists()[id].push_back(block);
        }
        else if (name == "lydel")
        {
            layers.erase(id);
            save.LayerRecords().GetLists().erase(id);
        }
        else if (name == "seplay" && !replay)
        {
            const bool loop = block.HasAttribute("loop") && block.GetAttribute("loop") != "0";
            save.GetSoundRecords()[id] = loop ? block : CScriptBlock();
        }
        else if (name == "splay" && !replay)
        {
            const bool loop = !block.HasAttribute("loop") || block.GetAttribute("loop") != "0";
            save.SetMusicPlaying(loop);
            save.GetMusicBlock() = loop ? block : CScriptBlock();
        }
        else if ((name == "print" || name == "font" || name == "indent") && !replay)
        {
            save.PageRecords().messages[m_messageLayer].push_back(block);
        }
    }

private:
    // What restoring a game asks of the stage, the text layers and the backlog, recorded in ran; the backlog's
    // pages and the attached message layers are the engine's lists.
    class CRestoreStage : public CPassingStage
    {
    public:
        CRestoreStage(CSaveTestEngine &engine, std::unique_ptr<IEngineStage> next)
            : CPassingStage(std::move(next)), m_engine(engine)
        {}

        void SelectMessageLayer(const std::string &name, int mode) override
        {
            m_engine.ran.push_back("select \"" + name + "\" " + std::to_string(mode));
        }
        void SetMessageLayerFont(const CFontProperty &font) override
        {
            m_engine.ran.push_back("font size " + std::to_string(font.m_size));
        }
        void ReplayPageTweens(const std::string &layer, bool hidden) override
        {
            m_engine.ran.push_back("page \"" + layer + "\" " + (hidden ? "hidden" : "shown"));
        }
        void HideRootLayer(const std::string &path) override { m_engine.ran.push_back("hide " + path); }
        std::vector<std::string> GetAttachedMessageLayers() override { return m_engine.attached; }
        void WriteBacklog(CSerializer &archive, uint32_t id) override
        {
            archive.WriteContainer(m_engine.backlogPages, id);
        }
        void ReadBacklog(CSerializer &archive, uint32_t id, bool replace) override
        {
            std::vector<std::string> pages;
            archive.ReadContainer(pages, id);
            if (replace)
                m_engine.backlogPages = pages;
        }

    private:
        CSaveTestEngine &m_engine;
    };
};

// A game directory as the current directory, with "save" below it as the save directory, and a save-test
// engine that logs every line (debug mode 2, level 3) also across the reboot of a load.
class SaveTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        std::filesystem::create_directories(SavePath());
        CDynamicVariables &board = *CDynamicVariables::GetInstance();
        board.SetString("GameDataPath", m_directory.Path());
        board.SetString("SaveDataPath", SavePath());
        board.SetString("ini.Boot", "main.iet");
        board.SetInt("ini.DebugMode", 2);
        board.SetInt("ini.DebugLevel", 3);
        ReplaceEngine();
    }

    void TearDown() override
    {
        EngineTest::TearDown();
        CDynamicVariables::ReleaseInstance();
    }

    std::unique_ptr<CSaveTestEngine> MakeEngine()
    {
        auto engine = std::make_unique<CSaveTestEngine>();
        engine->GetServices().scenarioStore.GetMacroFiles() = {"macro.iet"};
        engine->GetServices().log.SetDebugMode(2);
        engine->GetServices().log.SetDebugLevel(TRACE);
        return engine;
    }
    // A new engine in place of the fixture's, as after a restart of the game.
    void ReplaceEngine()
    {
        auto engine = MakeEngine();
        m_saveEngine = engine.get();
        m_engine = std::move(engine);
    }

    CSaveTestEngine &Engine() { return *m_saveEngine; }
    CSaveData &Save() { return *m_saveEngine->GetServices().saveData; }
    CTavmereVariables &Variables() { return m_saveEngine->GetVariables(); }

    std::string SavePath() const { return m_directory.Path() + "/save"; }

    // The bytes of a file below the save directory ("" when it is missing).
    std::string ReadSave(const std::string &name) const { return testing::ReadFileBytes(SavePath() + "/" + name); }
    void WriteSave(const std::string &name, const std::string &bytes) const
    {
        testing::WriteFileBytes(SavePath() + "/" + name, bytes);
    }
    bool SaveExists(const std::string &name) const { return std::filesystem::exists(SavePath() + "/" + name); }

    // Writes main.iet, boots into it and runs until the scenario waits or ends.
    void Play(const std::string &main)
    {
        Write("main.iet", main);
        ASSERT_FALSE(m_engine->Boot());
        Run();
    }

    CSaveTestEngine *m_saveEngine = nullptr;
};

} // namespace test
} // namespace tavmere
