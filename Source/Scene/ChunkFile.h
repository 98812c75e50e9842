#pragma once
// The chunk container of the model files: a tree of chunks, read one chunk at
// a time through a stack of open chunks, or built in memory and written out.
//
// Layout, little-endian, no padding: a chunk is a ChunkHeader, then its child
// chunks back to back, then its own data, which comes LAST: the final
// ownSize bytes of the chunk. A file holds one root chunk at position 0.
// Strings in own data are a u32 length and that many characters, no terminator.
//
// Every header read is checked against the chunk that holds it and against the
// file; a header that does not fit, a string or a read past the bytes left and
// nesting deeper than CHUNK_MAX_DEPTH raise Error "MDLV4 file [%s] is corrupt".
#include "Foundation/File.h"
#include "Foundation/Types.h"

#include <deque>
#include <iosfwd>
#include <string>
#include <vector>

struct ChunkHeader {
    u32             id;
    u32             totalSize;           // 16 + the children's total sizes + ownSize
    u32             ownSize;
    u32             childCount;
};
static_assert(sizeof(ChunkHeader) == 16);

constexpr u32 CHUNK_NONE = 0xFFFFFFFFu;    // never a valid id: "no such chunk"
constexpr u32 CHUNK_HEADER_SIZE = 16;
constexpr u32 CHUNK_MAX_DEPTH = 64;        // far beyond any model; keeps recursion bounded

// One open chunk of the reader (not in the header's order).
struct ChunkStackEntry {
    u32             position;            // of the chunk's header in the file
    u32             id;
    u32             ownSize;
    u32             totalSize;
    u32             childCount;
};

// One chunk of the tree being written.
struct ChunkNode {
    u32             id = 0;
    std::vector<u8> data;                // own data
    std::vector<ChunkNode> children;     // in order
};

class CChunkFile {
public:
    // An empty name opens nothing (a writer).
    explicit        CChunkFile(const char* name);
    virtual         ~CChunkFile();
                    CChunkFile(const CChunkFile&) = delete;
    CChunkFile&     operator=(const CChunkFile&) = delete;

    // Reading.
    bool            IsOpen() const;
    // Opens child index of the innermost open chunk (the chunk at the current
    // position when none is open: the index is then unused) and leaves the
    // position at its own data; CHUNK_NONE when there is no such child.
    u32             ReadChunk(u32 index);
    void            CloseChunk();                 // the position does not move
    u32             GetChildCount() const;        // 0 with nothing open
    CChunkFile&     ReadString(std::string& out); // stops the text at a zero byte, skips all n
    // Reads exactly size bytes of the innermost chunk's own data; fewer bytes
    // left is a corrupt file (Error), so handlers never act on stale values.
    void            Read(void* buffer, u32 size);
    u32             GetBytesLeft();               // of the innermost chunk (of the file with nothing open)
    [[noreturn]] void ReportCorrupt() const;      // Error "MDLV4 file [%s] is corrupt"

    // Writing.
    void            BeginChunk(u32 id);
    u32             WriteData(const void* data, u32 size);     // replaces the own data
    CChunkFile&     WriteString(const std::string& text);      // appends; nothing with no chunk open
    void            EndChunk();                                 // nothing with no chunk open
    bool            SaveToFile(const char* name);               // false when it cannot be created
    std::vector<u8> SaveToBytes() const;                        // the same bytes, in memory

    static u32      GetTotalSize(const ChunkNode& node);
    static void     WriteNode(const ChunkNode& node, std::ostream& out);

private:
    // The header at position, checked to lie with its whole chunk before end.
    ChunkHeader     ReadHeader(u32 position, u32 end);
    u32             ChunkEnd() const;            // of the innermost chunk, or of the file
    u32             Push(u32 position, const ChunkHeader& header);

    CFile           file;
    std::deque<ChunkStackEntry> readStack;       // innermost last
    ChunkNode       rootNode;
    std::deque<ChunkNode*> writeStack;           // innermost last
    std::string     name;
};
