/*
 * Loads libraries from bytes in memory by two paths that share one reference-counted list. A
 * 32-bit PE image is checked, copied into a new view, bound to its imports, rebased, entered and
 * then protected; a 64-bit ELF object is written to a memory file and handed to dlopen. The list,
 * guarded by a mutex, keeps the headers and descriptors that export lookup and freeing need later.
 * CMemoryDll picks the path from the bytes, holds one reference, and empties the list when the
 * last instance goes.
 */
#include "Foundation/MemoryDll.h"

#include "Foundation/Log.h"
#include "Platform/Loader/Loader.h"
#include "Platform/Loader/PeImage.h"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <forward_list>
#include <mutex>
#include <new>
#include <string>
#include <strings.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Far above either library the show carries; keeps a damaged SizeOfImage from
// asking for gigabytes.
constexpr u32 MAX_IMAGE_SIZE = 64u << 20;
// The view is one page longer than the image.
constexpr u32 IMAGE_SLACK = 4096;
// Through NumberOfRvaAndSizes; the data directories follow.
constexpr u32 OPTIONAL_HEADER_FIXED = offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory);

// A byte range every read and write of the loader goes through.
struct Bytes {
    u8*         data;
    u64         size;

    template <class T> bool Get(u64 offset, T& value) const
    {
        // Compares with the space left instead of adding, so a huge offset taken from the image
        // cannot wrap past the test. The memcpy lets the value sit at any alignment.
        if (offset > size || sizeof(T) > size - offset)
            return false;
        std::memcpy(&value, data + offset, sizeof(T));
        return true;
    }
    template <class T> bool Put(u64 offset, const T& value) const
    {
        if (offset > size || sizeof(T) > size - offset)
            return false;
        std::memcpy(data + offset, &value, sizeof(T));
        return true;
    }
    // With size 100, offset 100 and count 0 pass, while offset 101 fails before the subtraction
    // could wrap.
    bool Holds(u64 offset, u64 count) const { return offset <= size && count <= size - offset; }
    // A 0-terminated text that ends inside the range, or null.
    const char* String(u64 offset) const
    {
        if (offset >= size)
            return nullptr;
        const void* end = std::memchr(data + offset, 0, size_t(size - offset));
        return end ? reinterpret_cast<const char*>(data + offset) : nullptr;
    }
};

struct PeHeaders {
    IMAGE_FILE_HEADER       file{};
    IMAGE_OPTIONAL_HEADER32 optional{};   // directories past NumberOfRvaAndSizes are zero
    u64                     sectionTable = 0;
};

// The checks of a load: "MZ", "PE\0\0" where 0x3C says, a PE32 optional
// header, and a section table, headers and image size that fit.
bool ReadHeaders(const Bytes& image, PeHeaders& headers)
{
    u16 dosMagic = 0;
    u32 peOffset = 0, signature = 0;
    if (!image.Get(0, dosMagic) || dosMagic != IMAGE_DOS_SIGNATURE)
        return false;
    if (!image.Get(IMAGE_DOS_LFANEW_OFFSET, peOffset) || !image.Get(peOffset, signature)
        || signature != IMAGE_NT_SIGNATURE || !image.Get(u64(peOffset) + 4, headers.file))
        return false;
    const u64 optionalAt = u64(peOffset) + 4 + sizeof(IMAGE_FILE_HEADER);
    const u32 optionalSize = headers.file.SizeOfOptionalHeader;
    if (optionalSize < OPTIONAL_HEADER_FIXED || !image.Holds(optionalAt, optionalSize))
        return false;
    // The stated header may be shorter or longer than the struct. The smaller length is copied,
    // and fields beyond a short header keep their zeros.
    std::memcpy(&headers.optional, image.data + optionalAt, std::min<size_t>(optionalSize, sizeof(IMAGE_OPTIONAL_HEADER32)));
    IMAGE_OPTIONAL_HEADER32& optional = headers.optional;
    if (optional.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC)
        return false;
    // A count above 16 is read as 16. The full set needs 96 fixed bytes plus 16 entries of 8, so
    // an optional header of at least 224 bytes.
    const u32 directories = std::min(optional.NumberOfRvaAndSizes, IMAGE_NUMBEROF_DIRECTORY_ENTRIES);
    if (OPTIONAL_HEADER_FIXED + directories * sizeof(IMAGE_DATA_DIRECTORY) > optionalSize)
        return false;
    // The copy may have brought along bytes past the stated count; zeroed, those directories read
    // as absent.
    for (u32 i = directories; i < IMAGE_NUMBEROF_DIRECTORY_ENTRIES; ++i)
        optional.DataDirectory[i] = {};
    headers.sectionTable = optionalAt + optionalSize;
    const u64 tableEnd = headers.sectionTable + u64(headers.file.NumberOfSections) * sizeof(IMAGE_SECTION_HEADER);
    // These limits let ImgLoaderCopySections copy SizeOfHeaders bytes with no test of its own: the
    // count fits both the file and the view.
    return optional.SizeOfImage != 0 && optional.SizeOfImage <= MAX_IMAGE_SIZE
        && optional.SizeOfHeaders <= optional.SizeOfImage && optional.SizeOfHeaders <= image.size
        && tableEnd <= optional.SizeOfHeaders;
}

