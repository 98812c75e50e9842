// The infinite zoom on the recording device under the fixed-step clock: the
// nesting and growth of its quads, the window of pictures it draws, the
// opening dissolve, and lists shorter than the window.
#include "Effects/Layers/InfiniteZoom.h"

#include "Support/EffectDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

// Three pictures give "p0.png, p1.png, p2.png", and a count of 0 gives an empty list. The number
// in each name is what Bound reads back.
std::string PictureList(i32 count)
{
    std::string list;
    for (i32 i = 0; i < count; ++i)
        list += (i ? ", p" : "p") + std::to_string(i) + ".png";
    return list;
}

// Drives the zoom at eight frames a second, so frame 4 is half a second and frame 12 is 1.5 s. The
// layer carries state from one drawn frame to the next, which is why some tests draw every frame
// up to the one they check.
class InfiniteZoomTest : public EffectLayerTest {
protected:
    CLayer* StartZoom(i32 pictures, Params params)
    {
        params.insert(params.begin(), {"Texture", PictureList(pictures)});
        return Start("InfiniteZoom", params);
    }
    // The pictures bound in one frame, in order, by their index in the list.
    std::vector<i32> Bound(i32 frame)
    {
        std::vector<i32> bound;
        // The prefix is 14 characters long, so the number starts at index 14, and stoi stops at
        // the dot: "SetTexture(0,p12.png)" gives 12.
        for (const std::string& call : DrawFrame(frame))
            if (call.rfind("SetTexture(0,p", 0) == 0)
                bound.push_back(std::stoi(call.substr(14)));
        return bound;
    }
    // Looks at the vertices and world matrices of the last frame drawn. It is true when nothing
    // was drawn, so a test that expects quads checks for them separately.
    bool AllDrawnFinite() const
    {
        for (const std::vector<Vertex>& draw : device.drawnVertices)
            for (const Vertex& v : draw)
                if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
                    return false;
        for (const Matrix4& world : device.worlds)
            for (const auto& row : world.m)
                for (f32 value : row)
                    if (!std::isfinite(value))
                        return false;
        return true;
    }
};

// The growth of routine 0 at u seconds of zoom.
f32 ZoomFactor(f32 u, f32 speed)
{
    // The exponent is eased in: k is 0 at the start and reaches 1 at about 6.4 s. At u = 0 the
    // result is 2, which cancels the first quad's halving, so the zoom opens at full size.
    const f32 k = std::min(1.0f, 0.5f * std::log(1.0f + u));
    return 1.0f + std::exp(u * speed * k);
}

} // namespace

TEST_F(InfiniteZoomTest, RegistersWithADefaultNameAndItsParameters)
{
    CLayer* zoom = Make("InfiniteZoom");
    EXPECT_NE(dynamic_cast<CInfiniteZoom*>(zoom), nullptr);
    // The bracketed hexadecimal part of the name is not fixed, so only its form is checked.
    EXPECT_TRUE(std::regex_match(zoom->GetName(), std::regex(R"(InfiniteZoom Gfx Layer \[[0-9A-F]+\])")))
        << zoom->GetName();
    for (const char* name : {"Effect", "AlphaType", "AlphaTexture", "Texture", "XOffset", "YOffset", "XOffsetStart",
                             "YOffsetStart", "XOffsetEnd", "YOffsetEnd", "XScaleStart", "YScaleStart", "XScaleEnd",
                             "YScaleEnd", "XScale", "YScale", "SpeedAnim", "Rotate", "Scintille"})
        EXPECT_NO_THROW(zoom->SetParameter(name, "1")) << name;
    EXPECT_EQ(zoom->GetParameter("Effect"), "1");
}

TEST_F(InfiniteZoomTest, LoadsThePicturesOutermostFirstAndThoseWithoutAlphaNameWithoutAlphaMap)
{
    StartZoom(3, {{"AlphaTexture", "a0.png, a1.png"}});
    // Two alpha names for three pictures: they are paired by position, and the third is loaded
    // with an empty alpha name.
    EXPECT_EQ(device.calls, (std::vector<std::string>{"CreateTexture()", "Load(p0.png,a0.png)", "CreateTexture()",
                                                      "Load(p1.png,a1.png)", "CreateTexture()", "Load(p2.png,)"}));
    device.ClearCalls();
    layer->Release();
    // Release alone gives back one texture for each picture, before the layer is destroyed.
    EXPECT_EQ(device.Count("DeleteTexture(1)"), 3u);
    layer.reset();
}

