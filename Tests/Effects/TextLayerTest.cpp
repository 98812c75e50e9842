// The text layer on the recording device and a recording audio binding, under
// the fixed-step clock: layout, the Start and End sets, the four routines,
// the typewriter's sound, and parameters changed after Init.
#include "Effects/Layers/TextLayer.h"

#include "Foundation/Log.h"
#include "Foundation/Random.h"
#include "Foundation/TimeBase.h"
#include "Render/Texture.h"
#include "Script/LayerFactory.h"
#include "Support/EffectDevice.h"
#include "Support/RecordingAudio.h"
#include "Support/ScriptFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Also notes which picture each Draw used.
class CTextDevice : public CEffectDevice {
public:
    // Keeps the picture of the last texture set, whatever the stage. A null texture, or one that
    // is not a CFakeTexture, fails the cast and counts as "none".
    void SetTexture(u32 stage, CTexture* texture) override
    {
        CEffectDevice::SetTexture(stage, texture);
        const auto* fake = dynamic_cast<CFakeTexture*>(texture);
        bound = fake ? fake->Picture() : "none";
    }
    // Adds one name for each Draw, so drawTextures[i] belongs to drawnVertices[i]; Glyphs() relies
    // on the two lists staying in step.
    void Draw(PrimitiveType type, const Vertex* vertices, u32 count) override
    {
        CEffectDevice::Draw(type, vertices, count);
        drawTextures.push_back(bound);
    }
    // Drops both lists together to keep their indices matched. The bound picture stays, since a
    // texture set earlier remains in use until another replaces it.
    void Forget()
    {
        ClearCalls();
        drawTextures.clear();
    }

    std::string bound = "none";
    std::vector<std::string> drawTextures;
};

// One drawn glyph quad, read back from its corners.
struct Glyph {
    f32 x, y, z;          // centre
    f32 halfWidth, halfHeight;
    i32 column, row;      // of the cell its coordinates select
    u32 alpha;
    u32 rgb;
    std::string texture;  // picture file
};

using Params = std::vector<std::pair<std::string, std::string>>;

// Drives one layer at a time: Make() creates it, sets its parameters and runs Init, Frame()
// renders one frame and returns what was drawn, Destroy() releases it. Frames should be asked for
// in rising order unless a test wants otherwise, because the layer tells rising from falling by
// comparing the intensity with that of the frame before.
class TextLayerTest : public ScriptFileTest {
protected:
    static constexpr f32 FPS = 4.0f;   // frame f is at f / 4 seconds: exact in binary

    void SetUp() override
    {
        ScriptFileTest::SetUp();
        SetFixedStep(1, FPS);
        SetFrame(0);
        device.sound = audio.Table();
        // The layer gets its textures through these two callbacks, so aliveTextures is the number
        // made less the number given back.
        device.makeTexture = [this]() -> CTexture* {
            ++aliveTextures;
            return new CFakeTexture(&device, &device);
        };
        device.freeTexture = [this](CTexture* texture) {
            --aliveTextures;
            delete texture;
        };
        // Written for every test, because Init of a typewriter layer opens its sound file. Its 19
        // bytes are the length that the sample load is later expected to pass.
        Write("typing.wav", "RIFF-and-some-bytes");
    }

    // The layer goes first, while the fixed clock and the base fixture's state are still in place.
    void TearDown() override
    {
        Destroy();
        ResetClockStateForTest();
        ScriptFileTest::TearDown();
    }

    // Stops short of Init, for tests of what the parameters alone decide. They are set in the
    // order given, and a repeated name is set again.
    CTextLayer* Create(const Params& params)
    {
        Destroy();
        CLayer* made = CLayerFactory::CreateLayer("TextLayer", &device, nullptr);
        layer.reset(dynamic_cast<CTextLayer*>(made));
        EXPECT_NE(layer, nullptr);
        for (const auto& [name, value] : params)
            layer->SetParameter(name, value);
        return layer.get();
    }

    // Created and initialised at frame 0.
    CTextLayer* Make(const Params& params)
    {
        SetFrame(0);
        Create(params);
        initialised = true;   // a failed Init is released too, as the part does
        layer->Init();
        return layer.get();
    }

    // Calls Release only if Init was at least attempted. With no layer left it does nothing, so a
    // test may call it and leave TearDown to call it again.
    void Destroy()
    {
        if (layer && initialised)
            layer->Release();
        initialised = false;
        layer.reset();
    }

    // The glyphs drawn in one frame.
    std::vector<Glyph> Frame(i32 frame)
    {
        // Clearing comes before the render, so the recorded calls belong to this frame alone and
        // those made by Init or an earlier frame are gone.
        device.Forget();
        audio.ClearCalls();
        SetFrame(frame);
        layer->RenderIfActive();
        return Glyphs();
    }

