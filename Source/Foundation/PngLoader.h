#pragma once
// PNG pictures through libpng, read with CFile, decoded into packed rows of
// R, G, B bytes from the top (width * 3 bytes a row, no padding). Any colour
// type and depth is turned into such rows; sides above 65535 are refused.
// Every failure raises Error.
#include "Foundation/TimeBase.h"
#include "Foundation/Types.h"

class CFile;

class CPngLoader : public CTimedObject {
public:
                    ~CPngLoader() override;

    bool            PngLoad(const char* file, u32* width, u32* height);   // the header only
    void            PngLoad(const char* file, u8* pixels);                // width * height * 3 bytes
};

// Reads the first 4 bytes, seeks back to 0 and checks the PNG signature.
bool IsPngFile(CFile* file);