bool ReadSection(const Bytes& image, const PeHeaders& headers, u32 index, IMAGE_SECTION_HEADER& section)
{
    return image.Get(headers.sectionTable + u64(index) * sizeof(IMAGE_SECTION_HEADER), section);
}

struct ImgLoaderNode {
    void*       base = nullptr;
    std::string name;                 // "" when loaded without one
    u32         flags = 0;
    u32         references = 0;
    size_t      bytes = 0;            // PE: the view's length
    PeHeaders   headers;              // PE: as checked at load; the image's own copy may be relocated
    bool        native = false;       // ELF: base is the dlopen handle
    int         fd = -1;              // ELF: the memory file, open while loaded so its path stays unique
};

struct LoaderList {
    std::mutex                        lock;
    std::forward_list<ImgLoaderNode>  nodes;   // the image loaded last first
};

LoaderList& List()
{
    // Built by the first CMemoryDll constructor, even one that runs during static initialisation
    // in another source file. Being complete before that object is, the list is also destroyed
    // after it, so its destructor can still use the list.
    static LoaderList list;
    return list;
}

// Counts live CMemoryDll objects. Constant initialisation makes it 0 before any static constructor
// runs.
i32 g_instances = 0;

// A reference to the image registered under name, or null.
void* ImgLoaderFindByName(const char* name)
{
    std::lock_guard<std::mutex> lock(List().lock);
    for (ImgLoaderNode& node : List().nodes) {
        // Ignores case, as module names do on Windows. The reference is counted under the same
        // lock, so the image cannot be released between the match and the return.
        if (::strcasecmp(node.name.c_str(), name) == 0) {
            ++node.references;
            return node.base;
        }
    }
    return nullptr;
}