    // Rebuilds each glyph from its quad. v[0] is the bottom right corner, v[1] the top right, v[2]
    // lies on the left side and v[3] is the top left, whose texture coordinates name the cell.
    std::vector<Glyph> Glyphs() const
    {
        std::vector<Glyph> glyphs;
        for (size_t i = 0; i < device.drawnVertices.size(); ++i) {
            const std::vector<Vertex>& v = device.drawnVertices[i];
            EXPECT_EQ(v.size(), 4u);
            Glyph g;
            g.x = (v[0].x + v[2].x) * 0.5f;
            g.y = (v[0].y + v[1].y) * 0.5f;
            g.z = v[0].z;
            g.halfWidth = (v[0].x - v[2].x) * 0.5f;
            g.halfHeight = (v[1].y - v[0].y) * 0.5f;
            // The sheet is 16 cells wide and 16 high, so a tu of 13/16 gives column 13. Rounding
            // absorbs float error and also works for the negative cells of bytes below '!'.
            g.column = i32(std::lround(v[3].tu * 16.0f));
            g.row = i32(std::lround(v[3].tv * 16.0f));
            g.alpha = v[0].diffuse >> 24;
            g.rgb = v[0].diffuse & 0x00FFFFFF;
            // All corners must share one colour, or reading alpha and rgb from v[0] would not
            // speak for the whole glyph.
            for (int c = 1; c < 4; ++c)
                EXPECT_EQ(v[c].diffuse, v[0].diffuse);
            g.texture = device.drawTextures[i];
            glyphs.push_back(g);
        }
        return glyphs;
    }

    // Keeps the drawing order, so a comparison also checks the order in which glyphs are drawn.
    std::vector<f32> Centres(const std::vector<Glyph>& glyphs) const
    {
        std::vector<f32> xs;
        for (const Glyph& g : glyphs)
            xs.push_back(g.x);
        return xs;
    }

    // Only a CUserException is turned into text; another exception fails the test. The layer whose
    // Init threw stays in place, so the caller can still check how Destroy() releases it.
    std::string ErrorOf(const Params& params)
    {
        try {
            Make(params);
        } catch (const CUserException& error) {
            return error.text;
        }
        return "no error";
    }

    // Members are destroyed in reverse order, so the device, the audio recorder and the texture
    // count must stay declared before the layer that uses them.
    CTextDevice     device;
    CRecordingAudio audio;
    i32             aliveTextures = 0;
    std::unique_ptr<CTextLayer> layer;
    bool            initialised = false;
};

// A stable first frame: the plain position and scale.
Params Steady(std::string text, Params more = {})
{
    // With no rise, frame 0 is already at full intensity, and 10 s of stable time last 40 frames.
    // The extra parameters go in last, so they override these.
    Params params = {{"Texture", "glyphs.png"}, {"Text", std::move(text)}, {"RisingTime", "0"}, {"StableTime", "10"}};
    params.insert(params.end(), more.begin(), more.end());
    return params;
}

TEST_F(TextLayerTest, RegistersAsTextLayerWithADefaultName)
{
    // No Init is needed: the name exists as soon as the layer is created. Its bracketed part
    // varies, so only its form, upper-case hex digits, is checked.
    Create({});
    EXPECT_TRUE(std::regex_match(layer->GetName(), std::regex(R"(Gfx Text Layer \[[0-9A-F]+\])")))
        << layer->GetName();
    EXPECT_EQ(layer->GetAutoDelete(), 1);
}

// One line of text with the x of each glyph centre it should give; spaces and line feeds have no
// entry.
struct LayoutCase {
    const char* what;
    std::string text;
    Params      params;
    std::vector<f32> centres;
};

