// Arbitrary bytes as module music for the audio stand-in: loading either
// finds a song or gives an error code; a song found renders its first
// second, seeks into its middle and renders on from there, with or without
// volume ramping as the first byte says.
#include "Fuzz/FuzzSupport.h"
#include "Platform/Audio/ModuleSource.h"

#include <cstdint>

// Half the show's rate: a second renders in half the time.
constexpr std::uint32_t RATE = 22050;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    DWORD error = BASS_OK;
    const bool ramping = size > 0 && (data[0] & 1);
    if (std::unique_ptr<CModuleSource> source = CModuleSource::Open(data, size, RATE, ramping, &error))
        PlayAround(*source);
    return 0;
}
