#pragma once
// A RIFF WAVE file decoded into 16-bit frames, and a source that plays it.
// Several playbacks share one decoded sample.
#include "Platform/Audio/AudioSource.h"
#include "Platform/Audio/Bass.h"
#include <memory>
#include <vector>

class CWaveSample {
public:
    // PCM 8, 16, 24 or 32 bits, or 32-bit float; mono or stereo. Null with *error set otherwise.
    static std::shared_ptr<const CWaveSample> Parse(const std::uint8_t* data, std::size_t size, DWORD* error);

    std::uint32_t       rate = 0;
    std::uint32_t       channels = 0;
    std::vector<std::int16_t> frames;   // interleaved
};

class CSampleSource : public CAudioSource {
public:
    explicit            CSampleSource(std::shared_ptr<const CWaveSample> sample) : sample(std::move(sample)) {}

    std::size_t         Read(std::int16_t* out, std::size_t count) override;
    bool                Seek(std::uint64_t frame) override;
    std::uint64_t       GetLength() const override { return sample->frames.size() / sample->channels; }
    std::uint32_t       GetRate() const override { return sample->rate; }
    std::uint32_t       GetChannels() const override { return sample->channels; }

private:
    std::shared_ptr<const CWaveSample> sample;
    std::uint64_t       cursor = 0;     // frames
};
