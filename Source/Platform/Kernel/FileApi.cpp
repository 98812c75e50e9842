/*
 * Serves read-only file, mapping and directory search calls from POSIX descriptors. A handle is a
 * pointer to a heap KernelObject; As checks its kind on each use, and CloseHandle deletes it,
 * which closes the descriptor it owns. Opening a file first goes through ResolveDiskPath, which
 * finds the name on disk. Views are not handles: their sizes are kept in one locked table from
 * MapViewOfFile until UnmapViewOfFile, so a view stays valid after its mapping and file are
 * closed.
 */
#include "Platform/Kernel/FileApi.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The virtual destructor lets CloseHandle delete an object without knowing its kind, and gives As
// the run-time type it tests.
struct KernelObject {
    virtual ~KernelObject() = default;
};

struct KernelFile : KernelObject {
    int fd = -1;
    ~KernelFile() override { if (fd >= 0) ::close(fd); }
};

struct KernelMapping : KernelObject {
    int fd = -1;               // a duplicate, so the mapping outlives the file handle
    std::size_t size = 0;
    ~KernelMapping() override { if (fd >= 0) ::close(fd); }
};

// A search is a finished list made by FindFirstFileA; next is the index of the entry FindNextFileA
// hands out, so later changes in the directory do not show.
struct KernelFind : KernelObject {
    std::vector<WIN32_FIND_DATAA> found;
    std::size_t next = 0;
};

// Guards the table from Views, which maps a view's address to the length munmap will need.
std::mutex g_viewLock;
std::map<const void*, std::size_t>& Views()
{
    // Allocated once and not destroyed, so views can still be unmapped while other static objects
    // are being torn down.
    static auto* views = new std::map<const void*, std::size_t>;
    return *views;
}

bool EqualNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values other than EOF, so bytes above 127 go
               // through unsigned char first.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool Exists(const std::string& path)
{
    struct stat info{};
    // lstat looks at a link itself, so a link whose target is gone still counts as present.
    return ::lstat(path.c_str(), &info) == 0 || ::stat(path.c_str(), &info) == 0;
}

// The first entry of dir, in name order, equal to component without case.
std::string FindNoCase(const std::string& dir, const std::string& component)
{
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return {};
    std::vector<std::string> matches;
    while (dirent* entry = ::readdir(d)) {
        if (EqualNoCase(entry->d_name, component))
            matches.emplace_back(entry->d_name);
    }
    ::closedir(d);
    if (matches.empty())
        return {};
    // readdir gives no fixed order; sorting makes the choice repeatable. With "DATA" and "Data" on
    // disk, "data" gives "DATA", as capitals sort first.
    std::sort(matches.begin(), matches.end());
    return matches.front();
}

FILETIME ToFileTime(const timespec& t)
{
    // 100 ns ticks from 1601-01-01 to the Unix epoch.
    const std::uint64_t epoch = 116444736000000000ULL;
    // One second after the Unix epoch gives 116444736000000000 + 10000000 = 116444736010000000
    // ticks, then split into two 32-bit halves.
    const std::uint64_t value = epoch + std::uint64_t(t.tv_sec) * 10000000ULL + std::uint64_t(t.tv_nsec) / 100;
    return FILETIME{DWORD(value & 0xFFFFFFFFu), DWORD(value >> 32)};
}

bool EndsWithNoCase(const std::string& name, const std::string& tail)
{
    return name.size() >= tail.size() && EqualNoCase(name.substr(name.size() - tail.size()), tail);
}

// Null for a null or invalid handle and for an object of another kind. The handle must still be
// open, as the cast reads the object. Handles are made from a KernelObject pointer, so the cast
// back from HANDLE must name that same type.
template <class T>
T* As(HANDLE handle)
{
    if (!handle || handle == INVALID_HANDLE_VALUE)
        return nullptr;
    return dynamic_cast<T*>(static_cast<KernelObject*>(handle));
}

} // namespace

