#pragma once
// A Direct3D 7 render device opened in a window on the recording backend, at
// the desktop depth asked for, with a scratch show directory for pictures,
// and the log lines written while it lives.
#include "Platform/DirectX/Recording/RecordingBackend.h"
#include "Platform/DirectX/Recording/RecordingSurface.h"
#include "Render/Direct3D7Device.h"
#include "Support/ShowDir.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct D3DTestOptions {
    // Leading values only, e.g. {16}: the rest keep their defaults.
    D3DTestOptions(u32 depth = 32, const char* deviceName = "Direct3D T&L HAL",
                   std::function<void(DxScript&)> script = {})
        : depth(depth), deviceName(deviceName), script(std::move(script))
    {
    }

    u32             depth;                         // the desktop's bits per pixel
    const char*     deviceName;
    std::function<void(DxScript&)> script;         // changes to the default script before opening
};

class CD3DTestDevice {
public:
    explicit        CD3DTestDevice(const D3DTestOptions& options = {});
                    ~CD3DTestDevice();

    CDirect3D7Device& Device() { return *device; }
    CRecordingBackend& Backend() { return RecordingBackend(); }
    CShowDir&       Dir() { return dir; }

    // A PNG of w x h whose pixel (x, y) is colour(x, y) as 0x00RRGGBB.
    void            WritePng(const std::string& name, u32 w, u32 h, const std::function<u32(u32, u32)>& colour);
    size_t          LogCount(const std::string& line) const;

    std::vector<std::string> log;                  // every line since construction

private:
    CShowDir        dir;
    std::unique_ptr<CDirect3D7Device> device;
};

CRecordingSurface* Recorded(IDirectDrawSurface7* surface);
