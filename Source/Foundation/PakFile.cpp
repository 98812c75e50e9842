/*
 * Mounts packs for reading and builds new ones. Open parses the directory out of raw into entries,
 * the list that lookups by name scan. LoadEntry serves bytes from raw's memory and records each
 * pointer in buffers until FreeEntry, whereas ReadEntry and ReadEntryAt reopen the pack through
 * path, which a successful Open sets. For building, AddFile gathers stored bytes in the same list
 * and Write puts a directory in front of them.
 */
#include "Foundation/PakFile.h"

#include "Foundation/Log.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <zlib.h>

namespace {

// No single entry or name in a show comes near these; larger claims are damage.
constexpr u32 MAX_NAME_LENGTH = 4096;
constexpr u32 MAX_ENTRY_SIZE = 1u << 30;
// 3 bytes of magic, 2 of version and 4 of entry count.
constexpr u32 DIRECTORY_START = 9;
// Six u32 fields; the compressed name comes on top, so this is the least a record can take.
constexpr u32 RECORD_FIXED_SIZE = 24;

// Null gives an empty string. The cast matters because tolower is undefined for negative values,
// which a signed char above 127 would give.
std::string LowerCase(const char* text)
{
    std::string out(text ? text : "");
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Built from single bytes, so the host's byte order plays no part. A short read leaves value
// untouched.
bool ReadU32(CRawFile& raw, u32& value)
{
    u8 bytes[4];
    if (raw.Read(bytes, 4) != 4)
        return false;
    value = u32(bytes[0]) | u32(bytes[1]) << 8 | u32(bytes[2]) << 16 | u32(bytes[3]) << 24;
    return true;
}

void PutU16(std::vector<u8>& out, u16 value)
{
    out.push_back(u8(value));
    out.push_back(u8(value >> 8));
}

void PutU32(std::vector<u8>& out, u32 value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(u8(value >> shift));
}

// One zlib stream at level 9; false when zlib fails.
bool Deflate(const u8* data, u32 size, std::vector<u8>& out)
{
    // compressBound gives the worst case, so the output cannot run out of room; the second resize
    // trims it to the real length.
    uLongf length = compressBound(size);
    out.resize(length);
    if (compress2(out.data(), &length, data, size, 9) != Z_OK)
        return false;
    out.resize(length);
    return true;
}

// Exactly size bytes out of the stream, or false.
bool Inflate(const u8* stored, u32 storedSize, u8* destination, u32 size)
{
    // A stream longer than size fails inside uncompress, and a shorter one is caught by comparing
    // length.
    uLongf length = size;
    const int result = uncompress(destination, &length, stored, storedSize);
    return result == Z_OK && length == size;
}

// A path ending in a separator gives an empty name.
const char* AfterLastSeparator(const char* path)
{
    const char* name = path;
    for (const char* c = path; *c; ++c) {
        if (*c == '\\' || *c == '/')
            name = c + 1;
    }
    return name;
}

} // namespace

CPakFile::~CPakFile() = default;

bool CPakFile::Open(const char* name)
{
    opened = 0;
    entries.clear();
    if (!raw.Open(name))
        return false;
    // A directory that fails halfway has already filled part of entries, hence the second clear.
    if (!ReadDirectory()) {
        Log("Damaged pack [%s] not mounted.", raw.GetName());
        entries.clear();
        raw.Close();
        return false;
    }
    char directory[1024] = {};
    if (!GetCurrentDirectoryA(sizeof(directory), directory))
        directory[0] = 0;
    path = std::string(directory) + "\\" + (name ? name : "");
    opened = 1;
    raw.Seek(0, 0);
    return true;
}

bool CPakFile::ReadDirectory()
{
    const u32 total = raw.GetSize();
    char magic[3];
    u8 version[2];
    u32 count = 0;
    if (raw.Read(magic, 3) != 3 || std::memcmp(magic, "PAK", 3) != 0)
        return false;
    if (raw.Read(version, 2) != 2 || (u16(version[0]) | u16(version[1]) << 8) != PAK_VERSION)
        return false;
    // total is tested first so that the subtraction cannot wrap, and dividing avoids an overflow
    // in count * 24. A pack of 57 bytes can claim at most (57 - 9) / 24 = 2 entries.
    if (!ReadU32(raw, count) || total < DIRECTORY_START || count > (total - DIRECTORY_START) / RECORD_FIXED_SIZE)
        return false;

    std::vector<u8> compressedName;
    for (u32 i = 0; i < count; ++i) {
        auto entry = std::make_unique<PakEntry>();
        u32 nameLength = 0, compressedLength = 0;
        if (!ReadU32(raw, entry->dataOffset) || !ReadU32(raw, nameLength) || !ReadU32(raw, compressedLength))
            return false;
        // The length counts the terminating 0, so even an empty name has length 1. The compressed
        // length is held to the bytes left before anything is allocated for it.
        if (nameLength < 1 || nameLength > MAX_NAME_LENGTH || compressedLength > total - raw.Tell())
            return false;
        compressedName.resize(compressedLength);
        if (raw.Read(compressedName.data(), compressedLength) != compressedLength)
            return false;
        std::vector<u8> text(nameLength);
        if (!Inflate(compressedName.data(), compressedLength, text.data(), nameLength))
            return false;
        // Drops the terminating 0. The name is kept as stored while Find lowers only the name it
        // is given, so the directory must hold lower-case names.
        entry->name.assign(reinterpret_cast<const char*>(text.data()), nameLength - 1);
        if (!ReadU32(raw, entry->storedSize) || !ReadU32(raw, entry->size) || !ReadU32(raw, entry->flags))
            return false;
        const bool compressed = entry->flags & PAK_ENTRY_COMPRESSED;
        // Written as a subtraction because dataOffset + storedSize could wrap around in 32 bits.
        if (entry->dataOffset > total || entry->storedSize > total - entry->dataOffset)
            return false;
        // LoadEntry hands out uncompressed bytes in place and callers learn their length from
        // size, so the two sizes must agree.
        if (entry->size > MAX_ENTRY_SIZE || (!compressed && entry->storedSize != entry->size))
            return false;
        entries.push_back(std::move(entry));
    }
    return true;
}

// A linear scan in which the first of several equal names wins. The pointer survives growth of the
// vector, since entries are held by unique_ptr, but not a clear.
const PakEntry* CPakFile::Find(const char* name) const
{
    const std::string wanted = LowerCase(name);
    for (const auto& entry : entries) {
        if (entry->name == wanted)
            return entry.get();
    }
    return nullptr;
}

// An empty entry returns 0, which differs from absence; MAX_ENTRY_SIZE keeps real sizes well below
// PAK_NOT_FOUND.
u32 CPakFile::FindEntry(const char* name)
{
    const PakEntry* entry = Find(name);
    return entry ? entry->size : PAK_NOT_FOUND;
}

u8* CPakFile::LoadEntry(const char* name)
{
    const PakEntry* entry = Find(name);
    if (!entry || !raw.GetData())
        return nullptr;
    const u8* stored = raw.GetData() + entry->dataOffset;
    if (!(entry->flags & PAK_ENTRY_COMPRESSED)) {
        // No copy is made: the caller gets a pointer into raw's own memory, so writing through it
        // would alter what later loads of this entry see.
        u8* data = const_cast<u8*>(stored);
        // A non-null source tells FreeEntry that the bytes belong to raw and must not be deleted.
        buffers.push_back(PakBuffer{data, &raw});
        return data;
    }
    // At least one byte, so that an empty entry still has a distinct pointer.
    u8* data = new u8[std::max<u32>(entry->size, 1)];
    if (!Inflate(stored, entry->storedSize, data, entry->size)) {
        Log("Damaged pack entry [%s] in [%s].", entry->name.c_str(), raw.GetName());
        delete[] data;
        return nullptr;
    }
    buffers.push_back(PakBuffer{data, nullptr});
    return data;
}

void CPakFile::FreeEntry(u8* data)
{
    // Pointers not on the list, null included, are ignored. An uncompressed entry loaded twice is
    // listed twice under one address, and each call removes one record.
    auto found = std::find_if(buffers.begin(), buffers.end(), [data](const PakBuffer& b) { return b.data == data; });
    if (found == buffers.end())
        return;
    if (!found->source)
        delete[] found->data;
    buffers.erase(found);
}

// Uses a file object of its own, so raw's read position stays put. The destination must hold
// entry.size bytes and may be partly written when inflating fails.
bool CPakFile::ReadInto(const PakEntry& entry, u8* destination)
{
    CRawFile second;
    // The bounds are checked again because this is a fresh opening, whose size need not match the
    // one ReadDirectory saw.
    if (!second.Open(path.c_str()) || second.GetSize() < entry.dataOffset ||
        second.GetSize() - entry.dataOffset < entry.storedSize)
        return false;
    std::vector<u8> stored(entry.storedSize);
    second.Seek(i32(entry.dataOffset), 0);
    if (second.Read(stored.data(), entry.storedSize) != entry.storedSize)
        return false;
    if (entry.flags & PAK_ENTRY_COMPRESSED)
        return Inflate(stored.data(), entry.storedSize, destination, entry.size);
    std::copy(stored.begin(), stored.end(), destination);
    return entry.storedSize == entry.size;
}

bool CPakFile::ReadEntry(const char* name, u8* destination)
{
    const PakEntry* entry = Find(name);
    return entry && ReadInto(*entry, destination);
}

bool CPakFile::ReadEntryAt(u32 index, u8* destination)
{
    return index < entries.size() && ReadInto(*entries[index], destination);
}

// Leaves name alone when the index is out of range.
u32 CPakFile::GetEntryName(u32 index, std::string& name)
{
    if (index >= entries.size())
        return PAK_NOT_FOUND;
    name = entries[index]->name;
    return entries[index]->size;
}

bool CPakFile::AddFile(const char* filePath, u8 compress, u8 flagBit1)
{
    if (!filePath || !*filePath)
        return false;
    // Tried in this order, and the first folder where the file opens wins: "a.tga" in "./" hides
    // one in "./gfx/".
    static const char* const folders[] = {"./", "./gfx/", "./data/", "./if/", "./sfx/"};
    std::string relative(filePath);
    std::replace(relative.begin(), relative.end(), '\\', '/');
    FILE* in = nullptr;
    for (const char* folder : folders) {
        in = std::fopen((folder + relative).c_str(), "rb");
        if (in)
            break;
    }
    if (!in)
        return false;

    std::vector<u8> bytes;
    bool good = std::fseek(in, 0, SEEK_END) == 0;
    const long length = good ? std::ftell(in) : -1;
    // The sign test comes before the cast to u64, as a failed ftell returns -1.
    good = good && length >= 0 && u64(length) <= MAX_ENTRY_SIZE && std::fseek(in, 0, SEEK_SET) == 0;
    if (good) {
        bytes.resize(size_t(length));
        good = std::fread(bytes.data(), 1, bytes.size(), in) == bytes.size();
    }
    std::fclose(in);
    if (!good)
        return false;

    auto entry = std::make_unique<PakEntry>();
    // The folder is dropped, so files of the same name from two folders get equal entry names, and
    // Find returns the one added first.
    entry->name = LowerCase(AfterLastSeparator(filePath));
    entry->size = u32(bytes.size());
    // Bit 1 is stored and written out, but no method of this class tests it.
    entry->flags = (compress ? PAK_ENTRY_COMPRESSED : 0) | (flagBit1 ? 2 : 0);
    if (compress) {
        if (!Deflate(bytes.data(), entry->size, entry->data))
            return false;
    } else {
        entry->data = std::move(bytes);
    }
    entry->storedSize = u32(entry->data.size());
    entries.push_back(std::move(entry));
    return true;
}

bool CPakFile::Write(const char* outputPath)
{
    // Names are compressed in a first pass because data offsets depend on the length of the whole
    // directory. With one entry whose name takes 20 bytes, its data starts at 9 + 24 + 20 = 53.
    std::vector<std::vector<u8>> names;
    u64 offset = DIRECTORY_START;
    for (const auto& entry : entries) {
        std::vector<u8> compressed;
        if (!Deflate(reinterpret_cast<const u8*>(entry->name.c_str()), u32(entry->name.size() + 1), compressed))
            return false;
        offset += RECORD_FIXED_SIZE + compressed.size();
        names.push_back(std::move(compressed));
    }

    std::vector<u8> header;
    header.insert(header.end(), {'P', 'A', 'K'});
    PutU16(header, PAK_VERSION);
    PutU32(header, u32(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        const PakEntry& entry = *entries[i];
        // Offsets are 32-bit in the format. Failing here, before fopen, leaves an existing output
        // file untouched.
        if (offset + entry.storedSize > 0xFFFFFFFFull)
            return false;
        PutU32(header, u32(offset));
        offset += entry.storedSize;
        PutU32(header, u32(entry.name.size() + 1));
        PutU32(header, u32(names[i].size()));
        header.insert(header.end(), names[i].begin(), names[i].end());
        PutU32(header, entry.storedSize);
        PutU32(header, entry.size);
        PutU32(header, entry.flags);
    }

    FILE* out = std::fopen(outputPath, "wb");
    if (!out)
        return false;
    bool good = std::fwrite(header.data(), 1, header.size(), out) == header.size();
    // Must follow the order of the header loop, which assigned the offsets by running sum.
    for (const auto& entry : entries) {
        if (good && !entry->data.empty())
            good = std::fwrite(entry->data.data(), 1, entry->data.size(), out) == entry->data.size();
    }
    // fclose stands first so that it runs even after a failed write; its result counts because
    // buffered bytes may fail only then. A partial file stays on disk.
    good = std::fclose(out) == 0 && good;
    return good;
}
