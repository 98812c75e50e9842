// The picture layers drawn by the Direct3D 7 device on the OpenGL backend of
// the DirectX stand-in, without a display, and read back from the back buffer.
#include "Support/OpenGLEffectFixture.h"

namespace {

class EffectsOnOpenGLTest : public OpenGLEffectTest {
protected:
    void SetUp() override
    {
        OpenGLEffectTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        WritePicture("white.NoDither.jpg", 0xFFFFFF);
        WritePicture("grey.png", 0x404040);
        WritePicture("red.png", 0xFF0000);
    }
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
