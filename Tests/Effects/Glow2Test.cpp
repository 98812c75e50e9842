// The glow modifier in a model layer on the recording device, on the sample
// scene's moving box: the fog around each glow, the size of the picture glow,
// its blend, and the render-to-texture glow putting back what it borrowed.
#include "Effects/Modifiers/Fog.h"
#include "Effects/Modifiers/Glow2.h"
#include "Scene/Mesh.h"
#include "Support/ModelLayerFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Exercises the glow through a model layer built from script operations: each test starts a show,
// draws a frame or more where needed, then reads back what the device recorded. The record has two
// halves, a list of call strings and the vertices kept for each draw. The fixture's helpers walk
// the calls in order and follow which texture is on stage 0, so a draw counts as the glow's while
// the glow's picture, or the render target's name, is bound there. Kinds must be registered in
// SetUp before operations can name them.
constexpr const char* BOX = "Target.UserModif";

// Effect 1 picks the picture routine. A glow created without it draws through the render target
// instead, as the render-to-texture test does.
const ParamList PICTURE = {{"ObjectName", BOX}, {"Effect", "1"}, {"Texture", "glow.png"}};

// Takes its first list by value, so the shared PICTURE stays unchanged while a test adds to it;
// the additions go after the existing entries.
ParamList With(ParamList params, const ParamList& more)
{
    params.insert(params.end(), more.begin(), more.end());
    return params;
}

class Glow2Test : public ModelLayerTest {
protected:
    void SetUp() override
    {
        ModelLayerTest::SetUp();
        AddKind<CGlow2>("Glow2");
        AddKind<CFog>("Fog");
    }

    // The frame's glow quads: the draws just after the glow's picture was bound.
    std::vector<std::vector<Vertex>> GlowDraws(const std::string& picture) const
    {
        std::vector<std::vector<Vertex>> draws;
        bool bound = false;
        // Index into drawnVertices, which has one entry for each draw of either kind. An indexed
        // draw before the glow has to advance it too: after one DrawIndexed, the glow's Draw reads
        // entry 1, not 0.
        size_t draw = 0;
        for (const std::string& call : device.calls) {
            // A bind of another picture on stage 0 clears the flag, so later draws with that
            // picture are left out.
            if (call.rfind("SetTexture(0,", 0) == 0)
                bound = call == "SetTexture(0," + picture + ")";
            // Both kinds of draw keep their vertices.
            if (call.rfind("Draw(", 0) == 0 && bound)
                draws.push_back(device.drawnVertices[draw]);
            // Counted after the vertices are taken, so the index still names the current draw
            // above.
            if (call.rfind("Draw(", 0) == 0 || call.rfind("DrawIndexed(", 0) == 0)
                ++draw;
        }
        return draws;
    }
    // Whether the fog was on at each glow draw.
    std::vector<bool> FogAtGlowDraws(const std::string& picture, bool fogBefore) const
    {
        std::vector<bool> states;
        // The list holds only calls that set the fog, so the state before the first of them has to
        // come from the caller.
        bool fog = fogBefore, bound = false;
        for (const std::string& call : device.calls) {
            if (call.rfind("SetFogEnable(", 0) == 0)
                fog = call == "SetFogEnable(1)";
            if (call.rfind("SetTexture(0,", 0) == 0)
                bound = call == "SetTexture(0," + picture + ")";
            if (bound && call.rfind("Draw(", 0) == 0)
                states.push_back(fog);
        }
        return states;
    }
    // The last call of that name before the first glow draw.
    std::string LastBeforeGlow(const std::string& picture, const std::string& name) const
    {
        // Follows the state up to the first glow draw and stops there, so what is restored
        // afterwards does not count.
        std::string last;
        bool bound = false;
        for (const std::string& call : device.calls) {
            if (call.rfind("SetTexture(0,", 0) == 0)
                bound = call == "SetTexture(0," + picture + ")";
            if (bound && call.rfind("Draw(", 0) == 0)
                return last;
            // The bracket in the prefix keeps a longer call name that merely begins with this one
            // from matching.
            if (call.rfind(name + "(", 0) == 0)
                last = call;
        }
        // With no glow draw the result is empty even if the call was seen, so a comparison with an
        // expected call fails.
        return "";
    }
    // A corner's offset from the centre in the camera's axes.
    Vector3 InCameraAxes(const Vertex& corner, const Vector3& centre) const
    {
        // The dot product with each of the view matrix's first three columns gives right, up and
        // depth. The translation row is left out because an offset between two points does not
        // depend on where the camera stands.
        const auto& v = device.view.m;
        const f32 x = corner.x - centre.x, y = corner.y - centre.y, z = corner.z - centre.z;
        return Vector3(v[0][0] * x + v[1][0] * y + v[2][0] * z, v[0][1] * x + v[1][1] * y + v[2][1] * z,
                       v[0][2] * x + v[1][2] * y + v[2][2] * z);
    }
    CMesh* Box() const { return Scene()->FindMesh(BOX); }
};

} // namespace

