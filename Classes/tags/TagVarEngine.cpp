// Functions of the "var" tag that read the engine's state into variables: the current message layer's text
// extent, a message layer's recorded tags, the backlog's pages, layer properties and the state of the music
// and sound effects. They change nothing and report nothing.
#include "graphics/CTavmereLayer.h"
#include "graphics/IDisplayObject.h"
#include "graphics/LayerProperties.h"
#include "sound/CSoundManager.h"
#include "tags/TagVar.h"

namespace tavmere
{

namespace
{

// The ten fields of a layer record, in their order, under prefix + field name.
void StoreLayerFields(CVarCall &call, const std::string &base, CLayerSet &layer)
{
    const std::shared_ptr<IDisplayObject> shown = layer.PeekBackProperties();
    if (!shown)
    {
        return;
    }
    const IDisplayObject &object = *shown;
    const struct
    {
        const char *name;
        int value;
    } fields[] = {
        {"left", object.GetX()},
        {"top", object.GetY()},
        {"width", object.GetWidth()},
        {"height", object.GetHeight()},
        {"alpha", object.GetAlpha()},
        {"xscale", FixedToPercent(object.GetXScale())},
        {"yscale", FixedToPercent(object.GetYScale())},
        {"rotate", object.GetRotate()},
        {"layermode", static_cast<int>(object.GetLayerMode())},
        {"visible", object.GetVisible() ? 1 : 0},
    };
    for (const auto &field : fields)
    {
        call.SetFieldInt(base + field.name, field.value);
    }
}

// The three fields of a sound id: an id the manager does not know (or no manager) plays nothing, with gain -1
// and pan 0.
void StoreSoundFields(CVarCall &call, const std::string &base, const CSoundManager *manager, int id)
{
    call.SetFieldInt(base + "playing", manager != nullptr ? static_cast<int>(manager->GetState(id)) : 0);
    call.SetFieldInt(base + "gain", manager != nullptr ? manager->GetGain(id) : -1);
    call.SetFieldInt(base + "pan", manager != nullptr ? manager->GetPan(id) : 0);
}

// N.0 ... = the property sets (with allFonts), then the blocks, in one numbering; N.size = their count.
void StoreTagList(CVarCall &call, bool allFonts, std::vector<std::string> &fonts,
                  const std::vector<std::string> &blocks)
{
    if (!allFonts)
    {
        fonts.clear();
    }
    fonts.insert(fonts.end(), blocks.begin(), blocks.end());
    call.SetList(fonts);
}

} // namespace

void VarGetMessageLayerWidth(CVarCall &call)
{
    int width = 0, height = 0;
    if (call.GetSources().messageTextExtent && call.GetSources().messageTextExtent(width, height))
    {
        call.SetInt(width);
    }
}

void VarGetMessageLayerHeight(CVarCall &call)
{
    int width = 0, height = 0;
    if (call.GetSources().messageTextExtent && call.GetSources().messageTextExtent(width, height))
    {
        call.SetInt(height);
    }
}

// Without "id" the records of the layer named "" are read: the message layer a game starts with.
void VarGetMessageTags(CVarCall &call)
{
    std::vector<std::string> fonts, blocks;
    const CVarSources &sources = call.GetSources();
    if (!sources.messageRecords || !sources.messageRecords(call.Get("id"), fonts, blocks))
    {
        return;
    }
    StoreTagList(call, call.IsOn("allfont"), fonts, blocks);
}

void VarGetBacklogSize(CVarCall &call)
{
    call.SetInt(call.GetSources().backlogPages);
}

// Page 0 is the oldest page kept.
void VarGetBacklogTags(CVarCall &call)
{
    const CVarSources &sources = call.GetSources();
    const int page = call.GetInt("page");
    if (page < 0 || page >= sources.backlogPages || !sources.backlogPage)
    {
        return;
    }
    std::vector<std::string> fonts, blocks;
    sources.backlogPage(page, fonts, blocks);
    StoreTagList(call, call.IsOn("allfont"), fonts, blocks);
}

// With "id", one layer by its dotted path; without, every layer of the prepared tree under N.0, N.1 ... or,
// with style "map", under N.path. The layers come in the order of their paths.
void VarGetLayerInfo(CVarCall &call)
{
    const std::shared_ptr<CTavmereLayer> &root = call.GetSources().rootLayer;
    if (!root)
    {
        return;
    }
    if (call.Has("id"))
    {
        if (const std::shared_ptr<CLayerSet> layer = root->GetChild(call.Get("id")))
        {
            StoreLayerFields(call, std::string(), *layer);
        }
        return;
    }
    const bool byName = call.Has("style") && call.Get("style") == "map";
    CTavmereLayer::LayerMap layers;
    root->CollectLayers(std::string(), layers);
    call.SetFieldInt("size", static_cast<int>(layers.size()));
    int index = 0;
    for (const auto &entry : layers)
    {
        const std::string key = (byName ? entry.first : std::to_string(index)) + ".";
        call.SetFieldString(key + "id", entry.first);
        StoreLayerFields(call, key, *entry.second);
        ++index;
    }
}

// Without "id": the music, then N.size and each sound effect by the order of its id text. With "id": that sound
// effect; an id that is not playing stores only N.playing = 0.
void VarGetSoundInfo(CVarCall &call)
{
    const CVarSources &sources = call.GetSources();
    if (call.Has("id"))
    {
        const auto found = sources.seIds != nullptr ? sources.seIds->find(call.Get("id"))
                                                    : std::map<std::string, int>::const_iterator();
        if (sources.seIds == nullptr || found == sources.seIds->end())
        {
            call.SetFieldInt("playing", 0);
            return;
        }
        StoreSoundFields(call, std::string(), sources.se, found->second);
        return;
    }
    StoreSoundFields(call, std::string(), sources.bgm, sources.bgmId);
    call.SetFieldInt("size", sources.seIds != nullptr ? static_cast<int>(sources.seIds->size()) : 0);
    if (sources.seIds == nullptr)
    {
        return;
    }
    int index = 0;
    for (const auto &entry : *sources.seIds)
    {
        const std::string base = std::to_string(index) + ".";
        call.SetFieldString(base + "id", entry.first);
        StoreSoundFields(call, base, sources.se, entry.second);
        ++index;
    }
}

} // namespace tavmere
