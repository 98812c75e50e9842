#pragma once
// Records the show into an AVI file: one 24-bit bottom-up BGR frame per call,
// through the compressor the user picks when the file is opened.
#include "Foundation/Types.h"
#include "Platform/Video/Vfw.h"

class CAviWriter {
public:
                    CAviWriter();
    virtual         ~CAviWriter();

    // Every failure throws its message text; the handles made so far stay for Close.
    bool            Open(u32 width, u32 height, u32 framesPerSecond, const char* fileName);
    void            WriteFrame(const u8* frame);     // width x height x 3 bytes; null is ignored
    void            Close();                         // finishes the file; safe to call again
    u32             GetFrameIndex() const { return frameIndex; }

private:
    [[noreturn]] void Fail(const char* text);

    AVISTREAMINFOA  streamInfo = {};
    PAVIFILE        file = nullptr;
    PAVISTREAM      stream = nullptr;            // the uncompressed video stream
    PAVISTREAM      compressedStream = nullptr;  // the stream frames are written to
    AVICOMPRESSOPTIONS compressOptions = {};
    u32             frameIndex = 0;              // next frame position
    u32             height = 0;
    u32             width = 0;
    HRESULT         lastResult = AVIERR_OK;
    bool            libraryStarted = false;      // AVIFileInit was called by Open
};
