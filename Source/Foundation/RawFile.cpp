/*
 * Opens a pack by its bare name, first as a "RAW" resource of the program and otherwise as a file
 * mapped read-only, so GetData works the same for both. Read, Seek and Tell split on memoryMode: a
 * resource goes through the memory helpers and position, a file through its handle and the
 * system's file pointer. Close puts the fields back to their empty state, which Open requires
 * before it takes another pack.
 */
#include "Foundation/RawFile.h"

#include "Foundation/FileName.h"

#include <cstring>

u32 ReadFromMemory(const u8* data, u32 size, u32& position, void* buffer, u32 count)
{
    if (!data || position >= size)
        return 0;
    // position is below size here, so the subtraction cannot wrap: size 10, position 8 and count 5
    // read 2 bytes.
    if (count > size - position)
        count = size - position;
    if (count == 0)
        return 0;
    std::memcpy(buffer, data + position, count);
    position += count;
    return count;
}

u32 SeekInMemory(u32 size, u32& position, i32 offset, u32 origin)
{
    switch (origin) {
    case 0: position = u32(offset); break;
    // A negative offset works by unsigned wrap-around: position 10 with offset -4 gives 6.
    case 1: position += u32(offset); break;
    case 2: position = size + u32(offset); break;
    default: return 0;
    }
    return position;
}

CRawFile::~CRawFile()
{
    Close();
}

bool CRawFile::Open(const char* fileName)
{
    if (file || data || !fileName || !*fileName)
        return false;
    const char* last = std::strrchr(fileName, '\\');
    name = last ? last + 1 : fileName;
    if (!IsContainedName(name.c_str()))
        return false;

    // A resource wins over a file of the same name.
    if (HRSRC found = FindResourceA(GetProgramModule(), name.c_str(), "RAW")) {
        memoryMode = 1;
        resource = found;
        data = static_cast<const u8*>(LockResource(LoadResource(GetProgramModule(), found)));
        size = SizeofResource(GetProgramModule(), found);
        position = 0;
        return true;
    }

    HANDLE opened = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE)
        return false;
    DWORD high = 0;
    const DWORD length = GetFileSize(opened, &high);
    // size holds 32 bits, so a file of 4 GB or more is not mapped and Open fails.
    HANDLE map = high == 0 ? CreateFileMappingA(opened, nullptr, PAGE_READONLY, 0, 0, nullptr) : nullptr;
    const void* view = map ? MapViewOfFile(map, FILE_MAP_READ, 0, 0, 0) : nullptr;
    if (!view) {
        // An empty or unmappable file cannot be a pack.
        if (map)
            CloseHandle(map);
        CloseHandle(opened);
        return false;
    }
    file = opened;
    mapping = map;
    data = static_cast<const u8*>(view);
    size = length;
    return true;
}

u32 CRawFile::Read(void* buffer, u32 count)
{
    if (!memoryMode) {
        DWORD read = 0;
        return file && ReadFile(file, buffer, count, &read, nullptr) ? read : 0;
    }
    return ReadFromMemory(data, size, position, buffer, count);
}

u32 CRawFile::Seek(i32 offset, u32 origin)
{
    if (!memoryMode)
        return file ? SetFilePointer(file, offset, nullptr, origin) : 0;
    return SeekInMemory(size, position, offset, origin);
}

u32 CRawFile::Tell()
{
    if (!memoryMode)
        return file ? SetFilePointer(file, 0, nullptr, FILE_CURRENT) : 0;
    return position;
}

void CRawFile::Close()
{
    if (!memoryMode) {
        // Only file mode has a view and handles to give back; resource bytes stay with the program
        // module.
        if (data)
            UnmapViewOfFile(data);
        if (mapping)
            CloseHandle(mapping);
        if (file)
            CloseHandle(file);
    }
    memoryMode = 0;
    resource = nullptr;
    data = nullptr;
    file = nullptr;
    mapping = nullptr;
    position = 0;
    size = 0;
}
