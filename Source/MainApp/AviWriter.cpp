/*
 * Writes frames to an AVI file through Video for Windows, with a compressing stream laid over a
 * plain one. Open must succeed before WriteFrame, since it makes the file, both streams and the
 * frame format. Close releases them and shuts the library down; Open also calls it first, so one
 * object can record several files in turn.
 */
#include "MainApp/AviWriter.h"

#include "Foundation/Log.h"

CAviWriter::CAviWriter() = default;

CAviWriter::~CAviWriter()
{
    Close();
}

// Throws the text pointer itself, so a handler must catch const char*.
void CAviWriter::Fail(const char* text)
{
    Log("%s (0x%08X)", text, unsigned(lastResult));
    throw text;
}

bool CAviWriter::Open(u32 frameWidth, u32 frameHeight, u32 framesPerSecond, const char* fileName)
{
    Close();
    width = frameWidth;
    height = frameHeight;
    if ((VideoForWindowsVersion() >> 16) < 0x010A)
        Fail("Video For Windows too old.\nVersion 1.1 at least required.");

    AVIFileInit();
    // Set at once, so that Close pairs AVIFileInit with AVIFileExit even when a later step throws.
    libraryStarted = true;

    lastResult = AVIFileOpenA(&file, fileName ? fileName : "", OF_WRITE | OF_CREATE, nullptr);
    if (FAILED(lastResult))
        Fail("VideoForWindows : Can't open file.");

    streamInfo = {};
    streamInfo.fccType = streamtypeVIDEO;
    streamInfo.fccHandler = 0;
    // The frame rate is dwRate / dwScale, so a scale of 1 makes dwRate plain frames per second.
    streamInfo.dwScale = 1;
    streamInfo.dwRate = framesPerSecond;
    streamInfo.dwQuality = ICQUALITY_DEFAULT;
    streamInfo.rcFrame = RECT{0, 0, LONG(width), LONG(height)};
    lastResult = AVIFileCreateStreamA(file, &stream, &streamInfo);
    if (FAILED(lastResult))
        Fail("VideoForWindows : Can't create video stream.");

    compressOptions = {};
    AVICOMPRESSOPTIONS* options[1] = {&compressOptions};
    // A cancelled choice counts as a failure too and ends in the throw.
    if (!AVISaveOptions(nullptr, ICMF_CHOOSE_KEYFRAME | ICMF_CHOOSE_DATARATE, 1, &stream, options)) {
        lastResult = AVIERR_USERABORT;
        Fail("VideoForWindows : Undefined error while saving options.");
    }

    lastResult = AVIMakeCompressedStream(&compressedStream, stream, &compressOptions, nullptr);
    if (FAILED(lastResult))
        Fail("VideoForWindows : Can't create compressed stream.");

    BITMAPINFOHEADER format = {};
    format.biSize = sizeof format;
    format.biWidth = LONG(width);
    format.biHeight = LONG(height);
    format.biPlanes = 1;
    format.biBitCount = 24;
    format.biCompression = BI_RGB;
    // No row padding is counted, so width * 3 must be a multiple of 4 to match the layout of
    // bitmap rows: 640 * 3 = 1920 fits.
    format.biSizeImage = width * height * 3;
    lastResult = AVIStreamSetFormat(compressedStream, 0, &format, sizeof format);
    if (FAILED(lastResult))
        Fail("VideoForWindows : Can't set stream format.");

    frameIndex = 0;
    return true;
}

void CAviWriter::WriteFrame(const u8* frame)
{
    if (!frame)
        return;
    lastResult = AVIStreamWrite(compressedStream, LONG(frameIndex), 1, const_cast<u8*>(frame),
                                LONG(width * height * 3), 0, nullptr, nullptr);
    // Advanced before the result is checked, so a failed write uses up its position too.
    ++frameIndex;
    if (FAILED(lastResult))
        Fail("Can't write AVI file.");
}

void CAviWriter::Close()
{
    // The streams go before the file they belong to, and the library last. The pointers are then
    // nulled so that a second call releases nothing twice.
    if (stream)
        AVIStreamRelease(stream);
    if (compressedStream)
        AVIStreamRelease(compressedStream);
    if (file)
        AVIFileRelease(file);
    stream = nullptr;
    compressedStream = nullptr;
    file = nullptr;
    AVICOMPRESSOPTIONS* options[1] = {&compressOptions};
    AVISaveOptionsFree(1, options);
    if (libraryStarted)
        AVIFileExit();
    libraryStarted = false;
}