// False when no node could be made. *added: a new node, not one more reference.
bool ImgLoaderAddRef(const ImgLoaderNode& loaded, bool* added)
{
    std::lock_guard<std::mutex> lock(List().lock);
    *added = false;
    for (ImgLoaderNode& node : List().nodes) {
        // Identity is the base, not the name: dlopen returns an equal handle for an object it
        // already has, and that becomes one more reference here.
        if (node.base == loaded.base) {
            ++node.references;
            return true;
        }
    }
    try {
        List().nodes.push_front(loaded);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // A new entry starts at one, whatever count the caller's node carried.
    List().nodes.front().references = 1;
    *added = true;
    return true;
}

// Drops one reference; a copy of the node as it was, with the references left.
bool ImgLoaderRelease(void* base, ImgLoaderNode& released)
{
    std::lock_guard<std::mutex> lock(List().lock);
    auto before = List().nodes.before_begin();
    // A singly linked list can only erase the node after a given one, so before trails one step
    // behind.
    for (auto it = List().nodes.begin(); it != List().nodes.end(); before = it, ++it) {
        if (it->base != base)
            continue;
        --it->references;
        // Copied after the decrement and before the erase: the caller needs the count left, and
        // the headers or descriptor for the teardown once the node is gone.
        released = *it;
        if (it->references == 0)
            List().nodes.erase_after(before);
        return true;
    }
    return false;
}

bool FindNode(void* base, ImgLoaderNode& found)
{
    std::lock_guard<std::mutex> lock(List().lock);
    for (const ImgLoaderNode& node : List().nodes) {
        if (node.base == base) {
            found = node;
            return true;
        }
    }
    return false;
}

// Lays the file out as it runs: headers at the start, then the raw bytes of each section at its
// virtual address. Gaps between them keep the zeros of the new view.
bool ImgLoaderCopySections(const Bytes& image, const PeHeaders& headers, const Bytes& memory)
{
    std::memcpy(memory.data, image.data, headers.optional.SizeOfHeaders);
    for (u32 i = 0; i < headers.file.NumberOfSections; ++i) {
        IMAGE_SECTION_HEADER section;
        if (!ReadSection(image, headers, i, section))
            return false;
        // Uninitialised data has no bytes in the file, and its part of the view is already zero.
        if (section.SizeOfRawData == 0)
            continue;
        if (!image.Holds(section.PointerToRawData, section.SizeOfRawData)
            || !memory.Holds(section.VirtualAddress, section.SizeOfRawData))
            return false;
        std::memcpy(memory.data + section.VirtualAddress, image.data + section.PointerToRawData, section.SizeOfRawData);
    }
    return true;
}

// Walks the import descriptors in the copied image, where virtual addresses are plain offsets, and
// writes each resolved address into the FirstThunk slots. A module or function that cannot be
// found fails the whole load.
bool BindImports(const Bytes& memory, const PeHeaders& headers, u32 flags)
{
    const IMAGE_DATA_DIRECTORY& directory = headers.optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.Size == 0)
        return true;
    IMAGE_IMPORT_DESCRIPTOR descriptor;
    if (!memory.Get(directory.VirtualAddress, descriptor))
        return false;
    // The first descriptor tells where every descriptor keeps its names.
    const bool namesApart = descriptor.OriginalFirstThunk != 0;
    for (u64 at = directory.VirtualAddress;; at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        if (!memory.Get(at, descriptor))
            return false;
        const u32 names = namesApart ? descriptor.OriginalFirstThunk : descriptor.FirstThunk;
        // A zero here ends the table; there is no descriptor count to go by.
        if (names == 0)
            return true;
        const char* moduleName = memory.String(descriptor.Name);
        if (!moduleName)
            return false;
        HMODULE module = GetModuleHandleA(moduleName);
        if (!module)
            module = LoadLibraryA(moduleName);
        if (!module)
            return false;
        // A non-zero stamp marks a descriptor bound in advance, whose slots already hold
        // addresses. IMG_LOAD_BIND_ALL resolves them again all the same. The module has been
        // loaded by this point in both cases.
        if (descriptor.TimeDateStamp != 0 && (flags & IMG_LOAD_BIND_ALL) == 0)
            continue;
        for (u64 i = 0;; ++i) {
            u32 thunk = 0;
            if (!memory.Get(names + 4 * i, thunk))
                return false;
            if (thunk == 0)
                break;
            // The top bit marks an ordinal in the low 16 bits, passed on as a small pointer value
            // the way GetProcAddress takes it: 0x80000005 asks for ordinal 5. Otherwise the thunk
            // is the address of a 2-byte hint with the name behind it, hence the + 2.
            const char* wanted = (thunk & IMAGE_ORDINAL_FLAG32)
                ? reinterpret_cast<const char*>(uintptr_t(thunk & 0xFFFF))
                : memory.String(u64(thunk) + 2);
            const uintptr_t address = wanted ? reinterpret_cast<uintptr_t>(GetProcAddress(module, wanted)) : 0;
            // The slot is 32 bits wide.
            if (address == 0 || address > 0xFFFFFFFFu || !memory.Put(descriptor.FirstThunk + 4 * i, u32(address)))
                return false;
        }
    }
}