// Builds the path from left to right, keeping an exact component where there is one and asking
// FindNoCase otherwise. A choice is final: if both "data" and "Data" exist, "data\x" is looked up
// in "data" only. Relative names start from the current directory.
std::string ResolveDiskPath(const char* name)
{
    if (!name || !*name)
        return {};
    std::string text(name);
    std::replace(text.begin(), text.end(), '\\', '/');
    std::string resolved;
    if (text[0] == '/')
        resolved = "/";
    std::size_t start = 0;
    // For "a\b", of size 3, start goes 0, 2, 4 and the loop ends; the step past the last separator
    // is what stops it.
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string component = text.substr(start, end - start);
        start = end + 1;
        // Leading, doubled and trailing separators give empty components, which add nothing.
        if (component.empty())
            continue;
        std::string candidate = resolved.empty() || resolved.back() == '/' ? resolved + component
                                                                           : resolved + "/" + component;
        if (!Exists(candidate)) {
            const std::string dir = resolved.empty() ? "." : resolved;
            const std::string match = FindNoCase(dir, component);
            if (match.empty())
                return {};
            candidate = resolved.empty() || resolved.back() == '/' ? resolved + match : resolved + "/" + match;
        }
        resolved = candidate;
    }
    return resolved;
}

HANDLE CreateFileA(const char* name, DWORD access, DWORD share, void* security,
                   DWORD creation, DWORD flags, HANDLE templateFile)
{
    // Only opening an existing file for reading is offered; share, security, flags and
    // templateFile are not looked at.
    if (creation != OPEN_EXISTING || !(access & GENERIC_READ))
        return INVALID_HANDLE_VALUE;
    const std::string path = ResolveDiskPath(name);
    if (path.empty())
        return INVALID_HANDLE_VALUE;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return INVALID_HANDLE_VALUE;
    struct stat info{};
    // POSIX lets a directory be opened for reading, so the kind is checked on the open descriptor.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return INVALID_HANDLE_VALUE;
    }
    auto* file = new KernelFile;
    file->fd = fd;
    return static_cast<KernelObject*>(file);
}

DWORD GetFileSize(HANDLE handle, DWORD* sizeHigh)
{
    KernelFile* file = As<KernelFile>(handle);
    struct stat info{};
    if (!file || ::fstat(file->fd, &info) != 0)
        return 0xFFFFFFFFu;
    if (sizeHigh)
        *sizeHigh = DWORD(std::uint64_t(info.st_size) >> 32);
    // A file of 5368709120 bytes gives high 1 and low 1073741824. A caller that passes no sizeHigh
    // sees the low half alone.
    return DWORD(std::uint64_t(info.st_size) & 0xFFFFFFFFu);
}

BOOL ReadFile(HANDLE handle, void* buffer, DWORD count, DWORD* read, void* overlapped)
{
    if (read)
        *read = 0;
    KernelFile* file = As<KernelFile>(handle);
    if (!file)
        return 0;
    DWORD total = 0;
    auto* out = static_cast<char*>(buffer);
    // read may return less than asked, so it is repeated until count is reached or the file ends.
    // Asking for 100 bytes with 30 left succeeds with *read at 30; an error returns 0 and leaves
    // *read at 0.
    while (total < count) {
        const ssize_t got = ::read(file->fd, out + total, count - total);
        if (got < 0)
            return 0;
        if (got == 0)
            break;
        total += DWORD(got);
    }
    if (read)
        *read = total;
    return 1;
}

DWORD SetFilePointer(HANDLE handle, LONG distance, LONG* distanceHigh, DWORD method)
{
    KernelFile* file = As<KernelFile>(handle);
    if (!file || method > FILE_END)
        return INVALID_SET_FILE_POINTER;
    std::int64_t offset = distance;
    // With a high half, the low half is taken as unsigned: high 0 and distance -1 mean 4294967295
    // forward. Without one, distance keeps its sign, so -10 from FILE_END is ten bytes before the
    // end.
    if (distanceHigh)
        offset = (std::int64_t(*distanceHigh) << 32) | std::uint32_t(distance);
    const int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : SEEK_END;
    const off_t at = ::lseek(file->fd, off_t(offset), whence);
    if (at < 0)
        return INVALID_SET_FILE_POINTER;
    if (distanceHigh)
        *distanceHigh = LONG(std::uint64_t(at) >> 32);
    return DWORD(std::uint64_t(at) & 0xFFFFFFFFu);
}

HANDLE CreateFileMappingA(HANDLE handle, void* security, DWORD protect, DWORD sizeHigh,
                          DWORD sizeLow, const char* name)
{
    KernelFile* file = As<KernelFile>(handle);
    struct stat info{};
    // Empty files are turned away here because mmap refuses a length of zero.
    if (!file || protect != PAGE_READONLY || ::fstat(file->fd, &info) != 0 || info.st_size == 0)
        return nullptr;
    const int fd = ::dup(file->fd);
    if (fd < 0)
        return nullptr;
    auto* mapping = new KernelMapping;
    mapping->fd = fd;
    mapping->size = std::size_t(info.st_size);
    return static_cast<KernelObject*>(mapping);
}

