/*
 * Keeps two tables behind one mutex: the mappings made by VirtualAlloc, with their sizes, and the
 * modules registered by the program. Memory calls turn Windows protections into mmap and mprotect
 * flags. Module look-ups walk the registered list, and a handle is the address of its Module.
 * CallEntry32 hands the call to an installed function or reports that nothing ran.
 */
#include "Platform/Loader/Loader.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <strings.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

// The name pointers in exports point into names, so the two must live and change together. Modules
// are held by unique_ptr, which keeps their addresses, and so the handles, fixed while the list
// grows.
struct Module {
    std::string               name;
    std::vector<std::string>  names;      // keeps the export names alive
    std::vector<ModuleExport> exports;
};

struct LoaderState {
    std::mutex                           lock;
    std::map<void*, std::size_t>         allocations;   // VirtualAlloc base -> bytes
    std::vector<std::unique_ptr<Module>> modules;
    Entry32Caller                        entryCaller = nullptr;
};

// Built on first use, so code that runs during static initialization can already register modules.
LoaderState& State()
{
    static LoaderState state;
    return state;
}

std::size_t PageSize()
{
    static const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    return page;
}

// Returns -1 for a value it does not know. The mask drops modifiers above the low byte, such as
// PAGE_NOCACHE.
int ToPosixProtection(DWORD protect)
{
    switch (protect & 0xFF) {
    case PAGE_NOACCESS:          return PROT_NONE;
    case PAGE_READONLY:          return PROT_READ;
    case PAGE_EXECUTE:           return PROT_READ;
    case PAGE_EXECUTE_READ:      return PROT_READ;
    case PAGE_READWRITE:
    case PAGE_WRITECOPY:                             // the memory is private anyway
    case PAGE_EXECUTE_READWRITE:
    case PAGE_EXECUTE_WRITECOPY: return PROT_READ | PROT_WRITE;
    default:                     return -1;
    }
}

}  // namespace

void* VirtualAlloc(void* address, std::size_t size, DWORD type, DWORD protect)
{
    const int prot = ToPosixProtection(protect);
    // MEM_RESERVE without MEM_COMMIT is refused, as there is no later commit step here.
    if (size == 0 || prot < 0 || (type & MEM_COMMIT) == 0)
        return nullptr;
    // MAP_FIXED_NOREPLACE fails when something is already mapped at the address, where MAP_FIXED
    // would silently replace it.
    const int flags = MAP_PRIVATE | MAP_ANONYMOUS | (address ? MAP_FIXED_NOREPLACE : MAP_32BIT);
    void* memory = ::mmap(address, size, prot, flags, -1, 0);
    if (memory == MAP_FAILED)
        return nullptr;
    if (address && memory != address) {          // a kernel that took the address as a hint
        ::munmap(memory, size);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(State().lock);
    // VirtualFree is called with size 0, so the length munmap needs has to be remembered here.
    State().allocations[memory] = size;
    return memory;
}

BOOL VirtualFree(void* address, std::size_t size, DWORD type)
{
    if (type != MEM_RELEASE || size != 0)
        return 0;
    std::size_t bytes = 0;
    {
        std::lock_guard<std::mutex> lock(State().lock);
        auto found = State().allocations.find(address);
        if (found == State().allocations.end())
            return 0;
        bytes = found->second;
        // The record goes before the memory does. In the other order another thread could be given
        // the same address in between, and its new record would be erased.
        State().allocations.erase(found);
    }
    return ::munmap(address, bytes) == 0;
}

BOOL VirtualProtect(void* address, std::size_t size, DWORD protect, DWORD* oldProtect)
{
    const int prot = ToPosixProtection(protect);
    if (prot < 0 || size == 0)
        return 0;
    const std::uintptr_t page = PageSize();
    // mprotect wants a page-aligned start. With 4096-byte pages, address 0x10010 and size 0x1000
    // give start 0x10000 and end 0x12000, so both touched pages change.
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(address) & ~(page - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(address) + size + page - 1) & ~(page - 1);
    if (oldProtect)
        *oldProtect = PAGE_READWRITE;               // not tracked; nothing here reads it
    return ::mprotect(reinterpret_cast<void*>(start), end - start, prot) == 0;
}

HMODULE RegisterModule(const char* name, const ModuleExport* exports, std::size_t count)
{
    auto module = std::make_unique<Module>();
    module->name = name ? name : "";
    module->names.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        module->names.emplace_back(exports[i].name ? exports[i].name : "");
        module->exports.push_back(exports[i]);
    }
    // Pointers are taken once names has stopped growing, since moving a short string can move its
    // characters. A null name stays null and matches by ordinal alone.
    for (std::size_t i = 0; i < count; ++i)
        module->exports[i].name = exports[i].name ? module->names[i].c_str() : nullptr;
    std::lock_guard<std::mutex> lock(State().lock);
    State().modules.push_back(std::move(module));
    return State().modules.back().get();
}

// Handles and export names obtained earlier are dead after this.
void UnregisterModulesForTest()
{
    std::lock_guard<std::mutex> lock(State().lock);
    State().modules.clear();
}

HMODULE GetModuleHandleA(const char* name)
{
    if (!name)
        return nullptr;
    std::lock_guard<std::mutex> lock(State().lock);
    // With two modules of the same name, the one registered first is found.
    for (const auto& module : State().modules)
        if (::strcasecmp(module->name.c_str(), name) == 0)
            return module.get();
    return nullptr;
}

HMODULE LoadLibraryA(const char* name)
{
    return GetModuleHandleA(name);
}

FARPROC GetProcAddress(HMODULE handle, const char* nameOrOrdinal)
{
    if (!handle || !nameOrOrdinal)
        return nullptr;
    const std::uintptr_t value = reinterpret_cast<std::uintptr_t>(nameOrOrdinal);
    std::lock_guard<std::mutex> lock(State().lock);
    for (const auto& module : State().modules) {
        // The handle is compared before anything is read through it, so an unknown one gives null.
        if (module.get() != handle)
            continue;
        for (const ModuleExport& entry : module->exports) {
            // The value 7 has upper bits 0, so it is compared with ordinals and not read as a
            // string address.
            const bool match = (value >> 16) == 0
                ? entry.ordinal != 0 && entry.ordinal == value
                : entry.name && std::strcmp(entry.name, nameOrOrdinal) == 0;
            if (match)
                return entry.address;
        }
        return nullptr;
    }
    return nullptr;
}

BOOL FreeLibrary(HMODULE handle)
{
    if (!handle)
        return FALSE;
    std::lock_guard<std::mutex> lock(State().lock);
    for (const auto& module : State().modules)
        if (module.get() == handle)
            return TRUE;
    return FALSE;
}

bool CallEntry32(DWORD entry, DWORD base, DWORD reason, BOOL* result)
{
    // The pointer is copied under the lock and called outside it. The mutex is not recursive, so a
    // caller that used this loader's functions would otherwise deadlock.
    Entry32Caller caller = nullptr;
    {
        std::lock_guard<std::mutex> lock(State().lock);
        caller = State().entryCaller;
    }
    return caller && caller(entry, base, reason, result);
}

void SetEntry32Caller(Entry32Caller caller)
{
    std::lock_guard<std::mutex> lock(State().lock);
    State().entryCaller = caller;
}
