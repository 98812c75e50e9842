// Arbitrary pictures as fonts: the first two bytes give the picture's width
// and height less one, every further byte one pixel (1 the pure red that
// separates glyphs, any other value that grey), written as a PNG and cut into
// glyphs on the recording stand-in. Every picture either gives a font or
// raises Error.
#include "Foundation/Log.h"
#include "Fuzz/FuzzSupport.h"
#include "Platform/DirectX/Recording/RecordingBackend.h"
#include "Render/Direct3D7Device.h"
#include "Render/Font.h"
#include "Support/PictureWriter.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace {

CDirect3D7Device* Device()
{
    static CDirect3D7Device* const device = [] {
        SetDxBackend(nullptr);
        RecordingBackend().Reset();
        RecordingBackend().SetRecording(false);   // the record would grow with every input
        auto made = new CDirect3D7Device();
        CDisplayDriver* driver = made->GetDriver(0);
        made->SelectDriver(driver);
        for (u32 i = 0; driver && i < driver->GetDeviceCount(); ++i)
            if (std::strcmp(driver->GetDevice(i)->GetName(), "Direct3D T&L HAL") == 0)
                made->SelectDevice(driver->GetDevice(i));
        made->Init(reinterpret_cast<HWND>(std::uintptr_t(0x1000)), false, 256, 256, 32);
        return made;
    }();
    return device;
}

std::string PictureOf(const std::uint8_t* data, std::size_t size)
{
    PngPicture picture;
    picture.width = 1 + data[0];
    picture.height = 1 + data[1];
    for (std::size_t i = 0; i < std::size_t(picture.width) * picture.height; ++i) {
        const std::uint8_t value = 2 + i < size ? data[2 + i] : 0;
        if (value == 1)
            picture.samples.insert(picture.samples.end(), {255, 0, 0});
        else
            picture.samples.insert(picture.samples.end(), {value, value, value});
    }
    return EncodePng(picture);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SearchOnlyScratchDirectory();
    Device();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::string png = PictureOf(data, size);
    WriteScratchFile("font.png", reinterpret_cast<const std::uint8_t*>(png.data()), png.size());
    try {
        CFont font(Device(), "font.png");
        font.Printf(0, 0, 0, "%s", "The quick brown fox ~ 0123456789");
    } catch (const CUserException&) {
        ClearErrorForTest();
    }
    return 0;
}
