// Arbitrary bytes as an MPEG audio stream for the audio stand-in: opening
// either finds a stream or gives an error code; a stream found decodes its
// first second, seeks into its middle and decodes on from there.
#include "Fuzz/FuzzSupport.h"
#include "Platform/Audio/Mp3Source.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    DWORD error = BASS_OK;
    if (std::unique_ptr<CMp3Source> source = CMp3Source::Open(data, size, &error))
        PlayAround(*source);
    return 0;
}
