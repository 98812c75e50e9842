/*
 * Runs the metaball layer on the recording device and checks its work from the calls and vertices
 * left there. Each test starts the layer through the fixture, draws frames by number and then
 * reads the device. Balls are textured quads written to one shared vertex buffer, while the
 * surface around them is drawn as separate four-corner sprites. The buffer holds only what was
 * written last, so ball positions must be read before another frame is drawn.
 */
#include "Effects/Layers/MetaballLayer.h"

#include "Support/EffectDevice.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

constexpr f32 SINGLE_RADIUS = 4.2928932f;

// Averages four consecutive vertices, so the caller must pass a pointer to at least four.
Vector3 Centre(const Vertex* corners)
{
    Vector3 c;
    for (int k = 0; k < 4; ++k) {
        c.x += corners[k].x / 4;
        c.y += corners[k].y / 4;
        c.z += corners[k].z / 4;
    }
    return c;
}

f32 Distance(const Vector3& a, const Vector3& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

class MetaballLayerTest : public EffectLayerTest {
protected:
    // Takes the parameters by value, so the two common ones can be put in front without touching
    // the caller's list.
    CLayer* StartBalls(Params params)
    {
        params.insert(params.begin(), {"Texture", "blob.png"});
        params.insert(params.begin(), {"StableTime", "20"});
        return Start("MetaballLayer", params);
    }
    // The ball quads' centres as the frame left them in the buffer.
    std::vector<Vector3> BallCentres(size_t count) const
    {
        // Ball q owns the vertices from q x 4 to q x 4 + 3. This holds for up to 128 balls, since
        // a larger count fills the buffer again from its start.
        std::vector<Vector3> centres;
        const std::vector<Vertex>& v = device.Buffer()->vertices;
        for (size_t q = 0; q < count; ++q)
            centres.push_back(Centre(&v[q * 4]));
        return centres;
    }
    // The point sprites of the last frame: every draw of four corners.
    std::vector<std::vector<Vertex>> Sprites() const
    {
        std::vector<std::vector<Vertex>> sprites;
        for (const std::vector<Vertex>& draw : device.drawnVertices)
            if (draw.size() == 4)
                sprites.push_back(draw);
        return sprites;
    }
};

} // namespace

TEST_F(MetaballLayerTest, RegistersWithoutANameAndWithItsParameters)
{
    CLayer* balls = Make("MetaballLayer");
    EXPECT_NE(dynamic_cast<CMetaballLayer*>(balls), nullptr);
    EXPECT_EQ(balls->GetName(), "");
    EXPECT_EQ(balls->GetParameter("NBMeta"), "3");
    EXPECT_EQ(balls->GetParameter("XScale"), "1.00");
    EXPECT_EQ(balls->GetParameter("ZOffset"), "0.00");
    balls->SetParameter("NBMeta", "none");
    EXPECT_EQ(balls->GetParameter("NBMeta"), "3") << "a text that is no number leaves it";
    for (const char* name : {"AlphaTexture", "Texture", "XOffset", "YOffset", "ZOffset", "XScale", "YScale", "ZScale",
                             "NBMeta", "AlphaTexture2", "Texture2"})
        EXPECT_TRUE(balls->SetParameter(name, "2")) << name;
    // The vertex buffer must wait for Init; making a layer and setting its parameters may not
    // create one.
    EXPECT_FALSE(device.Called("CreateVertexBuffer()")) << "construction makes no device object";
}

TEST_F(MetaballLayerTest, InitLoadsThePicturesAndFillsTheQuadIndices)
{
    StartBalls({{"AlphaTexture", "blob.alpha.png"}, {"Texture2", "glow.png"}});
    EXPECT_TRUE(device.Called("Load(blob.png,blob.alpha.png)"));
    EXPECT_TRUE(device.Called("Load(glow.png,)"));
    // 512 vertices are 128 quads of four corners, and 768 indices are six for each quad.
    EXPECT_TRUE(device.Called("VB.Create(0,512,768)"));
    const std::vector<u16>& indices = device.Buffer()->Indices();
    ASSERT_EQ(indices.size(), 768u);
    // A quad is the triangles 0 1 2 and 1 2 3, and the next quad adds 4 to each index. The last
    // quad starts at 127 x 4 = 508, hence the final index of 511.
    EXPECT_EQ(std::vector<u16>(indices.begin(), indices.begin() + 12),
              (std::vector<u16>{0, 1, 2, 1, 2, 3, 4, 5, 6, 5, 6, 7}));
    EXPECT_EQ(indices.back(), 511u);
    layer->Release();
    EXPECT_EQ(device.Count("DeleteTexture(1)"), 2u);
    EXPECT_EQ(device.Count("DeleteVertexBuffer(1)"), 1u);
}