TEST_F(InfiniteZoomTest, QuadsHalveEachPictureAndGrowByOneFactor)
{
    StartZoom(6, {{"RisingTime", "1"}, {"StableTime", "10"}, {"XScale", "2"}, {"YOffset", "0.5"}});
    // The last rising frame (0.875 s) times the zoom; 1.5 s is 0.625 s into it.
    for (i32 frame = 0; frame < 12; ++frame)
        DrawFrame(frame);
    EXPECT_EQ(Bound(12), (std::vector<i32>{0, 1, 2, 3}));
    // At 0.625 s k is 0.2428 and the factor is 1 + exp(0.1517), about 2.164.
    const f32 factor = ZoomFactor(0.625f, 1.0f);
    for (size_t j = 0; j < 4; ++j) {
        SCOPED_TRACE(j);
        const Vertex& corner = device.drawnVertices[j][0];
        // For the first quad x is 20 x 0.5 x 0.999 x 2.164, about 21.62, and y is -9.5 x 0.5 x
        // 1.001 x 2.164, about -10.29. XScale has doubled the 10 to 20. YOffset is added before
        // the halving, so it shrinks along with the quads.
        const f32 half = std::pow(0.5f, f32(j + 1));
        EXPECT_NEAR(corner.x, 20.0f * half * std::pow(0.999f, f32(j + 1)) * factor, 1e-4f);
        EXPECT_NEAR(corner.y, (-10.0f + 0.5f) * half * std::pow(1.001f, f32(j + 1)) * factor, 1e-4f);
        EXPECT_FLOAT_EQ(corner.z, 0.00005f * f32(j + 1)) << "each a little further back";
        EXPECT_FLOAT_EQ(corner.tu, 0.998f);
        EXPECT_EQ(corner.diffuse, 0xFFFFFFFFu);
    }
    EXPECT_TRUE(device.Called("SetCameraPosition(0,0,-7)"));
    EXPECT_TRUE(device.Called("SetFov(1.47655)"));
    EXPECT_TRUE(device.Called("SetFarPlane(70)"));
}

TEST_F(InfiniteZoomTest, TheTurnStartsGentlyOverATenthOfTheStableTime)
{
    StartZoom(5, {{"RisingTime", "1"}, {"StableTime", "10"}, {"Rotate", "0.5"}});
    for (i32 frame = 0; frame < 8; ++frame)
        DrawFrame(frame);
    struct Case {
        i32 frame;
        f32 angle;
    };
    // The zoom's clock stands at 0.875 s when rising ends, so these frames are 0.5, 1 and 2 s into
    // it. A tenth of the stable time is 1 s: half a second counts as only 0.25, while 1 s and 2 s
    // count in full.
    for (const Case c : {Case{11, 0.5f * 0.25f}, Case{15, 0.5f * 1.0f}, Case{23, 0.5f * 2.0f}}) {
        DrawFrame(c.frame);
        ASSERT_EQ(device.worlds.size(), 3u) << "identity, the turn, the one put back";
        // Sine at row 0, column 1 and cosine at row 0, column 0 make this a turn about z, in the
        // plane of the quads.
        EXPECT_FLOAT_EQ(device.worlds[1].m[0][1], std::sin(c.angle)) << c.frame;
        EXPECT_FLOAT_EQ(device.worlds[1].m[0][0], std::cos(c.angle)) << c.frame;
    }
}

TEST_F(InfiniteZoomTest, ThirtyPicturesPinTheWindowAndNeverBindTheLast)
{
    StartZoom(30, {{"StableTime", "100"}});
    i32 deepest = 0;
    // Starts at frame 4, once the dissolve is over; before that a fifth bind would break the count
    // of four.
    for (i32 frame = 4; frame < 8 * 40; ++frame) {
        const std::vector<i32> bound = Bound(frame);
        ASSERT_EQ(bound.size(), 4u) << frame;
        for (size_t j = 1; j < bound.size(); ++j)
            ASSERT_EQ(bound[j], bound[0] + i32(j)) << "outermost first, " << frame;
        deepest = std::max(deepest, bound[0]);
        ASSERT_LT(bound.back(), 29);
    }
    // Four pictures from 25 on end at 28, so the thirtieth, index 29, is loaded but not drawn.
    EXPECT_EQ(deepest, 25) << "the window stops at 25 to 28";
}