// The pen moves before it draws, by XScale plus Tracking for each byte. Byte n, counted from 1,
// stands at n steps plus XOffset, and a centred line is shifted left by half its length. "A  B" at
// XScale 0.5 is 4 steps or 2 units long, so it starts at -1: A lands at -1 + 0.5 = -0.5 and B at
// -1 + 4 * 0.5 = 1.
TEST_F(TextLayerTest, LaysOutTheLineByPenSteps)
{
    const std::vector<LayoutCase> cases = {
        {"space moves the pen only", "A B", {{"Center", "No"}}, {1, 3}},
        {"offset", "A B", {{"Center", "No"}, {"XOffset", "0.5"}}, {1.5f, 3.5f}},
        {"line feed is a space", "A\nB", {{"Center", "No"}}, {1, 3}},
        {"tracking adds to the step", "AB", {{"Center", "No"}, {"Tracking", "0.5"}}, {1.5f, 3}},
        {"scale is the step", "AB", {{"Center", "No"}, {"XScale", "0.25"}}, {0.25f, 0.5f}},
        {"centred: half a step right", "AB", {}, {0, 1}},
        {"centred with spaces", "A  B", {{"XScale", "0.5"}}, {-0.5f, 1.0f}},
        {"empty text", "", {}, {}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        Make(Steady(c.text, c.params));
        // The floats are compared exactly, which works because the scales and offsets are
        // fractions exact in binary. A new case with a step like 0.3 would need a tolerance.
        EXPECT_EQ(Centres(Frame(0)), c.centres);
        Destroy();
    }
}

// The scale is half the quad's width but also the whole pen step, so neighbouring glyphs overlap
// by half a quad when there is no tracking.
TEST_F(TextLayerTest, GlyphQuadSpansTwiceTheScaleAtItsOffsets)
{
    Make(Steady("A", {{"XScale", "0.3"}, {"YScale", "0.2"}, {"YOffset", "-1.5"}, {"ZOffset", "2"}, {"Center", "No"}}));
    const std::vector<Glyph> glyphs = Frame(0);
    ASSERT_EQ(glyphs.size(), 1u);
    EXPECT_FLOAT_EQ(glyphs[0].halfWidth, 0.3f);
    EXPECT_FLOAT_EQ(glyphs[0].halfHeight, 0.2f);
    EXPECT_FLOAT_EQ(glyphs[0].y, -1.5f);
    EXPECT_FLOAT_EQ(glyphs[0].z, 2.0f);
    // Right side of the quad shows the right side of the cell, bottom the bottom.
    const Vertex* v = device.drawnVertices[0].data();
    // One cell is 1/16 of the sheet in each direction, and tv grows downwards while y grows
    // upwards.
    EXPECT_FLOAT_EQ(v[0].tu - v[2].tu, 1.0f / 16);
    EXPECT_FLOAT_EQ(v[0].tv - v[1].tv, 1.0f / 16);
}

// The cell number is the byte less 33, split by 16 into row and column. '~' is 126, so 93 = 5 * 16
// + 13. Division truncates towards zero, so a tab, 9 - 33 = -24, gives row -1 and column -8.
// Unlike a space or a line feed, a tab is drawn.
TEST_F(TextLayerTest, CellOfEachByte)
{
    const struct {
        std::string text;
        i32 column, row;
    } cases[] = {
        {"!", 0, 0}, {"1", 0, 1}, {"~", 13, 5}, {"A", 0, 2}, {"\t", -8, -1},
        {std::string(1, char(200)), -9, -5},   // signed byte: 200 - 256 - 33 = -89
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Make(Steady(c.text));
        const std::vector<Glyph> glyphs = Frame(0);
        ASSERT_EQ(glyphs.size(), 1u);
        EXPECT_EQ(glyphs[0].column, c.column);
        EXPECT_EQ(glyphs[0].row, c.row);
        Destroy();
    }
}

TEST_F(TextLayerTest, MovesInByTheStartSetAndOutByTheEndSet)
{
    // Rising 0..1 s, stable to 2 s, falling to 3 s; frames at quarter seconds.
    Make({{"Texture", "glyphs.png"}, {"Text", "A"}, {"Center", "No"}, {"RisingTime", "1"}, {"StableTime", "1"},
          {"FallingTime", "1"}, {"XOffsetStart", "2"}, {"XOffsetEnd", "-4"}, {"XScaleStart", "1"},
          {"XScaleEnd", "3"}, {"ZOffsetStart", "12"}, {"ZOffsetEnd", "-3"}, {"YOffsetStart", "1"}});
    const struct {
        i32 frame;
        f32 x, halfWidth, y, z;
        u32 alpha;
    } expected[] = {
        {0, 3.0f, 2.0f, 1.0f, 12.0f, 0},       // I 0: the whole Start set
        {2, 2.0f, 1.5f, 0.5f, 6.0f, 127},      // I 0.5
        {6, 1.0f, 1.0f, 0.0f, 0.0f, 255},      // stable: plain
        {10, -1.0f, 2.5f, 0.0f, -1.5f, 127},   // falling I 0.5: the End set
        {12, -3.0f, 4.0f, 0.0f, -3.0f, 0},     // I 0
    };
    // The order of the frames matters: frame 10 counts as falling because its intensity is below
    // that of frame 6. Alpha is I * 255 cut to a whole number, so 127.5 becomes 127.
    for (const auto& e : expected) {
        SCOPED_TRACE(e.frame);
        const std::vector<Glyph> glyphs = Frame(e.frame);
        ASSERT_EQ(glyphs.size(), 1u);
        EXPECT_FLOAT_EQ(glyphs[0].x, e.x);
        EXPECT_FLOAT_EQ(glyphs[0].halfWidth, e.halfWidth);
        EXPECT_FLOAT_EQ(glyphs[0].y, e.y);
        EXPECT_FLOAT_EQ(glyphs[0].z, e.z);
        EXPECT_EQ(glyphs[0].alpha, e.alpha);
        EXPECT_EQ(glyphs[0].rgb, 0xFFFFFFu);
    }
}

TEST_F(TextLayerTest, WithoutStableTimeTheEndSetStartsAtTheFirstLowerIntensity)
{
    Make({{"Texture", "glyphs.png"}, {"Text", "A"}, {"Center", "No"}, {"RisingTime", "1"}, {"FallingTime", "1"},
          {"XOffsetStart", "2"}, {"XOffsetEnd", "-2"}});
    EXPECT_FLOAT_EQ(Frame(3)[0].x, 1.5f);    // rising, I 0.75
    EXPECT_FLOAT_EQ(Frame(4)[0].x, 1.0f);    // I 1 at the phase change
    EXPECT_FLOAT_EQ(Frame(5)[0].x, 0.5f);    // falling, I 0.75
}

TEST_F(TextLayerTest, SetsItsOwnCameraAndBlendStatesAndRestoresTheTransforms)
{
    Make(Steady("A"));
    Matrix4 sceneView = Matrix4::Identity();
    // Marks the scene's view, so that it can be told from the layer's own once the frame is over.
    sceneView.m[0][0] = 2.0f;
    device.SetView(sceneView);
    Frame(0);
    EXPECT_EQ(device.cameraPosition.z, -5.0f);
    EXPECT_EQ(device.cameraTarget.z, 0.0f);
    // A quarter of pi, or 45 degrees.
    EXPECT_FLOAT_EQ(device.fov, 0.7853982f);
    EXPECT_EQ(device.nearPlane, 1.0f);
    EXPECT_EQ(device.farPlane, 1500.0f);
    EXPECT_EQ(device.roll, 0.0f);
    const std::vector<std::string>& calls = device.calls;
    // Finds the first call that starts with the given text, or the length of the list if there is
    // none. A state that is never set therefore fails the comparison with Draw, and one set again
    // after drawing does not disturb it.
    auto at = [&](const std::string& call) {
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i].compare(0, call.size(), call) == 0)
                return i;
        return calls.size();
    };
    for (const char* state : {"SetLighting(0)", "SetAlphaBlendEnable(1)", "SetZEnable(0)", "SetAlphaOp(0,2)",
                              "SetAlphaArg1(0,1)", "SetAlphaArg2(0,2)", "SetSrcBlend(4)", "SetDestBlend(5)"})
        EXPECT_LT(at(state), at("Draw")) << state;
    // Counted from the end of the list, because the same states also appear before the first Draw.
    // The clean-up has to be the last thing the layer does in the frame.
    EXPECT_EQ(calls.back(), "SetWorld()");
    EXPECT_EQ(calls[calls.size() - 6], "SetAlphaOp(0,0)");
    EXPECT_EQ(calls[calls.size() - 5], "SetLighting(0)");
    EXPECT_EQ(calls[calls.size() - 4], "SetAlphaBlendEnable(0)");
    EXPECT_EQ(device.view.m[0][0], 2.0f) << "the scene's view is back";
    // Each transform pushed for the frame has been popped again.
    EXPECT_TRUE(device.transformStack.empty());
}

