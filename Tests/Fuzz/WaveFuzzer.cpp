// Arbitrary bytes as a WAVE sample for the audio stand-in: parsing either
// gives frames of the format it read or an error code, and playing them
// back reads every frame once.
#include "Platform/Audio/WaveSample.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    DWORD error = BASS_OK;
    std::shared_ptr<const CWaveSample> sample = CWaveSample::Parse(data, size, &error);
    if (!sample) {
        if (error == BASS_OK)
            __builtin_trap();   // a refusal always says why
        return 0;
    }
    CSampleSource source(sample);
    std::vector<std::int16_t> out(4096 * source.GetChannels());
    std::uint64_t frames = 0;
    while (const std::size_t read = source.Read(out.data(), 4096))
        frames += read;
    if (frames != source.GetLength() || !source.Seek(frames / 2))
        __builtin_trap();
    return 0;
}
