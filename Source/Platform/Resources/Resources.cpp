/*
 * Looks up and lists embedded files through the Windows resource calls, reading one table of
 * entries. Table picks a table set by a test, else the program's own, and without one lookups and
 * listings come back empty. A found entry is itself the resource handle, so loading and sizing
 * just read its begin and end pointers, and no call copies or frees the data.
 */
#include "Platform/Resources/Resources.h"

#include <cctype>
#include <string>

// Defined by the generated resource source of a program that embeds files.
extern "C" const ResourceTable g_programResources __attribute__((weak));

namespace {

const ResourceTable* g_testTable = nullptr;

const ResourceTable* Table()
{
    if (g_testTable)
        return g_testTable;
    return &g_programResources;   // null when the program embeds nothing
}

bool EqualNoCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b)))
            return false;
    }
    // Reached when either string ends, so "RAW" against "RAWX" compares zero with X and fails.
    return *a == *b;
}

} // namespace

void SetResourceTableForTest(const ResourceTable* table)
{
    g_testTable = table;
}

HMODULE GetProgramModule()
{
    static int anchor;
    return &anchor;
}

HRSRC FindResourceA(HMODULE module, const char* name, const char* type)
{
    const ResourceTable* table = Table();
    if (!table || !name || !type)
        return nullptr;
    for (DWORD i = 0; i < table->count; ++i) {
        const ResourceEntry& entry = table->entries[i];
        if (EqualNoCase(entry.type, type) && EqualNoCase(entry.name, name))
            return &entry;
    }
    return nullptr;
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource)
{
    return resource ? resource->begin : nullptr;
}

const void* LockResource(HGLOBAL data)
{
    return data;
}

DWORD SizeofResource(HMODULE module, HRSRC resource)
{
    return resource ? DWORD(resource->end - resource->begin) : 0;
}

BOOL EnumResourceNamesA(HMODULE module, const char* type, ENUMRESNAMEPROCA callback, std::intptr_t param)
{
    const ResourceTable* table = Table();
    if (!table || !type || !callback)
        return 0;
    BOOL any = 0;
    for (DWORD i = 0; i < table->count; ++i) {
        const ResourceEntry& entry = table->entries[i];
        if (!EqualNoCase(entry.type, type))
            continue;
        any = 1;
        // The callback takes a writable name, so it gets a copy and the table stays unchanged.
        // Stopping early still returns 1.
        std::string name = entry.name;
        if (!callback(module, entry.type, name.data(), param))
            break;
    }
    return any;
}
