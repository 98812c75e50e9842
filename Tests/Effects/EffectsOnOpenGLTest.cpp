// The picture layers drawn by the Direct3D 7 device on the OpenGL backend of
// the DirectX stand-in, without a display, and read back from the back buffer.
#include "Effects/Layers/MetaballLayer.h"
#include "Support/EffectDevice.h"
#include "Support/OpenGLEffectFixture.h"

#include <algorithm>
#include <cmath>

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

namespace {

// A soft round picture: white in the middle, black at the rim.
PngPicture RoundPicture(u32 side)
{
    PngPicture picture;
    picture.width = picture.height = side;
    for (u32 y = 0; y < side; ++y)
        for (u32 x = 0; x < side; ++x) {
            const f32 dx = (f32(x) + 0.5f) / f32(side) * 2 - 1, dy = (f32(y) + 0.5f) / f32(side) * 2 - 1;
            const f32 fall = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
            picture.samples.insert(picture.samples.end(), 3, u8(255.0f * fall * fall));
        }
    return picture;
}

} // namespace

TEST_F(EffectsOnOpenGLTest, MetaballsLightTheScreenAroundTheBallsOnly)
{
    dir.WriteFile("blob.png", EncodePng(RoundPicture(16)));
    dir.WriteFile("glow.png", EncodePng(RoundPicture(32)));
    const std::vector<std::pair<std::string, std::string>> params = {
        {"Texture", "blob.png"}, {"Texture2", "glow.png"}, {"XOffset", "6"}, {"YOffset", "9"}, {"StableTime", "10"}};
    const i32 at = 12;

    // Where the balls are at that frame: the same seed on the recording device.
    std::vector<Vector4> balls;
    {
        CEffectDevice recorder;
        SRand(3);
        std::unique_ptr<CLayer> replay(CLayerFactory::CreateLayer("MetaballLayer", &recorder, nullptr));
        for (const auto& [name, value] : params)
            replay->SetParameter(name, value);
        SetFrame(0);
        replay->Init();
        SetFrame(at);
        replay->RenderIfActive();
        const std::vector<Vertex>& quads = recorder.Buffer()->vertices;
        for (size_t b = 0; b < 3; ++b) {
            Vector4 centre;
            for (size_t k = 0; k < 4; ++k) {
                centre.x += quads[b * 4 + k].x / 4;
                centre.y += quads[b * 4 + k].y / 4;
                centre.z += quads[b * 4 + k].z / 4;
            }
            balls.push_back(centre);
        }
        replay->Release();
    }

    SRand(3);
    SetFrame(0);
    Add("MetaballLayer", params);
    DrawFrame(at, 0.25f, 0.25f, 0.25f);
    // The layer's camera stays set: its view and projection place the balls.
    device->ApplyCamera();
    std::vector<std::pair<f32, f32>> centres;
    for (const Vector4& b : balls) {
        f32 v[4], clip[4];
        for (int c = 0; c < 4; ++c)
            v[c] = b.x * device->view.m[0][c] + b.y * device->view.m[1][c] + b.z * device->view.m[2][c] +
                   device->view.m[3][c];
        for (int c = 0; c < 4; ++c)
            clip[c] = v[0] * device->projection.m[0][c] + v[1] * device->projection.m[1][c] +
                      v[2] * device->projection.m[2][c] + v[3] * device->projection.m[3][c];
        centres.emplace_back((clip[0] / clip[3] + 1) * 0.5f * SIZE, (1 - clip[1] / clip[3]) * 0.5f * SIZE);
    }

    // Added to a grey screen: far from the balls the grey is left as it was,
    // around each ball's centre light is added to it.
    const u32 grey = 0x40;
    u32 dark = 0;
    std::vector<u32> sum(centres.size(), 0), count(centres.size(), 0);
    for (u32 y = 0; y < SIZE; ++y)
        for (u32 x = 0; x < SIZE; ++x) {
            const u32 green = (Pixel(x, y) >> 8) & 0xFF;
            f32 nearest = 1e9f;
            for (size_t b = 0; b < centres.size(); ++b) {
                const f32 d = std::hypot(f32(x) + 0.5f - centres[b].first, f32(y) + 0.5f - centres[b].second);
                nearest = std::min(nearest, d);
                if (d < 2.5f) {
                    sum[b] += green;
                    ++count[b];
                }
            }
            EXPECT_GE(green, grey - 1) << "nothing is taken away, at " << x << "," << y;
            if (nearest > 16.0f) {
                EXPECT_LE(green, grey + 1) << "away from the balls, at " << x << "," << y;
                ++dark;
            }
        }
    for (size_t b = 0; b < centres.size(); ++b) {
        ASSERT_GT(count[b], 0u) << "ball " << b << " on the screen";
        EXPECT_GE(sum[b] / count[b], grey + 40) << "around ball " << b;
    }
    EXPECT_GT(dark, 1000u);
}
