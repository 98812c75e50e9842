#pragma once
// Reads a recorded AVI back through FFmpeg's own demuxer and decoders, and
// its stream header chunks straight from the bytes.
#include "Foundation/Types.h"

#include <string>
#include <vector>

struct AviStreamHeader {        // the "strh" chunk as stored
    u32 fccType = 0;
    u32 fccHandler = 0;
    u32 dwScale = 0;
    u32 dwRate = 0;
    u32 dwLength = 0;
    u32 dwQuality = 0;
    i16 rcFrame[4] = {};
};

struct AviBitmapHeader {        // the "strf" chunk of a video stream
    u32 biSize = 0;
    i32 biWidth = 0;
    i32 biHeight = 0;
    u16 biBitCount = 0;
    u32 biCompression = 0;
    u32 biSizeImage = 0;
};

struct AviContents {
    bool        opened = false;
    std::string format;          // the demuxer's name
    std::string codec;           // the decoder's name
    u32         codecTag = 0;
    int         width = 0;
    int         height = 0;
    int         rateNum = 0;     // the stream's frame rate
    int         rateDen = 0;
    std::vector<std::vector<u8>> packets;   // in file order
    std::vector<bool> keyFrames;            // per packet
    std::vector<std::vector<u8>> frames;    // decoded, top-down BGR rows of width x 3 bytes
    AviStreamHeader strh;
    AviBitmapHeader strf;
};

AviContents ReadAvi(const std::string& path);
