/*
 * Runs the device's driver, device and mode enumeration against a scripted DirectDraw and checks
 * the lists it builds. A test edits Script() or injects a failure first and calls Make()
 * afterwards, because the enumeration and its errors happen inside Make(). The results are then
 * read back from driver to device to mode.
 */
#include "DeviceFixture.h"

#include "Render/DisplayEnumeration.h"

namespace {

using DisplayEnumerationTest = DeviceTest;

TEST_F(DisplayEnumerationTest, OneDriverWithTwoDevicesAndModesSortedStablyByWidth)
{
    Make();
    ASSERT_EQ(device->GetDriverCount(), 1u);
    CDisplayDriver* driver = device->GetDriver(0);
    EXPECT_STREQ(driver->GetName(), "display");
    EXPECT_STREQ(driver->GetDescription(), "Primary Display Driver");
    ASSERT_EQ(driver->GetDeviceCount(), 2u);
    EXPECT_STREQ(driver->GetDevice(0)->GetName(), "Direct3D T&L HAL");
    EXPECT_STREQ(driver->GetDevice(1)->GetName(), "Direct3D HAL");
    EXPECT_EQ(driver->GetInfo()->guid, GUID{});
    EXPECT_EQ(driver->GetDevice(0)->GetInfo()->guid, IID_IDirect3DTnLHalDevice);
    EXPECT_TRUE(driver->GetDevice(1)->GetInfo()->hardware);

    // Enumerated as 1024/16, 640/16, 800/16, 1024/32, 640/32, 800/32.
    const u32 expected[][2] = {{640, 16}, {640, 32}, {800, 16}, {800, 32}, {1024, 16}, {1024, 32}};
    for (u32 d = 0; d < 2; ++d) {
        CDisplayDevice* display = driver->GetDevice(d);
        ASSERT_EQ(display->GetModeCount(), 6u);
        for (u32 i = 0; i < 6; ++i) {
            const DisplayMode* mode = display->GetMode(i);
            EXPECT_EQ(mode->width, expected[i][0]);
            EXPECT_EQ(mode->bitsPerPixel, expected[i][1]);
            // Sorting must carry each mode's info along, so the pointer still has to describe the
            // mode it hangs on.
            ASSERT_NE(mode->info, nullptr);
            EXPECT_EQ(mode->info->width, mode->width);
            EXPECT_EQ(mode->info->height, mode->height);
            EXPECT_EQ(mode->info->bitsPerPixel, mode->bitsPerPixel);
        }
    }
    EXPECT_EQ(driver->GetDevice(2), nullptr);
}

TEST_F(DisplayEnumerationTest, ManyModesAreAllKept)
{
    Script().modes.clear();
    // Widths fall from 2000 to 808 (2000 - 149 x 8), so sorting reverses the list: the last entry,
    // 32 bits deep, comes first and the one of height 600 ends at index 149.
    for (DWORD i = 0; i < 150; ++i)
        Script().modes.push_back({2000 - i * 8, 600 + i, i % 2 ? 32u : 8u});
    Make();
    CDisplayDevice* display = device->GetDriver(0)->GetDevice(0);
    ASSERT_EQ(display->GetModeCount(), 150u);
    for (u32 i = 1; i < 150; ++i)
        EXPECT_LE(display->GetMode(i - 1)->width, display->GetMode(i)->width);
    EXPECT_EQ(display->GetMode(0)->bitsPerPixel, 32u);    // 8-bit modes are kept too
    EXPECT_EQ(display->GetMode(149)->info->height, 600u);
}

TEST_F(DisplayEnumerationTest, PrimaryDriverIsOpenedWithTheZeroGuid)
{
    Make();
    for (const DxCall& call : RecordingBackend().CallsOf("DirectDrawCreateEx")) {
        // The argument must be a real pointer to a zero GUID, not a null pointer.
        EXPECT_NE(call.args[0], 0u);
        EXPECT_EQ(call.DataAs<GUID>(0), GUID{});
    }
}

TEST_F(DisplayEnumerationTest, OldDirectXIsRefused)
{
    // The high byte is the major version: 0x600 reads as 6.00.
    Script().dxVersion = 0x600;
    EXPECT_EQ(ErrorOf([&] { Make(); }), "Found DirectX 6.00, DirectX 7.0 or higher required.");
}

TEST_F(DisplayEnumerationTest, NoDriverThrowsTheText)
{
    Script().drivers.clear();
    // Stays empty if nothing is thrown, which fails the comparison below.
    std::string thrown;
    try {
        Make();
    } catch (const char* text) {
        thrown = text;
    }
    EXPECT_EQ(thrown, "Could not find any suitable D3D driver.");
}

TEST_F(DisplayEnumerationTest, DriverThatCannotBeOpenedHasNoDevices)
{
    DxScriptedDriver second = Script().drivers[0];
    second.primary = false;
    second.guid = GUID{0x12345678, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}};
    second.name = "second";
    Script().drivers.push_back(second);
    // The failure hits the second driver's opening: it stays listed with its GUID but without
    // devices, and the first keeps its two.
    RecordingBackend().InjectResult("DirectDrawCreateEx", DDERR_GENERIC, 2);
    Make();
    ASSERT_EQ(device->GetDriverCount(), 2u);
    EXPECT_EQ(device->GetDriver(0)->GetDeviceCount(), 2u);
    EXPECT_EQ(device->GetDriver(1)->GetDeviceCount(), 0u);
    EXPECT_EQ(device->GetDriver(1)->GetInfo()->guid, second.guid);
}

} // namespace
