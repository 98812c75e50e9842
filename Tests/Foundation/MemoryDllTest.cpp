/*
 * Tests a loader that maps 32-bit PE images from memory, and its second path for native libraries.
 * A test assembles an image with CPeImageBuilder, may overwrite a field in it, loads it and then
 * reads the mapped bytes at their RVAs. Imports resolve against tables the test registers
 * beforehand, and entry points go to a hook that records the call instead of running code. The
 * hook and the log callback write to globals which the fixture clears. Tests that need relocation
 * first occupy the preferred base, as an image that gets its base is left unrelocated.
 */
#include "Foundation/Log.h"
#include "Foundation/MemoryDll.h"
#include "Platform/Jpeg/Ijl.h"
#include "Platform/Loader/Loader.h"
#include "Support/PeImageBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Offset of the optional header within the file bytes; adding offsetof of a field gives the place
// to overwrite before loading.
constexpr u32 OPTIONAL_AT = CPeImageBuilder::PE_OFFSET + offsetof(IMAGE_NT_HEADERS32, OptionalHeader);
constexpr u32 DATA = IMAGE_SCN_MEM_READ | IMAGE_SCN_MEM_WRITE;
constexpr u32 CODE = IMAGE_SCN_MEM_READ | IMAGE_SCN_MEM_EXECUTE;
// Binds the import descriptors that are marked as already bound too; with flags of 0 those are
// skipped.
constexpr u32 LOAD_FLAGS = IMG_LOAD_BIND_ALL;

// One entry point call as the loader made it. Addresses are 32 bits wide, so tests narrow the
// mapped base before comparing.
struct EntryCall {
    DWORD entry, base, reason;
};
std::vector<EntryCall> g_entryCalls;
// The answer RecordEntry gives for the DLL; 0 makes an attach fail unless the load ignores the
// result.
BOOL g_entryResult = 1;

// The return value and *result are separate things: returning true reports that the call took
// place, while *result holds what the entry point answered.
bool RecordEntry(DWORD entry, DWORD base, DWORD reason, BOOL* result)
{
    g_entryCalls.push_back({entry, base, reason});
    *result = g_entryResult;
    return true;
}

std::vector<std::string> g_logged;
void KeepLogLine(const char* text) { g_logged.emplace_back(text); }

// Lays the words out low byte first, as PE data is stored: 0x00001234 becomes 34 12 00 00.
std::vector<u8> Words(std::initializer_list<u32> values)
{
    std::vector<u8> bytes;
    for (u32 value : values)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(u8(value >> shift));
    return bytes;
}

u32 Read32(const void* base, u32 rva)
{
    u32 value = 0;
    // Copied rather than dereferenced, so the RVA need not be aligned.
    std::memcpy(&value, static_cast<const u8*>(base) + rva, 4);
    return value;
}

u16 Read16(const void* base, u32 rva)
{
    u16 value = 0;
    std::memcpy(&value, static_cast<const u8*>(base) + rva, 2);
    return value;
}

// The permissions /proc/self/maps gives the page holding address ("rw-p").
std::string Permissions(const void* address)
{
    std::ifstream maps("/proc/self/maps");
    const uintptr_t at = reinterpret_cast<uintptr_t>(address);
    std::string line;
    while (std::getline(maps, line)) {
        uintptr_t start = 0, end = 0;
        char perms[8] = {};
        // The end address of a row is exclusive. The width of 7 leaves room for the terminator in
        // perms.
        if (std::sscanf(line.c_str(), "%lx-%lx %7s", &start, &end, perms) == 3 && at >= start && at < end)
            return perms;
    }
    return "";
}

// True when nothing is mapped at [address, address + bytes).
bool IsFree(u32 address, size_t bytes)
{
    // Asking for a fixed address fails when part of the range is taken. A successful probe is
    // released at once, or it would itself block the next load there.
    void* probe = VirtualAlloc(reinterpret_cast<void*>(uintptr_t(address)), bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!probe)
        return false;
    VirtualFree(probe, 0, MEM_RELEASE);
    return true;
}

// Gives each test an empty module registry, a recording entry hook and a recording log callback,
// and releases afterwards whatever the test still has mapped. Without that release a leftover
// image would hold its preferred base and force images in later tests to move.
class MemoryDllTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UnregisterModulesForTest();
        SetEntry32Caller(RecordEntry);
        g_entryCalls.clear();
        g_entryResult = 1;
        g_logged.clear();
        SetLogCallback(KeepLogLine);
    }
    void TearDown() override
    {
        for (void* base : loaded)
            while (ImgLoaderFree(base)) {}
        if (occupied)
            VirtualFree(occupied, 0, MEM_RELEASE);
        SetLogCallback(nullptr);
        // Removed only after the images are freed, because freeing calls their entry points once
        // more to detach.
        SetEntry32Caller(nullptr);
        UnregisterModulesForTest();
    }

    void* Load(const std::vector<u8>& image, u32 flags = LOAD_FLAGS, const char* name = nullptr)
    {
        void* base = ImgLoaderLoadImage(image.data(), u32(image.size()), name, flags);
        if (base)
            loaded.push_back(base);
        return base;
    }
    // Something else at the preferred base, so the image has to move.
    void Occupy(u32 address)
    {
        // One page inside the wanted range is enough to make the image move.
        occupied = VirtualAlloc(reinterpret_cast<void*>(uintptr_t(address)), 0x1000, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        ASSERT_NE(occupied, nullptr);
    }

    CMemoryDll instance;          // keeps the loader started
    std::vector<void*> loaded;
    // Holds one address, so a test may call Occupy once; a second call would lose the first block.
    void* occupied = nullptr;
};

