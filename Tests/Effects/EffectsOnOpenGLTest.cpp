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
