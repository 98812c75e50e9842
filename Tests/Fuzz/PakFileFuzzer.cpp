// Arbitrary bytes as a pack: opening and loading every entry must stay inside them.
#include "Foundation/PakFile.h"
#include "Platform/Resources/Resources.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The input is the only resource in the table, found although the names differ in case.
    const ResourceEntry entries[] = {{"RAW", "FUZZ.PAK", data, data + size}};
    const ResourceTable table{entries, 1};
    SetResourceTableForTest(&table);
    {
        // The inner block ends the pack before the table that gives it its bytes is taken away.
        CPakFile pack;
        if (pack.Open("fuzz.pak")) {
            std::string name;
            for (u32 i = 0; i < pack.GetEntryCount(); ++i) {
                pack.GetEntryName(i, name);
                // A null entry is one that did not load and needs no freeing.
                if (u8* entry = pack.LoadEntry(name.c_str()))
                    pack.FreeEntry(entry);
            }
        }
    }
    SetResourceTableForTest(nullptr);
    return 0;
}