// All three cases draw at frame 2, half way up the rise. Type 0 puts the intensity into the vertex
// alpha, 0.5 * 255 cut to 127. Type 1 leaves that alpha at 0 and carries 0.5 in the material, so
// it needs lighting on.
TEST_F(TextLayerTest, AlphaTypeChoosesTheBlendAndTheColour)
{
    const Params halfway = {{"Texture", "glyphs.png"}, {"Text", "AB"}, {"RisingTime", "1"}, {"StableTime", "1"}};
    {
        SCOPED_TRACE("alpha-blended");
        Make(halfway);
        const std::vector<Glyph> glyphs = Frame(2);
        ASSERT_EQ(glyphs.size(), 2u);
        EXPECT_EQ(glyphs[0].alpha, 127u);
        EXPECT_EQ(glyphs[1].alpha, 127u);
        EXPECT_FALSE(device.Called("SetMaterial"));
        Destroy();
    }
    {
        SCOPED_TRACE("additive and lit");
        Params lit = halfway;
        lit.push_back({"AlphaType", "1"});
        Make(lit);
        const std::vector<Glyph> glyphs = Frame(2);
        ASSERT_EQ(glyphs.size(), 2u);
        EXPECT_EQ(glyphs[0].alpha, 0u);
        EXPECT_EQ(glyphs[0].rgb, 0xFFFFFFu);
        EXPECT_TRUE(device.Called("SetLighting(1)"));
        EXPECT_TRUE(device.Called("SetSrcBlend(1)"));
        EXPECT_TRUE(device.Called("SetDestBlend(1)"));
        EXPECT_TRUE(device.Called("SetMaterial(0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0,0,0)"));
        Destroy();
    }
    {
        SCOPED_TRACE("other: the states the last drawer left");
        Params other = halfway;
        other.push_back({"AlphaType", "2"});
        Make(other);
        Frame(2);
        EXPECT_FALSE(device.Called("SetSrcBlend"));
        EXPECT_FALSE(device.Called("SetDestBlend"));
        EXPECT_FALSE(device.Called("SetLighting(1)"));
        EXPECT_EQ(device.Count("Draw"), 2u);
    }
}

struct RoutineCase {
    const char* what;
    Params      params;
    CTextLayer::Routine routine;
};

