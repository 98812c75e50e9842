// Arbitrary bytes as a chunk file, walked as the model loader walks it: own
// data first (read as strings while it lasts), then every child. A damaged
// file may end in Error, never in a fault, a hang or a huge allocation.
#include "Foundation/Log.h"
#include "Platform/Resources/Resources.h"
#include "Scene/ChunkFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void Walk(CChunkFile& f, u32 index)
{
    if (f.ReadChunk(index) == CHUNK_NONE)
        return;
    std::string text;
    while (f.GetBytesLeft() >= 4)
        f.ReadString(text);
    for (u32 i = 0; i < f.GetChildCount(); ++i)
        Walk(f, i);
    f.CloseChunk();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const ResourceEntry entries[] = {{"RAW", "FUZZ.KELDAMDL4", data, data + size}};
    const ResourceTable table{entries, 1};
    SetResourceTableForTest(&table);
    try {
        CChunkFile f("fuzz.keldamdl4");
        Walk(f, 0);
    } catch (const CUserException&) {
    }
    ClearErrorForTest();
    SetResourceTableForTest(nullptr);
    return 0;
}
