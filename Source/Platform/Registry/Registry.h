#pragma once
// The registry calls the shell makes, in their Windows shapes, over settings
// files: one file per root key, "HKEY_CURRENT_USER.ini" or
// "HKEY_LOCAL_MACHINE.ini" in "$XDG_CONFIG_HOME/zinnia" (default
// "~/.config/zinnia"). A section per key, named by its path below the root;
// each value typed ("dword:", "sz:", "binary:"). Every change rewrites the file
// through a temporary file and a rename, so an interrupted write leaves the
// previous contents whole. Key paths and value names match without regard to
// case, as on the target.
#include "Platform/Kernel/Kernel.h"

#include <cstdint>

using REGSAM = DWORD;

struct RegistryKey;                   // an open key: its root and path
using HKEY = RegistryKey*;

struct SECURITY_ATTRIBUTES;           // accepted and ignored: the files are the user's own

// The predefined roots; never closed.
inline HKEY const HKEY_CURRENT_USER  = reinterpret_cast<HKEY>(std::uintptr_t(0x80000001));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(std::uintptr_t(0x80000002));

constexpr LONG ERROR_SUCCESS           = 0;
constexpr LONG ERROR_FILE_NOT_FOUND    = 2;     // no such key or value
constexpr LONG ERROR_ACCESS_DENIED     = 5;     // a write through a key opened for reading, or a read-only file
constexpr LONG ERROR_INVALID_HANDLE    = 6;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_MORE_DATA         = 234;   // the value is larger than the buffer
constexpr LONG ERROR_CANTWRITE         = 1013;  // the settings file could not be rewritten

constexpr DWORD REG_SZ     = 1;       // text; stored with its terminating zero
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD  = 4;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE   = 0x0002;
constexpr REGSAM KEY_READ        = 0x20019;
constexpr REGSAM KEY_WRITE       = 0x20006;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY     = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD options, REGSAM access, HKEY* result);
LONG RegCreateKeyExA(HKEY key, const char* subKey, DWORD reserved, char* keyClass, DWORD options,
                     REGSAM access, const SECURITY_ATTRIBUTES* security, HKEY* result,
                     DWORD* disposition);
// data null: only the type and size are given back.
LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* dataSize);
LONG RegSetValueExA(HKEY key, const char* valueName, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD dataSize);
LONG RegCloseKey(HKEY key);
