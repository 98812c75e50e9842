/*
 * Scripts the shared recording backend, opens a CDirect3D7Device on it and gathers log lines in
 * the CD3DTestDevice that current points to. Backend, callback and pointer are process-wide, so
 * only one such object should live at a time.
 */
#include "Support/D3DTestDevice.h"

#include "Foundation/Log.h"
#include "Support/PictureWriter.h"

#include <algorithm>
#include <cstring>

namespace {

CD3DTestDevice* current = nullptr;

void CollectLine(const char* text)
{
    if (!current)
        return;
    // Trailing line ends are dropped so LogCount can match bare text: "ready\r\n" is stored as
    // "ready".
    std::string line = text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    current->log.push_back(line);
}

} // namespace

CD3DTestDevice::CD3DTestDevice(const D3DTestOptions& options)
{
    SetDxBackend(nullptr);
    RecordingBackend().Reset();
    RecordingBackend().Script().desktop.bitsPerPixel = options.depth;
    // Runs after the depth is set, so a script can override it, and before the device is created.
    if (options.script)
        options.script(RecordingBackend().Script());
    current = this;
    SetLogCallback(CollectLine);
    device = std::make_unique<CDirect3D7Device>();
    CDisplayDriver* driver = device->GetDriver(0);
    device->SelectDriver(driver);
    for (u32 i = 0; driver && i < driver->GetDeviceCount(); ++i)
        if (std::strcmp(driver->GetDevice(i)->GetName(), options.deviceName) == 0)
            device->SelectDevice(driver->GetDevice(i));
    device->Init(reinterpret_cast<HWND>(std::uintptr_t(0x1000)), false, 256, 256, options.depth);
}

CD3DTestDevice::~CD3DTestDevice()
{
    // Destroyed while the callback is still installed, so lines logged during teardown still reach
    // log.
    device.reset();
    SetLogCallback(nullptr);
    current = nullptr;
    ClearErrorForTest();
}

void CD3DTestDevice::WritePng(const std::string& name, u32 w, u32 h, const std::function<u32(u32, u32)>& colour)
{
    PngPicture picture;
    picture.width = w;
    picture.height = h;
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x) {
            const u32 c = colour(x, y);
            // Drops the top byte: 0x00112233 is stored as 0x11, 0x22, 0x33.
            picture.samples.insert(picture.samples.end(), {u8(c >> 16), u8(c >> 8), u8(c)});
        }
    dir.WriteFile(name, EncodePng(picture));
}

size_t CD3DTestDevice::LogCount(const std::string& line) const
{
    return size_t(std::count(log.begin(), log.end(), line));
}

CRecordingSurface* Recorded(IDirectDrawSurface7* surface)
{
    return AsRecording(surface);
}
