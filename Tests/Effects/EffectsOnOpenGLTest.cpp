// The picture layers drawn by the Direct3D 7 device on the OpenGL backend of
// the DirectX stand-in, without a display, and read back from the back buffer.
#include "Effects/Layers/Flash.h"
#include "Effects/Layers/GFXLayer.h"
#include "Foundation/Log.h"
#include "Foundation/Random.h"
#include "Foundation/TimeBase.h"
#include "Platform/DirectX/GL/GLBackend.h"
#include "Render/Direct3D7Device.h"
#include "Script/LayerFactory.h"
#include "Support/PictureWriter.h"
#include "Support/ShowDir.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

class EffectsOnOpenGLTest : public ::testing::Test {
protected:
    static constexpr u32 SIZE = 64;

    void SetUp() override
    {
        // Mesa's software rasteriser draws on the calling thread: its worker
        // threads can crash the leak checker's scan at exit.
        setenv("LP_NUM_THREADS", "0", 0);
        if (!UseOpenGLBackend())
            GTEST_SKIP() << "no OpenGL context here";
        std::filesystem::copy_file(IJL10_PATH, dir.Path() / "ijl10.dll");
        WritePicture("white.NoDither.jpg", 0xFFFFFF);
        WritePicture("grey.png", 0x404040);
        WritePicture("red.png", 0xFF0000);

        window = SDL_CreateWindow("effects", 0, 0, SIZE, SIZE, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr);
        device = std::make_unique<CDirect3D7Device>();
        CDisplayDriver* driver = device->GetDriver(0);
        ASSERT_NE(driver, nullptr);
        device->SelectDriver(driver);
        for (u32 i = 0; i < driver->GetDeviceCount(); ++i)
            if (std::strcmp(driver->GetDevice(i)->GetName(), "Direct3D T&L HAL") == 0)
                device->SelectDevice(driver->GetDevice(i));
        ASSERT_TRUE(device->Init(reinterpret_cast<HWND>(window), false, SIZE, SIZE, 32));
        SetFixedStep(1, 8.0f);
        SetFrame(0);
        SRand(1);
    }
    void TearDown() override
    {
        for (const auto& layer : layers)
            layer->Release();
        layers.clear();
        device.reset();
        if (window)
            SDL_DestroyWindow(window);
        SetDxBackend(nullptr);
        SetFixedStep(0, 0.0f);
        SetFrame(0);
        ClearErrorForTest();
    }

    void WritePicture(const std::string& name, u32 colour)
    {
        const u32 side = 8;
        std::vector<u8> samples;
        for (u32 i = 0; i < side * side; ++i)
            samples.insert(samples.end(), {u8(colour >> 16), u8(colour >> 8), u8(colour)});
        if (name.ends_with(".jpg")) {
            dir.WriteFile(name, EncodeJpeg(side, side, 3, samples, 100));
        }
        else {
            PngPicture picture;
            picture.width = picture.height = side;
            picture.samples = samples;
            dir.WriteFile(name, EncodePng(picture));
        }
    }

    CLayer* Add(const std::string& type, const std::vector<std::pair<std::string, std::string>>& params)
    {
        std::unique_ptr<CLayer> layer(CLayerFactory::CreateLayer(type, device.get(), nullptr));
        for (const auto& [name, value] : params)
            layer->SetParameter(name, value);
        layer->Init();
        layers.push_back(std::move(layer));
        return layers.back().get();
    }

    // One frame of every layer in order over the clear colour; the centre pixel as 0x00RRGGBB.
    u32 DrawFrame(i32 frame, f32 red, f32 green, f32 blue)
    {
        SetFrame(frame);
        device->SetClearColor(red, green, blue, 1.0f);
        device->EnableColorClear(true);
        device->BeginScene();
        device->Clear(0);
        for (const auto& layer : layers)
            layer->RenderIfActive();
        device->EndScene();
        i32 pitch = 0;
        const u8* pixels = static_cast<const u8*>(device->LockBackBuffer(&pitch));
        EXPECT_NE(pixels, nullptr);
        u32 value = 0;
        if (pixels)
            std::memcpy(&value, pixels + (SIZE / 2) * size_t(pitch) + (SIZE / 2) * 4, 4);
        device->UnlockBackBuffer();
        return value & 0x00FFFFFF;
    }

    static void ExpectColour(u32 actual, u32 expected, int tolerance)
    {
        for (int shift : {16, 8, 0}) {
            const int a = int((actual >> shift) & 0xFF), e = int((expected >> shift) & 0xFF);
            EXPECT_LE(std::abs(a - e), tolerance) << std::hex << "got 0x" << actual << ", want 0x" << expected;
        }
    }

    CShowDir dir;
    SDL_Window* window = nullptr;
    std::unique_ptr<CDirect3D7Device> device;
    std::vector<std::unique_ptr<CLayer>> layers;
};

} // namespace

TEST_F(EffectsOnOpenGLTest, AFlashAtFullIntensityOverAPictureGivesWhite)
{
    Add("GFXLayer", {{"Texture", "grey.png"}, {"StableTime", "4"}});
    ExpectColour(DrawFrame(8, 0, 0, 0), 0x404040, 2);
    Add("Flash", {{"StableTime", "4"}});
    ExpectColour(DrawFrame(9, 0, 0, 0), 0xFFFFFF, 1);
}

TEST_F(EffectsOnOpenGLTest, AHalfFadedPictureBlendsWithWhatLiesUnder)
{
    Add("GFXLayer", {{"Texture", "red.png"}, {"RisingTime", "2"}, {"StableTime", "1"}});
    // I = 0.5: alpha 127 of 255 over the blue clear colour.
    const u32 red = 255 * 127 / 255, blue = 255 * 128 / 255;
    ExpectColour(DrawFrame(8, 0, 0, 1), red << 16 | blue, 2);
}

// A rotating picture is drawn through the camera at z 7, which mirrors it:
// it must show whatever culling it finds, and leave that culling as it was.
TEST_F(EffectsOnOpenGLTest, ARotatingPictureShowsWhateverTheCullingAndLeavesItAsFound)
{
    struct Case {
        const char* rotate;
        bool        cullingLeftOff;     // as an exploding picture leaves it
    };
    const CullMode atStartUp = device->cullMode;
    EXPECT_EQ(atStartUp, CULL_CW);
    i32 frame = 8;
    for (const Case c : {Case{"0", false}, Case{"0", true}, Case{"0.35", false}, Case{"0.35", true}}) {
        const CullMode found = c.cullingLeftOff ? CULL_NONE : atStartUp;
        device->SetCullMode(found);
        for (const auto& layer : layers)
            layer->Release();
        layers.clear();
        SetFrame(frame);
        Add("GFXLayer", {{"Texture", "red.png"}, {"StableTime", "100"}, {"XScale", "2"}, {"YScale", "2"},
                         {"Rotate", c.rotate}});
        frame += 8;
        ExpectColour(DrawFrame(frame, 0, 0, 1), 0xFF0000, 2);
        EXPECT_EQ(device->cullMode, found) << "Rotate " << c.rotate;
        frame += 8;
    }
}
