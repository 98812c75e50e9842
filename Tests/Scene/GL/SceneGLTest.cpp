// The show's sample scene drawn through the engine's render device on the
// OpenGL backend without a display, and its pixels read back: the meshes in
// the colours of their pictures where they stand, the clear colour beyond
// them, and a halo's light where its light projects.
#include "Scene/MDLScene.h"

#include "Foundation/Random.h"
#include "Render/GL/GLDeviceFixture.h"
#include "Support/ModelFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace {

constexpr u32 CLEAR = 0x0000FF;

struct Place {
    i32 x = 0;
    i32 y = 0;
};

class SceneGLTest : public GLDeviceTest {
protected:
    void SetUp() override
    {
        GLDeviceTest::SetUp();
        if (IsSkipped())
            return;
        SetFixedStep(1, 8.0f);
        SetFrame(0);
        SRand(1);
    }
    void TearDown() override
    {
        scene.reset();
        SetFixedStep(0, 0.0f);
        SetFrame(0);
        GLDeviceTest::TearDown();
    }

    // The sample scene with its pictures and the engine's font, on a device
    // with the planes the model layer sets; no face counter in so small a window.
    void LoadSample()
    {
        MakeShowModel("sample.keldamdl4", dir.Path());
        for (const Recipe& recipe : ShowRecipes())
            if (recipe.file == "font1.png")
                MakeAsset(recipe, dir.Path().string(), DEJAVU_FONT_DIR);
        ASSERT_NO_FATAL_FAILURE(Open());
        device->SetNearPlane(1);
        device->SetFarPlane(4000);
        scene = std::make_unique<CMDLScene>(device.get());
        ASSERT_EQ(ErrorText([&] {
                      scene->Load("sample.keldamdl4");
                      scene->LoadHalos();
                  }),
                  "");
        scene->ShowMesheCount = 0;
    }

    std::vector<u32> FrameAt(i32 clockFrame)
    {
        SetFrame(clockFrame);
        ClearTo(0, 0, 1);
        scene->Render(0);
        return Snapshot();
    }

    // Where a world point lands through the device's view and projection.
    Place Project(const Vector3& p) const
    {
        const Matrix4 m = device->view * device->projection;
        const f32 x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0];
        const f32 y = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1];
        const f32 w = p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + m.m[3][3];
        return {i32(std::floor((x / w + 1) * 0.5f * Size)), i32(std::floor((1 - y / w) * 0.5f * Size))};
    }

    // Each channel of colour lies within what the picture holds.
    void ExpectFromPicture(u32 colour, const std::string& picture, const char* what)
    {
        std::ifstream in(dir.Path() / picture, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::vector<u8> samples = DecodeJpegRgb(bytes);
        ASSERT_FALSE(samples.empty()) << picture;
        for (int channel = 0; channel < 3; ++channel) {
            u8 low = 255, high = 0;
            for (size_t i = size_t(channel); i < samples.size(); i += 3) {
                low = std::min(low, samples[i]);
                high = std::max(high, samples[i]);
            }
            const int value = int(colour >> (16 - 8 * channel) & 0xFF);
            EXPECT_GE(value, low - 8) << what << ", channel " << channel << std::hex << ": 0x" << colour;
            EXPECT_LE(value, high + 8) << what << ", channel " << channel << std::hex << ": 0x" << colour;
        }
    }

    static u32 At(const std::vector<u32>& pixels, Place p) { return pixels[size_t(p.y) * Size + size_t(p.x)]; }
    static int Brightness(u32 c) { return int(c >> 16 & 0xFF) + int(c >> 8 & 0xFF) + int(c & 0xFF); }

    std::unique_ptr<CMDLScene> scene;
};

TEST_F(SceneGLTest, SampleSceneFirstFrameFromItsFirstCamera)
{
    ASSERT_NO_FATAL_FAILURE(LoadSample());
    // The same frame again: the environment-mapped mesh drawn in the first
    // leaves no stage behind that takes the other meshes' pictures away.
    for (i32 pass = 0; pass < 2; ++pass) {
        const std::vector<u32> frame = FrameAt(pass);
        const std::string which = pass ? "again" : "first";

        // The spinning crate stands at the centre, lit; the ground and the water below it.
        const Place crate = Project(Vector3(0, 20, 0));
        EXPECT_NEAR(crate.x, i32(Size / 2), 1);
        ExpectFromPicture(At(frame, crate), "mdlcrate.jpg", ("the crate, " + which).c_str());
        const u32 ground = At(frame, {0, i32(Size) - 1});
        ExpectFromPicture(ground, "mdlground.jpg", ("the ground, " + which).c_str());
        EXPECT_GT(ground >> 8 & 0xFF, ground >> 16 & 0xFF) << std::hex << ground;   // a green field
        ExpectFromPicture(At(frame, Project(Vector3(0, 0.5f, -100))), "mdlwater.jpg", ("the water, " + which).c_str());

        // Beyond the ground's far edge only the clear colour.
        const Place edge = Project(Vector3(0, 0, 200));
        ASSERT_GT(edge.y, 2);
        for (i32 y = 0; y < edge.y - 1; ++y)
            for (i32 x = 0; x < i32(Size); x += 7)
                ASSERT_EQ(At(frame, {x, y}), CLEAR) << x << "," << y << ", " << which;
    }
}

TEST_F(SceneGLTest, HaloAddsLightWhereItsLightProjects)
{
    ASSERT_NO_FATAL_FAILURE(LoadSample());
    scene->particleSystem.emitters.clear();   // nothing else that moves with the clock
    ASSERT_EQ(scene->haloLights.size(), 1u);
    CLight* halo = scene->haloLights[0];
    halo->size = 40;   // a few pixels across in this small window

    FrameAt(0);                                    // the fade starts
    const std::vector<u32> lit = FrameAt(8);       // a second later: fully in
    ASSERT_EQ(halo->fadeValue, 1.0f);
    const Place place = Project(halo->pivot);
    scene->haloLights.clear();
    const std::vector<u32> dark = FrameAt(8);

    // Light added around the place and centred on it; nothing changed far from it.
    EXPECT_GT(Brightness(At(lit, place)), Brightness(At(dark, place)) + 120);
    f64 total = 0, sumX = 0, sumY = 0;
    for (i32 y = 0; y < i32(Size); ++y)
        for (i32 x = 0; x < i32(Size); ++x) {
            const int added = Brightness(At(lit, {x, y})) - Brightness(At(dark, {x, y}));
            EXPECT_GE(added, 0) << x << "," << y;
            total += added, sumX += added * (x + 0.5), sumY += added * (y + 0.5);
            if (std::abs(x - place.x) > 8 || std::abs(y - place.y) > 8) {
                EXPECT_EQ(At(lit, {x, y}), At(dark, {x, y})) << x << "," << y;
            }
        }
    ASSERT_GT(total, 0);
    EXPECT_NEAR(sumX / total, place.x + 0.5, 1.0);
    EXPECT_NEAR(sumY / total, place.y + 0.5, 1.0);
}

}  // namespace