TEST_F(InfiniteZoomTest, TheWindowAdvancesAtMostOnePictureAFrame)
{
    struct Case {
        const char* effect;
        const char* speed;                      // the growth of routine 1 is only cubic
        i32 deepest;
    };
    // Routine 0 draws four pictures and routine 1 three, so the deepest outermost index is 25 or
    // 26, and both windows end at 28.
    for (const Case c : {Case{"0", "40", 25}, Case{"1", "400", 26}}) {
        SCOPED_TRACE(std::string("Effect ") + c.effect);
        // The previous case's layer gives back its textures before StartZoom makes the next one.
        if (layer)
            layer->Release();
        StartZoom(30, {{"Effect", c.effect}, {"StableTime", "100"}, {"SpeedAnim", c.speed}});
        i32 previous = 0, frames = 0;
        for (i32 frame = 4; previous < c.deepest; ++frame, ++frames) {
            // Bounds the loop, so a window that stops short fails the test instead of running on
            // without end.
            ASSERT_LT(frames, 100) << "the window reaches the end of the list";
            const std::vector<i32> bound = Bound(frame);
            ASSERT_FALSE(bound.empty());
            ASSERT_LE(bound[0] - previous, 1) << frame;
            ASSERT_GE(bound[0], previous);
            previous = bound[0];
            ASSERT_TRUE(AllDrawnFinite()) << frame;
        }
        EXPECT_GT(frames, 20) << "one picture a frame, not several";
    }
}

TEST_F(InfiniteZoomTest, TheFirstPictureDissolvesOverTheFirstHalfSecond)
{
    StartZoom(6, {{"StableTime", "10"}});
    struct Case {
        i32 frame;
        u32 alpha;                              // 255 - 510 x local, truncated
    };
    // Frame 1 is 0.125 s: 255 - 63.75 = 191.25, cut to 191. Frame 4 would come to 0, and from
    // there the extra quad is not drawn.
    for (const Case c : {Case{0, 255}, Case{1, 191}, Case{2, 127}, Case{3, 63}}) {
        SCOPED_TRACE(c.frame);
        // The trailing 0 is the first picture bound a second time and drawn over the finished
        // window.
        EXPECT_EQ(Bound(c.frame), (std::vector<i32>{0, 1, 2, 3, 0}));
        EXPECT_EQ(AlphaOf(LastDraw()[0]), c.alpha);
        EXPECT_EQ(AlphaOf(device.drawnVertices[0][0]), 255u) << "the window's quads stay opaque";
        // The dissolve sets its own field of view, which marks where its calls begin and separates
        // them from the window's.
        const std::vector<std::string> dissolve = device.CallsFrom("SetFov(1.48283)");
        for (const char* call : {"SetCameraTarget(0,0.065,0)", "SetSrcBlend(4)", "SetDestBlend(5)",
                                 "SetAlphaBlendEnable(1)", "Draw(4,4)", "SetAlphaBlendEnable(0)"})
            EXPECT_NE(std::find(dissolve.begin(), dissolve.end(), call), dissolve.end()) << call;
    }
    EXPECT_EQ(Bound(4), (std::vector<i32>{0, 1, 2, 3})) << "none from half a second on";
}

TEST_F(InfiniteZoomTest, RisingHoldsTheZoomAtTheFirstPictureAndFallingPinsItAtTheDeepest)
{
    StartZoom(10, {{"RisingTime", "2"}, {"StableTime", "1"}, {"FallingTime", "2"}, {"SpeedAnim", "5"}});
    // Two seconds of rising are frames 0 to 15. Even at speed 5 the window does not move in that
    // time.
    for (i32 frame = 4; frame < 16; ++frame)
        EXPECT_EQ(Bound(frame), (std::vector<i32>{0, 1, 2, 3})) << frame;
    // Frames 16 to 23, the stable second, are not drawn. Falling therefore goes straight to the
    // deepest window instead of stepping there one picture a frame.
    for (i32 frame = 24; frame <= 40; ++frame)
        EXPECT_EQ(Bound(frame), (std::vector<i32>{5, 6, 7, 8})) << frame;
}

