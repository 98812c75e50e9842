#pragma once
// The byte source of one pack: a "RAW" resource of the program, or a file of
// the current directory mapped whole and read-only.
#include "Foundation/Types.h"
#include "Platform/Kernel/FileApi.h"
#include "Platform/Resources/Resources.h"

#include <string>

// Sequential access to bytes in memory, shared by the pack and file readers:
// reads stop at size; seeks are not clamped; an unknown origin gives 0.
u32 ReadFromMemory(const u8* data, u32 size, u32& position, void* buffer, u32 count);
u32 SeekInMemory(u32 size, u32& position, i32 offset, u32 origin);

class CRawFile {
public:
    virtual         ~CRawFile();

    bool            Open(const char* name);      // by the part after the last '\'
    const u8*       GetData() const { return data; }
    u32             GetSize() const { return size; }
    u32             Read(void* buffer, u32 count);
    u32             Seek(i32 offset, u32 origin);
    u32             Tell();
    const char*     GetName() const { return name.c_str(); }
    void            Close();

private:
    u8              memoryMode = 0;     // the bytes are a resource
    HRSRC           resource = nullptr;
    const u8*       data = nullptr;
    HANDLE          file = nullptr;
    HANDLE          mapping = nullptr;
    u32             position = 0;       // memory mode
    std::string     name;
    u32             size = 0;           // both modes: the bytes behind data
};