// A blurred map replaces the plain and the shaking routine, whether it is set before or after
// Effect, but not the typewriter. Emptying it goes back to the routine Effect asks for. An unknown
// number leaves the routine as it was, and text that is no number leaves the value too.
TEST_F(TextLayerTest, EffectAndBlurryMapPickTheRoutineWhicheverComesLast)
{
    const CTextLayer::Routine plain = &CTextLayer::RenderPlain, shake = &CTextLayer::RenderShake,
                              blurred = &CTextLayer::RenderBlurred, typewriter = &CTextLayer::RenderTypewriter;
    const std::vector<RoutineCase> cases = {
        {"default", {}, plain},
        {"Effect 1", {{"Effect", "1"}}, shake},
        {"Effect 2", {{"Effect", "2"}}, typewriter},
        {"BlurryMap then Effect 1", {{"BlurryMap", "b.png"}, {"Effect", "1"}}, blurred},
        {"Effect 1 then BlurryMap", {{"Effect", "1"}, {"BlurryMap", "b.png"}}, blurred},
        {"BlurryMap alone", {{"BlurryMap", "b.png"}}, blurred},
        {"BlurryMap emptied again", {{"Effect", "1"}, {"BlurryMap", "b.png"}, {"BlurryMap", ""}}, shake},
        {"BlurryMap keeps the typewriter", {{"Effect", "2"}, {"BlurryMap", "b.png"}}, typewriter},
        {"Effect 3 keeps the routine", {{"Effect", "1"}, {"Effect", "3"}}, shake},
        {"Effect 3 by default", {{"Effect", "3"}}, plain},
        {"not a number", {{"Effect", "1"}, {"Effect", "fast"}}, shake},
        {"read as %i", {{"Effect", "0x2"}}, typewriter},
    };
    for (const RoutineCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Create() is enough here, as the routine is chosen while parameters are set; no picture
        // has to be loaded.
        Create(c.params);
        EXPECT_TRUE(layer->GetRoutine() == c.routine);
    }
    Create({{"Effect", "1"}, {"Effect", "seven"}, {"BlurryMap", "b.png"}});
    EXPECT_EQ(layer->GetParameter("Effect"), "1");
    EXPECT_EQ(layer->GetParameter("BlurryMap"), "b.png");
}

TEST_F(TextLayerTest, InitLoadsTheFontAndTheBlurredFontWithTheirAlphaMaps)
{
    Make(Steady("A", {{"AlphaTexture", "glyphs.alpha.png"}, {"BlurryMap", "glyphs.blur.png"}}));
    EXPECT_EQ(aliveTextures, 2);
    EXPECT_TRUE(device.Called("Load(glyphs.png,glyphs.alpha.png)"));
    // The blurred font is loaded with an empty alpha name, although AlphaTexture is set for the
    // sharp one.
    EXPECT_TRUE(device.Called("Load(glyphs.blur.png,)"));
    SetFrame(0);
    Destroy();
    EXPECT_EQ(aliveTextures, 0);
    EXPECT_EQ(device.Count("DeleteTexture(1)"), 2u);
}

// Compares each frame with the same line drawn by the plain routine, so what remains is the shake
// alone.
TEST_F(TextLayerTest, ShakeMovesTheWholeLineByOneSmallOffsetPerFrame)
{
    Make(Steady("AB C", {{"Effect", "0"}}));
    const std::vector<Glyph> still = Frame(0);
    Destroy();
    Make(Steady("AB C", {{"Effect", "1"}}));
    // Seeded after Make(), so that numbers drawn during creation cannot shift the sequence and the
    // first draw of frame 0 is the first after the seed.
    SRand(7);
    std::vector<f32> firstOffsets;
    for (i32 frame = 0; frame < 6; ++frame) {
        SCOPED_TRACE(frame);
        const std::vector<Glyph> shaken = Frame(frame);
        ASSERT_EQ(shaken.size(), still.size());
        const f32 dx = shaken[0].x - still[0].x, dy = shaken[0].y - still[0].y;
        EXPECT_LE(std::fabs(dx), 0.01f);
        EXPECT_LE(std::fabs(dy), 0.01f);
        // One offset serves the whole line; the tolerance only covers float rounding at different
        // x.
        for (size_t i = 1; i < shaken.size(); ++i) {
            EXPECT_NEAR(shaken[i].x - still[i].x, dx, 1e-6f);
            EXPECT_NEAR(shaken[i].y - still[i].y, dy, 1e-6f);
        }
        firstOffsets.push_back(dx);
    }
    EXPECT_NE(firstOffsets[0], firstOffsets[1]) << "a new offset every frame";
    // The offsets are the centred jitter of two draws per frame.
    SRand(7);
    // The first draw after the seed gives x. Rand() / 32768 lies in 0..1, so the result stays
    // within 0.01 either way: a draw of 24576 gives (0.75 - 0.5) * 0.02 = 0.005.
    const f32 jx = f32((f64(Rand()) / 32768.0 - 0.5) * 0.02);
    EXPECT_NEAR(firstOffsets[0], jx, 1e-6f);
}