TEST_F(InfiniteZoomTest, SpinZoomDrawsThreeQuadsEachTurnedByItsSizeAndIndex)
{
    StartZoom(6, {{"Effect", "1"}, {"RisingTime", "1"}, {"StableTime", "10"}, {"Rotate", "2"}, {"AlphaType", "1"}});
    for (i32 frame = 0; frame < 12; ++frame)
        DrawFrame(frame);
    EXPECT_EQ(Bound(12), (std::vector<i32>{0, 1, 2}));
    // The cubic growth gives 1 + 0.244 = 1.244, so the first quad's y0 is -10 x 0.5 x 1.244 =
    // -6.22.
    const f32 u = 0.625f, factor = 1.0f + u * u * u;
    ASSERT_EQ(device.worlds.size(), 5u) << "identity, one turn a quad, the one put back";
    std::vector<std::string> materials;
    for (const std::string& call : device.calls)
        if (call.rfind("SetMaterial(", 0) == 0)
            materials.push_back(call.substr(12, call.find(',') - 12));
    ASSERT_EQ(materials.size(), 4u) << "the flickered level, then one for each quad";
    for (size_t j = 0; j < 3; ++j) {
        SCOPED_TRACE(j);
        const f32 y0 = -10.0f * std::pow(0.5f, f32(j + 1)) * factor;
        EXPECT_FLOAT_EQ(device.drawnVertices[j][0].y, y0) << "halved exactly";
        EXPECT_FLOAT_EQ(device.drawnVertices[j][0].z, 0.1f * f32(j + 1));
        // For the first quad the angle is 0.625 x -6.22 x 2 x 0.1, about -0.78 radians. Each
        // further quad halves that part and adds its index as whole radians.
        EXPECT_FLOAT_EQ(device.worlds[j + 1].m[0][1], std::sin(u * y0 * 2.0f * 0.1f + f32(j)));
        // The level follows the quad's size: -6.22 / 26 of half a circle gives about 0.68. Index 0
        // is the layer's own level, hence j + 1.
        EXPECT_NEAR(std::stof(materials[j + 1]), -std::sin(y0 / 26.0f * 3.1415927f), 1e-5f);
    }
    EXPECT_TRUE(device.Called("SetFov(0.942478)"));
}

TEST_F(InfiniteZoomTest, EffectOneSetAfterInitKeepsTheNestingOfEffectZero)
{
    StartZoom(6, {{"StableTime", "10"}});
    layer->SetParameter("Effect", "1");
    for (i32 frame = 0; frame < 4; ++frame)
        DrawFrame(frame);
    // Three quads show that the new routine draws, while the depth step of 0.00005, not 0.1, shows
    // that the nesting laid out at Init stays.
    EXPECT_EQ(Bound(4), (std::vector<i32>{0, 1, 2}));
    EXPECT_FLOAT_EQ(device.drawnVertices[0][0].z, 0.00005f);
}

TEST_F(InfiniteZoomTest, ShortListsAndNoStableTimeDrawOnlyTheirPicturesAndStayFinite)
{
    for (i32 pictures = 0; pictures <= 4; ++pictures) {
        for (const char* effect : {"0", "1"}) {
            // With a stable time of 0, the tenth of it over which the turn eases in is zero as
            // well, and the matrices must still come out finite.
            for (const char* stable : {"0", "3"}) {
                SCOPED_TRACE(std::to_string(pictures) + " pictures, Effect " + effect + ", StableTime " + stable);
                if (layer)
                    layer->Release();
                // Forgets the calls of the previous round, so the count below covers only this
                // layer's textures.
                device.ClearCalls();
                StartZoom(pictures, {{"Effect", effect}, {"StableTime", stable}, {"RisingTime", "1"},
                                     {"FallingTime", "1"}, {"Rotate", "1"}, {"SpeedAnim", "30"}});
                const size_t made = device.Count("CreateTexture");
                ASSERT_EQ(made, size_t(pictures));
                // Rising, 3 s of stable time and falling make 5 s, or 40 frames. The extra two run
                // past the end.
                for (i32 frame = 0; frame <= 8 * 5 + 2; ++frame) {
                    const std::vector<i32> bound = Bound(frame);
                    for (i32 picture : bound)
                        ASSERT_TRUE(picture >= 0 && picture < pictures) << frame;
                    ASSERT_TRUE(AllDrawnFinite()) << frame;
                    ASSERT_FALSE(device.Called("CreateTexture")) << "no second Init";
                    if (pictures == 0) {
                        ASSERT_FALSE(device.Called("Draw")) << frame;
                    }
                }
            }
        }
    }
}

TEST_F(InfiniteZoomTest, ALongFastZoomKeepsItsCornersFinite)
{
    for (const char* effect : {"0", "1"}) {
        if (layer)
            layer->Release();
        // The long stable time keeps even 9000 s inside the zoom. At speed 1000 ZoomFactor's
        // exponent is already about 507 at frame 10, far beyond the 88.7 or so where a 32-bit exp
        // overflows, so the layer has to bound its growth.
        StartZoom(8, {{"Effect", effect}, {"StableTime", "10000"}, {"SpeedAnim", "1000"}});
        for (i32 frame : {10, 100, 8 * 1000, 8 * 9000}) {
            DrawFrame(frame);
            // Without this a frame that drew nothing would pass the finite check.
            ASSERT_FALSE(device.drawnVertices.empty());
            EXPECT_TRUE(AllDrawnFinite()) << "Effect " << effect << ", frame " << frame;
        }
    }
}
