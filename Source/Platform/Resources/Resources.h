#pragma once
// The program's own resources: files embedded into the executable at build
// time (see cmake/EmbedResources.cmake), found by type and name without case.
#include "Platform/Kernel/Kernel.h"

using HMODULE = void*;
using HGLOBAL = const void*;

struct ResourceEntry {
    const char*          type;    // e.g. "RAW"
    const char*          name;    // e.g. "SHOW.PAK"
    const unsigned char* begin;
    const unsigned char* end;
};

struct ResourceTable {
    const ResourceEntry* entries;   // in upper-cased name order
    DWORD                count;
};

using HRSRC = const ResourceEntry*;
using ENUMRESNAMEPROCA = BOOL (*)(HMODULE module, const char* type, char* name, std::intptr_t param);

HRSRC   FindResourceA(HMODULE module, const char* name, const char* type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
const void* LockResource(HGLOBAL data);
DWORD   SizeofResource(HMODULE module, HRSRC resource);
BOOL    EnumResourceNamesA(HMODULE module, const char* type, ENUMRESNAMEPROCA callback, std::intptr_t param);
HMODULE GetProgramModule();

// Tests replace the program's table; null restores it.
void    SetResourceTableForTest(const ResourceTable* table);
