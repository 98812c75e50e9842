// The render device drawing for real: opened from the enumeration in a
// window, clearing, lighting a textured triangle, and the visibility tests
// against what the depth buffer holds.
#include "Platform/DirectX/GL/GLContext.h"
#include "Platform/DirectX/GL/GLObjects.h"
#include "Render/GL/GLDeviceFixture.h"

namespace {

class GLDeviceOpenTest : public GLDeviceTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(GLDeviceOpenTest, OpensInAWindowFromTheEnumerationAndClears)
{
    ASSERT_NO_FATAL_FAILURE(Open(GetParam()));
    EXPECT_EQ(device->width, Size);
    EXPECT_EQ(device->height, Size);
    EXPECT_EQ(LogCount("Using 64x64x32 video mode."), 1u);
    // 24 bits of depth with 8 of stencil, the deepest format with stencil.
    EXPECT_TRUE(device->stencil);
    EXPECT_EQ(LogCount("Using 24 Bit ZBuffer depth."), 1u);
    EXPECT_EQ(LogCount("Using Stencil Buffer."), 1u);
    EXPECT_GE(device->GetMaxTextureSize(), 2048u);

    ClearTo(1.0f, 0.5f, 0.25f);
    const std::vector<u32> cleared = Snapshot();
    EXPECT_EQ(cleared, std::vector<u32>(Size * Size, 0xFF7F3Fu));

    // Depth only, or with the colour clear off, the picture stays.
    device->SetClearColor(0, 0, 1, 0);
    device->Clear(CLEAR_DEPTH_ONLY);
    EXPECT_EQ(Snapshot(), cleared);
    device->EnableColorClear(false);
    device->Clear(0);
    EXPECT_EQ(Snapshot(), cleared);
    device->EnableColorClear(true);
    device->Clear(CLEAR_RESTART_SCENE);
    EXPECT_EQ(Pixel(63, 0), 0x0000FFu);

    // Presenting leaves the back buffer as it was.
    ASSERT_EQ(device->EndScene(), D3D_OK);
    inScene = false;
    EXPECT_TRUE(device->Flip(0));
    EXPECT_EQ(device->GetLastResult(), DD_OK);
    EXPECT_EQ(Pixel(0, 63), 0x0000FFu);
    EXPECT_EQ(LogCount("Clear Failed"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Devices, GLDeviceOpenTest, ::testing::Values("Direct3D T&L HAL", "Direct3D HAL"),
                         [](const auto& info) { return std::string(info.index ? "HAL" : "TnLHAL"); });

// Mesa's software rasterizer offers no anisotropy, so the device filters linearly there.
TEST_F(GLDeviceTest, FiltersAnisotropicallyOnlyWhereTheRendererDoesItInHardware)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    const GLCaps& caps = CGLContext::Get()->Caps();
    const bool anisotropic = !IsSoftwareRasterizer(caps.renderer) && caps.maxAnisotropy > 1.0f;
    EXPECT_EQ(LogCount("Using Anisotropic Filtering."), anisotropic ? 1u : 0u) << caps.renderer;
}

TEST_F(GLDeviceTest, TakesTheSizeOfTheSelectedModeWhenGivenNone)
{
    ASSERT_NO_FATAL_FAILURE(Pick());
    DisplayMode* mode = SelectFirstMode(32);
    ASSERT_NE(mode, nullptr);
    ASSERT_NO_FATAL_FAILURE(Start(false, 0, 0, 0));
    EXPECT_EQ(device->width, mode->width);
    EXPECT_EQ(device->height, mode->height);
    EXPECT_EQ(LogCount("Using " + std::to_string(mode->width) + "x" + std::to_string(mode->height) + "x32 video mode."),
              1u);

    ClearTo(0.0f, 1.0f, 0.5f);
    i32 pitch = 0;
    const u8* bits = static_cast<const u8*>(device->LockBackBuffer(&pitch));
    ASSERT_NE(bits, nullptr);
    EXPECT_GE(pitch, i32(mode->width * 4));
    u32 last = 0;
    std::memcpy(&last, bits + size_t(mode->height - 1) * pitch + (mode->width - 1) * 4, 4);
    device->UnlockBackBuffer();
    EXPECT_EQ(last & 0x00FFFFFF, 0x00FF7Fu);
}

TEST_F(GLDeviceTest, FullScreenAt16BitsClearsInItsFormatAndTestsPoints)
{
    ASSERT_NO_FATAL_FAILURE(Pick());
    DisplayMode* mode = SelectFirstMode(16);
    ASSERT_NE(mode, nullptr);
    ASSERT_NO_FATAL_FAILURE(Start(true, 0, 0, 0));
    EXPECT_FALSE(device->stencil);   // a 16-bit display takes a 16-bit z-buffer
    EXPECT_EQ(device->redMask, 0xF800u);

    auto row = [&](u32 y) {
        i32 pitch = 0;
        const u8* bits = static_cast<const u8*>(device->LockBackBuffer(&pitch));
        std::vector<u16> values(mode->width);
        std::memcpy(values.data(), bits + size_t(y) * pitch, mode->width * 2);
        device->UnlockBackBuffer();
        return values;
    };
    auto pixel = [&](u32 x, u32 y) { return row(y)[x]; };
    ClearTo(1.0f, 0.5f, 0.0f);
    EXPECT_EQ(pixel(0, 0), 0xFBE0);
    EXPECT_EQ(pixel(mode->width - 1, mode->height - 1), 0xFBE0);

    Camera();
    device->SetColorOp(0, COLOROP_SELECTARG1);
    device->SetColorArg1(0, COLORARG_DIFFUSE);
    DrawQuad(-3, -3, 0, 3, 0, 0xFF0000FF);
    const std::vector<u16> middle = row(mode->height / 2);
    EXPECT_EQ(middle[mode->width / 4], 0x001F);
    EXPECT_TRUE(device->IsPointVisible(Vector3(1, 0, 0)));
    EXPECT_FALSE(device->IsPointVisible(Vector3(-1, 0, 1)));
    EXPECT_TRUE(device->IsPointVisible(Vector3(-1, 0, -1)));
    EXPECT_EQ(row(mode->height / 2), middle);   // no dot left
}

TEST_F(GLDeviceTest, LightsATexturedTriangleByItsPointLight)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    WritePng("green.png", 4, 4, [](u32, u32) { return Rgb(0x80, 0xFF, 0x80); });
    CTexture* texture = LoadTexture("green.png");
    ClearTo(0, 0, 0.25f);
    Camera();