TEST_F(MetaballLayerTest, AFrameLooksFromTheCirclingCameraAndAddsLight)
{
    StartBalls({});
    const std::vector<std::string>& calls = DrawFrame(0);
    // Guards the step back of eight calls from the end further down.
    ASSERT_GE(calls.size(), 8u);
    EXPECT_EQ(device.CallsFrom("SetCameraPosition").front(), "SetCameraPosition(30,30,0)");
    EXPECT_TRUE(device.Called("SetCameraTarget(0,0,0)"));
    for (const char* state : {"SetSrcBlend(1)", "SetDestBlend(1)", "SetAlphaBlendEnable(1)", "SetZEnable(0)",
                              "SetZWriteEnable(0)", "SetFogEnable(0)", "SetCullMode(0)", "SetTexture(0,blob.png)"})
        EXPECT_TRUE(device.Called(state)) << state;
    // The end restores the transforms; the camera values stay.
    const std::vector<std::string> tail(calls.end() - 8, calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"SetSrcBlend(1)", "SetDestBlend(1)", "SetAlphaOp(0,0)", "SetLighting(0)",
                                              "SetAlphaBlendEnable(0)", "SetProjection()", "SetView()",
                                              "SetWorld()"}));
    EXPECT_FLOAT_EQ(device.cameraPosition.x, 30.0f);
}

TEST_F(MetaballLayerTest, NoBallsDrawNothing)
{
    StartBalls({{"NBMeta", "0"}});
    DrawFrame(1);
    EXPECT_FALSE(device.Called("Draw("));
    EXPECT_FALSE(device.Called("VB.Draw"));
    EXPECT_TRUE(device.Called("SetProjection()"));

    // A negative count is treated like zero. The change is made on the running layer, so the count
    // is read again after Init.
    layer->SetParameter("NBMeta", "-4");
    DrawFrame(2);
    EXPECT_FALSE(device.Called("Draw("));
    EXPECT_FALSE(device.Called("VB.Draw"));
}

TEST_F(MetaballLayerTest, OneBallIsCoveredBySpritesAtItsRadius)
{
    StartBalls({{"NBMeta", "1"}, {"RisingTime", "1"}});
    // Frame 4 is 0.5 s, half of the RisingTime of 1.
    DrawFrame(4);                                // I = 0.5
    const Vector3 ball = BallCentres(1)[0];
    const std::vector<std::vector<Vertex>> sprites = Sprites();
    ASSERT_GT(sprites.size(), 200u);
    // The camera values stay set after the frame; the view is theirs.
    const Matrix4 view = ComputeViewMatrix(device.cameraPosition, device.cameraTarget, device.roll);
    for (const std::vector<Vertex>& sprite : sprites) {
        EXPECT_NEAR(Distance(Centre(sprite.data()), ball), SINGLE_RADIUS + 0.1f, 0.11f);
        // 50 x 0.5 = 25, which is 0x19, repeated in all four bytes of the colour.
        EXPECT_EQ(sprite[0].diffuse, 0x19191919u) << "50 x 0.5 in every byte";
        // Facing the camera: in view space the corners share their depth
        // and stand one unit apart.
        f32 depth[4], across[4];
        for (int k = 0; k < 4; ++k) {
            const Vertex& c = sprite[size_t(k)];
            // Multiplies by the third column of the view matrix for depth and by the first for the
            // sideways position. The translation row is left out because only differences between
            // corners are compared.
            depth[k] = c.x * view.m[0][2] + c.y * view.m[1][2] + c.z * view.m[2][2];
            across[k] = c.x * view.m[0][0] + c.y * view.m[1][0] + c.z * view.m[2][0];
        }
        EXPECT_NEAR(depth[0], depth[3], 1e-3f);
        EXPECT_NEAR(across[0] - across[2], 1.0f, 1e-3f);
    }
    EXPECT_NEAR(sprites[0][0].tu, 0.998f, 1e-6f);
}

