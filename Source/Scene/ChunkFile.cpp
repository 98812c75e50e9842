/*
 * Reads a chunk tree from a file through a stack of open chunks and, separately, builds one in
 * memory and serialises it. ReadChunk validates a header, pushes it and seeks to the chunk's own
 * data, which Read and ReadString then consume. CloseChunk only pops, since the next ReadChunk
 * works out a child's position from its parent's stack entry. BeginChunk and EndChunk keep a stack
 * of pointers into the tree under rootNode, which the two save methods walk. Opens and closes must
 * be paired on either side.
 */
#include "Scene/ChunkFile.h"

#include "Foundation/Log.h"

#include <cstring>
#include <fstream>
#include <sstream>

namespace {

void AppendU32(std::vector<u8>& out, u32 value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(u8(value >> (8 * i)));
}

void WriteU32(std::ostream& out, u32 value)
{
    const char bytes[4] = {char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
    out.write(bytes, 4);
}

// Assembled byte by byte, so host byte order and alignment do not matter. The casts to u32 come
// before the shifts, as a promoted int could overflow at << 24.
u32 LoadU32(const u8* bytes)
{
    return u32(bytes[0]) | u32(bytes[1]) << 8 | u32(bytes[2]) << 16 | u32(bytes[3]) << 24;
}

}  // namespace

CChunkFile::CChunkFile(const char* fileName) : name(fileName ? fileName : "")
{
    if (!name.empty())
        file.Open(name.c_str());
}

CChunkFile::~CChunkFile() = default;

bool CChunkFile::IsOpen() const
{
    return file.IsOpen();
}

void CChunkFile::ReportCorrupt() const
{
    Error("MDLV4 file [%s] is corrupt", name.c_str());
}

u32 CChunkFile::ChunkEnd() const
{
    if (readStack.empty())
        return file.GetSize();
    const ChunkStackEntry& top = readStack.back();
    return top.position + top.totalSize;
}

ChunkHeader CChunkFile::ReadHeader(u32 position, u32 end)
{
    // Every size is checked before it moves the position: a chunk must hold its
    // header and own data, lie wholly before end, and have room for its children.
    if (end < CHUNK_HEADER_SIZE || position > end - CHUNK_HEADER_SIZE)
        ReportCorrupt();
    const u8* bytes = file.GetData() + position;
    ChunkHeader header{LoadU32(bytes), LoadU32(bytes + 4), LoadU32(bytes + 8), LoadU32(bytes + 12)};
    // The order matters: totalSize is known to be at least 16 before 16 is subtracted, so no
    // difference wraps. With totalSize 48 and ownSize 8, 24 bytes remain for children, so
    // childCount may be at most 1.
    if (header.id == CHUNK_NONE || header.totalSize < CHUNK_HEADER_SIZE ||
        header.ownSize > header.totalSize - CHUNK_HEADER_SIZE || header.totalSize > end - position ||
        header.childCount > (header.totalSize - CHUNK_HEADER_SIZE - header.ownSize) / CHUNK_HEADER_SIZE)
        ReportCorrupt();
    return header;
}

u32 CChunkFile::Push(u32 position, const ChunkHeader& header)
{
    if (readStack.size() >= CHUNK_MAX_DEPTH)
        ReportCorrupt();
    readStack.push_back({position, header.id, header.ownSize, header.totalSize, header.childCount});
    // A chunk at 100 with totalSize 48 and ownSize 8 has its own data at 140.
    file.Seek(i32(position + header.totalSize - header.ownSize), 0);
    return header.id;
}

// Nothing is pushed when CHUNK_NONE is returned, so the caller must not call CloseChunk then: it
// would close the parent.
u32 CChunkFile::ReadChunk(u32 index)
{
    if (!file.IsOpen())
        return CHUNK_NONE;
    if (readStack.empty()) {
        const u32 position = file.Tell();
        if (position >= file.GetSize())
            return CHUNK_NONE;   // nothing at all here: no chunk, not a damaged one
        return Push(position, ReadHeader(position, file.GetSize()));
    }
    const ChunkStackEntry parent = readStack.back();
    if (index >= parent.childCount)
        return CHUNK_NONE;
    // The children lie between the parent's header and its own data.
    const u32 childrenEnd = parent.position + parent.totalSize - parent.ownSize;
    u32 position = parent.position + CHUNK_HEADER_SIZE;
    // Children can only be found by stepping over the headers before them. Under a parent at 0,
    // children of 32 and 48 bytes put child 2 at 16 + 32 + 48 = 96. The loop ends because index is
    // below childCount.
    for (u32 k = 0;; ++k) {
        const ChunkHeader header = ReadHeader(position, childrenEnd);
        if (k == index)
            return Push(position, header);
        position += header.totalSize;
    }
}

// The position stays inside the closed child, so a parent's own data has to be read before its
// children are opened.
void CChunkFile::CloseChunk()
{
    if (!readStack.empty())
        readStack.pop_back();
}

u32 CChunkFile::GetChildCount() const
{
    return readStack.empty() ? 0 : readStack.back().childCount;
}

u32 CChunkFile::GetBytesLeft()
{
    const u32 end = ChunkEnd();
    const u32 position = file.Tell();
    return position < end ? end - position : 0;
}

void CChunkFile::Read(void* buffer, u32 size)
{
    if (size > GetBytesLeft())
        ReportCorrupt();
    file.Read(buffer, size);
}

CChunkFile& CChunkFile::ReadString(std::string& out)
{
    u32 length = 0;
    Read(&length, sizeof(length));
    // Must precede the access below, which takes the text straight from the file image and so
    // bypasses the check in Read.
    if (length > GetBytesLeft())
        ReportCorrupt();
    const char* text = reinterpret_cast<const char*>(file.GetData() + file.Tell());
    out.assign(text, strnlen(text, length));
    file.Seek(i32(length), 1);
    return *this;
}

void CChunkFile::BeginChunk(u32 id)
{
    if (writeStack.empty()) {
        rootNode.id = id;
        writeStack.push_back(&rootNode);
        return;
    }
    // Only the innermost node's children grow, so the open nodes never move.
    std::vector<ChunkNode>& children = writeStack.back()->children;
    children.push_back(ChunkNode{id, {}, {}});
    writeStack.push_back(&children.back());
}

u32 CChunkFile::WriteData(const void* data, u32 size)
{
    if (writeStack.empty())
        return 0;
    const u8* bytes = static_cast<const u8*>(data);
    // Anything WriteString appended earlier to this chunk is lost here, so WriteData goes first. A
    // null pointer empties the data and returns 0.
    writeStack.back()->data.assign(bytes, bytes + (bytes ? size : 0));
    return bytes ? size : 0;
}

CChunkFile& CChunkFile::WriteString(const std::string& text)
{
    if (!writeStack.empty()) {
        std::vector<u8>& data = writeStack.back()->data;
        AppendU32(data, u32(text.size()));
        data.insert(data.end(), text.begin(), text.end());
    }
    return *this;
}

void CChunkFile::EndChunk()
{
    if (!writeStack.empty())
        writeStack.pop_back();
}

// A leaf with 4 bytes of data totals 20; a parent of it with 8 bytes of its own totals 16 + 8 + 20
// = 44.
u32 CChunkFile::GetTotalSize(const ChunkNode& node)
{
    u32 total = CHUNK_HEADER_SIZE + u32(node.data.size());
    for (const ChunkNode& child : node.children)
        total += GetTotalSize(child);
    return total;
}

void CChunkFile::WriteNode(const ChunkNode& node, std::ostream& out)
{
    WriteU32(out, node.id);
    WriteU32(out, GetTotalSize(node));
    WriteU32(out, u32(node.data.size()));
    WriteU32(out, u32(node.children.size()));
    for (const ChunkNode& child : node.children)
        WriteNode(child, out);
    out.write(reinterpret_cast<const char*>(node.data.data()), std::streamsize(node.data.size()));
}

bool CChunkFile::SaveToFile(const char* fileName)
{
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    WriteNode(rootNode, out);
    // Closed before the stream is tested, so that a failure while flushing the last bytes also
    // returns false.
    out.close();
    return bool(out);
}

std::vector<u8> CChunkFile::SaveToBytes() const
{
    std::ostringstream out(std::ios::binary);
    WriteNode(rootNode, out);
    const std::string bytes = out.str();
    return std::vector<u8>(bytes.begin(), bytes.end());
}