bool ApplyRelocations(const Bytes& memory, const PeHeaders& headers)
{
    // Unsigned, so a view below the preferred base works by wrapping. An image made for 0x10000000
    // and placed at 0x00400000 gives 0xF0400000, and adding that to a stored 0x10001234 yields
    // 0x00401234.
    const u32 delta = u32(reinterpret_cast<uintptr_t>(memory.data)) - headers.optional.ImageBase;
    if (delta == 0)
        return true;
    const IMAGE_DATA_DIRECTORY& directory = headers.optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_BASERELOC];
    // Away from its preferred base an image without relocations would point into nothing.
    if (directory.Size == 0)
        return false;
    // The blocks run until one whose page is 0, whatever size the directory
    // states, but never past the image: the zeroed page behind it ends the walk.
    const Bytes image{memory.data, headers.optional.SizeOfImage};
    const u64 end = image.size;
    if (directory.VirtualAddress >= end)
        return false;
    for (u64 at = directory.VirtualAddress; at + sizeof(IMAGE_BASE_RELOCATION) <= end;) {
        IMAGE_BASE_RELOCATION block;
        if (!image.Get(at, block))
            return false;
        if (block.VirtualAddress == 0)
            break;
        // A block smaller than its own header would make the count below wrap, and a size of 0
        // would keep the walk in place.
        if (block.SizeOfBlock < sizeof(IMAGE_BASE_RELOCATION) || at + block.SizeOfBlock > end)
            return false;
        // SizeOfBlock includes the 8-byte header and an entry takes 2 bytes, so a block of 12
        // bytes has 2 entries.
        const u32 count = (block.SizeOfBlock - sizeof(IMAGE_BASE_RELOCATION)) / 2;
        const u64 entries = at + sizeof(IMAGE_BASE_RELOCATION);
        for (u32 i = 0; i < count; ++i) {
            u16 entry = 0;
            if (!image.Get(entries + 2 * i, entry))
                return false;
            // An entry has its type in the top 4 bits and an offset into the page in the lower 12.
            // In the block for page 0x2000, entry 0x3010 is type 3 and patches the 32-bit word at
            // 0x2010.
            const u64 target = u64(block.VirtualAddress) + (entry & 0xFFF);
            u16 half = 0;
            u32 word = 0;
            switch (entry >> 12) {
            // Padding that fills a block up to a 4-byte boundary; there is nothing to patch.
            case IMAGE_REL_BASED_ABSOLUTE:
                break;
            case IMAGE_REL_BASED_HIGH:
                if (!image.Get(target, half) || !image.Put(target, u16(half + (delta >> 16))))
                    return false;
                break;
            case IMAGE_REL_BASED_LOW:
                if (!image.Get(target, half) || !image.Put(target, u16(half + (delta & 0xFFFF))))
                    return false;
                break;
            case IMAGE_REL_BASED_HIGHLOW:
                if (!image.Get(target, word) || !image.Put(target, u32(word + delta)))
                    return false;
                break;
            // Takes two entries: the second is no fixup but the low half of the address, so ++i
            // consumes it. The 0x8000 rounds the high half for code that adds a sign-extended low
            // half. Half 0x1234, low 0x9000 and delta 0x10000 make 0x12361000, and 0x1236 is
            // stored.
            case IMAGE_REL_BASED_HIGHADJ: {
                u16 low = 0;
                if (i + 1 >= count || !image.Get(entries + 2 * ++i, low) || !image.Get(target, half))
                    return false;
                const u32 value = ((u32(half) << 16) | low) + delta + 0x8000;
                if (!image.Put(target, u16(value >> 16)))
                    return false;
                break;
            }
            default:
                return false;
            }
        }
        at += block.SizeOfBlock;
    }
    return true;
}

bool ImgLoaderBindAndRelocate(const Bytes& memory, const PeHeaders& headers, u32 flags)
{
    // An image with a shorter directory table is refused here, although ReadHeaders accepts it; a
    // copy-only load does not come this way.
    if (headers.optional.NumberOfRvaAndSizes < IMAGE_NUMBEROF_DIRECTORY_ENTRIES)
        return false;
    return BindImports(memory, headers, flags) && ApplyRelocations(memory, headers);
}

// Passes the view's base as the module handle, with the attach or detach reason. An image not
// marked as a DLL succeeds without a call.
bool ImgLoaderCallEntry(const Bytes& memory, const PeHeaders& headers, bool detach, bool checkResult)
{
    if ((headers.file.Characteristics & IMAGE_FILE_DLL) == 0)
        return true;
    const u32 entry = headers.optional.AddressOfEntryPoint;
    if (entry >= memory.size)
        return false;
    const u32 base = u32(reinterpret_cast<uintptr_t>(memory.data));
    BOOL result = 0;
    // A call that could not be made fails the load in any case; checkResult decides only whether a
    // zero result counts.
    if (!CallEntry32(base + entry, base, detach ? DLL_PROCESS_DETACH : DLL_PROCESS_ATTACH, &result)) {
        Log("ImgLoader : the entry point of a 32-bit image cannot run on this platform; the image is refused.");
        return false;
    }
    return !checkResult || result != 0;
}

