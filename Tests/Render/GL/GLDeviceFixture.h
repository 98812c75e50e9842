#pragma once
// The engine's render device on the OpenGL backend without a display: the
// driver and device picked from the enumeration, opened in a 64x64 window of
// SDL's offscreen driver at 32 bits, a scene begun, a scratch show directory
// for pictures (with the JPEG library beside them), and the log lines written.
// Pixels are read back through the device's back-buffer lock. Skipped where no
// OpenGL context can be had.
#include "Foundation/Log.h"
#include "Platform/DirectX/GL/GLBackend.h"
#include "Render/Direct3D7Device.h"
#include "Render/Texture.h"
#include "Support/PictureWriter.h"
#include "Support/ShowDir.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class GLDeviceTest : public ::testing::Test {
protected:
    static constexpr u32 Size = 64;

    void SetUp() override
    {
        if (!UseOpenGLBackend())
            GTEST_SKIP() << "no OpenGL context here";
        std::filesystem::copy_file(IJL10_PATH, dir.Path() / "ijl10.dll");
        log.clear();
        SetLogCallback(CollectLine);
        window = SDL_CreateWindow("render", 0, 0, Size, Size, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr);
    }

    void TearDown() override
    {
        if (device && inScene)
            device->EndScene();
        textures.clear();
        device.reset();
        if (window)
            SDL_DestroyWindow(window);
        SetDxBackend(nullptr);
        SetLogCallback(nullptr);
        ClearErrorForTest();
    }

    // Makes the device and picks the first driver and the named device of its enumeration.
    void Pick(const char* deviceName = "Direct3D T&L HAL")
    {
        device = std::make_unique<CDirect3D7Device>();
        CDisplayDriver* driver = device->GetDriver(0);
        ASSERT_NE(driver, nullptr);
        device->SelectDriver(driver);
        for (u32 i = 0; i < driver->GetDeviceCount(); ++i)
            if (std::strcmp(driver->GetDevice(i)->GetName(), deviceName) == 0)
                device->SelectDevice(driver->GetDevice(i));
        ASSERT_NE(device->GetSelectedDevice(), nullptr) << deviceName;
    }

    // Initialises (a size of 0 takes the selected mode's) and begins a scene.
    void Start(bool fullScreen, u32 width, u32 height, u32 bitsPerPixel)
    {
        ASSERT_EQ(ErrorText([&] { device->Init(reinterpret_cast<HWND>(window), fullScreen, width, height, bitsPerPixel); }),
                  "");
        ASSERT_TRUE(device->initialised);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        inScene = true;
    }

    // The usual device: in the window, 64x64 at 32 bits.
    void Open(const char* deviceName = "Direct3D T&L HAL")
    {
        ASSERT_NO_FATAL_FAILURE(Pick(deviceName));
        ASSERT_NO_FATAL_FAILURE(Start(false, Size, Size, 32));
    }

    // Selects the selected device's first mode of that depth; null when it has none.
    DisplayMode* SelectFirstMode(u32 bitsPerPixel)
    {
        CDisplayDevice* display = device->GetSelectedDevice();
        for (u32 i = 0; i < display->GetModeCount(); ++i)
            if (display->GetMode(i)->bitsPerPixel == bitsPerPixel) {
                device->SelectMode(display->GetMode(i));
                return display->GetMode(i);
            }
        return nullptr;
    }

    // The whole back buffer as 0x00RRGGBB, row after row.
    std::vector<u32> Snapshot()
    {
        i32 pitch = 0;
        const u8* bits = static_cast<const u8*>(device->LockBackBuffer(&pitch));
        std::vector<u32> pixels(Size * Size);
        for (u32 y = 0; y < Size; ++y)
            for (u32 x = 0; x < Size; ++x) {
                u32 value = 0;
                std::memcpy(&value, bits + size_t(y) * pitch + x * 4, 4);
                pixels[y * Size + x] = value & 0x00FFFFFF;
            }
        device->UnlockBackBuffer();
        return pixels;
    }
    u32 Pixel(u32 x, u32 y) { return Snapshot()[y * Size + x]; }

    // Colour clear of the whole back buffer, depth and stencil with it.
    void ClearTo(f32 red, f32 green, f32 blue)
    {
        device->SetClearColor(red, green, blue, 0);
        device->EnableColorClear(true);
        device->Clear(0);
    }

    // Clip space straight from world space: x, y in -1..1 (y up), z in 0..1.
    void Flat()
    {
        device->SetOrtho(2, 2, 0, 1);
    }

    // The camera the effects use: at z -5 looking at the origin, a quarter
    // turn of view, world identity.
    void Camera()
    {
        device->SetWorld(Matrix4::Identity());
        device->SetCameraPosition(Vector4(0, 0, -5, 0));
        device->SetCameraTarget(Vector4(0, 0, 0, 0));
        device->SetRoll(0);
        device->SetFov(0.7853982f);
        device->SetNearPlane(1);
        device->SetFarPlane(4000);
        device->ApplyCamera();
    }

    // A quad from (x0, y0) to (x1, y1) at depth z, front-facing; u runs left
    // to right and v top to bottom over the picture.
    void DrawQuad(f32 x0, f32 y0, f32 x1, f32 y1, f32 z, u32 diffuse)
    {
        Vertex quad[4];
        const f32 corners[4][4] = {{x1, y0, 1, 1}, {x1, y1, 1, 0}, {x0, y0, 0, 1}, {x0, y1, 0, 0}};
        for (int i = 0; i < 4; ++i) {
            quad[i].x = corners[i][0];
            quad[i].y = corners[i][1];
            quad[i].z = z;
            quad[i].nz = -1;
            quad[i].diffuse = diffuse;
            quad[i].tu = corners[i][2];
            quad[i].tv = corners[i][3];
        }
        device->Draw(PRIM_TRIANGLESTRIP, quad, 4);
    }

    // A PNG of w x h whose pixel (x, y) is colour(x, y) as 0x00RRGGBB.
    void WritePng(const std::string& name, u32 w, u32 h, const std::function<u32(u32, u32)>& colour)
    {
        PngPicture picture;
    picture.width = w;
    picture.height = h;
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x) {
                const u32 c = colour(x, y);
                picture.samples.insert(picture.samples.end(), {u8(c >> 16), u8(c >> 8), u8(c)});
            }
        dir.WriteFile(name, EncodePng(picture));
    }

    // A texture of the device loaded from a picture; deleted with the device.
    CTexture* LoadTexture(const std::string& file, const char* alphaMap = nullptr)
    {
        CTexture* texture = device->CreateTexture();
        textures.emplace_back(texture, [this](CTexture* t) { device->DeleteTexture(t); });
        if (alphaMap)
            texture->SetAlphaMap(alphaMap, 0xFF);
        EXPECT_EQ(ErrorText([&] { texture->Load(file, 0, 0); }), "");
        return texture;
    }

    static u32 Rgb(u32 r, u32 g, u32 b) { return r << 16 | g << 8 | b; }

    static void ExpectColor(u32 actual, u32 expected, int tolerance, const char* where = "")
    {
        for (int shift : {16, 8, 0}) {
            const int a = int((actual >> shift) & 0xFF), e = int((expected >> shift) & 0xFF);
            EXPECT_LE(std::abs(a - e), tolerance)
                << where << std::hex << ": got 0x" << actual << ", want 0x" << expected;
        }
    }

    size_t LogCount(const std::string& line) const
    {
        size_t count = 0;
        for (const std::string& l : log)
            count += l == line;
        return count;
    }

    static inline std::vector<std::string> log;

    CShowDir        dir;
    SDL_Window*     window = nullptr;
    std::unique_ptr<CDirect3D7Device> device;
    std::vector<std::unique_ptr<CTexture, std::function<void(CTexture*)>>> textures;
    bool            inScene = false;

private:
    static void CollectLine(const char* text)
    {
        std::string line = text;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        log.push_back(line);
    }
};