// A DLL with code, data that points into itself, imports, exports and relocations.
struct FullImage {
    // The constructor builds the finished file bytes. Tests copy or overwrite image, and ask
    // builder for the file offsets and RVAs that go with it.
    explicit FullImage(u32 imageBase = 0x10000000)
    {
        builder.imageBase = imageBase;
        text = builder.AddSection(".text", CODE, {0xC3, 0x90, 0x90, 0x90});
        // One word for each relocation type added below. The first is a full pointer to imageBase
        // + 0x1000; the last must come through unchanged.
        data = builder.AddSection(".data", DATA, Words({builder.imageBase + 0x1000, 0x00001234, 0x00005678, 0x00001234, 0x55AA55AA}));
        builder.entryRva = text;
        builder.AddImport("KERNEL32.dll", {"GetTickCount", "#7"});
        // Exports are numbered from 1 in the order they are added: text is 1, data is 2 and data +
        // 4 is 3.
        builder.AddExport("First", text);
        builder.AddExport("", data);
        builder.AddExport("Third", data + 4);
        builder.AddRelocation(data, IMAGE_REL_BASED_HIGHLOW);
        builder.AddRelocation(data + 4, IMAGE_REL_BASED_HIGH);
        builder.AddRelocation(data + 8, IMAGE_REL_BASED_LOW);
        // This type needs a second value, the low half that goes with the high half stored in the
        // image: 0x1234 and 0x9000 together stand for 0x12349000.
        builder.AddRelocation(data + 12, IMAGE_REL_BASED_HIGHADJ, 0x9000);
        builder.AddRelocation(data + 16, IMAGE_REL_BASED_ABSOLUTE);
        image = builder.Build();
    }
    CPeImageBuilder builder;
    // RVAs, not file offsets: add the mapped base to reach them in memory, or pass them through
    // FileOffset for the file bytes.
    u32 text = 0, data = 0;
    std::vector<u8> image;
};

// The addresses are made up and are not called; each is distinct and fits 32 bits, so a bound slot
// shows which entry it came from. The last entry has no name and can be reached through ordinal 7
// alone.
const ModuleExport KERNEL32[] = {
    {"GetTickCount", 0, reinterpret_cast<FARPROC>(uintptr_t(0x11110000))},
    {"Sleep", 0, reinterpret_cast<FARPROC>(uintptr_t(0x22220000))},
    {nullptr, 7, reinterpret_cast<FARPROC>(uintptr_t(0x33330000))},
};

void RegisterKernel32()
{
    // Registered in capitals while the images import KERNEL32.dll or kernel32.dll, so loading
    // depends on a match that ignores case.
    RegisterModule("KERNEL32.DLL", KERNEL32, std::size(KERNEL32));
}

TEST_F(MemoryDllTest, RefusesImagesThatAreNotPe32)
{
    // Each row spoils one field of an otherwise good image. The width keeps a 2-byte field from
    // spilling into its neighbour. The two signatures are off by one: 0x5A4E for 0x5A4D and 0x4551
    // for 0x4550.
    struct Case { const char* what; u32 offset; u32 value; int width; };
    const Case cases[] = {
        {"PE32+ optional header", OPTIONAL_AT, IMAGE_NT_OPTIONAL_HDR64_MAGIC, 2},
        {"no MZ", 0, 0x5A4E, 2},
        {"no PE signature", CPeImageBuilder::PE_OFFSET, 0x00004551, 4},
        {"PE signature elsewhere", IMAGE_DOS_LFANEW_OFFSET, 0x84, 4},
        {"fewer than 16 directories", OPTIONAL_AT + offsetof(IMAGE_OPTIONAL_HEADER32, NumberOfRvaAndSizes), 15, 4},
    };
    RegisterKernel32();
    for (const Case& c : cases) {
        // Built anew for each row, so that damage from one case does not carry over to the next.
        FullImage full;
        if (c.width == 2)
            Poke16(full.image, c.offset, u16(c.value));
        else
            Poke32(full.image, c.offset, c.value);
        EXPECT_EQ(Load(full.image), nullptr) << c.what;
    }
    // The refusals must come before any entry point call.
    EXPECT_TRUE(g_entryCalls.empty());
    FullImage good;
    // The limit counts the terminator: 260 characters are refused and 259 are accepted.
    EXPECT_EQ(Load(good.image, LOAD_FLAGS, std::string(IMG_LOADER_MAX_NAME, 'a').c_str()), nullptr) << "name of 260";
    EXPECT_NE(Load(good.image, LOAD_FLAGS, std::string(IMG_LOADER_MAX_NAME - 1, 'a').c_str()), nullptr);
}

