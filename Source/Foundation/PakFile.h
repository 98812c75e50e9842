#pragma once
// One pack: a "RAW" resource or a "*.pak" file whose entries are found by
// lower-cased name. The builder half (AddFile, Write) writes the same format.
//
// Layout, little-endian, no padding: "PAK", u16 0x0300, u32 count, then per
// entry {u32 data offset, u32 name length with its 0, u32 Z, Z bytes of the
// zlib-compressed name, u32 stored size, u32 size, u32 flags}, then the
// stored bytes of every entry in directory order. Flag bit 0: zlib stream.
#include "Foundation/RawFile.h"
#include "Foundation/Types.h"

#include <memory>
#include <string>
#include <vector>

struct PakEntry {
    std::string     name;               // lower case, no directory
    u32             size = 0;           // once inflated
    u32             storedSize = 0;
    u32             flags = 0;
    std::vector<u8> data;               // builder only: the stored bytes
    u32             dataOffset = 0;
};

struct PakBuffer {
    u8*             data;
    CRawFile*       source;             // null: a heap copy owned by the pack
};

constexpr u16 PAK_VERSION = 0x0300;
constexpr u32 PAK_ENTRY_COMPRESSED = 1;
constexpr u32 PAK_NOT_FOUND = 0xFFFFFFFFu;

class CPakFile {
public:
    virtual         ~CPakFile();

    bool            Open(const char* name);          // reads and checks the header and directory
    u32             FindEntry(const char* name);     // the entry's size; PAK_NOT_FOUND when absent
    u8*             LoadEntry(const char* name);     // inflated on every call when stored compressed
    void            FreeEntry(u8* data);
    bool            ReadEntry(const char* name, u8* destination);
    bool            ReadEntryAt(u32 index, u8* destination);
    u32             GetEntryName(u32 index, std::string& name);
    u32             GetEntryCount() const { return u32(entries.size()); }

    bool            AddFile(const char* path, u8 compress, u8 flagBit1);
    bool            Write(const char* path);

    void            SetLastWriteTime(i64 time) { lastWriteTime = time; }
    i64             GetLastWriteTime() const { return lastWriteTime; }

private:
    const PakEntry* Find(const char* name) const;
    bool            ReadDirectory();
    bool            ReadInto(const PakEntry& entry, u8* destination);

    i64             lastWriteTime = 0;   // 0 for a resource pack
    std::vector<std::unique_ptr<PakEntry>> entries;   // in file order
    std::string     path;                // current directory + "\" + name
    u8              opened = 0;
    CRawFile        raw;                 // the pack's bytes
    std::vector<PakBuffer> buffers;      // handed out, not yet freed
};
