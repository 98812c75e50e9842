// The water surface: the simulation step as a pure function, the grid and its
// shading as the vertex buffer receives them, the steps on the engine clock,
// the interpolation between them and where a relief is pressed in.
#include "Effects/Layers/TextMap.h"
#include "Effects/Layers/WaterSurface.h"

#include "Foundation/TimeBase.h"
#include "Support/EffectDevice.h"
#include "Support/ReliefPicture.h"
#include "Support/ShowDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr i32 SIDE = CWaterSurface::SIDE;
constexpr i32 GRID = CWaterSurface::GRID;
constexpr f32 H = 255 * 0.005f;                // the height of a relief value of 255

i32 At(i32 column, i32 row)
{
    // Heights lie row by row: column 20 of row 30 is 30 x 64 + 20 = 1940.
    return row * SIDE + column;
}

class WaterSurfaceTest : public ::testing::Test {
protected:
    static constexpr f32 FPS = 8.0f;           // frames 0.125 s apart, steps every 0.3 s

    void SetUp() override
    {
        SetFixedStep(1, FPS);
        SetFrame(0);
    }
    void TearDown() override
    {
        surface.reset();
        SetFixedStep(0, 0.0f);
        SetFrame(0);
    }

    void Make(i32 frame)
    {
        // The frame is set first because the surface counts its steps from the time of its
        // construction.
        SetFrame(frame);
        surface = std::make_unique<CWaterSurface>(&device);
        surface->CreateBuffer();
    }
    // The vertices drawn at a frame.
    const std::vector<Vertex>& Frame(i32 frame)
    {
        // The calls are cleared before the update, so device.calls holds this frame alone. The
        // result refers to the buffer itself and the next frame overwrites it, so a test that
        // compares frames takes a copy.
        SetFrame(frame);
        device.ClearCalls();
        surface->Update();
        return device.Buffer()->vertices;
    }
    std::unique_ptr<CTextMap> Map(const std::string& png)
    {
        // Needs the surface from Make. Each call overwrites the same file, which leaves an earlier
        // map intact because the picture is read in the constructor.
        dir.WriteFile("relief.png", png);
        return std::make_unique<CTextMap>(surface.get(), "relief.png");
    }

    CShowDir dir;
    CEffectDevice device;
    // Declared last and so destroyed first, while the device it was given still exists.
    std::unique_ptr<CWaterSurface> surface;
};

} // namespace

TEST(WaterStep, ASingleImpulseSpreadsChangesSignAndLosesAQuarterEachStep)
{
    // A step writes (sum of the eight neighbours x 0.25 - the height one step further back) x 0.75
    // over the older buffer. From a single H of 1.275 each neighbour gets 1.275 x 0.25 x 0.75 =
    // 0.239, and the point itself gets 0 as its neighbours were flat.
    std::vector<f32> newest(SIDE * SIDE, 0.0f), older(SIDE * SIDE, 0.0f);
    const i32 p = At(20, 30);
    newest[p] = H;

    WaterStep(newest.data(), older.data(), SIDE);      // older now holds the newest heights
    for (i32 row = 0; row < SIDE; ++row) {
        for (i32 column = 0; column < SIDE; ++column) {
            const bool neighbour = std::abs(column - 20) <= 1 && std::abs(row - 30) <= 1 && At(column, row) != p;
            ASSERT_FLOAT_EQ(older[At(column, row)], neighbour ? H * 0.25f * 0.75f : 0.0f) << column << "," << row;
        }
    }

    // The buffers swap roles, so this step overwrites newest. At p the eight neighbours give 8 x
    // 0.1875 H x 0.25 = 0.375 H, less the H still standing there: -0.625 H x 0.75 = -0.469 H.
    WaterStep(older.data(), newest.data(), SIDE);
    const f32 second = (8 * H * 0.25f * 0.75f * 0.25f - H) * 0.75f;
    EXPECT_FLOAT_EQ(newest[p], second);
    EXPECT_LT(newest[p], 0.0f) << "the wave changes sign";
}

TEST(WaterStep, EveryStepZeroesTheBorder)
{
    std::vector<f32> current(SIDE * SIDE, 1.0f), previous(SIDE * SIDE, 5.0f);
    WaterStep(current.data(), previous.data(), SIDE);
    for (i32 k = 0; k < SIDE; ++k) {
        for (i32 p : {At(k, 0), At(k, SIDE - 1), At(0, k), At(SIDE - 1, k)})
            ASSERT_EQ(previous[p], 0.0f) << p;
    }
    // This cell has five border neighbours. With their 1s counted the result is (2 - 5) x 0.75 =
    // -2.25; were the border read as 0 it would be -3.19.
    EXPECT_FLOAT_EQ(previous[At(1, 1)], (8 * 0.25f - 5.0f) * 0.75f) << "the interior reads the border of current";
}