TEST_F(MemoryDllTest, AtThePreferredBaseNothingIsRelocated)
{
    RegisterKernel32();
    FullImage full;
    u8* base = static_cast<u8*>(Load(full.image));
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(base), full.builder.imageBase);
    // Covers all five words of .data, 20 bytes, including those that have relocation entries.
    EXPECT_EQ(0, std::memcmp(base + full.data, full.image.data() + full.builder.FileOffset(full.data), 20));
}

TEST_F(MemoryDllTest, ElsewhereEveryRelocationIsApplied)
{
    RegisterKernel32();
    FullImage full;
    Occupy(full.builder.imageBase);
    u8* base = static_cast<u8*>(Load(full.image));
    ASSERT_NE(base, nullptr);
    const uintptr_t address = reinterpret_cast<uintptr_t>(base);
    ASSERT_NE(address, full.builder.imageBase);
    // The fields hold 32-bit addresses, so a moved image still has to lie below 4 GB.
    ASSERT_LE(address, 0xFFFFFFFFu);
    const u32 delta = u32(address) - full.builder.imageBase;
    EXPECT_EQ(Read32(base, full.data), full.builder.imageBase + 0x1000 + delta);
    // Suppose the image lands at 0x10410000, so delta is 0x00410000. The high half becomes 0x1234
    // + 0x41 = 0x1275, while the low half at data + 8 gains 0 and stays 0x5678.
    EXPECT_EQ(Read16(base, full.data + 4), u16(0x1234 + (delta >> 16)));
    EXPECT_EQ(Read16(base, full.data + 8), u16(0x5678 + (delta & 0xFFFF)));
    // Adding 0x8000 rounds the high half up when the low half, taken as signed, would be negative.
    // With a delta of 0x00410000, 0x12349000 becomes 0x12759000, then 0x12761000, and 0x1276 is
    // stored.
    EXPECT_EQ(Read16(base, full.data + 12), u16((((0x1234u << 16) | 0x9000) + delta + 0x8000) >> 16));
    EXPECT_EQ(Read32(base, full.data + 16), 0x55AA55AAu);
}

TEST_F(MemoryDllTest, AwayFromItsBaseAnImageWithoutRelocationsIsRefused)
{
    CPeImageBuilder builder;
    builder.characteristics = 0x0102;
    builder.AddSection(".data", DATA, Words({1, 2}));
    const std::vector<u8> image = builder.Build();
    // The image has no imports and no relocations, so the taken base is what is left to stop it.
    Occupy(builder.imageBase);
    EXPECT_EQ(Load(image), nullptr);
}

TEST_F(MemoryDllTest, ImportsAreBoundAgainstRegisteredModules)
{
    const ModuleExport user32[] = {{"MessageBoxA", 0, reinterpret_cast<FARPROC>(uintptr_t(0x44440000))}};
    RegisterKernel32();
    RegisterModule("user32.dll", user32, 1);
    // Both settings of the builder must end with the same addresses in the slots.
    for (bool separateNames : {true, false}) {
        CPeImageBuilder builder;
        builder.separateNames = separateNames;
        builder.AddSection(".data", DATA, Words({0}));
        // The order differs from the registered table, so a slot filled by position instead of by
        // lookup would show the wrong address.
        builder.AddImport("kernel32.dll", {"Sleep", "#7", "GetTickCount"});
        builder.AddImport("USER32.DLL", {"MessageBoxA"});
        u8* base = static_cast<u8*>(Load(builder.Build()));
        ASSERT_NE(base, nullptr) << separateNames;
        EXPECT_EQ(Read32(base, builder.ImportSlot(0, 0)), 0x22220000u);
        EXPECT_EQ(Read32(base, builder.ImportSlot(0, 1)), 0x33330000u);
        EXPECT_EQ(Read32(base, builder.ImportSlot(0, 2)), 0x11110000u);
        EXPECT_EQ(Read32(base, builder.ImportSlot(1, 0)), 0x44440000u);
        // Freed within the loop, so the next pass can map at the same base again.
        ASSERT_EQ(ImgLoaderFree(base), 1);
        loaded.clear();
    }
}

TEST_F(MemoryDllTest, AnImportThatCannotBeBoundFailsTheLoad)
{
    const ModuleExport high[] = {{"Far", 0, reinterpret_cast<FARPROC>(uintptr_t(0x123456789ull))}};
    RegisterKernel32();
    RegisterModule("HIGH.dll", high, 1);
    // The rows cover an unknown module, an unknown name, an unknown ordinal and ordinal 0. The
    // last must not match the named entries, which carry 0 in their ordinal field.
    struct Case { const char* module; const char* name; };
    const Case cases[] = {
        {"MISSING.dll", "GetTickCount"},
        {"KERNEL32.dll", "NoSuchEntry"},
        {"KERNEL32.dll", "#8"},
        {"KERNEL32.dll", "#0"},
        {"HIGH.dll", "Far"},            // does not fit a 32-bit slot
    };
    for (const Case& c : cases) {
        CPeImageBuilder builder;
        builder.AddSection(".data", DATA, Words({0}));
        builder.AddImport(c.module, {c.name});
        EXPECT_EQ(Load(builder.Build()), nullptr) << c.module << " " << c.name;
    }
}

