/*
 * Turns typed reads and writes into registry calls on one path fixed at construction. The typed
 * methods go through Read or Write, which open the key, act on one value and close the key again,
 * so no handle is held between calls. Read reports any failure as -1, and the typed readers then
 * fall back to the caller's default. An over-long path is emptied, after which Read and Write fail
 * without touching the registry.
 */
#include "MainApp/RegistryKey.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
// The fixed prefix with its two backslashes takes 21 characters, which leaves 234 for the key
// name.
constexpr size_t MAX_PATH_LENGTH = 255;
}

CRegistryKey::CRegistryKey(const char* keyName, u8 flag)
    : path(std::string("Software\\Kelda Group") + "\\" + keyName),
      root(flag ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER)
{
    // Cutting a longer path would name some other key.
    if (path.size() > MAX_PATH_LENGTH)
        path.clear();
}

i64 CRegistryKey::Read(const char* valueName, DWORD type, void* buffer, u32 size) const
{
    HKEY key = nullptr;
    if (path.empty() || RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return -1;
    DWORD storedType = 0;
    // Holds the buffer's size going in and the stored size coming out; a value larger than the
    // buffer makes the query fail. The type is checked only afterwards, so the buffer may have
    // changed although -1 is returned, and callers must then overwrite or ignore it.
    DWORD got = size;
    const LONG status = RegQueryValueExA(key, valueName, nullptr, &storedType, static_cast<BYTE*>(buffer), &got);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || storedType != type)
        return -1;
    return i64(got);
}

LONG CRegistryKey::Write(const char* valueName, DWORD type, const void* data, u32 size) const
{
    if (path.empty())
        return ERROR_INVALID_PARAMETER;
    HKEY key = nullptr;
    const LONG status = RegCreateKeyExA(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                        nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS)
        return status;
    const LONG written = RegSetValueExA(key, valueName, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
    return written;
}

u32 CRegistryKey::ReadDword(const char* valueName, u32 defaultValue) const
{
    u32 value = 0;
    return Read(valueName, REG_DWORD, &value, sizeof(value)) == sizeof(value) ? value : defaultValue;
}

LONG CRegistryKey::WriteDword(const char* valueName, u32 value) const
{
    return Write(valueName, REG_DWORD, &value, sizeof(value));
}

void CRegistryKey::ReadString(const char* valueName, char* buffer, const char* defaultText, u32 size) const
{
    if (size == 0)
        return;
    const i64 got = Read(valueName, REG_SZ, buffer, size);
    // Registry text can be stored without its zero. With size 4, a stored "abc" of 3 bytes gets
    // its zero at the end of this method, while "abcd" fills the buffer unterminated and gives the
    // default, cut to 3 characters.
    if (got < 0 || (got == size && buffer[size - 1] != 0)) {
        const size_t length = std::min<size_t>(std::strlen(defaultText), size - 1);
        std::memcpy(buffer, defaultText, length);
        buffer[length] = 0;
        return;
    }
    if (got < size)
        buffer[got] = 0;
}

LONG CRegistryKey::WriteString(const char* valueName, const char* text) const
{
    return Write(valueName, REG_SZ, text, u32(std::strlen(text) + 1));
}

void CRegistryKey::ReadBinary(const char* valueName, void* buffer, const void* defaultBytes, u32 size) const
{
    if (Read(valueName, REG_BINARY, buffer, size) != i64(size))
        std::memcpy(buffer, defaultBytes, size);
}

LONG CRegistryKey::WriteBinary(const char* valueName, const void* bytes, u32 size) const
{
    return Write(valueName, REG_BINARY, bytes, size);
}

namespace {
// The eight trailing bytes travel as two little-endian 32-bit words.
u32 Word(const u8* bytes)
{
    // Bytes 01 02 03 04 give 0x04030201; PutWord reverses this.
    return u32(bytes[0]) | u32(bytes[1]) << 8 | u32(bytes[2]) << 16 | u32(bytes[3]) << 24;
}
void PutWord(u8* bytes, u32 word)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = u8(word >> (8 * i));
}
} // namespace

void CRegistryKey::ReadGuid(const char* valueName, GUID* guid, const GUID& defaultGuid) const
{
    // Exactly 32 digits, three hyphens and the zero. A longer stored text fails in ReadString and
    // leaves an empty one, so the whole default stands.
    char text[36];
    ReadString(valueName, text, "", sizeof(text));
    unsigned data1 = defaultGuid.Data1;
    unsigned short data2 = defaultGuid.Data2;
    unsigned short data3 = defaultGuid.Data3;
    unsigned low = Word(defaultGuid.Data4);
    unsigned high = Word(defaultGuid.Data4 + 4);
    // Fields that do not parse keep the default.
    std::sscanf(text, "%8x-%4hx-%4hx-%8x%8x", &data1, &data2, &data3, &low, &high);
    guid->Data1 = data1;
    guid->Data2 = data2;
    guid->Data3 = data3;
    PutWord(guid->Data4, low);
    PutWord(guid->Data4 + 4, high);
}

LONG CRegistryKey::WriteGuid(const char* valueName, const GUID& guid) const
{
    char text[40];
    // The zero padding is needed because nothing separates the last two words: 1 and 2 are written
    // as 0000000100000002, and ReadGuid splits them by width alone.
    std::snprintf(text, sizeof(text), "%08x-%04hx-%04hx-%08x%08x", unsigned(guid.Data1), (unsigned short)guid.Data2,
                  (unsigned short)guid.Data3, unsigned(Word(guid.Data4)), unsigned(Word(guid.Data4 + 4)));
    return WriteString(valueName, text);
}