TEST_F(WaterSurfaceTest, AFlatSurfaceSpansThePictureOnceWithBothCoordinatePairsEqual)
{
    Make(0);
    EXPECT_TRUE(device.Called("VB.Create(0,4096,23814)")) << "dynamic, 64 x 64 vertices, two triangles a cell";
    const std::vector<u16>& indices = device.Buffer()->Indices();
    EXPECT_EQ(std::vector<u16>(indices.begin(), indices.begin() + 6), (std::vector<u16>{0, 1, 64, 64, 1, 65}));
    // The last cell starts at 62 x 64 + 62 = 4030; 63 x 63 cells of six indices make the 23814
    // above.
    EXPECT_EQ(std::vector<u16>(indices.end() - 6, indices.end()), (std::vector<u16>{4030, 4031, 4094, 4094, 4031, 4095}));

    const std::vector<Vertex> vertices = Frame(1);
    EXPECT_EQ(device.calls, (std::vector<std::string>{"VB.Lock()", "VB.Unlock()", "VB.Draw(3)"}));
    for (i32 v = 0; v < SIDE * SIDE; ++v) {
        const Vertex& vertex = vertices[v];
        ASSERT_EQ(vertex.z, 0.0f) << v;
        ASSERT_EQ(vertex.nx, 0.0f) << v;
        ASSERT_EQ(vertex.ny, 0.0f) << v;
        ASSERT_FLOAT_EQ(vertex.nz, 1.0f) << v << ": toward the eye";
        ASSERT_EQ(vertex.tu2, vertex.tu) << v;
        ASSERT_EQ(vertex.tv2, vertex.tv) << v;
    }
    const Vertex& first = vertices[At(0, 0)];
    const Vertex& last = vertices[At(GRID, GRID)];
    EXPECT_FLOAT_EQ(first.x, -16.8f);
    EXPECT_FLOAT_EQ(first.y, -12.6f);
    EXPECT_FLOAT_EQ(last.x, 16.8f);
    EXPECT_FLOAT_EQ(last.y, 12.6f);
    EXPECT_EQ(first.tu, 0.0f);
    EXPECT_EQ(first.tv, 0.0f);
    EXPECT_EQ(last.tu, 1.0f);
    EXPECT_EQ(last.tv, 1.0f);
    EXPECT_FLOAT_EQ(vertices[At(GRID, 0)].tu, 1.0f) << "u follows the column";
    EXPECT_EQ(vertices[At(GRID, 0)].tv, 0.0f);
}

TEST_F(WaterSurfaceTest, AReliefRisesBetweenStepsCountedFromConstructionThenSpreads)
{
    Make(10);                                   // 1.25 s: a clock left at 0 would step at once
    const std::unique_ptr<CTextMap> map = Map(SingleDotPng(SIDE, 20, 30));
    const i32 p = At(20, 30);

    surface->SetImprint(map.get());
    EXPECT_EQ(Frame(11)[p].z, 0.0f) << "pressed in after this frame's drawing";

    // 1.5 s, no step yet: the vertex is on its way from 0 to h.
    EXPECT_FLOAT_EQ(Frame(12)[p].z, H * (0.25f / 0.3f));
    EXPECT_GT(Frame(12)[At(21, 30)].nx, 0.0f) << "the slope beside the raised vertex faces away from it";

    // 1.625 s: a step. The vertex starts back from h toward 0 (its height two
    // steps back), its neighbours rise toward h x 0.25 x 0.75.
    const std::vector<Vertex> stepped = Frame(13);
    // Frame 12 is 0.25 s after construction; frame 13, at 0.375 s, is the first past 0.3 s.
    // Blending starts over there at fraction 0, so the drawn heights are still those before the
    // step.
    EXPECT_FLOAT_EQ(stepped[p].z, H);
    EXPECT_EQ(stepped[At(21, 30)].z, 0.0f);
    const std::vector<Vertex> between = Frame(14);
    const f32 f = 0.125f / 0.3f;
    EXPECT_FLOAT_EQ(between[p].z, (1 - f) * H);
    EXPECT_FLOAT_EQ(between[At(21, 31)].z, f * H * 0.25f * 0.75f);
    EXPECT_NE(between[At(21, 31)].tu2, between[At(21, 31)].tu) << "the environment map moves over the wave";
}