TEST_F(MemoryDllTest, ABoundDescriptorIsLeftAloneUnlessEveryOneIsBound)
{
    RegisterKernel32();
    CPeImageBuilder builder;
    // A time stamp other than 0 marks the descriptor as already bound.
    builder.importTimeStamp = 0xFFFFFFFF;
    builder.AddSection(".data", DATA, Words({0}));
    builder.AddImport("KERNEL32.dll", {"Sleep"});
    const std::vector<u8> image = builder.Build();
    u8* base = static_cast<u8*>(Load(image, 0));
    ASSERT_NE(base, nullptr);
    // The slot still holds the RVA of the name, just as it was in the file, which shows that
    // binding was skipped.
    EXPECT_EQ(Read32(base, builder.ImportSlot(0, 0)), builder.ImportName(0, 0));
    ImgLoaderFree(base);
    loaded.clear();
    base = static_cast<u8*>(Load(image, IMG_LOAD_BIND_ALL));
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(Read32(base, builder.ImportSlot(0, 0)), 0x22220000u);
}

TEST_F(MemoryDllTest, ExportsByOrdinalAndByName)
{
    RegisterKernel32();
    FullImage full;
    u8* base = static_cast<u8*>(Load(full.image));
    ASSERT_NE(base, nullptr);
    // Ordinals travel in the name parameter as small pointer values, in the manner of
    // GetProcAddress.
    auto ordinal = [](uintptr_t value) { return reinterpret_cast<const char*>(value); };
    EXPECT_EQ(ImgLoaderGetExport(base, ordinal(1)), base + full.text);
    EXPECT_EQ(ImgLoaderGetExport(base, ordinal(2)), base + full.data);
    EXPECT_EQ(ImgLoaderGetExport(base, ordinal(3)), base + full.data + 4);
    // Three functions numbered from 1, so 0 and 4 lie just outside on either side.
    EXPECT_EQ(ImgLoaderGetExport(base, ordinal(0)), nullptr);
    EXPECT_EQ(ImgLoaderGetExport(base, ordinal(4)), nullptr);
    EXPECT_EQ(ImgLoaderGetExport(base, "First"), base + full.text);
    EXPECT_EQ(ImgLoaderGetExport(base, "Third"), base + full.data + 4);
    // Export names are case sensitive, unlike module names.
    EXPECT_EQ(ImgLoaderGetExport(base, "third"), nullptr);
    EXPECT_EQ(ImgLoaderGetExport(base, "Missing"), nullptr);
    EXPECT_EQ(ImgLoaderGetExport(nullptr, "First"), nullptr);
    // Readable memory is not enough: a base that the loader did not hand out gives no export.
    u8 notLoaded[16] = {};
    EXPECT_EQ(ImgLoaderGetExport(notLoaded, "First"), nullptr);
}

// An ordinal is looked up in the function table alone: damaged name tables cost the names only.
TEST_F(MemoryDllTest, OrdinalsAnswerWhateverTheNameTablesHold)
{
    RegisterKernel32();
    FullImage reference;
    // File offset of the export directory, since the damage is done to the file bytes before
    // loading.
    const u32 exportDirectory = reference.builder.FileOffset(reference.builder.DirectoryRva(IMAGE_DIRECTORY_ENTRY_EXPORT));
    struct Case { const char* what; u32 field; u32 value; };
    const Case cases[] = {
        {"huge name count", offsetof(IMAGE_EXPORT_DIRECTORY, NumberOfNames), 0x7FFFFFFF},
        {"name table past the image", offsetof(IMAGE_EXPORT_DIRECTORY, AddressOfNames), 0x7FFFFFF0},
        {"name ordinals past the image", offsetof(IMAGE_EXPORT_DIRECTORY, AddressOfNameOrdinals), 0x7FFFFFF0},
    };
    for (const Case& c : cases) {
        std::vector<u8> image = reference.image;
        Poke32(image, exportDirectory + c.field, c.value);
        u8* base = static_cast<u8*>(Load(image));
        // The loading itself must not fail over a damaged name table; the damage shows when a name
        // is asked for.
        ASSERT_NE(base, nullptr) << c.what;
        EXPECT_EQ(ImgLoaderGetExport(base, reinterpret_cast<const char*>(1)), base + reference.text) << c.what;
        EXPECT_EQ(ImgLoaderGetExport(base, reinterpret_cast<const char*>(3)), base + reference.data + 4) << c.what;
        EXPECT_EQ(ImgLoaderGetExport(base, "First"), nullptr) << c.what;
        ASSERT_EQ(ImgLoaderFree(base), 1);
        loaded.clear();
    }
}

