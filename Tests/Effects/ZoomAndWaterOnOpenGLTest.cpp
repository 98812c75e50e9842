// The water text's two texture stages and an infinite-zoom frame drawn on the
// OpenGL backend of the DirectX stand-in, read back from the back buffer.
#include "Support/OpenGLEffectFixture.h"

namespace {

class ZoomAndWaterOnOpenGLTest : public OpenGLEffectTest {
protected:
    // An 8 x 8 picture, each quarter of its own colour.
    void WriteQuarters(const std::string& name, u32 topLeft, u32 topRight, u32 bottomLeft, u32 bottomRight)
    {
        PngPicture picture;
        picture.width = picture.height = 8;
        for (u32 y = 0; y < 8; ++y) {
            for (u32 x = 0; x < 8; ++x) {
                // Rows run from the top, so y below 4 is the upper half. The colour is then split
                // into bytes with red first: 0x00FF00 gives 0, 255, 0.
                const u32 colour = y < 4 ? (x < 4 ? topLeft : topRight) : (x < 4 ? bottomLeft : bottomRight);
                picture.samples.insert(picture.samples.end(), {u8(colour >> 16), u8(colour >> 8), u8(colour)});
            }
        }
        dir.WriteFile(name, EncodePng(picture));
    }
};

} // namespace

TEST_F(ZoomAndWaterOnOpenGLTest, TheWaterShowsThePicturePlusTheEnvironmentMapOverTheWholeScreen)
{
    WritePicture("water.png", 0x404040);
    WritePicture("env.png", 0x203040);
    Add("WaterText", {{"TextureFile", "water.png"}, {"EnvMapFile", "env.png"}, {"UpdateInterval", "10"}});
    // Each channel is a sum: 0x40 + 0x20 = 0x60, 0x40 + 0x30 = 0x70, 0x40 + 0x40 = 0x80. DrawFrame
    // gives the colour at the centre, so the corners are read separately.
    ExpectColour(DrawFrame(1, 1, 0, 0), 0x607080, 2);
    for (u32 corner : {2u, SIZE - 3})
        ExpectColour(Pixel(corner, corner), 0x607080, 2);
}

TEST_F(ZoomAndWaterOnOpenGLTest, TheWaterShowsItsPictureUprightAndUnmirrored)
{
    WriteQuarters("water.png", 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00);
    // Black adds nothing, so each quarter keeps its own colour, and with four different ones a
    // turned or mirrored picture would fail at some point.
    WritePicture("env.png", 0x000000);
    Add("WaterText", {{"TextureFile", "water.png"}, {"EnvMapFile", "env.png"}});
    DrawFrame(1, 0, 0, 0);
    ExpectColour(Pixel(16, 16), 0xFF0000, 2);
    ExpectColour(Pixel(48, 16), 0x00FF00, 2);
    ExpectColour(Pixel(16, 48), 0x0000FF, 2);
    ExpectColour(Pixel(48, 48), 0xFFFF00, 2);
}

TEST_F(ZoomAndWaterOnOpenGLTest, AFollowingLayerDrawsWithOneStageAgain)
{
    WritePicture("water.png", 0x404040);
    WritePicture("env.png", 0x203040);
    WritePicture("grey.png", 0x808080);
    Add("WaterText", {{"TextureFile", "water.png"}, {"EnvMapFile", "env.png"}});
    Add("GFXLayer", {{"Texture", "grey.png"}, {"StableTime", "4"}, {"XScale", "0.5"}, {"YScale", "0.5"}});
    // The centre lies under the half-size grey layer. Were stage 1 still adding env.png, it would
    // read 0xA0B0C0.
    ExpectColour(DrawFrame(1, 0, 0, 0), 0x808080, 2);
    ExpectColour(Pixel(2, 2), 0x607080, 2);
}

TEST_F(ZoomAndWaterOnOpenGLTest, AFollowingLitLayerKeepsItsLevel)
{
    WritePicture("water.png", 0x404040);
    WritePicture("env.png", 0x203040);
    WritePicture("white.png", 0xFFFFFF);
    Add("WaterText", {{"TextureFile", "water.png"}, {"EnvMapFile", "env.png"}, {"StartTime", "1"}});
    Add("GFXLayer", {{"Texture", "white.png"}, {"AlphaType", "1"}, {"Intensity", "0.4"}, {"StableTime", "4"},
                     {"XScale", "0.5"}, {"YScale", "0.5"}});
    // StartTime keeps the water out of frame 0, so this is the lit layer over black.
    const u32 alone = DrawFrame(0, 0, 0, 0);
    // Point (2, 2) lies outside the half-size layer and gives the water alone, from the frame just
    // drawn. White at 0.4 is about 102, and on the water's highest channel, 128, that makes 230,
    // so nothing is cut off at 255 and the difference holds.
    const u32 overWater = DrawFrame(16, 0, 0, 0), water = Pixel(2, 2);
    ExpectColour(water, 0x607080, 2);
    for (int shift : {16, 8, 0})
        EXPECT_NEAR(int((overWater >> shift) & 0xFF) - int((water >> shift) & 0xFF), int((alone >> shift) & 0xFF), 2)
            << "the additive level over the water is the level over black";
}

TEST_F(ZoomAndWaterOnOpenGLTest, AZoomFrameShowsTheDeepestPictureInTheCentreAndTheFirstAtTheEdge)
{
    const u32 colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0xFFFF00};
    std::string list;
    for (u32 i = 0; i < 5; ++i) {
        WritePicture("p" + std::to_string(i) + ".png", colours[i]);
        list += (i ? ",p" : "p") + std::to_string(i) + ".png";
    }
    // While rising the zoom is held: picture k has half side 20 / 2^(k+1),
    // 6.37 units to the screen's half height at the camera's distance.
    Add("InfiniteZoom", {{"Texture", list}, {"RisingTime", "2"}, {"StableTime", "2"}});
    // The centre has the colour of picture 3; picture 4, though listed, does not show.
    ExpectColour(DrawFrame(8, 0, 0, 0), colours[3], 2);
    const u32 centre = SIZE / 2;
    // With half a screen of 32 pixels a unit is about 5 pixels, so pictures 3, 2 and 1 reach about
    // 6, 13 and 25 pixels from the centre. Offsets 9, 19 and 29 fall between these and hit
    // pictures 2, 1 and 0.
    ExpectColour(Pixel(centre + 9, centre), colours[2], 2);
    ExpectColour(Pixel(centre, centre - 19), colours[1], 2);
    ExpectColour(Pixel(centre - 29, centre + 29), colours[0], 2);
    ExpectColour(Pixel(1, 1), colours[0], 2);
}
