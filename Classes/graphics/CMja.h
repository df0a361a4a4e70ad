// ".mja" frame animations: a movie of JPEG frames, each optionally followed by a greyscale JPEG that becomes
// its alpha, played into one surface at the file's frame rate. Only the frame table stays in memory; every
// update reads and decodes one frame from the open file.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace tavmere
{

class CFile;
class CJpg;
class ISurface;

class CMja
{
public:
    // Frames of one movie: more records than this are taken for a damaged file (over four hours at 60 fps).
    static constexpr uint32_t MAX_FRAMES = 1u << 20;

    // Movies alive at once (each holds its file and its decoder): movie layers are refused past this, so that
    // they cannot take the descriptors and the memory the rest of the game needs.
    static constexpr int MAX_MOVIES = 64;

    CMja();
    virtual ~CMja();
    // The movies alive now (animations and movie files alike).
    static int GetLiveCount();

    CMja(const CMja &) = delete;
    CMja &operator=(const CMja &) = delete;

    // Reads the header and indexes the frame records of the file (positioned at its start), then decodes frame 0
    // into the target. True on failure: a wrong signature or a missing frame rate (silently, the caller reports
    // the file as unsupported), or a damaged frame table (logged); the movie then does not play.
    virtual bool Open(const std::shared_ptr<ISurface> &target, const std::shared_ptr<CFile> &file, bool loop);
    // Once per drawn frame: the first call after opening starts the clock, later ones decode the frame of the
    // elapsed time. At the last frame a looping movie restarts its clock and any other stops for good.
    virtual void Update();
    virtual bool IsPlaying() const { return m_frameDuration != 0.0f; }
    // Stops for good and lets go of the file and the decoder: the movie no longer counts among the live ones.
    // The target keeps the picture shown last (a deleted layer may stay on screen until the next flip).
    virtual void Release();
    // Decodes one frame (with its mask) into the target; a frame that does not decode leaves the target as the
    // decoder left it. Indexes past the table are ignored.
    void DecodeFrame(unsigned index);

    size_t GetFrameCount() const { return m_frames.size(); }
    float GetFrameDuration() const { return m_frameDuration; }

private:
    struct CFrame
    {
        uint32_t offset;     // file position of the frame's JPEG data
        uint32_t length;     // bytes of the frame's JPEG data
        uint32_t maskLength; // bytes of the mask's JPEG data, 0 without masks
    };

    bool IndexFrames();
    void Stop();
    // Leaves the live count once (at the release or at destruction, whichever comes first).
    void Uncount();
    bool m_counted = true;

    std::shared_ptr<CJpg> m_decoder;
    std::shared_ptr<ISurface> m_target;
    std::shared_ptr<CFile> m_file;
    uint8_t m_flags = 0;
    std::vector<CFrame> m_frames;
    bool m_loop = false;
    uint32_t m_startTime = 0;     // clock value at which the current cycle started; 0: not started
    float m_frameDuration = 0.0f; // milliseconds per frame; 0: not playing
    std::vector<uint8_t> m_frameBuffer;
    std::vector<uint8_t> m_maskBuffer;
};

} // namespace tavmere