bool ImgLoaderProtectSections(const Bytes& image, const PeHeaders& headers, const Bytes& memory, u32 flags)
{
    for (u32 i = 0; i < headers.file.NumberOfSections; ++i) {
        IMAGE_SECTION_HEADER section;
        // Read from the source bytes, since a relocation may have altered the headers in the view.
        if (!ReadSection(image, headers, i, section))
            return false;
        const u32 protection = ImgLoaderSectionProtection(section.Characteristics, flags);
        // Zero means a section that can be neither read nor executed, and it fails the load.
        if (protection == 0)
            return false;
        DWORD old = 0;
        if (section.SizeOfRawData != 0 && memory.Holds(section.VirtualAddress, section.SizeOfRawData))
            VirtualProtect(memory.data + section.VirtualAddress, section.SizeOfRawData, protection, &old);
    }
    return true;
}

// The system loader trusts an object's program headers and faults on a
// segment past the end of the file, so a truncated object stops here.
bool IsElfObject(const u8* data, u32 size)
{
    // The cast only satisfies the type of Bytes; Put is not called on this range.
    const Bytes object{const_cast<u8*>(data), size};
    Elf64_Ehdr header;
    // The entry size must match the struct, because the loop below steps through the table by
    // sizeof(Elf64_Phdr).
    if (!object.Get(0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0
        || header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_type != ET_DYN
        || header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == 0)
        return false;
    for (u32 i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        if (!object.Get(header.e_phoff + u64(i) * sizeof(Elf64_Phdr), segment)
            || !object.Holds(segment.p_offset, segment.p_filesz))
            return false;
    }
    return true;
}

bool WriteAll(int fd, const u8* data, u32 size)
{
    // A write may take fewer bytes than offered, so the rest is offered again. A return of 0
    // counts as failure, which keeps the loop from spinning.
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written <= 0)
            return false;
        data += written;
        size -= u32(written);
    }
    return true;
}

}  // namespace

u32 ImgLoaderSectionProtection(u32 characteristics, u32 flags)
{
    const bool write = characteristics & IMAGE_SCN_MEM_WRITE;
    const bool read = characteristics & IMAGE_SCN_MEM_READ;
    const bool execute = characteristics & IMAGE_SCN_MEM_EXECUTE;
    const bool shared = characteristics & IMAGE_SCN_MEM_SHARED;
    u32 protection = 0;
    // Without the read bit the write bit is ignored: write alone gives 0, and write with execute
    // gives PAGE_EXECUTE. Writable sections that are not shared become copy-on-write.
    if (!read)
        protection = execute ? PAGE_EXECUTE : 0;
    else if (!write)
        protection = execute ? PAGE_EXECUTE_READ : PAGE_READONLY;
    else if (execute)
        protection = shared ? PAGE_EXECUTE_READWRITE : PAGE_EXECUTE_WRITECOPY;
    else
        protection = shared ? PAGE_READWRITE : PAGE_WRITECOPY;
    // Leaves before the modifiers, so that a refused section stays 0 and does not turn into a bare
    // PAGE_NOCACHE.
    if (protection == 0)
        return 0;
    // Replaces the choice made above, an execute right included; the no-cache bit is still added
    // afterwards.
    if (flags & IMG_LOAD_WRITECOPY)
        protection = PAGE_WRITECOPY;
    if (characteristics & IMAGE_SCN_MEM_NOT_CACHED)
        protection |= PAGE_NOCACHE;
    return protection;
}