TEST_F(Glow2Test, TheFogIsOffForTheGlowAndBackOnAfterItInBothPasses)
{
    // AskSecondPass makes the model draw a second pass, so the glow draws twice and the fog has to
    // be off both times.
    Start({CreateOperation("Fog", "Mist", {{"Effect", "1"}, {"StableTime", "20"}}),
           CreateOperation("Glow2", "Glow", PICTURE), CreateOperation("Recorder", "Asker", {{"AskSecondPass", "1"}})});
    DrawFrame(8);
    EXPECT_EQ(FogAtGlowDraws("glow.png", false), (std::vector<bool>{false, false}));
    EXPECT_TRUE(device.fogEnabled);
}

TEST_F(Glow2Test, AGlowOutOfViewDrawsNothingAndStillLeavesTheFogAsItWas)
{
    // Nothing lies between the planes.
    Start({CreateOperation("Fog", "Mist", {{"Effect", "1"}, {"StableTime", "20"}}),
           CreateOperation("Glow2", "Glow", PICTURE)},
          {{"FarPlane", "1.5"}});
    DrawFrame(8);
    EXPECT_TRUE(GlowDraws("glow.png").empty());
    // The restore must not depend on the quad being drawn: this path has no glow draw at all.
    EXPECT_TRUE(device.fogEnabled);
}

TEST_F(Glow2Test, ThePictureGlowIsScaleXByScaleYAtTheMeshTimesItsScaleTrack)
{
    // 0 stands for leaving the box's own track alone, which gives a factor of 1.
    for (const f32 trackScale : {0.0f, 2.0f}) {
        SCOPED_TRACE("scale track " + std::to_string(trackScale));
        Start({CreateOperation("Glow2", "Glow", With(PICTURE, {{"ScaleX", "30"}, {"ScaleY", "10"}}))});
        const f32 factor = trackScale > 0 ? trackScale : 1.0f;
        if (trackScale > 0) {
            CTrackSet* tracks = Box()->trackSet;
            ASSERT_NE(tracks, nullptr);
            // Two equal keys hold the scale constant between frames 0 and 900, so the frame drawn
            // does not affect the factor.
            tracks->SetScaleKeyCount(2);
            tracks->SetScaleKey(0, 0, trackScale, trackScale, trackScale);
            tracks->SetScaleKey(1, 900, trackScale, trackScale, trackScale);
        }
        DrawFrame(8);
        const std::vector<std::vector<Vertex>> draws = GlowDraws("glow.png");
        ASSERT_EQ(draws.size(), 1u);
        // The box moves, so the centre is taken at the scene's current frame, after the draw has
        // set it.
        const Vector3 at = Box()->GetPosition(Scene()->currentFrame);
        // Half of 30 by 10 is 15 by 5. With the track at 2 the first corner moves from (15, -5) to
        // (30, -10).
        const f32 expected[4][2] = {{15, -5}, {15, 5}, {-15, -5}, {-15, 5}};
        for (int i = 0; i < 4; ++i) {
            const Vector3 c = InCameraAxes(draws[0][size_t(i)], at);
            EXPECT_NEAR(c.x, expected[i][0] * factor, 1e-3f) << "corner " << i;
            EXPECT_NEAR(c.y, expected[i][1] * factor, 1e-3f) << "corner " << i;
            EXPECT_NEAR(c.z, 0.0f, 1e-3f) << "corner " << i;
            EXPECT_EQ(draws[0][size_t(i)].diffuse, 0x7FFFFFFFu);
        }
    }
}

