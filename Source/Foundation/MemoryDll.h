#pragma once
// Libraries loaded straight from the bytes the file layer hands out, never
// written to disk. A 32-bit PE image goes through the engine's own loader
// (map, copy sections, bind imports, relocate, entry point, protections); an
// ELF shared object of this platform goes to the system loader from memory.
// Both kinds share one reference-counted list of loaded images.
#include "Foundation/Types.h"

// Load flags of ImgLoaderLoadImage.
constexpr u32 IMG_LOAD_NO_ENTRY            = 0x1;          // entry not called; memory never released
constexpr u32 IMG_LOAD_COPY_ONLY           = 0x2;          // no binding, relocation, entry, protection; never released
constexpr u32 IMG_LOAD_BIND_ALL            = 0x100;        // bind descriptors marked as bound too
constexpr u32 IMG_LOAD_WRITECOPY           = 0x200;        // every section PAGE_WRITECOPY
constexpr u32 IMG_LOAD_IGNORE_ENTRY_RESULT = 0x80000000u;

constexpr u32 IMG_LOADER_MAX_NAME = 260;                   // a name holds at most 259 characters

class CMemoryDll {
public:
                    CMemoryDll();                   // the first one alive starts the loader
    virtual         ~CMemoryDll();                  // frees the module; the last one ends the loader
                    CMemoryDll(const CMemoryDll&) = delete;
    CMemoryDll&     operator=(const CMemoryDll&) = delete;

    // The module, or null. ignoreEntryResult: a PE entry point returning 0 is no failure.
    void*           Load(const void* image, u32 size, u8 ignoreEntryResult);
    // Null when absent, and for a PE image, whose 32-bit code cannot be called here.
    void*           GetProc(const char* name);

private:
    void*           module = nullptr;
    bool            native = false;                 // an ELF shared object, not a PE image
};

// Every range of the image is checked against size; a damaged image gives null.
void*   ImgLoaderLoadImage(const void* image, u32 size, const char* name, u32 flags);
// An ELF shared object from memory (a memory file handed to dlopen).
void*   ImgLoaderLoadNative(const void* image, u32 size, const char* name, u32 flags);
bool    ImgLoaderIsNative(const void* image, u32 size);
int     ImgLoaderFree(void* base);                  // nonzero on success
// An address inside a loaded PE image, or a symbol of a native one. A value
// whose upper 16 bits are 0 is an ordinal (PE images only).
void*   ImgLoaderGetExport(void* base, const char* nameOrOrdinal);
void    ImgLoaderInit();
void    ImgLoaderShutdown();                        // forgets every node; the images stay

// The page protection a section gets from its characteristics; 0 when it can
// get none, which fails the load.
u32     ImgLoaderSectionProtection(u32 characteristics, u32 flags);
