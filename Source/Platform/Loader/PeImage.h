/*
 * Describes the bytes of a 32-bit PE image as constants and plain structures, with no code that
 * walks them. A reader goes from the offset at 0x3C to the NT headers, then to the section table,
 * and through DataDirectory to exports, imports and relocations. Fields called VirtualAddress or
 * AddressOf hold offsets from the place where the image is loaded, not pointers. The assertions at
 * the end hold the structures to their size in the file.
 */
#pragma once
// The 32-bit PE image format as the system loader reads it: the headers, the
// section table and the three data directories an in-memory loader walks.
// All fields are little-endian; read them with memcpy, images are not aligned.
#include <cstddef>
#include <cstdint>

constexpr std::uint16_t IMAGE_DOS_SIGNATURE           = 0x5A4D;       // "MZ"
constexpr std::uint32_t IMAGE_NT_SIGNATURE            = 0x00004550;   // "PE\0\0"
// Check Magic before using IMAGE_OPTIONAL_HEADER32: a 64-bit header has a wider ImageBase, so the
// later fields sit elsewhere.
constexpr std::uint16_t IMAGE_NT_OPTIONAL_HDR32_MAGIC = 0x10B;
constexpr std::uint16_t IMAGE_NT_OPTIONAL_HDR64_MAGIC = 0x20B;
constexpr std::uint32_t IMAGE_DOS_LFANEW_OFFSET       = 0x3C;         // u32: where "PE\0\0" sits

constexpr std::uint16_t IMAGE_FILE_DLL                = 0x2000;

constexpr std::uint32_t IMAGE_NUMBEROF_DIRECTORY_ENTRIES = 16;
// These three are indexes into DataDirectory.
constexpr std::uint32_t IMAGE_DIRECTORY_ENTRY_EXPORT     = 0;
constexpr std::uint32_t IMAGE_DIRECTORY_ENTRY_IMPORT     = 1;
constexpr std::uint32_t IMAGE_DIRECTORY_ENTRY_BASERELOC  = 5;

constexpr std::uint32_t IMAGE_SCN_MEM_NOT_CACHED      = 0x04000000;
constexpr std::uint32_t IMAGE_SCN_MEM_SHARED          = 0x10000000;
constexpr std::uint32_t IMAGE_SCN_MEM_EXECUTE         = 0x20000000;
constexpr std::uint32_t IMAGE_SCN_MEM_READ            = 0x40000000;
constexpr std::uint32_t IMAGE_SCN_MEM_WRITE           = 0x80000000;

// In an import thunk this bit selects import by ordinal, with the number in the low 16 bits:
// 0x80000007 asks for ordinal 7. Without it the thunk is the offset of a hint and a name.
constexpr std::uint32_t IMAGE_ORDINAL_FLAG32          = 0x80000000;

// The type is the top 4 bits of a relocation entry, the low 12 the offset in the page: 0x3123 is
// HIGHLOW at 0x123. ABSOLUTE entries are padding and change nothing.
constexpr std::uint16_t IMAGE_REL_BASED_ABSOLUTE      = 0;
constexpr std::uint16_t IMAGE_REL_BASED_HIGH          = 1;
constexpr std::uint16_t IMAGE_REL_BASED_LOW           = 2;
constexpr std::uint16_t IMAGE_REL_BASED_HIGHLOW       = 3;
// Takes two entries; the second holds the low half of the address and must not be read as a
// relocation itself.
constexpr std::uint16_t IMAGE_REL_BASED_HIGHADJ       = 4;

struct IMAGE_FILE_HEADER {
    std::uint16_t Machine;
    std::uint16_t NumberOfSections;
    std::uint32_t TimeDateStamp;
    std::uint32_t PointerToSymbolTable;
    std::uint32_t NumberOfSymbols;
    // The section table starts this many bytes after the file header, which need not equal
    // sizeof(IMAGE_OPTIONAL_HEADER32).
    std::uint16_t SizeOfOptionalHeader;
    std::uint16_t Characteristics;
};

struct IMAGE_DATA_DIRECTORY {
    std::uint32_t VirtualAddress;
    std::uint32_t Size;
};

