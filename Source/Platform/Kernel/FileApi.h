#pragma once
// The Windows file calls the file layer makes, over POSIX. Names may use '\'
// (it becomes '/'); a name that is not on disk exactly is matched without
// regard to case, component by component, as the show's content expects.
#include "Platform/Kernel/Kernel.h"

#include <cstddef>
#include <string>

inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(std::intptr_t(-1));

constexpr DWORD GENERIC_READ            = 0x80000000u;
constexpr DWORD FILE_SHARE_READ         = 0x00000001u;
constexpr DWORD OPEN_EXISTING           = 3;
constexpr DWORD FILE_ATTRIBUTE_NORMAL   = 0x00000080u;
constexpr DWORD PAGE_READONLY           = 0x02;
constexpr DWORD FILE_MAP_READ           = 0x0004;
constexpr DWORD FILE_BEGIN              = 0;
constexpr DWORD FILE_CURRENT            = 1;
constexpr DWORD FILE_END                = 2;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
constexpr DWORD MAX_PATH                = 260;

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct WIN32_FIND_DATAA {
    DWORD    dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;   // 100 ns units since 1601, as on the target
    DWORD    nFileSizeHigh;
    DWORD    nFileSizeLow;
    char     cFileName[MAX_PATH];
};

// Regular files only; INVALID_HANDLE_VALUE on failure.
HANDLE CreateFileA(const char* name, DWORD access, DWORD share, void* security,
                   DWORD creation, DWORD flags, HANDLE templateFile);
DWORD  GetFileSize(HANDLE file, DWORD* sizeHigh);
BOOL   ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* read, void* overlapped);
DWORD  SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method);
// Null for an empty file, as on the target.
HANDLE CreateFileMappingA(HANDLE file, void* security, DWORD protect, DWORD sizeHigh,
                          DWORD sizeLow, const char* name);
void*  MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow,
                     std::size_t bytes);
BOOL   UnmapViewOfFile(const void* view);
BOOL   CloseHandle(HANDLE handle);

// Patterns of the form "*.ext" in the current directory (extension without case).
HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data);
BOOL   FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data);
BOOL   FindClose(HANDLE find);

DWORD  GetCurrentDirectoryA(DWORD size, char* buffer);

// The on-disk path for a show name: separators turned to '/', each component
// matched without case when the exact one is missing. Empty when not found.
std::string ResolveDiskPath(const char* name);