void* MapViewOfFile(HANDLE handle, DWORD access, DWORD offsetHigh, DWORD offsetLow, std::size_t bytes)
{
    KernelMapping* mapping = As<KernelMapping>(handle);
    if (!mapping || access != FILE_MAP_READ || offsetHigh || offsetLow)
        return nullptr;
    // Zero asks for the whole file, and a longer request is cut to it: 8192 bytes of a 5000-byte
    // file map 5000.
    const std::size_t size = bytes ? std::min(bytes, mapping->size) : mapping->size;
    void* view = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, mapping->fd, 0);
    if (view == MAP_FAILED)
        return nullptr;
    std::lock_guard<std::mutex> lock(g_viewLock);
    // UnmapViewOfFile is given the address alone, so the length is kept here.
    Views()[view] = size;
    return view;
}

BOOL UnmapViewOfFile(const void* view)
{
    std::size_t size = 0;
    {
        std::lock_guard<std::mutex> lock(g_viewLock);
        auto found = Views().find(view);
        if (found == Views().end())
            return 0;
        size = found->second;
        // Erased before munmap: once the address is free, another thread may map a view there, and
        // a later erase would drop that view's entry.
        Views().erase(found);
    }
    return ::munmap(const_cast<void*>(view), size) == 0;
}

BOOL CloseHandle(HANDLE handle)
{
    if (!handle || handle == INVALID_HANDLE_VALUE)
        return 0;
    delete static_cast<KernelObject*>(handle);
    return 1;
}

HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data)
{
    const std::string text = pattern ? pattern : "";
    // Accepts a star followed by at least one character and no separator, so "*" alone fails.
    if (text.size() < 2 || text[0] != '*' || text.find_first_of("/\\", 1) != std::string::npos)
        return INVALID_HANDLE_VALUE;
    // "*.BMP" leaves ".BMP", which is compared with the end of each name.
    const std::string tail = text.substr(1);
    auto find = std::make_unique<KernelFind>();
    DIR* d = ::opendir(".");
    if (!d)
        return INVALID_HANDLE_VALUE;
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(d)) {
        if (EndsWithNoCase(entry->d_name, tail))
            names.emplace_back(entry->d_name);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        struct stat info{};
        // cFileName holds 259 characters and the terminator, so longer names are skipped, as are
        // directories.
        if (name.size() >= MAX_PATH || ::stat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        WIN32_FIND_DATAA found{};
        found.dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
        found.ftLastWriteTime = ToFileTime(info.st_mtim);
        found.ftCreationTime = found.ftLastWriteTime;
        found.ftLastAccessTime = ToFileTime(info.st_atim);
        found.nFileSizeHigh = DWORD(std::uint64_t(info.st_size) >> 32);
        found.nFileSizeLow = DWORD(std::uint64_t(info.st_size) & 0xFFFFFFFFu);
        std::memcpy(found.cFileName, name.c_str(), name.size() + 1);
        find->found.push_back(found);
    }
    if (find->found.empty())
        return INVALID_HANDLE_VALUE;
    *data = find->found[0];
    // Entry 0 has just been handed out.
    find->next = 1;
    return static_cast<KernelObject*>(find.release());
}

BOOL FindNextFileA(HANDLE handle, WIN32_FIND_DATAA* data)
{
    KernelFind* find = As<KernelFind>(handle);
    if (!find || find->next >= find->found.size())
        return 0;
    *data = find->found[find->next++];
    return 1;
}

BOOL FindClose(HANDLE handle)
{
    // A file or mapping handle is refused here and stays open, though CloseHandle would take it.
    return As<KernelFind>(handle) ? CloseHandle(handle) : 0;
}

DWORD GetCurrentDirectoryA(DWORD size, char* buffer)
{
    char path[4096];
    if (!::getcwd(path, sizeof(path)))
        return 0;
    const DWORD length = DWORD(std::strlen(path));
    // Too small a buffer is left untouched and the needed size, terminator included, is returned:
    // "/show" with size 5 gives 6, with size 6 it is copied and gives 5.
    if (length + 1 > size)
        return length + 1;
    std::memcpy(buffer, path, length + 1);
    return length;
}