// Blocks on two pages; the directory may state less or more than they take.
TEST_F(MemoryDllTest, RelocationBlocksRunToTheBlockOfPageZeroWhateverSizeTheDirectoryStates)
{
    CPeImageBuilder builder;
    const u32 first = builder.AddSection(".data", DATA, Words({builder.imageBase + 0x10}));
    const u32 second = builder.AddSection(".data2", DATA, Words({builder.imageBase + 0x20}));
    builder.AddRelocation(first, IMAGE_REL_BASED_HIGHLOW);
    builder.AddRelocation(second, IMAGE_REL_BASED_HIGHLOW);
    const std::vector<u8> reference = builder.Build();
    // The size is the second field of a directory entry, 4 bytes after its RVA.
    const u32 sizeField = OPTIONAL_AT + offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory) +
                          IMAGE_DIRECTORY_ENTRY_BASERELOC * sizeof(IMAGE_DATA_DIRECTORY) + 4;
    Occupy(builder.imageBase);
    // A block here is an 8-byte header, one 2-byte entry and 2 bytes of padding, 12 in all. Even
    // when the directory states 8 or 12, the second block has to be applied.
    for (u32 stated : {8u, 12u, 0x1000u}) {     // less than the first block, exactly it, the whole section
        std::vector<u8> image = reference;
        Poke32(image, sizeField, stated);
        u8* base = static_cast<u8*>(Load(image));
        ASSERT_NE(base, nullptr) << stated;
        // Worked out in each pass, because the image may land somewhere else each time.
        const u32 delta = u32(reinterpret_cast<uintptr_t>(base)) - builder.imageBase;
        EXPECT_EQ(Read32(base, first), builder.imageBase + 0x10 + delta) << stated;
        EXPECT_EQ(Read32(base, second), builder.imageBase + 0x20 + delta) << stated;
        ASSERT_EQ(ImgLoaderFree(base), 1);
        loaded.clear();
    }
}

TEST_F(MemoryDllTest, ThePeExportsOfAModuleAreNeverHandedOutToCall)
{
    RegisterKernel32();
    FullImage full;
    CMemoryDll library;
    g_entryResult = 1;
    // A last argument of 0 loads a PE image; the native library tests pass 1.
    ASSERT_NE(library.Load(full.image.data(), u32(full.image.size()), 0), nullptr);
    // The export exists in the image, but its address leads to 32-bit code that the caller could
    // not run, so the result is null and a log line says why.
    EXPECT_EQ(library.GetProc("First"), nullptr);
    ASSERT_FALSE(g_logged.empty());
    EXPECT_NE(g_logged.back().find("[First] is 32-bit code"), std::string::npos);
}

