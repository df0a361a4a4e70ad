// What the backlog asks of the engine that owns it: replaying the voice of a clicked voice link, and where the
// game picture lies in the back buffer, which the scrolling column needs to know which pages meet the screen.
#pragma once

namespace tavmere
{

class CScriptBlock;

class IBackLogHost
{
public:
    // The back buffer's size in pixels and the distances of the game picture from its left and top edges (the
    // margins of a letterboxed picture; the right and bottom margins are taken to be the same).
    struct CScreenArea
    {
        int width = 0;
        int height = 0;
        float offsetX = 0.0f;
        float offsetY = 0.0f;
    };

    virtual ~IBackLogHost() = default;

    // Plays the sound that a recorded "voice" block names (its "id", "file" and sound parameters) the way the
    // sound-effect tags play it on a replay: the sound starts and nothing is recorded for save data. A missing or
    // unsupported file is the player's to report; the backlog reports nothing.
    virtual void ReplayVoice(const CScriptBlock &voiceBlock) = 0;

    // Read once per update of the scrolling column.
    virtual CScreenArea GetScreenArea() = 0;
};

} // namespace tavmere
