// The star field and the tunnel drawn by the Direct3D 7 device on the OpenGL
// backend of the DirectX stand-in, without a display, read back from the
// back buffer.
#include "Support/EffectDevice.h"
#include "Support/ModelFixture.h"
#include "Support/OpenGLEffectFixture.h"

#include <algorithm>
#include <cstdio>

namespace {

class StarsAndTunnelOnOpenGLTest : public OpenGLEffectTest {
protected:
    void TearDown() override
    {
        // The scene's face counter font is the device's, made once and kept.
        if (device)
            device->ReleaseFonts();
        OpenGLEffectTest::TearDown();
    }

    static u32 Brightest(u32 a, u32 b)
    {
        return Level(a) >= Level(b) ? a : b;
    }
    static u32 Level(u32 colour) { return std::min({(colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF}); }
    static u32 Sum(u32 colour) { return ((colour >> 16) & 0xFF) + ((colour >> 8) & 0xFF) + (colour & 0xFF); }

    // How far star 0 of these parameters has flown at frame 0: the same
    // field on the recording device, under the same seed.
    static f32 DepthAtStart(const std::vector<std::pair<std::string, std::string>>& params)
    {
        CEffectDevice recorder;
        SRand(1);
        std::unique_ptr<CLayer> layer(CLayerFactory::CreateLayer("StarField", &recorder, nullptr));
        for (const auto& [name, value] : params)
            layer->SetParameter(name, value);
        SetFrame(0);
        layer->Init();
        layer->RenderIfActive();
        const f32 z = recorder.drawnVertices.back()[0].z;
        layer->Release();
        SRand(1);
        return z;
    }
};

} // namespace

// A star on the view axis at depth Length is full white, and it is the only
// thing drawn.
TEST_F(StarsAndTunnelOnOpenGLTest, AStarPointReadsBackWhereItIsProjectedAndWhiteAtItsLength)
{
    std::vector<std::pair<std::string, std::string>> params = {
        {"Count", "1"}, {"Speed", "1"}, {"PlaneScale", "0,0,0"}, {"RisingTime", "0"}, {"StableTime", "20"}};
    params.push_back({"Length", "1000"});
    const f32 z = DepthAtStart(params);
    char length[32];
    std::snprintf(length, sizeof(length), "%.9g", double(z));
    params.back().second = length;
    Add("StarField", params);
    DrawFrame(0, 0, 0, 0);

    u32 centre = 0, lit = 0;
    for (u32 y = 0; y < SIZE; ++y)
        for (u32 x = 0; x < SIZE; ++x) {
            const u32 p = Pixel(x, y);
            if (x >= SIZE / 2 - 1 && x <= SIZE / 2 && y >= SIZE / 2 - 1 && y <= SIZE / 2)
                centre = Brightest(centre, p);
            else
                lit += p != 0;
        }
    ExpectColour(centre, 0xFFFFFF, 2);
    EXPECT_EQ(lit, 0u) << "one point, nowhere else";
}

// Looking down the tunnel: its far end lies in the black fog, its walls near
// the mouth are lit, and the target's picture added back makes them brighter.
TEST_F(StarsAndTunnelOnOpenGLTest, ATunnelFrameIsDarkInTheFoggedDistanceAndBrightAtTheGlow)
{
    MakeShowModel("tunnel.keldamdl4", dir.Path());
    std::filesystem::copy_file(SHOW_BUILD_DIR "/font1.png", dir.Path() / "font1.png");
    WritePicture("grey.png", 0x606060);
    Add("TrouDuVers", {{"MDLFile", "tunnel.keldamdl4"}, {"Texture", "grey.png"}, {"RisingTime", "1"},
                       {"StableTime", "4"}, {"FallingTime", "1"}});
    // Early in the rise the tunnel hardly snakes: its far end is in the middle.
    const u32 centre = DrawFrame(1, 0, 0, 0);
    u32 brightest = 0;
    for (u32 y = 0; y < SIZE; ++y)
        for (u32 x = 0; x < SIZE; ++x)
            brightest = std::max(brightest, Sum(Pixel(x, y)));
    EXPECT_LE(Sum(centre), 3u * 40) << std::hex << "centre 0x" << centre;
    EXPECT_GE(brightest, 3u * 200) << "the walls at the mouth";
}
