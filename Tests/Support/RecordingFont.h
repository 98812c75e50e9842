#pragma once
// A font that draws nothing and writes each text with its position as a call
// of the recording render device.
#include "Render/Font.h"
#include "Support/RecordingRenderDevice.h"

#include <cstdarg>
#include <cstdio>
#include <string>

class CRecordingFont : public CFont {
public:
    CRecordingFont(CRecordingRenderDevice* device, u32 height) : device(device) { glyphHeight = height; }

    void Printf(i32, i32 x, i32 y, const char* format, ...) override
    {
        char text[1024];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        device->Record("Printf(" + std::to_string(x) + "," + std::to_string(y) + "," + text + ")");
    }
    void LoadGlyphs() override {}

private:
    CRecordingRenderDevice* device;
};