TEST_F(TextLayerTest, BlurredCrossFadesFromTheBlurredGlyphsToTheSharpOnes)
{
    // Rising over 5 s at 4 frames a second: frame f has I = f / 20.
    const Params params = {{"Texture", "glyphs.png"}, {"AlphaTexture", "glyphs.alpha.png"},
                           {"BlurryMap", "glyphs.blur.png"}, {"Effect", "1"}, {"Text", "AB"},
                           {"RisingTime", "5"}, {"StableTime", "1"}};
    Make(params);
    const auto alphas = [](const std::vector<Glyph>& glyphs) {
        std::vector<std::pair<std::string, u32>> out;
        for (const Glyph& g : glyphs)
            out.push_back({g.texture, g.alpha});
        return out;
    };
    using Drawn = std::vector<std::pair<std::string, u32>>;
    // The blurred pass follows half a sine wave that ends at I 0.9. At I 0.2 this is sin(0.698) *
    // 255 = 163.9, cut to 163, and the sharp pass has not begun.
    const u32 blurAt02 = u32(std::sin(0.2 * M_PI / 0.9) * 255.0);
    EXPECT_EQ(alphas(Frame(4)), (Drawn{{"glyphs.blur.png", blurAt02}, {"glyphs.blur.png", blurAt02}}));
    // Half way, both passes draw, the blurred one first: sin(1.745) * 255 = 251.1 gives 251, and
    // 0.2 * 1.429 * 255 = 72.9 gives 72.
    EXPECT_EQ(alphas(Frame(10)), (Drawn{{"glyphs.blur.png", 251}, {"glyphs.blur.png", 251},
                                        {"glyphs.png", 72}, {"glyphs.png", 72}}));
    // At full intensity the blurred pass is over, and only the sharp glyphs are drawn.
    EXPECT_EQ(alphas(Frame(20)), (Drawn{{"glyphs.png", 255}, {"glyphs.png", 255}}));
    // Both passes lay the glyphs at the same places; no shaking with Effect 1.
    const std::vector<Glyph> both = Frame(10);
    // The first two glyphs come from the blurred pass and the last two from the sharp one, so A is
    // 0 and 2, B is 1 and 3.
    EXPECT_EQ(both[0].x, both[2].x);
    EXPECT_EQ(both[1].x, both[3].x);
    EXPECT_EQ(both[0].rgb, 0xFFFFFFu);
    EXPECT_EQ(both[2].rgb, 0xFFFFFFu);
    const std::vector<Glyph> stable = Frame(20);
    // The centred A of "AB" stands at exactly 0; any shake would show here.
    EXPECT_FLOAT_EQ(stable[0].x, 0.0f);
    EXPECT_FLOAT_EQ(stable[0].y, 0.0f);
}

// In the lit mode the fade cannot sit in the vertex alpha, which stays 0, so each pass needs a
// material of its own before it draws.
TEST_F(TextLayerTest, BlurredAndLitSetsAMaterialPerPass)
{
    Make({{"Texture", "glyphs.png"}, {"BlurryMap", "glyphs.blur.png"}, {"AlphaType", "1"}, {"Text", "A"},
          {"RisingTime", "5"}, {"StableTime", "1"}});
    const std::vector<Glyph> glyphs = Frame(10);
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_EQ(glyphs[0].alpha, 0u);
    EXPECT_EQ(glyphs[1].alpha, 0u);
    // The phase's own material, then the blurred pass's, then the sharp pass's.
    std::vector<std::string> materials;
    // Only the text up to the first comma is kept: the first component is enough to tell the three
    // materials apart.
    for (const std::string& call : device.calls)
        if (call.rfind("SetMaterial", 0) == 0)
            materials.push_back(call.substr(0, call.find(',')));
    const f64 b = std::sin(0.5 * M_PI / 0.9);
    std::ostringstream blurred, sharp;
    // Narrowed to f32 before printing, so that the digits match those of the recorded call.
    blurred << "SetMaterial(" << f32(b);
    sharp << "SetMaterial(" << f32(0.2 * 1.429);
    EXPECT_EQ(materials, (std::vector<std::string>{"SetMaterial(0.5", blurred.str(), sharp.str()}));
}

// 8 bytes typed over a 2 s rise: frame f (a quarter second each) shows f of them.
Params Typewriter(Params more = {})
{
    // Rising covers frames 0 to 8, stable runs to frame 12 and falling to 16. The text has 8 bytes
    // but only 7 visible glyphs, because of the space.
    Params params = {{"Effect", "2"}, {"File", "typing.wav"}, {"Texture", "glyphs.png"}, {"Text", "TYPE IT!"},
                     {"Center", "No"}, {"RisingTime", "2"}, {"StableTime", "1"}, {"FallingTime", "1"}};
    params.insert(params.end(), more.begin(), more.end());
    return params;
}

TEST_F(TextLayerTest, TypewriterLoadsItsLoopingSampleWithDistances)
{
    Make(Typewriter());
    // The third number is the length of typing.wav, 19 bytes. The info is read before it is
    // written back, so that only the distances change and fields such as the frequency survive.
    EXPECT_EQ(audio.Calls(), (std::vector<std::string>{"BASS_SampleLoad(1,0,19,1,76)", "BASS_SampleGetInfo(13)",
                                                     "BASS_SampleSetInfo(13,1,40)"}));
    EXPECT_EQ(std::string(audio.sampleData.begin(), audio.sampleData.end()), "RIFF-and-some-bytes");
    EXPECT_EQ(audio.sampleInfo.freq, 44100u) << "the rest of the record is the library's";
    Destroy();
    audio.ClearCalls();
    Make(Typewriter({{"Loop", "No"}}));
    // Without looping the flags are lower by 4, which is the library's loop flag.
    EXPECT_EQ(audio.Calls().at(0), "BASS_SampleLoad(1,0,19,1,72)");
}

