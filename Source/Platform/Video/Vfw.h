#pragma once
// The Video for Windows calls the video output makes (the AVIFile library, the
// compressor choice and the version query) in their Windows shapes, written
// over libavformat and libavcodec. One video stream per file; the stream takes
// 24-bit bottom-up BGR frames and the file is an AVI as libavformat writes it
// (OpenDML past 1 GiB).
#include "Platform/Kernel/Kernel.h"
#include "Platform/Window/Gdi.h"   // BITMAPINFOHEADER

#include <cstdint>
#include <string>
#include <vector>

using HRESULT = std::int32_t;
using UINT    = std::uint32_t;
using ULONG   = std::uint32_t;
using WORD    = std::uint16_t;
using FOURCC  = std::uint32_t;
using LPVOID  = void*;

constexpr FOURCC mmioFOURCC(char a, char b, char c, char d)
{
    return FOURCC(std::uint8_t(a)) | FOURCC(std::uint8_t(b)) << 8 |
           FOURCC(std::uint8_t(c)) << 16 | FOURCC(std::uint8_t(d)) << 24;
}

constexpr FOURCC streamtypeVIDEO = mmioFOURCC('v', 'i', 'd', 's');
constexpr FOURCC comptypeDIB     = mmioFOURCC('D', 'I', 'B', ' ');   // full frames, no compressor

constexpr UINT OF_READ   = 0x0000;
constexpr UINT OF_WRITE  = 0x0001;
constexpr UINT OF_CREATE = 0x1000;

// What the compressor choice offers besides the compressor itself.
constexpr UINT ICMF_CHOOSE_KEYFRAME = 0x0001;
constexpr UINT ICMF_CHOOSE_DATARATE = 0x0002;
constexpr UINT ICMF_CHOOSE_PREVIEW  = 0x0004;

constexpr DWORD AVICOMPRESSF_INTERLEAVE = 0x00000001;
constexpr DWORD AVICOMPRESSF_DATARATE   = 0x00000002;
constexpr DWORD AVICOMPRESSF_KEYFRAMES  = 0x00000004;
constexpr DWORD AVICOMPRESSF_VALID      = 0x00000008;

constexpr DWORD AVIIF_KEYFRAME = 0x00000010;

constexpr DWORD ICQUALITY_LOW     = 0;
constexpr DWORD ICQUALITY_HIGH    = 10000;
constexpr DWORD ICQUALITY_DEFAULT = DWORD(-1);

constexpr HRESULT AVIERR_OK = 0;
constexpr HRESULT MakeAviError(int code) { return HRESULT(0x80040000u | (0x4000u + unsigned(code))); }
constexpr HRESULT AVIERR_UNSUPPORTED    = MakeAviError(101);
constexpr HRESULT AVIERR_BADFORMAT      = MakeAviError(102);
constexpr HRESULT AVIERR_MEMORY         = MakeAviError(103);
constexpr HRESULT AVIERR_INTERNAL       = MakeAviError(104);
constexpr HRESULT AVIERR_BADFLAGS       = MakeAviError(105);
constexpr HRESULT AVIERR_BADPARAM       = MakeAviError(106);
constexpr HRESULT AVIERR_BADSIZE        = MakeAviError(107);
constexpr HRESULT AVIERR_BADHANDLE      = MakeAviError(108);
constexpr HRESULT AVIERR_FILEREAD       = MakeAviError(109);
constexpr HRESULT AVIERR_FILEWRITE      = MakeAviError(110);
constexpr HRESULT AVIERR_FILEOPEN       = MakeAviError(111);
constexpr HRESULT AVIERR_COMPRESSOR     = MakeAviError(112);
constexpr HRESULT AVIERR_NOCOMPRESSOR   = MakeAviError(113);
constexpr HRESULT AVIERR_READONLY       = MakeAviError(114);
constexpr HRESULT AVIERR_NODATA         = MakeAviError(115);
constexpr HRESULT AVIERR_BUFFERTOOSMALL = MakeAviError(116);
constexpr HRESULT AVIERR_CANTCOMPRESS   = MakeAviError(117);
constexpr HRESULT AVIERR_USERABORT      = MakeAviError(198);
constexpr HRESULT AVIERR_ERROR          = MakeAviError(199);



