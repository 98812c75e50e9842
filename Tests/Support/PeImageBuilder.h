#pragma once
// Synthetic 32-bit PE images for the loader's tests, laid out as a linker
// would: headers in the first 0x400 bytes, sections 0x1000 apart in memory
// and 0x200-aligned in the file, then the import, export and relocation
// tables in sections of their own.
#include "Foundation/Types.h"
#include "Platform/Loader/PeImage.h"

#include <string>
#include <vector>

class CPeImageBuilder {
public:
    static constexpr u32 PE_OFFSET = 0x80;
    static constexpr u32 SECTION_TABLE = PE_OFFSET + sizeof(IMAGE_NT_HEADERS32);
    static constexpr u32 HEADERS_SIZE = 0x400;

    u32             AddSection(const char* name, u32 characteristics, std::vector<u8> data);   // its RVA
    // A name "#7" imports ordinal 7.
    void            AddImport(const std::string& module, const std::vector<std::string>& names);
    void            AddExport(const std::string& name, u32 rva);          // "" exports by ordinal only
    void            AddRelocation(u32 rva, u16 type, u16 following = 0);   // type 4 takes a second entry
    std::vector<u8> Build();

    // After Build.
    u32             ImportSlot(size_t import, size_t entry) const;        // RVA of a FirstThunk entry
    u32             ImportName(size_t import, size_t entry) const;        // what that entry held in the file
    u32             FileOffset(u32 rva) const;                            // 0 when not in a section
    u32             DirectoryRva(u32 index) const;

    u32             imageBase = 0x10000000;
    u16             magic = IMAGE_NT_OPTIONAL_HDR32_MAGIC;
    u16             characteristics = IMAGE_FILE_DLL | 0x0102;            // DLL, executable, 32-bit
    u32             entryRva = 0;
    u32             exportBase = 1;
    bool            separateNames = true;                                 // names in OriginalFirstThunk
    u32             importTimeStamp = 0;

private:
    struct Section {
        std::string     name;
        u32             characteristics;
        std::vector<u8> data;
        u32             rva = 0;
        u32             fileOffset = 0;
    };
    struct Import {
        std::string              module;
        std::vector<std::string> names;
        u32                      slots = 0;      // FirstThunk RVA
        std::vector<u32>         thunks;
    };
    struct Export {
        std::string name;
        u32         rva;
    };
    struct Relocation {
        u32 rva;
        u16 type;
        u16 following;
    };

    u32             NextRva() const;
    void            BuildImports();
    void            BuildExports();
    void            BuildRelocations();

    std::vector<Section>    sections;
    std::vector<Import>     imports;
    std::vector<Export>     exports;
    std::vector<Relocation> relocations;
    IMAGE_DATA_DIRECTORY    directories[IMAGE_NUMBEROF_DIRECTORY_ENTRIES] = {};
};

void Poke16(std::vector<u8>& image, u32 offset, u16 value);
void Poke32(std::vector<u8>& image, u32 offset, u32 value);
u32  Peek32(const std::vector<u8>& image, u32 offset);