// Make() marks the layer as initialised before Init runs, so a layer whose sound failed to load is
// still released, and its font with it.
TEST_F(TextLayerTest, TypewriterSoundFailures)
{
    EXPECT_EQ(ErrorOf(Typewriter({{"File", "missing.wav"}})), "Cannot open file [missing.wav]");
    ClearErrorForTest();
    EXPECT_EQ(ErrorOf(Typewriter({{"File", ""}})), "Cannot open file []");
    ClearErrorForTest();
    // A zero handle is how the library reports that a sample could not be loaded; the file itself
    // is found this time.
    audio.sampleHandle = 0;
    EXPECT_EQ(ErrorOf(Typewriter()), "Unknown SoundSystem error.");
    ClearErrorForTest();
    // Released after the failure, as the part releases it: the font goes, no sample is freed.
    audio.ClearCalls();
    Destroy();
    EXPECT_EQ(aliveTextures, 0);
    EXPECT_TRUE(audio.Calls().empty());
    // Without Effect 2 no sound file is needed.
    audio.ClearCalls();
    EXPECT_EQ(ErrorOf({{"File", "missing.wav"}, {"Texture", "glyphs.png"}}), "no error");
    EXPECT_TRUE(audio.Calls().empty());
}

// At frame 5 "TYPE " has been typed: glyphs at 1 to 4, nothing for the space, and the cursor at 6.
// Frame 0 has no byte typed and shows no cursor either.
TEST_F(TextLayerTest, TypewriterRevealsOneByteAFrameWithTheCursorOneStepAhead)
{
    Make(Typewriter());
    // Where each byte stands once typed: pen steps of 1 from x = 1.
    const std::string text = "TYPE IT!";
    for (i32 frame = 0; frame < 8; ++frame) {
        SCOPED_TRACE(frame);
        const std::vector<Glyph> glyphs = Frame(frame);
        std::vector<f32> expected;
        for (i32 i = 0; i < frame; ++i)
            if (text[size_t(i)] != ' ')
                expected.push_back(f32(i + 1));
        if (frame > 0)
            expected.push_back(f32(frame + 1));   // the cursor, also after the space
        EXPECT_EQ(Centres(glyphs), expected);
        if (frame > 0) {
            // The cursor is a '~': 126 - 33 = 93, which is row 5, column 13.
            EXPECT_EQ(glyphs.back().column, 13);
            EXPECT_EQ(glyphs.back().row, 5);
            EXPECT_EQ(glyphs.back().alpha, u32(frame * 255 / 8));
        }
    }
    // The first stable frame shows all of it, without cursor.
    const std::vector<Glyph> stable = Frame(8);
    EXPECT_EQ(Centres(stable), (std::vector<f32>{1, 2, 3, 4, 6, 7, 8}));
    EXPECT_EQ(stable.back().column, '!' - 33);
    // Falling: the whole text, without cursor.
    EXPECT_EQ(Frame(13).size(), 7u);
}

// The sample handle is 13 and the channel it plays on is 14. The first rising frame starts the
// sample and places the listener; later ones only update the channel's position.
TEST_F(TextLayerTest, TypewriterSampleStartsOnceAndStopsWhileStable)
{
    Make(Typewriter());
    Frame(0);
    EXPECT_EQ(audio.Calls(), (std::vector<std::string>{
                               "BASS_SamplePlay3D(13,null,null,null)", "BASS_ChannelSetAttributes(14,0,100,0)",
                               "BASS_Set3DPosition((0 0 0),(0 0 0),(0 0 -5),(0 1 0))",
                               "BASS_ChannelSet3DPosition(14,(0 0 0),(0 0 0),(0 0 0))", "BASS_Apply3D()"}));
    Frame(3);
    EXPECT_EQ(audio.Calls(), (std::vector<std::string>{"BASS_ChannelSet3DPosition(14,(0 0 0),(0 0 0),(0 0 0))",
                                                     "BASS_Apply3D()"}));
    // The stop is sent again on each stable frame, not just on the first.
    for (i32 frame : {8, 9, 11}) {
        Frame(frame);
        EXPECT_EQ(audio.Calls(), (std::vector<std::string>{"BASS_ChannelStop(14)"})) << frame;
    }
    Frame(13);
    EXPECT_TRUE(audio.Calls().empty()) << "falling: no sound calls";
    audio.ClearCalls();
    Destroy();
    // Release stops the channel before it frees the sample that the channel plays.
    EXPECT_EQ(audio.Calls(), (std::vector<std::string>{"BASS_ChannelStop(14)", "BASS_SampleFree(13)"}));
}

// The typed count is frame * 1 / 8, which stays below 1 until frame 8. With no byte typed there is
// no cursor, so the rise shows nothing.
TEST_F(TextLayerTest, TypewriterOfOneByteDrawsNothingWhileRising)
{
    Make(Typewriter({{"Text", "X"}}));
    for (i32 frame = 0; frame < 8; ++frame)
        EXPECT_TRUE(Frame(frame).empty()) << frame;
    EXPECT_EQ(Frame(8).size(), 1u);
}