struct AVISTREAMINFOA {
    DWORD         fccType;
    DWORD         fccHandler;
    DWORD         dwFlags;
    DWORD         dwCaps;
    WORD          wPriority;
    WORD          wLanguage;
    DWORD         dwScale;
    DWORD         dwRate;            // samples per second = dwRate / dwScale
    DWORD         dwStart;
    DWORD         dwLength;
    DWORD         dwInitialFrames;
    DWORD         dwSuggestedBufferSize;
    DWORD         dwQuality;         // 0..10000, ICQUALITY_DEFAULT for the compressor's own
    DWORD         dwSampleSize;
    RECT          rcFrame;
    DWORD         dwEditCount;
    DWORD         dwFormatChangeCount;
    char          szName[64];
};
using LPAVISTREAMINFOA = AVISTREAMINFOA*;

struct AVICOMPRESSOPTIONS {
    DWORD         fccType;
    DWORD         fccHandler;        // the compressor's four-character code
    DWORD         dwKeyFrameEvery;   // with AVICOMPRESSF_KEYFRAMES
    DWORD         dwQuality;
    DWORD         dwBytesPerSecond;  // with AVICOMPRESSF_DATARATE
    DWORD         dwFlags;
    LPVOID        lpFormat;
    DWORD         cbFormat;
    LPVOID        lpParms;
    DWORD         cbParms;
    DWORD         dwInterleaveEvery;
};
using LPAVICOMPRESSOPTIONS = AVICOMPRESSOPTIONS*;

struct IAVIFile;
struct IAVIStream;
using PAVIFILE   = IAVIFile*;
using PAVISTREAM = IAVIStream*;

DWORD   VideoForWindowsVersion();        // high word 0x010A: version 1.10
void    AVIFileInit();
void    AVIFileExit();
HRESULT AVIFileOpenA(PAVIFILE* file, const char* name, UINT mode, CLSID* handler);
HRESULT AVIFileCreateStreamA(PAVIFILE file, PAVISTREAM* stream, AVISTREAMINFOA* info);
ULONG   AVIFileRelease(PAVIFILE file);   // the file is finished when the last reference goes
BOOL    AVISaveOptions(HWND parent, UINT flags, int streamCount, PAVISTREAM* streams,
                       LPAVICOMPRESSOPTIONS* options);
HRESULT AVISaveOptionsFree(int streamCount, LPAVICOMPRESSOPTIONS* options);
HRESULT AVIMakeCompressedStream(PAVISTREAM* compressed, PAVISTREAM source,
                                AVICOMPRESSOPTIONS* options, CLSID* handler);
HRESULT AVIStreamSetFormat(PAVISTREAM stream, LONG position, LPVOID format, LONG formatSize);
HRESULT AVIStreamWrite(PAVISTREAM stream, LONG start, LONG samples, LPVOID buffer, LONG bufferSize,
                       DWORD flags, LONG* samplesWritten, LONG* bytesWritten);
ULONG   AVIStreamRelease(PAVISTREAM stream);   // a compressed stream drains its compressor here

// The compressors this build can record with, in the order the choice lists them.
struct VideoCompressor {
    FOURCC        fccHandler;        // comptypeDIB for full frames
    std::string   description;
    std::string   encoder;           // libavcodec's encoder name
    bool          quality;           // takes a quality setting
    bool          keyFrames;         // takes a key-frame interval
    bool          dataRate;          // takes a data rate
};
const std::vector<VideoCompressor>& GetVideoCompressors();

// The compressor choice behind AVISaveOptions. It gets the options prefilled
// (a valid earlier choice, or the default one) and returns false when the
// user cancels. The shell sets its dialog here; without one the default
// choice is taken without asking.
using SaveOptionsChooser = BOOL (*)(HWND parent, UINT flags, const std::vector<VideoCompressor>& compressors,
                                    AVICOMPRESSOPTIONS* options);
void    SetSaveOptionsChooser(SaveOptionsChooser chooser);   // null: the default choice
BOOL    ChooseDefaultSaveOptions(HWND parent, UINT flags, const std::vector<VideoCompressor>& compressors,
                                 AVICOMPRESSOPTIONS* options);
// Motion JPEG at quality 7500 where present, else full frames.
AVICOMPRESSOPTIONS DefaultCompressOptions();
