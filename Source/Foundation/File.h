#pragma once
// The engine's read-only file. A plain name is looked for in the search-path
// directories, the program's "RAW" resources and the mounted packs; the whole
// contents are in memory at once, and sequential reads are offered beside.
#include "Foundation/PakFile.h"
#include "Foundation/Types.h"
#include "Platform/Kernel/FileApi.h"
#include "Platform/Resources/Resources.h"

#include <memory>
#include <string>
#include <vector>

class CFile {
public:
                    CFile();
    virtual         ~CFile();
                    CFile(const CFile&) = delete;
    CFile&          operator=(const CFile&) = delete;

    bool            Open(const char* name);
    const u8*       GetData() const { return data; }
    bool            IsOpen() const { return data != nullptr; }
    u32             GetSize() const { return size; }
    u32             Read(void* buffer, u32 count);
    u32             Seek(i32 offset, u32 origin);      // 0 start, 1 position, 2 end
    u32             Tell();
    const char*     GetName() const { return name.c_str(); }
    void            Close();
    u32             ReadLine(std::string& line, u32 maxLength);
    void            MarkUsed();

private:
    bool            OpenFromDisk();
    bool            OpenFromPacks();
    void            Release();

    u8              inPack = 0;
    u8              inResource = 0;
    u32             size = 0;
    const u8*       data = nullptr;      // null while closed
    u32             position = 0;        // pack and resource modes
    HANDLE          file = nullptr;      // disk mode
    HANDLE          mapping = nullptr;   // disk mode; null for an empty file
    HRSRC           resource = nullptr;
    std::string     name;                // as passed to Open
    CPakFile*       pack = nullptr;
};

// The mounted packs in search order; the first that holds a name wins.
class CPakList {
public:
                    CPakList();          // mounts the packs
                    ~CPakList();

    bool            AddPak(const char* name, FILETIME time);
    void            Mount();             // forgets the packs and mounts again
    void            Clear();
    void            Append(std::unique_ptr<CPakFile> pack);
    const std::vector<std::unique_ptr<CPakFile>>& Packs() const { return packs; }

private:
    std::vector<std::unique_ptr<CPakFile>> packs;
};

void        AddSearchPath(const char* directory);      // appends directory + "\"
void        SetSearchPakFirst(u8 on);
void        WriteFileList(const char* path);
CPakList&   GetPakList();

// For tests: empty the search paths and the used-file list, packs first off.
void        ResetFileLayerForTest();
const std::vector<std::string>& GetSearchPaths();