    // 100 units straight in front: attenuation 1 / (0.01 x 100) and N.L 1.
    RenderLight light;
    light.position = Vector3(0, 0, -100);
    light.size = 1;
    light.color[0] = 0.5f;
    light.color[1] = 0.25f;
    light.color[2] = 1.0f;
    device->SetLight(0, &light);
    ASSERT_TRUE(device->LightEnable(0, true));
    const f32 material[12] = {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};   // diffuse only
    device->SetMaterial(material);
    device->SetLighting(true);
    device->SetTexture(0, texture);

    // Counter-clockwise on screen: kept by the default culling of clockwise faces.
    Vertex triangle[3];
    const f32 corners[3][2] = {{0, 1}, {-1, -1}, {1, -1}};
    for (int i = 0; i < 3; ++i) {
        triangle[i].x = corners[i][0];
        triangle[i].y = corners[i][1];
        triangle[i].nz = -1;
        triangle[i].diffuse = 0xFFFFFFFF;
        triangle[i].tu = triangle[i].tv = 0.5f;
    }
    device->Draw(PRIM_TRIANGLELIST, triangle, 3);
    const std::vector<u32> lit = Snapshot();
    ExpectColor(lit[36 * Size + 32], Rgb(0x40, 0x40, 0x80), 3, "texture x light");
    EXPECT_EQ(lit[2 * Size + 2], 0x00003Fu);
    EXPECT_EQ(lit[60 * Size + 32], 0x00003Fu);

    // Without the light nothing is left: no ambient light, no emissive material.
    device->LightEnable(0, false);
    device->Draw(PRIM_TRIANGLELIST, triangle, 3);
    ExpectColor(Pixel(32, 36), 0, 2, "unlit");

    // Wound the other way it is culled.
    ClearTo(0, 0, 0.25f);
    std::swap(triangle[1], triangle[2]);
    device->Draw(PRIM_TRIANGLELIST, triangle, 3);
    EXPECT_EQ(Pixel(32, 36), 0x00003Fu);
}

// A blue quad at z 0 over the left half of the view, written into the depth buffer.
class GLVisibilityTest : public GLDeviceTest {
protected:
    void SetUp() override
    {
        GLDeviceTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(Open());
        ClearTo(0.5f, 0.5f, 0.5f);
        Camera();
        device->SetColorOp(0, COLOROP_SELECTARG1);
        device->SetColorArg1(0, COLORARG_DIFFUSE);
        DrawQuad(-3, -3, 0, 3, 0, 0xFF0000FF);
        picture = Snapshot();
        ASSERT_EQ(picture[32 * Size + 10], 0x0000FFu);
        ASSERT_EQ(picture[32 * Size + 50], 0x7F7F7Fu);
    }

