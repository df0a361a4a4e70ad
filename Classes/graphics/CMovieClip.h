// A movie file (any container and codec the movie decoder takes) played into one surface the way an ".mja"
// animation is: the movie layers of the "video" tag show either. It keeps its own clock from the first update,
// shows the picture whose time has come, and at the end loops or stops on its last picture. Its sound is not
// played: a movie layer is a moving picture among the others.
#pragma once

#include "graphics/CMja.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tavmere
{

namespace platform
{
class CVideoDecoder;
}

class CMovieClip : public CMja
{
public:
    CMovieClip();
    ~CMovieClip() override;

    // Opens the movie from the file (from its start) and shows its first picture in the target, made the movie's
    // size. True when the file is no movie the decoder takes or holds no picture (the reason is logged as a trace).
    bool Open(const std::shared_ptr<ISurface> &target, const std::shared_ptr<CFile> &file, bool loop) override;
    void Update() override;
    bool IsPlaying() const override { return m_playing; }
    void Release() override;

private:
    // Decodes the picture after the shown one; false at the end of the movie.
    bool DecodeNext();
    void Present();
    // The movie from its start again (looping); false when it cannot be read again.
    bool Restart();

    std::unique_ptr<platform::CVideoDecoder> m_decoder;
    std::shared_ptr<ISurface> m_target;
    std::shared_ptr<CFile> m_file;
    bool m_loop = false;
    bool m_playing = false;
    // Clock value at which the current cycle started; 0: not started.
    uint32_t m_startTime = 0;
    int64_t m_firstTime = 0;
    bool m_hasNext = false;
    int64_t m_nextTime = 0;
    int64_t m_shownTime = 0;
    std::vector<uint8_t> m_scratch;
};

} // namespace tavmere
