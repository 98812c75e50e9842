#pragma once
// JPEG pictures through the JPEG library ("ijl10.dll", loaded from the file
// layer into memory by the first loader made), decoded into packed rows of
// 3-byte pixels from the top. GetSize keeps the file open for the Load of the
// same name that follows it. Every failure raises Error.
#include "Foundation/TimeBase.h"
#include "Foundation/Types.h"

#include <memory>
#include <string>

class CFile;

class CJpegLoader : public CTimedObject {
public:
                    CJpegLoader();
                    ~CJpegLoader() override;

    void            GetSize(const char* file, u32* width, u32* height);
    // width * height * 3 bytes; rgbOrder != 0: R, G, B, otherwise B, G, R.
    void            Load(const char* file, u8* pixels, u8 rgbOrder);

private:
    void            OpenFile(const char* file);

    std::unique_ptr<CFile> file;       // opened by GetSize, kept for Load
    std::string     name;              // what file was opened with
};
