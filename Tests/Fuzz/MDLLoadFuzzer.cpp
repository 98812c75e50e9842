// Arbitrary bytes as an older single-block model (".mdl") through the whole load.
#include "Fuzz/ModelLoadFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return FuzzModelLoad("fuzz.mdl", data, size);
}