void* ImgLoaderLoadImage(const void* data, u32 size, const char* name, u32 flags)
{
    if (!data)
        return nullptr;
    const Bytes image{static_cast<u8*>(const_cast<void*>(data)), size};
    PeHeaders headers;
    if ((name && std::strlen(name) >= IMG_LOADER_MAX_NAME) || !ReadHeaders(image, headers))
        return nullptr;
    // A name already listed wins over the data: the caller gets that image with one more
    // reference, and the new bytes, though their headers were checked, are not used.
    if (name) {
        if (void* base = ImgLoaderFindByName(name))
            return base;
    }

    const size_t bytes = size_t(headers.optional.SizeOfImage) + IMAGE_SLACK;
    const uintptr_t preferred = headers.optional.ImageBase;
    // At the preferred base delta is 0 and no relocation is needed, so an image without relocation
    // data can load only there. Otherwise any address will do.
    void* view = VirtualAlloc(reinterpret_cast<void*>(preferred), bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!view)
        view = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!view)
        return nullptr;
    const Bytes memory{static_cast<u8*>(view), bytes};
    ImgLoaderNode node;
    node.base = view;
    node.name = name ? name : "";
    node.flags = flags;
    node.bytes = bytes;
    node.headers = headers;

    // Addresses inside the image are 32 bits wide, so a view that starts above 4 GB is given up
    // before anything is copied.
    bool loaded = reinterpret_cast<uintptr_t>(view) <= 0xFFFFFFFFu && ImgLoaderCopySections(image, headers, memory);
    if (loaded && (flags & IMG_LOAD_COPY_ONLY) == 0) {
        // The order matters: the entry point needs its imports and relocated addresses, and both
        // steps write to sections that the protection may then make read-only.
        loaded = ImgLoaderBindAndRelocate(memory, headers, flags)
            && ((flags & IMG_LOAD_NO_ENTRY) != 0
                || ImgLoaderCallEntry(memory, headers, false, (flags & IMG_LOAD_IGNORE_ENTRY_RESULT) == 0))
            && ImgLoaderProtectSections(image, headers, memory, flags);
    }
    bool added = false;
    // Listing comes last, so until then no other caller can find a half-loaded image and a failure
    // can simply release the view.
    if (!loaded || !ImgLoaderAddRef(node, &added)) {
        VirtualFree(view, 0, MEM_RELEASE);
        return nullptr;
    }
    return view;
}

bool ImgLoaderIsNative(const void* image, u32 size)
{
    return image && IsElfObject(static_cast<const u8*>(image), size);
}

void* ImgLoaderLoadNative(const void* image, u32 size, const char* name, u32 flags)
{
    if (!ImgLoaderIsNative(image, size) || (name && std::strlen(name) >= IMG_LOADER_MAX_NAME))
        return nullptr;
    if (name) {
        if (void* handle = ImgLoaderFindByName(name))
            return handle;
    }
    // dlopen takes a path, not bytes, and a memory file supplies one without touching the disk.
    // The name is only a label, so equal names do not clash.
    const int fd = ::memfd_create(name ? name : "memory-dll", MFD_CLOEXEC);
    if (fd < 0)
        return nullptr;
    void* handle = nullptr;
    if (WriteAll(fd, static_cast<const u8*>(image), size)) {
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        // RTLD_NOW resolves functions here, so a missing one fails the load and not a later call.
        // RTLD_LOCAL keeps the object's symbols out of the lookups of others.
        handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            Log("ImgLoader : %s", ::dlerror());
    }
    ImgLoaderNode node;
    node.base = handle;
    node.name = name ? name : "";
    node.flags = flags;
    node.native = true;
    node.fd = fd;
    bool added = false;
    // Once listed, the handle and the descriptor belong to the node, and ImgLoaderFree closes
    // them; on failure they are still this function's to close.
    if (!handle || !ImgLoaderAddRef(node, &added)) {
        if (handle)
            ::dlclose(handle);
        ::close(fd);
        return nullptr;
    }
    // dlopen has counted the handle once more. Giving that back leaves one system reference per
    // node, which matches the single dlclose in ImgLoaderFree.
    if (!added) {                      // the system loader handed out an object already listed
        ::dlclose(handle);
        ::close(fd);
    }
    return handle;
}

int ImgLoaderFree(void* base)
{
    ImgLoaderNode node;
    if (!base || !FindNode(base, node))
        return 0;
    // Refills node, because only this copy has the count after the drop. Another thread may have
    // released the image since FindNode, hence the second test.
    if (!ImgLoaderRelease(base, node))
        return 0;
    if (node.references > 0 || (node.flags & (IMG_LOAD_NO_ENTRY | IMG_LOAD_COPY_ONLY)) != 0)
        return 1;
    if (node.native) {
        ::dlclose(base);
        ::close(node.fd);
        return 1;
    }
    // The list entry is gone by now, so the detach call works from the copied headers. Its result
    // is ignored, as the view is released either way.
    ImgLoaderCallEntry(Bytes{static_cast<u8*>(base), node.bytes}, node.headers, true, false);
    VirtualFree(base, 0, MEM_RELEASE);
    return 1;
}