TEST_F(MetaballLayerTest, BallQuadsAreDrawnFromTheBufferInBatches)
{
    StartBalls({});
    DrawFrame(1);
    // Three balls take 3 x 4 = 12 vertices and 3 x 6 = 18 indices.
    EXPECT_EQ(device.Count("VB.DrawIndexed(3,12,18)"), 1u);
    EXPECT_EQ(device.Buffer()->vertices[0].diffuse, 0x96969696u) << "150 in every byte";

    // 130 balls are one full batch of 128, drawn with the plain Draw, and a rest of 2 with 8
    // vertices and 12 indices. The buffer is locked and filled again for the rest, after the first
    // batch has been drawn.
    layer->SetParameter("NBMeta", "130");
    DrawFrame(2);
    EXPECT_EQ(device.CallsFrom("VB.Lock()"),
              (std::vector<std::string>{"VB.Lock()", "VB.Unlock()", "VB.Draw(3)", "VB.Lock()", "VB.Unlock()",
                                        "VB.DrawIndexed(3,8,12)", "SetSrcBlend(1)", "SetDestBlend(1)",
                                        "SetAlphaOp(0,0)", "SetLighting(0)", "SetAlphaBlendEnable(0)",
                                        "SetProjection()", "SetView()", "SetWorld()"}));
}

TEST_F(MetaballLayerTest, AnEmptyTexture2DrawsTheQuadsUntexturedAndDeletesNothing)
{
    StartBalls({});
    EXPECT_EQ(device.Count("CreateTexture()"), 1u);
    DrawFrame(1);
    const std::vector<std::string> fromQuads = device.CallsFrom("SetTexture(0,-)");
    ASSERT_FALSE(fromQuads.empty());
    // The texture is unset directly before the buffer is locked, so the quads cannot pick up the
    // picture used by the sprites.
    EXPECT_EQ(fromQuads[1], "VB.Lock()");
    layer->Release();
    EXPECT_EQ(device.Count("DeleteTexture("), 1u);
    layer.reset();
}

TEST_F(MetaballLayerTest, ASecondPictureEmptiedAfterInitIsStillReturned)
{
    StartBalls({{"Texture2", "glow.png"}});
    // Release has to go by the texture it holds, not by the parameter text, or the second picture
    // would be left behind.
    layer->SetParameter("Texture2", "");
    device.ClearCalls();
    layer->Release();
    EXPECT_EQ(device.Count("DeleteTexture(1)"), 2u);
}

TEST_F(MetaballLayerTest, MoreBallsThanAtConstructionKeepTheFirstPaths)
{
    StartBalls({});
    DrawFrame(3);
    const std::vector<Vector3> three = BallCentres(3);
    layer->Release();
    layer.reset();

    // Restarts the random sequence, so the second layer draws the same numbers as the first for
    // its first three balls. The two extra balls must take theirs after those, or the paths would
    // differ.
    SRand(1);
    StartBalls({{"NBMeta", "5"}});
    DrawFrame(3);
    EXPECT_TRUE(device.Called("VB.DrawIndexed(3,20,30)"));
    const std::vector<Vector3> five = BallCentres(5);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(five[i].x, three[i].x) << i;
        EXPECT_FLOAT_EQ(five[i].y, three[i].y) << i;
        EXPECT_FLOAT_EQ(five[i].z, three[i].z) << i;
    }
    EXPECT_NE(five[3].x, five[4].x) << "the new balls have paths of their own";
}

TEST_F(MetaballLayerTest, AnAbsurdBallCountIsHeldAtTheLimit)
{
    StartBalls({{"NBMeta", "100000000"}});
    DrawFrame(1);
    // The limit divides evenly into batches, so every draw is a full one and no indexed rest
    // follows. The sprites have a limit of their own, the polygoniser's point capacity.
    const u32 batches = u32(CMetaballLayer::MAX_BALLS / CMetaballLayer::BATCH_QUADS);
    EXPECT_EQ(device.Count("VB.Draw(3)"), batches);
    EXPECT_FALSE(device.Called("VB.DrawIndexed"));
    EXPECT_LE(device.Count("Draw(4,4)"), u32(CMetaballPolygoniser::POINT_CAPACITY));
}

TEST_F(MetaballLayerTest, TheCentreIsTakenOnceByInit)
{
    StartBalls({{"NBMeta", "1"}, {"XOffset", "100"}});
    DrawFrame(1);
    const Vector3 before = BallCentres(1)[0];
    EXPECT_GT(before.x, 100.0f - 11.0f);
    EXPECT_LT(before.x, 100.0f + 11.0f);
    layer->SetParameter("XOffset", "-100");
    // Draws the same frame number again, so the ball's own motion is equal in both. A centre read
    // at every frame would show as a shift of 200.
    DrawFrame(1);
    EXPECT_FLOAT_EQ(BallCentres(1)[0].x, before.x);
    EXPECT_TRUE(device.Called("SetCameraTarget(0,0,0)")) << "the camera keeps looking at the origin";
}
