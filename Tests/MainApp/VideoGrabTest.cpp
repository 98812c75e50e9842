/*
 * Feeds back buffers of known pixels to the grabber through a recording device and checks the
 * packed 24-bit rows it writes. The fixture sets up format and memory, each test places its
 * pixels, and the output is compared byte by byte in the order blue, green, red.
 */
#include "MainApp/VideoGrab.h"

#include "Support/RecordingRenderDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct GrabCase {
    const char* name;
    u32 bitsPerPixel;
    u32 redMask, greenMask, blueMask;
    u32 pixel;
    u8  blue, green, red;
};

// Channels are shifted up to 8 bits with zeros below, not stretched to 255: five set bits give 31
// * 8 = 248, six give 63 * 4 = 252, and a 555 blue of 1 gives 8.
const GrabCase kCases[] = {
    {"565 red",          16, 0xF800, 0x07E0, 0x001F, 0xF800, 0, 0, 248},
    {"565 green",        16, 0xF800, 0x07E0, 0x001F, 0x07E0, 0, 252, 0},
    {"565 white",        16, 0xF800, 0x07E0, 0x001F, 0xFFFF, 248, 252, 248},
    {"555 red",          16, 0x7C00, 0x03E0, 0x001F, 0x7C00, 0, 0, 248},
    {"555 white",        16, 0x7C00, 0x03E0, 0x001F, 0xFFFF, 248, 248, 248},   // top bit ignored
    {"555 blue",         16, 0x7C00, 0x03E0, 0x001F, 0x0001, 8, 0, 0},
    {"8888 colour",      32, 0xFF0000, 0xFF00, 0xFF, 0x00102030, 0x30, 0x20, 0x10},
    {"8888 alpha dropped", 32, 0xFF0000, 0xFF00, 0xFF, 0xFF102030, 0x30, 0x20, 0x10},
    {"8888 only alpha",  32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, 0, 0},
};

class VideoGrabTest : public ::testing::Test {
protected:
    // A pitch of 0 means rows without padding: 2 pixels at 16 bits take 4 bytes. The buffer starts
    // out black.
    void Prepare(u32 bitsPerPixel, u32 red, u32 green, u32 blue, u32 w, u32 h, i32 pitch = 0)
    {
        device.width = w;
        device.height = h;
        device.bitsPerPixel = bitsPerPixel;
        device.redMask = red;
        device.greenMask = green;
        device.blueMask = blue;
        device.backBufferPitch = pitch ? pitch : i32(w * (bitsPerPixel == 16 ? 2 : 4));
        device.backBuffer.assign(size_t(device.backBufferPitch) * h, 0);
    }
    void Put(u32 x, u32 y, u32 pixel)         // y counts screen rows from the top
    {
        const size_t size = device.bitsPerPixel == 16 ? 2 : 4;
        // For 16 bits this copies the low two bytes of pixel, which relies on a little-endian
        // machine.
        std::memcpy(&device.backBuffer[size_t(y) * device.backBufferPitch + x * size], &pixel, size);
    }
    CRecordingRenderDevice device;
};

TEST_F(VideoGrabTest, ChannelsOfEachDisplayFormat)
{
    for (const GrabCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Prepare(c.bitsPerPixel, c.redMask, c.greenMask, c.blueMask, 1, 1);
        Put(0, 0, c.pixel);
        // No case expects a 1, so a byte left unwritten shows up.
        u8 out[3] = {1, 1, 1};
        ASSERT_TRUE(GrabBackBuffer(&device, out));
        EXPECT_EQ(out[0], c.blue);
        EXPECT_EQ(out[1], c.green);
        EXPECT_EQ(out[2], c.red);
    }
}

// The lowest screen row comes first; the pitch may hold more than a row.
TEST_F(VideoGrabTest, RowsBottomUpAcrossAWiderPitch)
{
    for (u32 bits : {16u, 32u}) {
        SCOPED_TRACE(bits);
        const u32 blueMask = 0x1F;
        Prepare(bits, bits == 16 ? 0xF800 : 0xFF0000, bits == 16 ? 0x07E0 : 0xFF00, bits == 16 ? blueMask : 0xFF,
                2, 3, 40);
        for (u32 y = 0; y < 3; ++y)
            for (u32 x = 0; x < 2; ++x)
                Put(x, y, 1 + y * 2 + x);          // blue channel = 1..6
        // 18 bytes, with no room for padding: the output rows follow each other directly, whatever
        // the pitch of the source.
        std::vector<u8> out(2 * 3 * 3, 0xEE);
        ASSERT_TRUE(GrabBackBuffer(&device, out.data()));
        // Undoes the widening of the 5-bit blue: 5 is written as 40, and 40 >> 3 is 5 again.
        const u32 shift = bits == 16 ? 3 : 0;
        std::vector<u8> blues;
        for (size_t i = 0; i < out.size(); i += 3)
            blues.push_back(u8(out[i] >> shift));
        // From the top, the screen rows hold 1 2, 3 4 and 5 6.
        EXPECT_EQ(blues, (std::vector<u8>{5, 6, 3, 4, 1, 2}));
    }
}

TEST_F(VideoGrabTest, PixelSizeFollowsTheSelectedMode)
{
    Prepare(16, 0xF800, 0x07E0, 0x001F, 2, 1);
    DisplayMode mode{2, 1, 32};
    // The device still says 16 bits, but the selected mode's 32 must decide the step between
    // pixels.
    device.selectedMode = &mode;
    device.backBufferPitch = 8;
    device.backBuffer.assign(8, 0);
    const u32 white = 0x00FFFFFF;
    // A 2-byte step would read the second pixel from byte 2, which is black, and miss the white at
    // byte 4.
    std::memcpy(&device.backBuffer[4], &white, 4);   // the second 32-bit pixel
    device.redMask = 0xFF0000;
    device.greenMask = 0xFF00;
    device.blueMask = 0xFF;
    u8 out[6] = {};
    ASSERT_TRUE(GrabBackBuffer(&device, out));
    EXPECT_EQ(std::vector<u8>(out, out + 6), (std::vector<u8>{0, 0, 0, 255, 255, 255}));
}

TEST_F(VideoGrabTest, AFailedLockWritesNothing)
{
    Prepare(32, 0xFF0000, 0xFF00, 0xFF, 2, 2);
    device.lockFails = true;
    std::vector<u8> out(12, 0xEE);
    EXPECT_FALSE(GrabBackBuffer(&device, out.data()));
    EXPECT_EQ(out, std::vector<u8>(12, 0xEE));
    // A lock that failed must not be paired with an unlock.
    EXPECT_FALSE(device.Called("UnlockBackBuffer"));
}

TEST_F(VideoGrabTest, LocksAndUnlocksOncePerFrame)
{
    Prepare(32, 0xFF0000, 0xFF00, 0xFF, 2, 2);
    std::vector<u8> out(12);
    ASSERT_TRUE(GrabBackBuffer(&device, out.data()));
    // Comparing the whole call list also rules out a second lock, for instance one per row.
    EXPECT_EQ(device.calls, (std::vector<std::string>{"LockBackBuffer()", "UnlockBackBuffer()"}));
}

} // namespace
