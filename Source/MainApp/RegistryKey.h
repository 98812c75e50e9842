#pragma once
// One key below "Software\Kelda Group" (current user, or the machine with the
// flag), read and written value by value. Reads never fail: a missing key or
// value, or one of another type, gives the default. Writes create the key and
// return the registry's status.
#include "Foundation/Types.h"
#include "Platform/Registry/Registry.h"

#include <string>

class CRegistryKey {
public:
                CRegistryKey(const char* keyName, u8 flag);

    u32         ReadDword(const char* valueName, u32 defaultValue) const;
    LONG        WriteDword(const char* valueName, u32 value) const;
    // The text is always zero-terminated within size; a stored text that does
    // not fit gives the default, cut to size.
    void        ReadString(const char* valueName, char* buffer, const char* defaultText, u32 size) const;
    LONG        WriteString(const char* valueName, const char* text) const;
    // A stored block of another size than size gives the default.
    void        ReadBinary(const char* valueName, void* buffer, const void* defaultBytes, u32 size) const;
    LONG        WriteBinary(const char* valueName, const void* bytes, u32 size) const;
    void        ReadGuid(const char* valueName, GUID* guid, const GUID& defaultGuid) const;
    LONG        WriteGuid(const char* valueName, const GUID& guid) const;

private:
    // The number of bytes read, or -1 when the value is missing, of another
    // type or larger than size.
    i64         Read(const char* valueName, DWORD type, void* buffer, u32 size) const;
    LONG        Write(const char* valueName, DWORD type, const void* data, u32 size) const;

    std::string path;   // "Software\Kelda Group\" + key name; empty when over 255 characters
    HKEY        root;
};