// Needs no fixture, as the protection follows from the two arguments alone.
TEST(ImgLoaderProtection, FollowsTheSectionCharacteristics)
{
    constexpr u32 W = IMAGE_SCN_MEM_WRITE, R = IMAGE_SCN_MEM_READ, X = IMAGE_SCN_MEM_EXECUTE, S = IMAGE_SCN_MEM_SHARED;
    // A result of 0 means that no page protection fits, as with writing but no reading or
    // executing. Readable and writable sections become copy-on-write unless they are shared.
    // IMG_LOAD_WRITECOPY turns R | X into PAGE_WRITECOPY but does not rescue a section that can
    // only be written. Not-cached is added on top of the protection chosen.
    struct Case { u32 characteristics; u32 flags; u32 protection; };
    const Case cases[] = {
        {0, 0, 0},                               {S, 0, 0},
        {X, 0, PAGE_EXECUTE},                    {X | S, 0, PAGE_EXECUTE},
        {R, 0, PAGE_READONLY},                   {R | S, 0, PAGE_READONLY},
        {R | X, 0, PAGE_EXECUTE_READ},           {R | X | S, 0, PAGE_EXECUTE_READ},
        {W, 0, 0},                               {W | S, 0, 0},
        {W | X, 0, PAGE_EXECUTE},                {W | X | S, 0, PAGE_EXECUTE},
        {W | R, 0, PAGE_WRITECOPY},              {W | R | S, 0, PAGE_READWRITE},
        {W | R | X, 0, PAGE_EXECUTE_WRITECOPY},  {W | R | X | S, 0, PAGE_EXECUTE_READWRITE},
        {R | X, IMG_LOAD_WRITECOPY, PAGE_WRITECOPY},
        {W, IMG_LOAD_WRITECOPY, 0},
        {R | IMAGE_SCN_MEM_NOT_CACHED, 0, PAGE_READONLY | PAGE_NOCACHE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImgLoaderSectionProtection(c.characteristics, c.flags), c.protection) << std::hex << c.characteristics;
}

TEST_F(MemoryDllTest, SectionsGetTheirProtections)
{
    CPeImageBuilder builder;
    const u32 text = builder.AddSection(".text", CODE, {0xC3});
    const u32 rdata = builder.AddSection(".rdata", IMAGE_SCN_MEM_READ, Words({1}));
    const u32 data = builder.AddSection(".data", DATA, Words({2}));
    u8* base = static_cast<u8*>(Load(builder.Build()));
    ASSERT_NE(base, nullptr);
    // Only the first three letters count here; the fourth tells private from shared mappings.
    EXPECT_EQ(Permissions(base + text).substr(0, 3), "r--");   // nothing here is ever executable
    EXPECT_EQ(Permissions(base + rdata).substr(0, 3), "r--");
    EXPECT_EQ(Permissions(base + data).substr(0, 3), "rw-");

    CPeImageBuilder unreadable;
    // Writing without reading maps to protection 0, and that fails the load.
    unreadable.AddSection(".bad", IMAGE_SCN_MEM_WRITE, Words({3}));
    const std::vector<u8> image = unreadable.Build();
    EXPECT_EQ(Load(image), nullptr);
    EXPECT_NE(Load(image, LOAD_FLAGS | IMG_LOAD_COPY_ONLY), nullptr);   // copying sets no protection
}

TEST_F(MemoryDllTest, TheEntryPointIsCalledToAttachAndToDetach)
{
    RegisterKernel32();
    FullImage full;
    u8* base = static_cast<u8*>(Load(full.image));
    ASSERT_NE(base, nullptr);
    const u32 address = u32(reinterpret_cast<uintptr_t>(base));
    // One attach call by the time the load returns, with the entry RVA already turned into an
    // address.
    ASSERT_EQ(g_entryCalls.size(), 1u);
    EXPECT_EQ(g_entryCalls[0].entry, address + full.text);
    EXPECT_EQ(g_entryCalls[0].base, address);
    EXPECT_EQ(g_entryCalls[0].reason, DLL_PROCESS_ATTACH);
    EXPECT_EQ(ImgLoaderFree(base), 1);
    loaded.clear();
    // The last release calls the entry point a second time, before the memory goes.
    ASSERT_EQ(g_entryCalls.size(), 2u);
    EXPECT_EQ(g_entryCalls[1].reason, DLL_PROCESS_DETACH);
    EXPECT_TRUE(IsFree(full.builder.imageBase, full.image.size()));
}

TEST_F(MemoryDllTest, AFailingEntryPointLeavesNothingMapped)
{
    RegisterKernel32();
    FullImage full;
    // The entry point now reports failure, so the load has to undo a mapping that was already
    // complete.
    g_entryResult = 0;
    EXPECT_EQ(Load(full.image), nullptr);
    EXPECT_TRUE(IsFree(full.builder.imageBase, 0x10000));
    // The same answer of 0 is accepted with this flag; the mapping is kept.
    EXPECT_NE(Load(full.image, LOAD_FLAGS | IMG_LOAD_IGNORE_ENTRY_RESULT), nullptr);
}

TEST_F(MemoryDllTest, EntryPointsThatCannotRunAreRefusedWithALogLine)
{
    RegisterKernel32();
    FullImage full;
    SetEntry32Caller(nullptr);
    // Ignoring the result does not help here: with no caller set there is no result to ignore, and
    // the load still fails.
    EXPECT_EQ(Load(full.image, LOAD_FLAGS | IMG_LOAD_IGNORE_ENTRY_RESULT), nullptr);
    ASSERT_EQ(g_logged.size(), 1u);
    EXPECT_NE(g_logged[0].find("cannot run"), std::string::npos);
    EXPECT_TRUE(IsFree(full.builder.imageBase, 0x10000));

    CPeImageBuilder program;                    // not a DLL: no entry point to call
    program.characteristics = 0x0102;
    program.AddSection(".data", DATA, Words({1}));
    EXPECT_NE(Load(program.Build()), nullptr);
}

TEST_F(MemoryDllTest, LoadFlagsSkipSteps)
{
    // A base of its own, because the copied image below stays mapped for good and would otherwise
    // keep later tests from getting 0x10000000.
    FullImage full(0x30000000);                  // KERNEL32 not registered: binding would fail
    EXPECT_EQ(Load(full.image), nullptr);
    u8* copied = static_cast<u8*>(Load(full.image, IMG_LOAD_COPY_ONLY));
    ASSERT_NE(copied, nullptr);
    // Copying alone leaves the slot with the RVA of the name, so the missing module does not
    // matter.
    EXPECT_EQ(Read32(copied, full.builder.ImportSlot(0, 0)), full.builder.ImportName(0, 0));
    EXPECT_TRUE(g_entryCalls.empty());
    EXPECT_EQ(ImgLoaderFree(copied), 1);
    // Reads the image after it was freed, which works because freeing a copied image returns 1 yet
    // leaves its memory in place.
    EXPECT_EQ(Read32(copied, full.data + 16), 0x55AA55AAu) << "a copied image is never released";
    loaded.clear();

    RegisterKernel32();
    // Makes the next image move, so the flag is tried on an image that also needs relocation.
    Occupy(0x10000000);
    FullImage other;
    u8* base = static_cast<u8*>(Load(other.image, LOAD_FLAGS | IMG_LOAD_NO_ENTRY));
    ASSERT_NE(base, nullptr);
    EXPECT_TRUE(g_entryCalls.empty());
    EXPECT_EQ(ImgLoaderFree(base), 1);
    // An image whose attach call was skipped gets no detach call either.
    EXPECT_TRUE(g_entryCalls.empty());
    loaded.clear();
}

TEST_F(MemoryDllTest, ALoadByNameAddsAReference)
{
    RegisterKernel32();
    FullImage full;
    void* first = Load(full.image, LOAD_FLAGS, "Test.dll");
    ASSERT_NE(first, nullptr);
    // The name is found regardless of case, so the image is not mapped again. The count goes to 2,
    // and the entry point is not called a second time.
    EXPECT_EQ(ImgLoaderLoadImage(full.image.data(), u32(full.image.size()), "TEST.DLL", LOAD_FLAGS), first);
    EXPECT_EQ(g_entryCalls.size(), 1u);
    // Two references: the first free leaves the image mapped, the second unmaps it, and the third
    // finds nothing and returns 0.
    EXPECT_EQ(ImgLoaderFree(first), 1);
    EXPECT_FALSE(IsFree(full.builder.imageBase, 0x1000));
    EXPECT_EQ(ImgLoaderFree(first), 1);
    EXPECT_TRUE(IsFree(full.builder.imageBase, 0x1000));
    EXPECT_EQ(ImgLoaderFree(first), 0);
    loaded.clear();
}

// Damaged images: each is refused (or, for the export table, gives no export)
// without reading or writing outside the image or the mapping.
TEST_F(MemoryDllTest, DamagedImagesAreRefused)
{
    RegisterKernel32();
    FullImage reference;
    const CPeImageBuilder& b = reference.builder;
    const u32 table = CPeImageBuilder::SECTION_TABLE;
    // Header of the second section, .data, which follows directly after that of .text.
    const u32 section1 = table + sizeof(IMAGE_SECTION_HEADER);
    const u32 importDescriptor = b.FileOffset(b.DirectoryRva(IMAGE_DIRECTORY_ENTRY_IMPORT));
    const u32 relocBlock = b.FileOffset(b.DirectoryRva(IMAGE_DIRECTORY_ENTRY_BASERELOC));
    const u32 exportDirectory = b.FileOffset(b.DirectoryRva(IMAGE_DIRECTORY_ENTRY_EXPORT));
    auto field = [](u32 offset) { return OPTIONAL_AT + offset; };
    // A directory entry takes 8 bytes, RVA first, so a 4-byte write here replaces the RVA and
    // leaves the size alone.
    auto directory = [&](u32 index) { return field(offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory)) + index * 8; };
    struct Case { const char* what; size_t offset; u32 value; bool exportOnly; };   // offsets as offsetof gives them
    const Case cases[] = {
        {"e_lfanew past the end", IMAGE_DOS_LFANEW_OFFSET, 0xFFFFFFF0, false},
        {"huge section count", CPeImageBuilder::PE_OFFSET + 6, 0xFFFF, false},
        {"optional header past the end", CPeImageBuilder::PE_OFFSET + 20, 0xFFFF, false},
        {"optional header too short", CPeImageBuilder::PE_OFFSET + 20, 0x40, false},
        {"huge SizeOfImage", field(offsetof(IMAGE_OPTIONAL_HEADER32, SizeOfImage)), 0xFFFFFFFF, false},
        {"SizeOfImage 0", field(offsetof(IMAGE_OPTIONAL_HEADER32, SizeOfImage)), 0, false},
        {"SizeOfHeaders past the end", field(offsetof(IMAGE_OPTIONAL_HEADER32, SizeOfHeaders)), 0x7FFFFFFF, false},
        {"SizeOfHeaders short of the section table", field(offsetof(IMAGE_OPTIONAL_HEADER32, SizeOfHeaders)), 0x100, false},
        {"raw data past the end", section1 + offsetof(IMAGE_SECTION_HEADER, PointerToRawData), 0xFFFFFF00, false},
        {"huge raw size", section1 + offsetof(IMAGE_SECTION_HEADER, SizeOfRawData), 0xFFFFFFFF, false},
        {"section past the image", section1 + offsetof(IMAGE_SECTION_HEADER, VirtualAddress), 0x7FFFF000, false},
        {"import directory past the image", directory(IMAGE_DIRECTORY_ENTRY_IMPORT), 0xFFFFFFF0, false},
        {"module name past the image", importDescriptor + offsetof(IMAGE_IMPORT_DESCRIPTOR, Name), 0xFFFFFFF0, false},
        {"thunks past the image", importDescriptor + offsetof(IMAGE_IMPORT_DESCRIPTOR, OriginalFirstThunk), 0x7FFFFFF0, false},
        {"slots past the image", importDescriptor + offsetof(IMAGE_IMPORT_DESCRIPTOR, FirstThunk), 0x7FFFFFF0, false},
        {"relocation block of 0 bytes", relocBlock + 4, 0, false},
        {"relocation block of 6 bytes", relocBlock + 4, 6, false},
        {"relocation block past the image", relocBlock + 4, 0x1008, false},
        {"relocation directory past the image", directory(IMAGE_DIRECTORY_ENTRY_BASERELOC), 0xFFFFFFF0, false},
        {"relocation page past the image", relocBlock, 0x7FFFF000, false},
        {"unknown relocation type", relocBlock + 8, 0x5000, false},
        {"entry point past the image", field(offsetof(IMAGE_OPTIONAL_HEADER32, AddressOfEntryPoint)), 0x7FFFFFFF, false},
        {"export directory past the image", directory(IMAGE_DIRECTORY_ENTRY_EXPORT), 0xFFFFFFF0, true},
        {"huge function count", exportDirectory + offsetof(IMAGE_EXPORT_DIRECTORY, NumberOfFunctions), 0x7FFFFFFF, true},
    };
    // Relocations are not applied at the preferred base, so the damaged relocation rows would go
    // unnoticed unless the image has to move.
    Occupy(b.imageBase);
    for (const Case& c : cases) {
        std::vector<u8> image = reference.image;
        // The section count and the optional header size are 16-bit fields; a 4-byte write would
        // damage the field behind them as well.
        if (c.offset == CPeImageBuilder::PE_OFFSET + 6 || c.offset == CPeImageBuilder::PE_OFFSET + 20)
            Poke16(image, u32(c.offset), u16(c.value));
        else
            Poke32(image, u32(c.offset), c.value);
        void* base = Load(image);
        // Export tables are not needed for loading, so these images load and the damage shows in
        // the lookups, by name and by ordinal alike.
        if (c.exportOnly) {
            ASSERT_NE(base, nullptr) << c.what;
            EXPECT_EQ(ImgLoaderGetExport(base, "Third"), nullptr) << c.what;
            EXPECT_EQ(ImgLoaderGetExport(base, reinterpret_cast<const char*>(1)), nullptr) << c.what;
        } else {
            EXPECT_EQ(base, nullptr) << c.what;
        }
    }

    // A block whose last entry is a type 4 without its second half.
    {
        CPeImageBuilder odd;
        const u32 data = odd.AddSection(".data", DATA, Words({0x12340000, 0}));
        odd.AddRelocation(data, IMAGE_REL_BASED_HIGHLOW);
        // Type 4 takes two entries, the second holding the low half 0x1111. Cutting the block
        // between them leaves the loader without that value.
        odd.AddRelocation(data + 4, IMAGE_REL_BASED_HIGHADJ, 0x1111);
        std::vector<u8> image = odd.Build();
        const u32 block = odd.FileOffset(odd.DirectoryRva(IMAGE_DIRECTORY_ENTRY_BASERELOC));
        // The block size counts its 8-byte header, so 12 leaves room for two entries.
        Poke32(image, block + 4, 8 + 2 * 2);     // keep the type 3 and the first half of the type 4
        EXPECT_EQ(Load(image), nullptr) << "type 4 at the end of its block";
    }

    // Every truncation of a whole image.
    for (u32 size = 0; size < reference.image.size(); ++size)
        EXPECT_EQ(ImgLoaderLoadImage(reference.image.data(), size, nullptr, LOAD_FLAGS), nullptr) << size;
}