TEST_F(WaterSurfaceTest, TheLastRowAndAHalfAreNeverPressedIn)
{
    Make(0);
    const std::unique_ptr<CTextMap> map = Map(ReliefPng(SIDE, SIDE, [](u32, u32) { return u8(255); }));
    surface->SetImprint(map.get());
    // This frame presses the relief in after drawing; the next shows it, 0.25 s into the 0.3 s
    // interval. No step has run yet, so the border is not zeroed.
    Frame(1);
    const std::vector<Vertex> vertices = Frame(2);
    const f32 f = 0.25f / 0.3f;
    EXPECT_FLOAT_EQ(vertices[0].z, f * H) << "the border too";
    // The relief is pressed into the first 63 x 63 = 3969 heights in memory order, not into a 63 x
    // 63 square. That is rows 0 to 61 and the first vertex of row 62; the other 127 stay flat.
    EXPECT_FLOAT_EQ(vertices[GRID * GRID - 1].z, f * H);
    for (i32 p = GRID * GRID; p < SIDE * SIDE; ++p)
        ASSERT_EQ(vertices[p].z, 0.0f) << p;
}

TEST_F(WaterSurfaceTest, ALaterImprintReplacesAPendingOneAndNullPressesNothing)
{
    Make(0);
    const std::unique_ptr<CTextMap> first = Map(SingleDotPng(SIDE, 10, 10));
    const std::unique_ptr<CTextMap> second = Map(SingleDotPng(SIDE, 40, 40));
    surface->SetImprint(first.get());
    surface->SetImprint(second.get());
    Frame(1);
    EXPECT_EQ(Frame(2)[At(10, 10)].z, 0.0f);
    EXPECT_GT(Frame(2)[At(40, 40)].z, 0.0f);

    surface->SetImprint(first.get());
    surface->SetImprint(nullptr);
    // The first call would press a pending relief in after drawing; the second, at the same time,
    // would then show it at 0.25 / 0.3 of its height.
    Frame(2);
    EXPECT_EQ(Frame(2)[At(10, 10)].z, 0.0f);
}

TEST_F(WaterSurfaceTest, TheVertexBufferGoesBackOnceReleasedOrDestroyed)
{
    Make(0);
    surface->ReleaseBuffer();
    surface->ReleaseBuffer();
    EXPECT_EQ(device.Count("DeleteVertexBuffer(1)"), 1u);
    device.ClearCalls();
    surface->Update();
    EXPECT_TRUE(device.calls.empty()) << "no buffer, no drawing";

    surface->CreateBuffer();
    surface.reset();
    EXPECT_EQ(device.Count("DeleteVertexBuffer(1)"), 1u) << "the destructor gives back what is still held";
}

TEST_F(WaterSurfaceTest, APictureOfAnySizeIsResampledOntoTheWholeGrid)
{
    Make(0);
    struct Size {
        u32 width, height;
    };
    for (const Size size : {Size{256, 128}, Size{64, 64}, Size{100, 30}, Size{1, 1}, Size{4096, 2}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        auto red = [](u32 x, u32 y) { return u8(x * 3 + y * 5); };
        const std::unique_ptr<CTextMap> map = Map(ReliefPng(size.width, size.height, red));
        const std::vector<u32>& values = map->GetMap();
        ASSERT_EQ(values.size(), size_t(SIDE * SIDE));
        // The source pixel is x * width / SIDE rounded down: for a width of 100, column 63 reads
        // pixel 98, and for a 1 x 1 picture all columns read pixel 0, so the index stays below the
        // width.
        for (u32 y = 0; y < u32(SIDE); ++y)
            for (u32 x = 0; x < u32(SIDE); ++x)
                ASSERT_EQ(values[y * SIDE + x], red(x * size.width / SIDE, y * size.height / SIDE)) << x << "," << y;
    }
}

TEST_F(WaterSurfaceTest, AReliefThatCannotBeReadRaisesItsError)
{
    Make(0);
    const std::string good = SingleDotPng(8, 1, 1);
    dir.WriteFile("text.png", "not a picture at all");
    // Half of a good picture still begins as a PNG, so it gets past the check that text.png fails
    // and breaks off in the reading.
    dir.WriteFile("cut.png", good.substr(0, good.size() / 2));
    // One pixel over the limit; the test above accepts 4096.
    dir.WriteFile("wide.png", ReliefPng(4097, 1, [](u32, u32) { return u8(1); }));
    struct Case {
        const char* file;
        const char* error;
    };
    for (const Case& c : {Case{"absent.png", "PngLoad : Cannot open File [absent.png]."},
                          Case{"text.png", "PngLoad : File [text.png] is not a valid PNG file."},
                          Case{"cut.png", "PngLoad : Error while reading PNG."},
                          Case{"wide.png", "TextMap : File [wide.png] is 4097x1 pixels, a relief takes 1 to 4096 a side."}}) {
        EXPECT_EQ(ErrorText([&] { CTextMap map(surface.get(), c.file); }), c.error);
    }
}