TEST_F(TextLayerTest, TypewriterNeverTypesPastTheText)
{
    // Two frames at one time while falling: the intensity did not drop, so the
    // frame counts as rising, far beyond the rise.
    Make(Typewriter());
    Frame(13);
    // At 3.25 s a rise of 2 s would ask for 13 bytes; the count has to stop at the 8 there are.
    EXPECT_EQ(Frame(13).size(), 8u);   // all 7 glyphs and the cursor
}

TEST_F(TextLayerTest, TypewriterWithoutAudioBindingTypesInSilence)
{
    // Taken away before Make(), so that Init already runs without the binding and loads no sample.
    device.sound = nullptr;
    Make(Typewriter());
    // Three typed letters and the cursor: the typing itself does not depend on the sound.
    EXPECT_EQ(Frame(3).size(), 4u);
    Destroy();
    EXPECT_TRUE(audio.Calls().empty());
}

// Setting the parameter switches the routine at once, but the picture is loaded only by Init. The
// blurred pass must then be left out, while the sharp one keeps its usual fade.
TEST_F(TextLayerTest, BlurryMapSetAfterInitNeverDrawsWithoutItsPicture)
{
    Make({{"Texture", "glyphs.png"}, {"Text", "AB"}, {"RisingTime", "5"}, {"StableTime", "1"}});
    layer->SetParameter("BlurryMap", "glyphs.blur.png");
    EXPECT_TRUE(layer->GetRoutine() == &CTextLayer::RenderBlurred);
    for (i32 frame : {4, 10, 20}) {
        SCOPED_TRACE(frame);
        for (const Glyph& g : Frame(frame))
            EXPECT_EQ(g.texture, "glyphs.png");
        EXPECT_FALSE(device.Called("SetTexture(0,-)"));
    }
    EXPECT_TRUE(Frame(4).empty()) << "only the blurred pass would draw at I 0.2";
    EXPECT_EQ(Frame(10).size(), 2u);
    Destroy();
    // Only the font was ever loaded, so only one texture may be deleted.
    EXPECT_EQ(device.Count("DeleteTexture"), 1u);
    EXPECT_EQ(aliveTextures, 0);
}

// Emptying the name brings the plain routine back, but the picture from Init is still held.
// Release has to go by the loaded texture, not by the parameter.
TEST_F(TextLayerTest, BlurryMapEmptiedAfterInitStillFreesItsPicture)
{
    Make({{"Texture", "glyphs.png"}, {"BlurryMap", "glyphs.blur.png"}, {"Text", "A"}, {"RisingTime", "1"}});
    layer->SetParameter("BlurryMap", "");
    EXPECT_EQ(Frame(2).size(), 1u);
    Destroy();
    EXPECT_EQ(aliveTextures, 0);
}

// Init saw Effect 0 and loaded no sample. The typewriter then types as usual, 3 glyphs and the
// cursor at frame 3, and Release has nothing to stop or free.
TEST_F(TextLayerTest, EffectChangedToTheTypewriterAfterInitPlaysNoSample)
{
    Make(Typewriter({{"Effect", "0"}}));
    layer->SetParameter("Effect", "2");
    EXPECT_EQ(Frame(3).size(), 4u);
    EXPECT_EQ(Frame(8).size(), 7u);
    Destroy();
    EXPECT_TRUE(audio.Calls().empty());
}

// Release must go by the sample that Init loaded and not by the current Effect, or a change of
// routine would leak it.
TEST_F(TextLayerTest, EffectChangedFromTheTypewriterAfterInitStillFreesTheSample)
{
    {
        SCOPED_TRACE("sample playing");
        Make(Typewriter());
        Frame(1);
        layer->SetParameter("Effect", "0");
        // The whole text at once and no cursor: the plain routine is already at work in the frame
        // after the change.
        EXPECT_EQ(Frame(2).size(), 7u);
        audio.ClearCalls();
        Destroy();
        EXPECT_EQ(audio.Calls(), (std::vector<std::string>{"BASS_ChannelStop(14)", "BASS_SampleFree(13)"}));
    }
    {
        SCOPED_TRACE("never drawn");
        Make(Typewriter());
        layer->SetParameter("Effect", "1");
        audio.ClearCalls();
        Destroy();
        // No frame was drawn, so no channel was started and there is only the sample to free.
        EXPECT_EQ(audio.Calls(), (std::vector<std::string>{"BASS_SampleFree(13)"}));
    }
}

// No second Init is needed. The step becomes 1 + 1 = 2 and the offset 1, so the three glyphs move
// to 1 + 2 = 3, 5 and 7.
TEST_F(TextLayerTest, ValuesReadEveryFrameTakeEffectOnTheNext)
{
    Make(Steady("AB", {{"Center", "No"}}));
    EXPECT_EQ(Centres(Frame(0)), (std::vector<f32>{1, 2}));
    layer->SetParameter("Text", "ABC");
    layer->SetParameter("Tracking", "1");
    layer->SetParameter("XOffset", "1");
    EXPECT_EQ(Centres(Frame(1)), (std::vector<f32>{3, 5, 7}));
}

} // namespace
