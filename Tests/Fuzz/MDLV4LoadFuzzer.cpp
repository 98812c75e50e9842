// Arbitrary bytes as a chunked model (".keldamdl4") through the whole load.
#include "Fuzz/ModelLoadFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return FuzzModelLoad("fuzz.keldamdl4", data, size);
}