void* ImgLoaderGetExport(void* base, const char* nameOrOrdinal)
{
    ImgLoaderNode node;
    if (!base || !nameOrOrdinal || !FindNode(base, node))
        return nullptr;
    // As with GetProcAddress, a pointer value below 0x10000 is an ordinal and must not be read as
    // text.
    const bool byOrdinal = (reinterpret_cast<uintptr_t>(nameOrOrdinal) >> 16) == 0;
    // ELF symbols have names only, so an ordinal finds nothing.
    if (node.native)
        return byOrdinal ? nullptr : ::dlsym(base, nameOrOrdinal);

    const Bytes memory{static_cast<u8*>(base), node.bytes};
    const PeHeaders& headers = node.headers;
    if (headers.optional.NumberOfRvaAndSizes < IMAGE_NUMBEROF_DIRECTORY_ENTRIES)
        return nullptr;
    const IMAGE_DATA_DIRECTORY& directory = headers.optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    IMAGE_EXPORT_DIRECTORY exports;
    if (directory.Size == 0 || !memory.Get(directory.VirtualAddress, exports))
        return nullptr;
    if (!memory.Holds(exports.AddressOfFunctions, u64(exports.NumberOfFunctions) * 4))
        return nullptr;

    u64 index = 0;
    // With a Base of 10, ordinal 12 is index 2. Ordinal 3 wraps to a huge index, which the range
    // test further down turns away.
    if (byOrdinal) {
        // The name tables play no part: a damaged one costs the names only.
        index = u64(reinterpret_cast<uintptr_t>(nameOrOrdinal)) - exports.Base;   // wraps for ordinals below Base
    } else {
        if (!memory.Holds(exports.AddressOfNames, u64(exports.NumberOfNames) * 4)
            || !memory.Holds(exports.AddressOfNameOrdinals, u64(exports.NumberOfNames) * 2))
            return nullptr;
        u32 i = 0;
        // A linear search, so the names need not be sorted; one that lies outside the view is
        // passed over. The tables were measured above, so reading an entry cannot fail.
        for (; i < exports.NumberOfNames; ++i) {
            u32 nameRva = 0;
            memory.Get(exports.AddressOfNames + u64(i) * 4, nameRva);
            const char* exported = memory.String(nameRva);
            if (exported && std::strcmp(exported, nameOrOrdinal) == 0)
                break;
        }
        u16 ordinal = 0;
        if (i == exports.NumberOfNames || !memory.Get(exports.AddressOfNameOrdinals + u64(i) * 2, ordinal))
            return nullptr;
        // The ordinal table holds indexes into the function table with Base already left out, so
        // nothing is subtracted here.
        index = ordinal;
    }
    u32 rva = 0;
    if (index >= exports.NumberOfFunctions || !memory.Get(exports.AddressOfFunctions + index * 4, rva)
        || rva >= memory.size)
        return nullptr;
    return memory.data + rva;
}

void ImgLoaderInit()
{
    std::lock_guard<std::mutex> lock(List().lock);
    List().nodes.clear();
}

void ImgLoaderShutdown()
{
    std::lock_guard<std::mutex> lock(List().lock);
    List().nodes.clear();
}

CMemoryDll::CMemoryDll()
{
    if (g_instances++ == 0)
        ImgLoaderInit();
}

CMemoryDll::~CMemoryDll()
{
    // Has to come before the count drops: the shutdown empties the list, and ImgLoaderFree would
    // no longer find the module.
    if (module)
        ImgLoaderFree(module);
    if (--g_instances == 0)
        ImgLoaderShutdown();
}

void* CMemoryDll::Load(const void* image, u32 size, u8 ignoreEntryResult)
{
    // The old module goes first, so a load that then fails leaves this object with none.
    if (module)
        ImgLoaderFree(module);
    const u32 flags = IMG_LOAD_BIND_ALL | (ignoreEntryResult ? IMG_LOAD_IGNORE_ENTRY_RESULT : 0);
    native = ImgLoaderIsNative(image, size);
    // No name is passed, which skips the lookup by name, so an image listed by another instance is
    // not handed back in place of these bytes.
    module = native ? ImgLoaderLoadNative(image, size, nullptr, flags) : ImgLoaderLoadImage(image, size, nullptr, flags);
    return module;
}

void* CMemoryDll::GetProc(const char* name)
{
    if (!module)
        return nullptr;
    // A PE image that did load gives null here too, so callers see the same result as for an
    // export that is not there.
    if (!native) {
        Log("CMemoryDll : [%s] is 32-bit code, which cannot run on this platform.", name ? name : "");
        return nullptr;
    }
    return ImgLoaderGetExport(module, name);
}