    std::vector<u32> picture;
};

TEST_F(GLVisibilityTest, APointIsVisibleUnlessTheDepthBufferHidesIt)
{
    EXPECT_TRUE(device->IsPointVisible(Vector3(1, 0, 1)));      // beside the quad
    EXPECT_FALSE(device->IsPointVisible(Vector3(-1, 0, 1)));    // behind it
    EXPECT_TRUE(device->IsPointVisible(Vector3(-1, 0, -1)));    // in front of it
    EXPECT_FALSE(device->IsPointVisible(Vector3(0, 0, -10)));   // behind the camera
    EXPECT_FALSE(device->IsPointVisible(Vector3(100, 0, 1)));   // off screen
    EXPECT_EQ(Snapshot(), picture);                             // no test dot left behind
}

TEST_F(GLVisibilityTest, PointsAreTestedTogetherAndTheirDotsTakenOut)
{
    TLVertex points[4] = {
        {1, 0, 1, 0, 0, 0, 0, 0},       // free
        {-1, 0, 1, 0, 0, 0, 0, 0},      // hidden
        {-1, 0.5f, -1, 0, 0, 0, 0, 0},  // in front of the quad
        {100, 0, 1, 0, 0, 0, 0, 0},     // off screen
    };
    u32 results[4] = {7, 7, 7, 7};
    device->ArePointsVisible(points, results, 4);
    EXPECT_EQ(results[0], 0xFFFFFFFFu);
    EXPECT_EQ(results[1], 0u);
    EXPECT_EQ(results[2], 0xFFFFFFFFu);
    EXPECT_EQ(results[3], 0u);
    EXPECT_EQ(Snapshot(), picture);
}

// The last column's pixels, the first and the last row's, through identity transforms.
TEST_F(GLVisibilityTest, PointsOnTheLastColumnAreTestedAndTakenOut)
{
    device->SetWorld(Matrix4::Identity());
    device->SetView(Matrix4::Identity());
    device->SetProjection(Matrix4::Identity());
    EXPECT_TRUE(device->IsPointVisible(Vector3(0.96875f, 1, 0.5f)));           // (63, 0)
    EXPECT_TRUE(device->IsPointVisible(Vector3(0.96875f, -0.96875f, 0.5f)));   // (63, 63)
    EXPECT_EQ(Snapshot(), picture);

    TLVertex points[2] = {{0.96875f, 1, 0.5f, 0, 0, 0, 0, 0}, {0.96875f, -0.96875f, 0.5f, 0, 0, 0, 0, 0}};
    u32 results[2] = {};
    device->ArePointsVisible(points, results, 2);
    EXPECT_EQ(points[0].sx, 63.0f);
    EXPECT_EQ(points[1].sy, 63.0f);
    EXPECT_EQ(results[0], 0xFFFFFFFFu);
    EXPECT_EQ(results[1], 0xFFFFFFFFu);
    EXPECT_EQ(Snapshot(), picture);
}

} // namespace

namespace {

// The show's own order of shutting down: textures, the device, then the window.
// Every other round keeps the window and has something else leave no context
// current on it, as destroying a window does when the next one is given its
// address.
TEST_F(GLDeviceTest, StartsAndShutsDownAgainAndAgainGivingBackAllItMade)
{
    const size_t objects = GLLiveObjectCount();
    const size_t surfaces = OpenGLBackend().LiveSurfaceCount();
    WritePng("green.png", 4, 4, [](u32, u32) { return Rgb(0, 0xFF, 0); });
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NO_FATAL_FAILURE(Open());
        EXPECT_EQ(SDL_GL_GetCurrentWindow(), window) << "GL draws for the window the device was opened on";
        ClearTo(0, 0, 1);
        Flat();
        device->SetTexture(0, LoadTexture("green.png"));
        DrawQuad(-1, -1, 0, 1, 0.5f, 0xFFFFFFFF);
        EXPECT_EQ(Pixel(8, 32), 0x00FF00u);
        EXPECT_EQ(Pixel(56, 32), 0x0000FFu);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        inScene = false;
        EXPECT_TRUE(device->Flip(0));

        textures.clear();
        device.reset();
        EXPECT_EQ(GLLiveObjectCount(), objects);
        EXPECT_EQ(OpenGLBackend().LiveSurfaceCount(), surfaces);
        if (round % 2) {
            SDL_GL_MakeCurrent(window, nullptr);
        } else {
            SDL_DestroyWindow(window);
            window = SDL_CreateWindow("render", 0, 0, Size, Size, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
            ASSERT_NE(window, nullptr);
        }
    }
}

} // namespace
