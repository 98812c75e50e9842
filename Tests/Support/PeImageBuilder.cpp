/*
 * Builds the bytes of a 32-bit PE file from queued parts. The Add methods collect sections,
 * imports, exports and relocations; AddSection fixes an address at once, so the RVA it returns can
 * be used in later exports and relocations. Build first turns the queued tables into further
 * sections, then gives file offsets, then writes headers and contents. ImportSlot, ImportName,
 * FileOffset and DirectoryRva read what Build left in the members. Build appends to those same
 * members, so one builder serves one Build call.
 */
#include "Support/PeImageBuilder.h"

#include <cstring>
#include <map>

namespace {

constexpr u32 SECTION_ALIGNMENT = 0x1000;
constexpr u32 FILE_ALIGNMENT = 0x200;

// Rounds up to a multiple of alignment, which must not be zero: 0x201 to 0x200 gives 0x400, while
// 0 stays 0.
u32 Align(u32 value, u32 alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

// Low byte first, as PE fields are stored: 0x1234 becomes 34 12.
void Append16(std::vector<u8>& bytes, u16 value)
{
    bytes.push_back(u8(value));
    bytes.push_back(u8(value >> 8));
}

void Append32(std::vector<u8>& bytes, u32 value)
{
    Append16(bytes, u16(value));
    Append16(bytes, u16(value >> 16));
}

void AppendText(std::vector<u8>& bytes, const std::string& text)
{
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
}

// Overwrites bytes that already exist and does not grow the vector, so offset + sizeof(T) must lie
// within it. Copying with memcpy lets the offset be unaligned.
template <class T> void Store(std::vector<u8>& image, u32 offset, const T& value)
{
    std::memcpy(image.data() + offset, &value, sizeof(T));
}

}  // namespace

void Poke16(std::vector<u8>& image, u32 offset, u16 value) { Store(image, offset, value); }
void Poke32(std::vector<u8>& image, u32 offset, u32 value) { Store(image, offset, value); }

u32 Peek32(const std::vector<u8>& image, u32 offset)
{
    u32 value = 0;
    std::memcpy(&value, image.data() + offset, 4);
    return value;
}

u32 CPeImageBuilder::NextRva() const
{
    // The first page of the image is left to the headers.
    if (sections.empty())
        return SECTION_ALIGNMENT;
    const Section& last = sections.back();
    // An empty section counts as one byte, so it still takes a page and the next one gets an
    // address of its own. A section at 0x1000 with 0x1001 bytes puts the next at 0x3000.
    return last.rva + Align(std::max<u32>(u32(last.data.size()), 1), SECTION_ALIGNMENT);
}

u32 CPeImageBuilder::AddSection(const char* name, u32 sectionCharacteristics, std::vector<u8> data)
{
    Section section{name, sectionCharacteristics, std::move(data)};
    // Taken before the push, because NextRva measures from the last section in the list.
    section.rva = NextRva();
    sections.push_back(std::move(section));
    return sections.back().rva;
}

void CPeImageBuilder::AddImport(const std::string& module, const std::vector<std::string>& names)
{
    // The slot address and the thunks stay empty until BuildImports fills them.
    imports.push_back({module, names, 0, {}});
}

void CPeImageBuilder::AddExport(const std::string& name, u32 rva)
{
    exports.push_back({name, rva});
}

void CPeImageBuilder::AddRelocation(u32 rva, u16 type, u16 following)
{
    relocations.push_back({rva, type, following});
}

// Lays out the descriptors, then a lookup and an address table for each module, then the strings.
// One module with two names has its lookup table at base + 0x28, its address table at base + 0x34
// and its first name at base + 0x40.
void CPeImageBuilder::BuildImports()
{
    // AddSection at the end must arrive at this same address, so no other section may be added in
    // between.
    const u32 base = NextRva();
    // The extra descriptor stays zero and ends the list.
    std::vector<u8> data((imports.size() + 1) * sizeof(IMAGE_IMPORT_DESCRIPTOR), 0);
    std::vector<u32> lookups(imports.size());
    // The tables of every module are reserved before any string is appended; the additional zero
    // entry in each one marks its end.
    for (size_t i = 0; i < imports.size(); ++i) {
        lookups[i] = base + u32(data.size());
        data.resize(data.size() + (imports[i].names.size() + 1) * 4, 0);
        imports[i].slots = base + u32(data.size());
        data.resize(data.size() + (imports[i].names.size() + 1) * 4, 0);
    }
    for (size_t i = 0; i < imports.size(); ++i) {
        Import& import = imports[i];
        for (size_t j = 0; j < import.names.size(); ++j) {
            const std::string& name = import.names[j];
            u32 thunk = 0;
            if (!name.empty() && name[0] == '#') {
                // "#7" becomes 0x80000007: the top bit marks an import by ordinal.
                thunk = IMAGE_ORDINAL_FLAG32 | u32(std::stoul(name.substr(1)));
            } else {
                // Hint and name entries start at an even offset; the two bytes before the name are
                // the hint, left at 0.
                if (data.size() % 2)
                    data.push_back(0);
                thunk = base + u32(data.size());
                Append16(data, 0);
                AppendText(data, name);
            }
            import.thunks.push_back(thunk);
            // Both tables hold the same value in the file. A loader overwrites the FirstThunk copy
            // with addresses, while the lookup copy keeps the names. Subtracting base turns an RVA
            // into an offset in data.
            Store(data, lookups[i] - base + u32(j) * 4, thunk);
            Store(data, import.slots - base + u32(j) * 4, thunk);
        }
        const u32 moduleName = base + u32(data.size());
        AppendText(data, import.module);
        IMAGE_IMPORT_DESCRIPTOR descriptor{};
        // With separateNames off the lookup table still takes up room, but the descriptor does not
        // point to it, which leaves FirstThunk as the source of the names.
        descriptor.OriginalFirstThunk = separateNames ? lookups[i] : 0;
        descriptor.TimeDateStamp = importTimeStamp;
        descriptor.Name = moduleName;
        descriptor.FirstThunk = import.slots;
        Store(data, u32(i * sizeof(descriptor)), descriptor);
    }
    directories[IMAGE_DIRECTORY_ENTRY_IMPORT] = {base, u32((imports.size() + 1) * sizeof(IMAGE_IMPORT_DESCRIPTOR))};
    AddSection(".idata", IMAGE_SCN_MEM_READ | IMAGE_SCN_MEM_WRITE, std::move(data));
}

// Writes the directory, the function addresses, the name pointers, the name indices and then the
// strings; each table's address is the size of data just before it is appended.
void CPeImageBuilder::BuildExports()
{
    const u32 base = NextRva();
    std::vector<u8> data(sizeof(IMAGE_EXPORT_DIRECTORY), 0);
    IMAGE_EXPORT_DIRECTORY directory{};
    directory.Base = exportBase;
    directory.NumberOfFunctions = u32(exports.size());
    directory.AddressOfFunctions = base + u32(data.size());
    for (const Export& entry : exports)
        Append32(data, entry.rva);
    // The index counts from 0 in the function table, without exportBase: with a base of 5, the
    // third export has index 2 and ordinal 7. Unnamed exports appear in the function table alone.
    std::vector<std::pair<std::string, u16>> named;
    for (size_t i = 0; i < exports.size(); ++i)
        if (!exports[i].name.empty())
            named.emplace_back(exports[i].name, u16(i));
    directory.NumberOfNames = u32(named.size());
    directory.AddressOfNames = base + u32(data.size());
    const size_t namesAt = data.size();
    data.resize(data.size() + named.size() * 4, 0);
    directory.AddressOfNameOrdinals = base + u32(data.size());
    for (const auto& [name, index] : named)
        Append16(data, index);
    // The name pointers were reserved as zeros, since a string's address is known only when it is
    // appended.
    for (size_t i = 0; i < named.size(); ++i) {
        Store(data, u32(namesAt + i * 4), base + u32(data.size()));
        AppendText(data, named[i].first);
    }
    directory.Name = base + u32(data.size());
    AppendText(data, "Test.dll");
    Store(data, 0, directory);
    // The size spans the strings too. Loaders take an export whose RVA falls inside this range for
    // a forwarder, so real exports must point outside it.
    directories[IMAGE_DIRECTORY_ENTRY_EXPORT] = {base, u32(data.size())};
    AddSection(".edata", IMAGE_SCN_MEM_READ, std::move(data));
}

void CPeImageBuilder::BuildRelocations()
{
    // The map yields one block per 4 KB page in ascending order, whatever the order of the
    // AddRelocation calls.
    std::map<u32, std::vector<u16>> pages;
    for (const Relocation& r : relocations) {
        std::vector<u16>& entries = pages[r.rva & ~0xFFFu];
        // Type in the top four bits, offset within the page in the low twelve: type 3 at 0x2345
        // gives 0x3345 under page 0x2000.
        entries.push_back(u16((r.type << 12) | (r.rva & 0xFFF)));
        // This type reads the next entry as its parameter, so the two must stay adjacent.
        if (r.type == IMAGE_REL_BASED_HIGHADJ)
            entries.push_back(r.following);
    }
    std::vector<u8> data;
    for (auto& [page, entries] : pages) {
        // A zero entry is a relocation that does nothing; it keeps the next block on a 4-byte
        // boundary.
        if (entries.size() % 2)
            entries.push_back(0);
        Append32(data, page);
        // The size counts the 8-byte block header: three entries are padded to four and give 16.
        Append32(data, u32(8 + entries.size() * 2));
        for (u16 entry : entries)
            Append16(data, entry);
    }
    directories[IMAGE_DIRECTORY_ENTRY_BASERELOC] = {NextRva(), u32(data.size())};
    AddSection(".reloc", IMAGE_SCN_MEM_READ, std::move(data));
}

std::vector<u8> CPeImageBuilder::Build()
{
    // The tables become sections here, before file offsets and the section count are taken. A
    // table with nothing queued leaves its directory entry zero.
    if (!imports.empty())
        BuildImports();
    if (!exports.empty())
        BuildExports();
    if (!relocations.empty())
        BuildRelocations();

    u32 fileSize = HEADERS_SIZE;
    // Contents of 0x10 and 0x201 bytes land at 0x400 and 0x600 and make a file of 0xA00. An empty
    // section adds nothing to the file.
    for (Section& section : sections) {
        section.fileOffset = fileSize;
        fileSize += Align(u32(section.data.size()), FILE_ALIGNMENT);
    }
    std::vector<u8> image(fileSize, 0);
    Poke16(image, 0, IMAGE_DOS_SIGNATURE);
    Poke32(image, IMAGE_DOS_LFANEW_OFFSET, PE_OFFSET);

    IMAGE_NT_HEADERS32 nt{};
    nt.Signature = IMAGE_NT_SIGNATURE;
    nt.FileHeader.Machine = 0x14C;
    nt.FileHeader.NumberOfSections = u16(sections.size());
    nt.FileHeader.SizeOfOptionalHeader = sizeof(IMAGE_OPTIONAL_HEADER32);
    nt.FileHeader.Characteristics = characteristics;
    IMAGE_OPTIONAL_HEADER32& optional = nt.OptionalHeader;
    optional.Magic = magic;
    optional.AddressOfEntryPoint = entryRva;
    optional.ImageBase = imageBase;
    optional.SectionAlignment = SECTION_ALIGNMENT;
    optional.FileAlignment = FILE_ALIGNMENT;
    // The address a further section would get is also the page-aligned end of the image.
    optional.SizeOfImage = NextRva();
    optional.SizeOfHeaders = HEADERS_SIZE;
    optional.NumberOfRvaAndSizes = IMAGE_NUMBEROF_DIRECTORY_ENTRIES;
    std::memcpy(optional.DataDirectory, directories, sizeof(directories));
    Store(image, PE_OFFSET, nt);

    for (size_t i = 0; i < sections.size(); ++i) {
        const Section& section = sections[i];
        IMAGE_SECTION_HEADER header{};
        // Longer names are cut at 8 bytes and shorter ones padded with zeros; a name of exactly 8
        // has no terminator.
        std::memcpy(header.Name, section.name.data(), std::min<size_t>(section.name.size(), 8));
        // The size in memory is exact, while the size in the file is rounded up, with the zeros of
        // image as padding.
        header.VirtualSize = u32(section.data.size());
        header.VirtualAddress = section.rva;
        header.SizeOfRawData = Align(u32(section.data.size()), FILE_ALIGNMENT);
        header.PointerToRawData = section.fileOffset;
        header.Characteristics = section.characteristics;
        // The table starts at 0x178, so 16 headers of 40 bytes fit before the contents begin at
        // 0x400.
        Store(image, SECTION_TABLE + u32(i * sizeof(header)), header);
        std::memcpy(image.data() + section.fileOffset, section.data.data(), section.data.size());
    }
    return image;
}

// An unknown import index throws; entry is not checked against the names.
u32 CPeImageBuilder::ImportSlot(size_t import, size_t entry) const
{
    return imports.at(import).slots + u32(entry) * 4;
}

// The RVA of the hint and name, or the flagged ordinal for a "#" import. It throws when either
// index is out of range, and so for every entry before Build.
u32 CPeImageBuilder::ImportName(size_t import, size_t entry) const
{
    return imports.at(import).thunks.at(entry);
}

// Counts a section's own bytes but not its padding, so an RVA in the headers or past the data
// gives 0.
u32 CPeImageBuilder::FileOffset(u32 rva) const
{
    for (const Section& section : sections)
        if (rva >= section.rva && rva < section.rva + section.data.size())
            return section.fileOffset + (rva - section.rva);
    return 0;
}

u32 CPeImageBuilder::DirectoryRva(u32 index) const
{
    return directories[index].VirtualAddress;
}