struct IMAGE_OPTIONAL_HEADER32 {
    std::uint16_t Magic;
    std::uint8_t  MajorLinkerVersion;
    std::uint8_t  MinorLinkerVersion;
    std::uint32_t SizeOfCode;
    std::uint32_t SizeOfInitializedData;
    std::uint32_t SizeOfUninitializedData;
    std::uint32_t AddressOfEntryPoint;
    std::uint32_t BaseOfCode;
    std::uint32_t BaseOfData;
    // The preferred address. Loaded elsewhere, the difference is added at each relocated place.
    std::uint32_t ImageBase;
    std::uint32_t SectionAlignment;
    std::uint32_t FileAlignment;
    std::uint16_t MajorOperatingSystemVersion;
    std::uint16_t MinorOperatingSystemVersion;
    std::uint16_t MajorImageVersion;
    std::uint16_t MinorImageVersion;
    std::uint16_t MajorSubsystemVersion;
    std::uint16_t MinorSubsystemVersion;
    std::uint32_t Win32VersionValue;
    std::uint32_t SizeOfImage;
    std::uint32_t SizeOfHeaders;
    std::uint32_t CheckSum;
    std::uint16_t Subsystem;
    std::uint16_t DllCharacteristics;
    std::uint32_t SizeOfStackReserve;
    std::uint32_t SizeOfStackCommit;
    std::uint32_t SizeOfHeapReserve;
    std::uint32_t SizeOfHeapCommit;
    std::uint32_t LoaderFlags;
    // May be below 16; directories from this index on are not present.
    std::uint32_t NumberOfRvaAndSizes;
    IMAGE_DATA_DIRECTORY DataDirectory[IMAGE_NUMBEROF_DIRECTORY_ENTRIES];
};

// "PE\0\0", the file header, the optional header.
struct IMAGE_NT_HEADERS32 {
    std::uint32_t           Signature;
    IMAGE_FILE_HEADER       FileHeader;
    IMAGE_OPTIONAL_HEADER32 OptionalHeader;
};

struct IMAGE_SECTION_HEADER {
    // Padded with zeros, but without a terminator when the name fills all 8 bytes.
    std::uint8_t  Name[8];
    // When larger than SizeOfRawData the rest is zero: 0x1800 against 0x1000 leaves 0x800 zero
    // bytes.
    std::uint32_t VirtualSize;
    std::uint32_t VirtualAddress;
    std::uint32_t SizeOfRawData;
    std::uint32_t PointerToRawData;
    std::uint32_t PointerToRelocations;
    std::uint32_t PointerToLinenumbers;
    std::uint16_t NumberOfRelocations;
    std::uint16_t NumberOfLinenumbers;
    std::uint32_t Characteristics;
};

// The table has no count; an all-zero descriptor ends it.
struct IMAGE_IMPORT_DESCRIPTOR {
    std::uint32_t OriginalFirstThunk;   // names; 0 in old images, which keep them in FirstThunk
    std::uint32_t TimeDateStamp;        // not 0: bound already
    std::uint32_t ForwarderChain;
    std::uint32_t Name;
    std::uint32_t FirstThunk;           // the addresses are written here
};

struct IMAGE_BASE_RELOCATION {
    std::uint32_t VirtualAddress;       // the page
    // A block of 12 bytes holds (12 - 8) / 2 = 2 entries, and the next block starts 12 bytes on.
    std::uint32_t SizeOfBlock;          // with this header; u16 entries follow
};

struct IMAGE_EXPORT_DIRECTORY {
    std::uint32_t Characteristics;
    std::uint32_t TimeDateStamp;
    std::uint16_t MajorVersion;
    std::uint16_t MinorVersion;
    std::uint32_t Name;
    std::uint32_t Base;                 // the ordinal of AddressOfFunctions[0]
    std::uint32_t NumberOfFunctions;
    std::uint32_t NumberOfNames;
    std::uint32_t AddressOfFunctions;
    std::uint32_t AddressOfNames;
    // Runs parallel to AddressOfNames. Its u16 values index AddressOfFunctions directly, without
    // Base added.
    std::uint32_t AddressOfNameOrdinals;
};

// The structures are copied straight from image bytes, so a changed or padded field would shift
// everything behind it.
static_assert(sizeof(IMAGE_FILE_HEADER) == 20);
static_assert(sizeof(IMAGE_OPTIONAL_HEADER32) == 224);
static_assert(offsetof(IMAGE_OPTIONAL_HEADER32, ImageBase) == 28);
static_assert(offsetof(IMAGE_OPTIONAL_HEADER32, SizeOfImage) == 56);
static_assert(offsetof(IMAGE_OPTIONAL_HEADER32, NumberOfRvaAndSizes) == 92);
static_assert(sizeof(IMAGE_NT_HEADERS32) == 248);
static_assert(offsetof(IMAGE_NT_HEADERS32, OptionalHeader) == 24);
static_assert(sizeof(IMAGE_SECTION_HEADER) == 40);
static_assert(sizeof(IMAGE_IMPORT_DESCRIPTOR) == 20);
static_assert(sizeof(IMAGE_BASE_RELOCATION) == 8);
static_assert(sizeof(IMAGE_EXPORT_DIRECTORY) == 40);
