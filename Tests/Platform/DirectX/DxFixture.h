/*
 * Resets the recording backend before each test and fails a test that leaves objects alive. The
 * helpers hand out references which the test has to release before TearDown. They return values,
 * which the ASSERT macros do not allow, so they check with EXPECT.
 */
#pragma once
// A clean recording backend per test, and the objects most tests start from.
#include "Platform/DirectX/D3D.h"
#include "Platform/DirectX/PixelFormats.h"
#include "Platform/DirectX/Recording/RecordingBackend.h"
#include "Platform/DirectX/Recording/RecordingDevice.h"
#include "Platform/DirectX/Recording/RecordingDirectDraw.h"
#include "Platform/DirectX/Recording/RecordingSurface.h"

#include <gtest/gtest.h>

class DxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RecordingBackend().Reset();
        SetDxBackend(nullptr);
    }

    void TearDown() override
    {
        // Every test gives back what it made.
        EXPECT_EQ(RecordingBackend().LiveObjectCount(), 0u);
    }

    // A made-up handle that stands for no real window; it is only passed on as a value.
    static HWND Window() { return reinterpret_cast<HWND>(std::uintptr_t(0x1234)); }

    static IDirectDraw7* OpenDirectDraw(DWORD level = DDSCL_NORMAL)
    {
        void* object = nullptr;
        EXPECT_EQ(DirectDrawCreateEx(nullptr, &object, IID_IDirectDraw7, nullptr), DD_OK);
        auto directDraw = static_cast<IDirectDraw7*>(object);
        EXPECT_EQ(directDraw->SetCooperativeLevel(Window(), level), DD_OK);
        return directDraw;
    }

    static DDSURFACEDESC2 Desc(DWORD caps, DWORD width = 0, DWORD height = 0)
    {
        DDSURFACEDESC2 desc{};
        desc.dwSize = sizeof(desc);
        // With a width of 0 neither size flag is set, so the height is not announced either. That
        // suits a primary surface, which takes its size from the display.
        desc.dwFlags = DDSD_CAPS | (width ? DDSD_WIDTH | DDSD_HEIGHT : 0);
        desc.ddsCaps.dwCaps = caps;
        desc.dwWidth = width;
        desc.dwHeight = height;
        return desc;
    }

    static DDSURFACEDESC2 Desc(DWORD caps, DWORD width, DWORD height, const DDPIXELFORMAT& format)
    {
        DDSURFACEDESC2 desc = Desc(caps, width, height);
        desc.dwFlags |= DDSD_PIXELFORMAT;
        desc.ddpfPixelFormat = format;
        return desc;
    }

    // The description is taken by value, so callers can pass a temporary although CreateSurface
    // needs an address.
    static IDirectDrawSurface7* Create(IDirectDraw7* directDraw, DDSURFACEDESC2 desc)
    {
        IDirectDrawSurface7* surface = nullptr;
        EXPECT_EQ(directDraw->CreateSurface(&desc, &surface, nullptr), DD_OK);
        return surface;
    }
};
