// What the "var" tag's engine-state, screen and font queries read of the engine, gathered by the engine from the
// parts of it that are attached.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tavmere
{

class CSoundManager;
class CTavmereLayer;

// What the engine-state, screen and font queries read. Each source is empty while the part of the engine it
// comes from is missing; the queries then answer as for "none".
struct CVarSources
{
    // The stage: its screen size, whether the game window is full-screen, its root layer set.
    bool hasStage = false;
    int screenWidth = 0;
    int screenHeight = 0;
    bool fullscreen = false;
    std::shared_ptr<CTavmereLayer> rootLayer;
    // The text width and height of the current message layer; false when there is none.
    std::function<bool(int &width, int &height)> messageTextExtent;
    // The replay records of a message layer's current page as comma lists: the text-property sets in force
    // when the page began (bottom of the stack first), then the recorded blocks; false when the records hold
    // no block list for that layer.
    std::function<bool(const std::string &layer, std::vector<std::string> &fonts, std::vector<std::string> &blocks)>
        messageRecords;
    // The backlog: how many pages it keeps, and one page's text-property sets and blocks as comma lists.
    int backlogPages = 0;
    std::function<void(int page, std::vector<std::string> &fonts, std::vector<std::string> &blocks)> backlogPage;
    // The music and sound-effect managers, the music's sound id and the sound-effect ids.
    const CSoundManager *bgm = nullptr;
    int bgmId = 0;
    const CSoundManager *se = nullptr;
    const std::map<std::string, int> *seIds = nullptr;
    // Appends the installed TrueType face names of the Japanese character set, vertical ("@") faces included,
    // each once; fixed-pitch faces only when asked.
    std::function<void(std::vector<std::string> &faces, bool fixedPitchOnly)> fontFaces;
};

} // namespace tavmere