// Reads raw bytes without skipping white space. A file that cannot be opened gives an empty
// vector, so callers check for that first.
std::vector<u8> ReadBinary(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(in), {});
}

TEST_F(MemoryDllTest, ANativeLibraryIsLoadedFromMemory)
{
    const std::vector<u8> library = ReadBinary(IJL10_PATH);
    ASSERT_FALSE(library.empty());
    CMemoryDll dll;
    ASSERT_NE(dll.Load(library.data(), u32(library.size()), 1), nullptr);
    // Unlike the exports of a PE image, these addresses are handed out, and the test calls them.
    auto init = reinterpret_cast<IjlInitProc>(dll.GetProc("ijlInit"));
    auto release = reinterpret_cast<IjlFreeProc>(dll.GetProc("ijlFree"));
    ASSERT_NE(init, nullptr);
    ASSERT_NE(release, nullptr);
    auto record = std::make_unique<JPEG_CORE_PROPERTIES>();
    EXPECT_EQ(init(record.get()), IJL_OK);
    EXPECT_EQ(release(record.get()), IJL_OK);
    EXPECT_EQ(dll.GetProc("NoSuchEntry"), nullptr);

    void* named = ImgLoaderLoadNative(library.data(), u32(library.size()), "ijl10.dll", 0);
    ASSERT_NE(named, nullptr);
    // Loading by name counts references here too, with the same disregard for case.
    EXPECT_EQ(ImgLoaderLoadNative(library.data(), u32(library.size()), "IJL10.DLL", 0), named);
    // A native library has no lookup by ordinal; names are the way in.
    EXPECT_EQ(ImgLoaderGetExport(named, reinterpret_cast<const char*>(1)), nullptr);
    EXPECT_EQ(ImgLoaderFree(named), 1);
    // One reference is left after the first free, so names still resolve.
    EXPECT_NE(ImgLoaderGetExport(named, "ijlRead"), nullptr);
    EXPECT_EQ(ImgLoaderFree(named), 1);
    EXPECT_EQ(ImgLoaderFree(named), 0);
}

TEST_F(MemoryDllTest, ADamagedNativeLibraryIsRefused)
{
    std::vector<u8> library = ReadBinary(IJL10_PATH);
    // Makes sure that the first 4096 bytes really are a truncated library and not the whole of it.
    ASSERT_GT(library.size(), 4096u);
    CMemoryDll dll;
    std::vector<u8> truncated(library.begin(), library.begin() + 4096);
    EXPECT_EQ(dll.Load(truncated.data(), u32(truncated.size()), 1), nullptr);
    // After a failed load the object holds no module, and asking for an entry gives null.
    EXPECT_EQ(dll.GetProc("ijlInit"), nullptr);
    const u8 garbage[] = {'n', 'o', 't', ' ', 'a', ' ', 'l', 'i', 'b'};
    EXPECT_EQ(dll.Load(garbage, sizeof(garbage), 1), nullptr);
    // Null data with a size of 0 is refused like any other bad input.
    EXPECT_EQ(dll.Load(nullptr, 0, 1), nullptr);
}

}  // namespace
