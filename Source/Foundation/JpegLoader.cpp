/*
 * Decodes JPEG files through four library entry points, which the first loader resolves into
 * file-wide pointers that later loaders share. A record goes through init, parameter read and
 * free, with the whole-image read in between when pixels are wanted. Its input pointer refers to
 * the bytes of the open CFile, so the file has to outlive the record. GetSize leaves that file
 * open, and Load reuses it when the name matches, then drops it.
 */
#include "Foundation/JpegLoader.h"

#include "Foundation/File.h"
#include "Foundation/Log.h"
#include "Foundation/MemoryDll.h"
#include "Platform/Jpeg/Ijl.h"

namespace {

const char* const JPEG_LIBRARY = "ijl10.dll";

CMemoryDll   g_jpegLibrary;
u8           g_loaded = 0;
IjlInitProc  g_ijlInit = nullptr;
IjlReadProc  g_ijlRead = nullptr;
IjlWriteProc g_ijlWrite = nullptr;
IjlFreeProc  g_ijlFree = nullptr;

template <class Proc> Proc Resolve(const char* entry)
{
    void* address = g_jpegLibrary.GetProc(entry);
    if (!address)
        Error("Could not find [%s] in [%s]", entry, JPEG_LIBRARY);
    return reinterpret_cast<Proc>(address);
}

void LoadJpegLibrary()
{
    CFile library;
    if (!library.Open(JPEG_LIBRARY))
        Error("Could not open [%s]", JPEG_LIBRARY);
    if (!g_jpegLibrary.Load(library.GetData(), library.GetSize(), 1))
        Error("Could not load [%s]", JPEG_LIBRARY);
    g_ijlInit = Resolve<IjlInitProc>("ijlInit");
    g_ijlRead = Resolve<IjlReadProc>("ijlRead");
    g_ijlWrite = Resolve<IjlWriteProc>("ijlWrite");
    g_ijlFree = Resolve<IjlFreeProc>("ijlFree");
    // Set last: Error throws, so after a failed load this is still 0 and the next constructor
    // tries again.
    g_loaded = 1;
}

// A fresh record through ijlInit with the stream's parameters read.
std::unique_ptr<JPEG_CORE_PROPERTIES> ReadParams(const CFile& input, const char* file)
{
    auto properties = std::make_unique<JPEG_CORE_PROPERTIES>();
    if (g_ijlInit(properties.get()) != IJL_OK)
        Error("Cannot init jpeg lib");
    properties->JPGBytes = input.GetData();
    properties->JPGSizeBytes = input.GetSize();
    if (g_ijlRead(properties.get(), IJL_JBUFF_READPARAMS) != IJL_OK)
        Error("File [%s] is not valid JPEG file.", file);
    return properties;
}

void FreeRecord(JPEG_CORE_PROPERTIES* properties, const char* file)
{
    if (g_ijlFree(properties) != IJL_OK)
        Error("File [%s] is not valid JPEG file.", file);
}

}  // namespace

CJpegLoader::CJpegLoader()
{
    if (!g_loaded)
        LoadJpegLibrary();
}

CJpegLoader::~CJpegLoader() = default;

void CJpegLoader::OpenFile(const char* fileName)
{
    file = std::make_unique<CFile>();
    // If the open fails, Error throws with the name still empty, so a later Load of a non-empty
    // name opens afresh.
    name.clear();
    if (!file->Open(fileName))
        Error("Cannot open file [%s]", fileName ? fileName : "");
    name = fileName;
}

void CJpegLoader::GetSize(const char* fileName, u32* width, u32* height)
{
    OpenFile(fileName);
    auto properties = ReadParams(*file, fileName);
    *width = properties->JPGWidth;
    *height = properties->JPGHeight;
    FreeRecord(properties.get(), fileName);
}

void CJpegLoader::Load(const char* fileName, u8* pixels, u8 rgbOrder)
{
    // Names compare by exact text; another spelling of the same file just opens it again.
    if (!file || !fileName || name != fileName)
        OpenFile(fileName);
    auto properties = ReadParams(*file, fileName);
    properties->DIBBytes = pixels;
    properties->DIBWidth = properties->JPGWidth;
    properties->DIBHeight = i32(properties->JPGHeight);
    properties->DIBChannels = 3;
    properties->DIBColor = rgbOrder ? IJL_RGB : IJL_BGR;
    // Tested after the parameter read, which knows the channel count, and before the decode writes
    // to pixels.
    if (properties->JPGChannels != 3)
        Error("File [%s] is not valid JPEG file. (24Bits files only)", fileName);
    if (g_ijlRead(properties.get(), IJL_JBUFF_READWHOLEIMAGE) != IJL_OK)
        Error("File [%s] is not valid JPEG file.", fileName);
    FreeRecord(properties.get(), fileName);
    // Load uses the open file up, so a second Load of the same name reads it anew.
    file.reset();
    name.clear();
}
