/*
 * Keeps a list of module descriptions and makes the render device for an index in it. Detect adds
 * the built-in module; Enumerate loads each matching library, reads its description and unloads
 * it. One handle holds the library being examined, so Load, the entry lookups and Unload must run
 * in that order, one library at a time.
 */
#include "Render/ModuleList.h"

#include "Platform/Kernel/FileApi.h"
#include "Render/Direct3D7Device.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* INTERNAL_DESCRIPTION = "Direct 3D v7.0 Module for Kelda! Library";

const char* Ordinal(std::uintptr_t number)
{
    // GetProcAddress accepts an ordinal in place of a name when the pointer holds just that small
    // number.
    return reinterpret_cast<const char*>(number);
}

} // namespace

CModuleList::~CModuleList() = default;

ModuleDesc* CModuleList::GetModule(i32 index)
{
    return index >= 0 && u32(index) < modules.size() ? &modules[index] : nullptr;
}

CRenderDevice* CModuleList::CreateDevice(u32 index, LogSink callback)
{
    // Installed even when the index is out of range, where CreateModuleDevice returns before its
    // own call.
    SetLogCallback(callback);
    return CreateModuleDevice(index, callback);
}

CRenderDevice* CModuleList::CreateModuleDevice(u32 index, LogSink callback)
{
    if (index >= modules.size())
        return nullptr;
    SetLogCallback(callback);
    Log("Found Module [%s](%s)", "Internal module", INTERNAL_DESCRIPTION);
    // The index is range-checked but does not choose the type: each valid one gives this device.
    return new CDirect3D7Device();
}

std::string CDllModuleList::PathOf(const std::string& file) const
{
    return directory.empty() ? file : directory + "\\" + file;
}

u32 CDllModuleList::Enumerate()
{
    WIN32_FIND_DATAA found{};
    HANDLE find = FindFirstFileA(PathOf("*.dll").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE || !find)
        return 0;
    do {
        if (!AddModuleFromDll(found.cFileName))
            std::printf("o Not a valid DLL [%s]\n", found.cFileName);
    } while (FindNextFileA(find, &found));
    FindClose(find);
    return 0;
}

u8 CDllModuleList::Load(const std::string& file)
{
    module = LoadLibraryA(PathOf(file).c_str());
    return module != nullptr;
}

u8 CDllModuleList::Unload()
{
    const BOOL freed = FreeLibrary(module);
    module = nullptr;
    return freed != FALSE;
}

FARPROC CDllModuleList::GetInfoEntry()
{
    return GetProcAddress(module, Ordinal(2));
}

FARPROC CDllModuleList::GetCreateEntry()
{
    return GetProcAddress(module, Ordinal(1));
}

u8 CDllModuleList::AddModuleFromDll(std::string file)
{
    if (!Load(file))
        return 0;
    // A library without the description entry is no module library.
    const auto info = reinterpret_cast<ModuleInfoEntry>(GetInfoEntry());
    if (!info) {
        Unload();
        return 0;
    }
    char buffer[MODULE_DESCRIPTION_SIZE] = {};
    const char* text = info(buffer);
    ModuleDesc entry;
    // Copied before Unload, as the text may lie in the library's own memory. At most 111
    // characters are taken, so the zeroed last byte ends the string.
    if (text)
        std::strncpy(entry.description, text, MODULE_DESCRIPTION_SIZE - 1);
    entry.name = file;
    if (Accept(&entry) == 1)
        modules.push_back(entry);
    Unload();
    Log("Found Module [%s](%s)", file.c_str(), entry.description);
    return 1;
}

CInternalModuleList::CInternalModuleList() = default;

u8 CInternalModuleList::Accept(ModuleDesc*)
{
    return 1;
}

u8 CInternalModuleList::Detect(const char*)
{
    ModuleDesc entry;
    std::strncpy(entry.description, INTERNAL_DESCRIPTION, MODULE_DESCRIPTION_SIZE - 1);
    entry.name = "Internal Module";
    // Each call appends another entry, even if the module is already listed.
    modules.push_back(entry);
    return 1;
}
