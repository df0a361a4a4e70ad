// One second of output (44.1 kHz stereo) mixed from 32 looping 16-bit stereo buffers with volume and pan, half of
// them at 22.05 kHz and half at 48 kHz, in the device's 1024-frame blocks.
#include "platform/AudioMixer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace tavmere::platform;

namespace
{

void MixThirtyTwoStreams(benchmark::State &state)
{
    auto mixer = std::make_shared<CAudioMixer>(44100);
    std::vector<std::shared_ptr<CAudioMixer::CBuffer>> buffers;
    for (int i = 0; i < 32; ++i)
    {
        AUDIO_FORMAT format;
        format.frequency = i % 2 == 0 ? 22050 : 48000;
        format.bitsPerSample = 16;
        format.channels = 2;
        // Two seconds of a tone per buffer, different for each.
        std::vector<int16_t> samples(static_cast<size_t>(format.frequency) * 2 * 2);
        for (size_t f = 0; f < samples.size() / 2; ++f)
        {
            const double value = 3000.0 * std::sin(static_cast<double>(f) * (0.01 + 0.001 * i));
            samples[2 * f] = static_cast<int16_t>(value);
            samples[2 * f + 1] = static_cast<int16_t>(-value);
        }
        auto buffer = mixer->CreateBuffer(format, static_cast<uint32_t>(samples.size() * 2));
        buffer->Write(0, samples.data(), static_cast<uint32_t>(samples.size() * 2));
        buffer->SetVolume(-600 - 50 * i);
        buffer->SetPan(-3000 + 200 * i);
        buffer->SetCurrentPosition(static_cast<uint32_t>(i * 4000));
        buffer->Play(true);
        buffers.push_back(buffer);
    }
    constexpr uint32_t kBlock = 1024;
    std::vector<int16_t> out(kBlock * 2);
    for (auto _ : state)
    {
        for (uint32_t done = 0; done < 44100; done += kBlock)
        {
            mixer->Mix(out.data(), std::min(kBlock, 44100 - done));
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel("per second of output");
}

} // namespace

BENCHMARK(MixThirtyTwoStreams)->Unit(benchmark::kMillisecond);