TEST_F(Glow2Test, TheBlendFollowsAlphaTypeAndRenderTypeOne)
{
    struct Case {
        const char* alphaType;
        const char* renderType;
        const char* src;
        const char* dest;
    };
    const Case cases[] = {
        {"0", "0", "SetSrcBlend(4)", "SetDestBlend(5)"},     // SRCALPHA, INVSRCALPHA
        {"0", "1", "SetSrcBlend(1)", "SetDestBlend(5)"},     // ONE, INVSRCALPHA
        {"1", "0", "SetSrcBlend(1)", "SetDestBlend(1)"},     // ONE, ONE
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("AlphaType ") + c.alphaType + ", RenderType " + c.renderType);
        Start({CreateOperation("Glow2", "Glow",
                               With(PICTURE, {{"AlphaType", c.alphaType}, {"RenderType", c.renderType}}))});
        DrawFrame(8);
        EXPECT_EQ(LastBeforeGlow("glow.png", "SetSrcBlend"), c.src);
        EXPECT_EQ(LastBeforeGlow("glow.png", "SetDestBlend"), c.dest);
        EXPECT_EQ(LastBeforeGlow("glow.png", "SetZEnable"), "SetZEnable(1)") << "the model hides the glow";
        // Depth is tested but not written, so the glow's quad cannot hide what is drawn behind it
        // later.
        EXPECT_EQ(LastBeforeGlow("glow.png", "SetZWriteEnable"), "SetZWriteEnable(0)");
    }
}

TEST_F(Glow2Test, TheRenderToTextureGlowPutsBackTheTargetTheMaterialAndTheCameraTarget)
{
    Start({CreateOperation("Glow2", "Glow", {{"ObjectName", BOX}})});
    // One frame is drawn first to give the camera target and material that the second must leave
    // in place.
    DrawFrame(8);
    const Vector4 target = device.cameraTarget;
    CMaterial* material = Box()->material;
    DrawFrame(9);
    // Keeps the calls from the switch to the glow's target onwards, so the put-back found below
    // comes after it.
    const std::vector<std::string> calls = device.CallsFrom("SetRenderTarget([target 256])");
    ASSERT_FALSE(calls.empty());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "SetRenderTarget(-)"), calls.end());
    EXPECT_EQ(Box()->material, material);
    EXPECT_EQ(device.cameraTarget.x, target.x);
    EXPECT_EQ(device.cameraTarget.y, target.y);
    EXPECT_EQ(device.cameraTarget.z, target.z);
    const std::vector<std::vector<Vertex>> draws = GlowDraws("[target 256]");
    ASSERT_EQ(draws.size(), 1u);
    // Eight times the box's reach from its pivot (the corner of a box of half
    // side 4), and the quad's corners at half of that.
    const f32 half = 0.5f * 8.0f * 4.0f * std::sqrt(3.0f);
    // The reach is 4 x 1.732 = 6.93, eight times that is 55.4, and half gives corners 27.7 out.
    // The centre is the pivot here, not the animated position used for the picture glow.
    const Vector3 c = InCameraAxes(draws[0][0], Box()->pivot);
    EXPECT_NEAR(c.x, half, 1e-2f);
    EXPECT_NEAR(c.y, -half, 1e-2f);
    EXPECT_EQ(draws[0][0].diffuse, 0x00FFFFFFu);
}

TEST_F(Glow2Test, EveryGlowAsksForTheOneSharedTarget)
{
    Start({CreateOperation("Glow2", "One", PICTURE), CreateOperation("Glow2", "Two", PICTURE)});
    // Each glow asks when the show starts, before a frame is drawn, and does so even with the
    // picture routine. Both ask with identical arguments.
    EXPECT_EQ(device.Count("CreateRenderTarget(256,\"\",32)"), 2u);
}

TEST_F(Glow2Test, EffectIsReadAtEachAssignmentAndAValueOutsideTheTableKeepsTheRoutine)
{
    Start({CreateOperation("Glow2", "Glow", PICTURE)});
    // 7 names no routine, so the glow stays on routine 1 and still draws its picture. The later 0
    // is valid and switches the same glow to the target without creating it anew.
    Update({}, {UpdateOperation("Glow", {{"Effect", "7"}})}, 8);
    DrawFrame(8);
    EXPECT_EQ(GlowDraws("glow.png").size(), 1u);
    Update({}, {UpdateOperation("Glow", {{"Effect", "0"}})}, 9);
    DrawFrame(9);
    EXPECT_TRUE(GlowDraws("glow.png").empty());
    EXPECT_EQ(GlowDraws("[target 256]").size(), 1u);
}

TEST_F(Glow2Test, AnObjectNameThatIsNoMeshStopsTheShow)
{
    // Only the case differs from BOX, so the lookup is case-sensitive, and the error comes while
    // starting, not at the first draw.
    EXPECT_EQ(ErrorText([&] { Start({CreateOperation("Glow2", "Glow", {{"ObjectName", "target.usermodif"}})}); }),
              "Cannot find object [target.usermodif]");
}
