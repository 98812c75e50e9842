#pragma once
// A Direct3D 7 render device over a fresh recording backend: the log lines it
// writes, the error it raises, and helpers to select and open a mode.
#include "Foundation/Log.h"
#include "Platform/DirectX/PixelFormats.h"
#include "Platform/DirectX/Recording/RecordingBackend.h"
#include "Platform/DirectX/Recording/RecordingDevice.h"
#include "Platform/DirectX/Recording/RecordingDirectDraw.h"
#include "Platform/DirectX/Recording/RecordingSurface.h"
#include "Render/Direct3D7Device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

inline std::vector<std::string>& LoggedLines()
{
    static std::vector<std::string> lines;
    return lines;
}

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RecordingBackend().Reset();
        SetDxBackend(nullptr);
        LoggedLines().clear();
        SetLogCallback([](const char* text) { LoggedLines().push_back(text); });
    }

    void TearDown() override
    {
        device.reset();
        SetLogCallback(nullptr);
        ClearErrorForTest();
        // The device gives back every object it made.
        EXPECT_EQ(RecordingBackend().LiveObjectCount(), 0u);
    }

    static DxScript& Script() { return RecordingBackend().Script(); }
    static HWND Window() { return reinterpret_cast<HWND>(std::uintptr_t(0x1234)); }

    CDirect3D7Device& Make()
    {
        device = std::make_unique<CDirect3D7Device>();
        return *device;
    }

    // Driver 0, the given device and the first mode of that size and depth.
    void Select(u32 deviceIndex, u32 width, u32 height, u32 bits)
    {
        CDisplayDriver* driver = device->GetDriver(0);
        device->SelectDriver(driver);
        CDisplayDevice* display = driver->GetDevice(deviceIndex);
        device->SelectDevice(display);
        for (u32 i = 0; i < display->GetModeCount(); ++i) {
            DisplayMode* mode = display->GetMode(i);
            if (mode->width == width && mode->height == height && mode->bitsPerPixel == bits) {
                device->SelectMode(mode);
                return;
            }
        }
        FAIL() << "no mode " << width << "x" << height << "x" << bits;
    }

    // Made, 640x480 selected and initialised; the record starts after Init.
    CDirect3D7Device& Open(bool fullScreen = false, u32 bits = 32)
    {
        Make();
        Select(0, 640, 480, bits);
        device->Init(Window(), fullScreen, 0, 0, 0);
        RecordingBackend().ClearCalls();
        LoggedLines().clear();
        return *device;
    }

    // The text of the Error the call raised; empty when it raised none.
    static std::string ErrorOf(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const CUserException& error) {
            return error.text;
        }
        return "";
    }

    static bool Logged(const std::string& line)
    {
        return std::find(LoggedLines().begin(), LoggedLines().end(), line) != LoggedLines().end();
    }

    CRecordingDevice*  D3D() const { return AsRecording(device->GetD3DDevice()); }
    CRecordingSurface* Back() const { return AsRecording(device->GetBackBuffer()); }

    static std::vector<std::string> Methods()
    {
        std::vector<std::string> names;
        for (const DxCall& call : RecordingBackend().Calls())
            names.push_back(call.method);
        return names;
    }

    std::unique_ptr<CDirect3D7Device> device;
};
