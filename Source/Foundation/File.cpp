/*
 * Opens named files for reading from the search directories, the program's resources or the
 * mounted packs, and gives access to the whole contents in memory. CFile::Open picks the order,
 * and its two helpers fill in the fields of the source that answered. Read, Seek and Tell use the
 * system's file pointer for disk files and position for the rest; Release undoes whichever source
 * was used. Search paths, used names and the order flag are shared by all files, as is the pack
 * list, which is mounted at start-up.
 */
#include "Foundation/File.h"

#include "Foundation/FileName.h"
#include "Foundation/Log.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <set>

namespace {

// An empty disk file still opens; its contents point here.
const u8 g_emptyContents[1] = {0};

struct FileLayer {
    std::vector<std::string> searchPaths;
    std::set<std::string>    usedFiles;    // byte order
    u8                       packsFirst = 0;
};

// Built on first use, never torn down: files may be opened until the very end.
FileLayer& Layer()
{
    static FileLayer* layer = new FileLayer;
    return *layer;
}

void RecordUsed(const std::string& name)
{
    Layer().usedFiles.insert(name);
}

i64 ToInt64(FILETIME time)
{
    // The halves are joined so that times compare as one number: high 1 and low 5 give 4294967301.
    return i64((u64(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

std::string LowerCase(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

BOOL MountResourcePack(HMODULE module, const char* type, char* name, std::intptr_t param)
{
    auto* list = reinterpret_cast<CPakList*>(param);
    const std::string lowerType = LowerCase(type ? type : "");
    const std::string lowerName = LowerCase(name ? name : "");
    if (lowerType != "raw" || lowerName.find(".pak") == std::string::npos)
        return 1;
    auto pack = std::make_unique<CPakFile>();
    if (pack->Open(lowerName.c_str())) {
        pack->SetLastWriteTime(0);
        list->Append(std::move(pack));
    }
    return 0;   // only the first such resource is ever tried
}

// Mounted during static initialisation, as the packs must be there before main.
const bool g_packsMounted = (GetPakList(), true);

} // namespace

CFile::CFile() = default;

CFile::~CFile()
{
    Release();
}

void CFile::Release()
{
    // The entry goes back to the pack that loaded it. An empty disk file has no mapping, so its
    // static byte is not unmapped, and resource data belongs to the program module. The name is
    // kept, so MarkUsed still works after a close.
    if (inPack && pack && data)
        pack->FreeEntry(const_cast<u8*>(data));
    if (file) {
        if (mapping && data)
            UnmapViewOfFile(data);
        if (mapping)
            CloseHandle(mapping);
        CloseHandle(file);
    }
    inPack = 0;
    inResource = 0;
    size = 0;
    data = nullptr;
    position = 0;
    file = nullptr;
    mapping = nullptr;
    resource = nullptr;
    pack = nullptr;
}

bool CFile::Open(const char* fileName)
{
    // Only a disk file blocks a second open, and it then stays open as it was.
    if (file || !fileName || !*fileName)
        return false;
    // A second open gives back the pack entry or resource the first one held.
    Release();
    if (!IsContainedName(fileName))
        return false;
    name = fileName;
    if (Layer().packsFirst)
        return OpenFromPacks() || OpenFromDisk();
    return OpenFromDisk() || OpenFromPacks();
}

bool CFile::OpenFromDisk()
{
    for (const std::string& directory : Layer().searchPaths) {
        HANDLE opened = CreateFileA((directory + name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (opened == INVALID_HANDLE_VALUE)
            continue;
        DWORD high = 0;
        const DWORD length = GetFileSize(opened, &high);
        // 0xFFFFFFFF is GetFileSize's failure value, and a size of 4 GB or more does not fit the
        // 32-bit field; either way the next directory is tried.
        if (high != 0 || length == 0xFFFFFFFFu) {
            CloseHandle(opened);
            continue;
        }
        // Windows cannot map an empty file, so only the handle is held, and data points at a
        // static byte to keep IsOpen true.
        if (length == 0) {
            file = opened;
            size = 0;
            data = g_emptyContents;
            RecordUsed(name);
            return true;
        }
        HANDLE map = CreateFileMappingA(opened, nullptr, PAGE_READONLY, 0, 0, nullptr);
        const void* view = map ? MapViewOfFile(map, FILE_MAP_READ, 0, 0, 0) : nullptr;
        if (!view) {
            if (map)
                CloseHandle(map);
            CloseHandle(opened);
            continue;
        }
        file = opened;
        mapping = map;
        size = length;
        data = static_cast<const u8*>(view);
        RecordUsed(name);
        return true;
    }

    // Reached when no directory gave a usable file, and so ahead of the packs unless those go
    // first. A resource is not recorded as used.
    if (HRSRC found = FindResourceA(GetProgramModule(), name.c_str(), "RAW")) {
        resource = found;
        data = static_cast<const u8*>(LockResource(LoadResource(GetProgramModule(), found)));
        size = SizeofResource(GetProgramModule(), found);
        inResource = 1;
        return data != nullptr;
    }
    return false;
}

bool CFile::OpenFromPacks()
{
    for (const auto& candidate : GetPakList().Packs()) {
        const u32 entrySize = candidate->FindEntry(name.c_str());
        if (entrySize == PAK_NOT_FOUND)
            continue;
        u8* entry = candidate->LoadEntry(name.c_str());
        // A pack that lists the name but cannot load it ends the pack search; later packs are not
        // asked.
        if (!entry)
            return false;
        inPack = 1;
        // The pack must outlive this open file, since Release returns the entry through this
        // pointer.
        pack = candidate.get();
        size = entrySize;
        data = entry;
        RecordUsed(name);
        return true;
    }
    return false;
}

u32 CFile::Read(void* buffer, u32 count)
{
    if (file) {
        DWORD read = 0;
        return ReadFile(file, buffer, count, &read, nullptr) ? read : 0;
    }
    return ReadFromMemory(data, size, position, buffer, count);
}

u32 CFile::Seek(i32 offset, u32 origin)
{
    // The origin values 0, 1 and 2 equal FILE_BEGIN, FILE_CURRENT and FILE_END, so they pass
    // straight through.
    if (file)
        return SetFilePointer(file, offset, nullptr, origin);
    return SeekInMemory(size, position, offset, origin);
}

u32 CFile::Tell()
{
    if (file)
        return SetFilePointer(file, 0, nullptr, FILE_CURRENT);
    return position;
}

void CFile::Close()
{
    Release();
}

// Returns the bytes taken, not the line's length: zero bytes and the carriage return count, the
// newline does not. The bytes "ab\r\n" give the line "ab" and return 3. An empty line returns 0,
// as the end of the file does.
u32 CFile::ReadLine(std::string& line, u32 maxLength)
{
    line.clear();
    u32 taken = 0;
    char c = 0;
    while (taken < maxLength && Read(&c, 1) == 1) {
        if (c == '\n')
            break;
        if (c != 0)
            line += c;
        ++taken;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return taken;
}

void CFile::MarkUsed()
{
    RecordUsed(name);
}

CPakList::CPakList()
{
    Mount();
}

CPakList::~CPakList() = default;

void CPakList::Clear()
{
    packs.clear();
}

void CPakList::Append(std::unique_ptr<CPakFile> pack)
{
    packs.push_back(std::move(pack));
}

// Appends without sorting, so a pack added after Mount is searched last, whatever its time.
bool CPakList::AddPak(const char* name, FILETIME time)
{
    auto pack = std::make_unique<CPakFile>();
    if (!pack->Open(name))
        return false;
    pack->SetLastWriteTime(ToInt64(time));
    packs.push_back(std::move(pack));
    return true;
}

void CPakList::Mount()
{
    packs.clear();
    // Nothing may escape static initialisation: a failure here leaves the packs unmounted.
    try {
        EnumResourceNamesA(GetProgramModule(), "raw", &MountResourcePack, reinterpret_cast<std::intptr_t>(this));
        if (packs.empty()) {
            WIN32_FIND_DATAA found{};
            HANDLE find = FindFirstFileA("*.pak", &found);
            if (find != INVALID_HANDLE_VALUE) {
                do {
                    AddPak(found.cFileName, found.ftLastWriteTime);
                } while (FindNextFileA(find, &found));
                FindClose(find);
            }
        }
    } catch (...) {
        Log("Mounting the packs failed.");
        packs.clear();
    }
    // Newest first, so a newer pack overrides the same name in an older one; equal times keep the
    // order in which they were found.
    std::stable_sort(packs.begin(), packs.end(), [](const auto& a, const auto& b) {
        return a->GetLastWriteTime() > b->GetLastWriteTime();
    });
}

CPakList& GetPakList()
{
    static CPakList* list = new CPakList;
    return *list;
}

void AddSearchPath(const char* directory)
{
    Layer().searchPaths.push_back(std::string(directory ? directory : "") + "\\");
}

void SetSearchPakFirst(u8 on)
{
    Layer().packsFirst = on;
}

void WriteFileList(const char* path)
{
    // Binary mode keeps the "\r\n" below as written; text mode on Windows would add a second
    // carriage return.
    std::ofstream out(path, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!out)
        return;
    for (const std::string& used : Layer().usedFiles) {
        out << used << "\r\n";
        out.flush();
    }
}

const std::vector<std::string>& GetSearchPaths()
{
    return Layer().searchPaths;
}

void ResetFileLayerForTest()
{
    Layer().searchPaths.clear();
    Layer().usedFiles.clear();
    Layer().packsFirst = 0;
}
