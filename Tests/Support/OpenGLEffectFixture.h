#pragma once
// Layers drawn by the Direct3D 7 device on the OpenGL backend of the DirectX
// stand-in, without a display, and read back from the back buffer. The
// pictures are written into a fresh show folder; the JPEG library travels
// beside them (its path in IJL10_PATH).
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
#include <string>
#include <utility>
#include <vector>

class OpenGLEffectTest : public ::testing::Test {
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

    // An 8 x 8 picture of one colour (0xRRGGBB), JPEG or PNG by its name.
    void WritePicture(const std::string& name, u32 colour)
    {
        const u32 side = 8;
        std::vector<u8> samples;
        for (u32 i = 0; i < side * side; ++i)
            samples.insert(samples.end(), {u8(colour >> 16), u8(colour >> 8), u8(colour)});
        if (name.ends_with(".jpg")) {
            dir.WriteFile(name, EncodeJpeg(side, side, 3, samples, 100));
        } else {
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

    // One frame of every layer in order over the clear colour, kept for
    // Pixel; the centre pixel as 0x00RRGGBB.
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
        shown.assign(SIZE * SIZE, 0);
        if (pixels)
            for (u32 y = 0; y < SIZE; ++y)
                std::memcpy(&shown[y * SIZE], pixels + y * size_t(pitch), SIZE * 4);
        device->UnlockBackBuffer();
        return Pixel(SIZE / 2, SIZE / 2);
    }
    // Of the last frame, counted from the top left.
    u32 Pixel(u32 x, u32 y) const { return shown[y * SIZE + x] & 0x00FFFFFF; }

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
    std::vector<u32> shown;                     // the last frame's pixels
};
