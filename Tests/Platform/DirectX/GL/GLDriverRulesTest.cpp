// Where the Direct3D 7 drivers agree and OpenGL on its own would differ:
// stages without textures, pre-transformed depths past 0..1, colour keys on
// surfaces with unused bits, degenerate and vertex-given fog, clears without
// a rectangle list and the depths a z-buffer lock hands out. Read back on
// the OpenGL backend.
#include "Platform/DirectX/GL/GLFixture.h"

namespace {

class GLRulesTest : public GLTest {
protected:
    // The texture's colour, and Direct3D's default alpha operation: the texture's alpha.
    void TextureStage()
    {
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    }
    void BlendBySourceAlpha()
    {
        device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    }
    // A z-buffer value of the fixture's 24-bit depth and 8-bit stencil format.
    void ExpectDepth(DWORD x, DWORD y, float z, DWORD stencil = 0)
    {
        const DWORD value = Pixel(zBuffer, x, y);
        EXPECT_EQ(value >> 24, stencil) << x << ", " << y;
        EXPECT_NEAR(double(value & 0x00FFFFFF), double(z) * 0xFFFFFF, 2.0) << x << ", " << y;
    }
};

constexpr DWORD Depth24(float z) { return DWORD(double(z) * 0xFFFFFF + 0.5); }

TEST_F(GLRulesTest, AStageWithoutATextureReadsTheDiffuseColourAndAlpha)
{
    TextureStage();
    BlendBySourceAlpha();
    ClearTo(0);
    DrawFull(0.5f, 0x80FF8000);         // vertex alpha a half: half over black
    ExpectColor(Pixel(10, 10), GLLerp(0, 0xFF8000, 128.0f / 255.0f), 2);

    // The material's alpha when lit, the same way.
    device->SetRenderState(D3DRENDERSTATE_LIGHTING, TRUE);
    device->SetRenderState(D3DRENDERSTATE_COLORVERTEX, FALSE);
    D3DMATERIAL7 material{};
    material.diffuse = {{0.0f}, {0.0f}, {0.0f}, {0.25f}};
    material.emissive = {{0.0f}, {1.0f}, {0.0f}, {0.0f}};
    device->SetMaterial(&material);
    ClearTo(0);
    DrawFull(0.5f, 0xFFFFFFFF);
    ExpectColor(Pixel(10, 10), GLLerp(0, 0x00FF00, 0.25f), 2);

    // The texture's own colour and alpha as soon as there is one.
    device->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
    device->SetTexture(0, SolidTexture(DxFormatA8R8G8B8(), 0xFF0000FF));
    ClearTo(0);
    DrawFull(0.5f, 0x80FFFFFF);
    EXPECT_EQ(Pixel(10, 10), 0x0000FFu);
}

// A strip whose z runs from -0.5 at its top to 1.5 at its bottom.
TEST_F(GLRulesTest, PreTransformedDepthsPastZeroAndOneAreClampedNotClipped)
{
    GLTestTLVertex strip[4] = {{0, 0, -0.5f, 1, 0xFFFFFFFF, 0, 0, 0}, {Size, 0, -0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                               {0, Size, 1.5f, 1, 0xFFFFFFFF, 0, 0, 0}, {Size, Size, 1.5f, 1, 0xFFFFFFFF, 0, 0, 0}};
    device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE);
    ClearTo(0);
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, strip, 4, 0), D3D_OK);
    EXPECT_EQ(Pixel(32, 1), 0xFFFFFFu);
    EXPECT_EQ(Pixel(32, 32), 0xFFFFFFu);
    EXPECT_EQ(Pixel(32, 62), 0xFFFFFFu);

    // With the z test, each end meets the depth buffer at 0 and at 1.
    device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE);
    ClearTo(0);
    DrawFull(0.5f, 0xFF0000FF);
    for (GLTestTLVertex& vertex : strip)
        vertex.diffuse = 0xFFFF0000;
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, strip, 4, 0), D3D_OK);
    EXPECT_EQ(Pixel(32, 1), 0xFF0000u);     // in front, at 0
    EXPECT_EQ(Pixel(32, 62), 0x0000FFu);    // behind, at 1
}

TEST_F(GLRulesTest, AColourKeyOnThirtyTwoBitsComparesOnlyTheFormatsBits)
{
    // Black whatever the unused byte holds, as pictures decoded to X8R8G8B8 often have it.
    IDirectDrawSurface7* picture = Keep(CreateSurface(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, 2, 1));
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof(desc);
    ASSERT_EQ(picture->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    static_cast<DWORD*>(desc.lpSurface)[0] = 0xFF000000;
    static_cast<DWORD*>(desc.lpSurface)[1] = 0x7F00FF00;
    picture->Unlock(nullptr);
    DDCOLORKEY black = {0, 0};
    ASSERT_EQ(picture->SetColorKey(DDCKEY_SRCBLT, &black), DD_OK);

    // Onto the render target (drawn by GL) and onto a surface in memory (copied there).
    IDirectDrawSurface7* memory = Keep(CreateSurface(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, 2, 1));
    Fill(memory, 0x00FF0000);
    ClearTo(0x00FF0000);
    RECT dest = {0, 0, 2, 1};
    for (IDirectDrawSurface7* target : {back, memory}) {
        ASSERT_EQ(target->Blt(&dest, picture, nullptr, DDBLT_WAIT | DDBLT_KEYSRC, nullptr), DD_OK);
        EXPECT_EQ(Pixel(target, 0, 0) & 0xFFFFFF, 0xFF0000u) << (target == back ? "render target" : "memory");
        EXPECT_EQ(Pixel(target, 1, 0) & 0xFFFFFF, 0x00FF00u) << (target == back ? "render target" : "memory");
    }

    // Where the format has alpha, alpha is one of its bits.
    IDirectDrawSurface7* withAlpha = Keep(CreateSurface(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, 1, 1,
                                                        DxFormatA8R8G8B8()));
    Fill(withAlpha, 0xFF000000);
    ASSERT_EQ(withAlpha->SetColorKey(DDCKEY_SRCBLT, &black), DD_OK);
    RECT one = {0, 0, 1, 1};
    ASSERT_EQ(back->Blt(&one, withAlpha, nullptr, DDBLT_WAIT | DDBLT_KEYSRC, nullptr), DD_OK);
    EXPECT_EQ(Pixel(0, 0), 0u);
}

TEST_F(GLRulesTest, LinearFogWithItsStartAtItsEndIsAStepAtThatDepth)
{
    Perspective();
    device->SetRenderState(D3DRENDERSTATE_FOGENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_FOGCOLOR, 0x000000FF);
    struct Case { bool table; float at; DWORD seen; };
    const Case cases[] = {{true, 4.0f, 0x0000FF}, {true, 6.0f, 0xFF0000}, {false, 4.0f, 0x0000FF}, {false, 6.0f, 0xFF0000}};
    for (const Case& test : cases) {
        device->SetRenderState(test.table ? D3DRENDERSTATE_FOGTABLEMODE : D3DRENDERSTATE_FOGVERTEXMODE, D3DFOG_LINEAR);
        device->SetRenderState(test.table ? D3DRENDERSTATE_FOGVERTEXMODE : D3DRENDERSTATE_FOGTABLEMODE, D3DFOG_NONE);
        device->SetRenderState(D3DRENDERSTATE_FOGSTART, GLFloatBits(test.at));
        device->SetRenderState(D3DRENDERSTATE_FOGEND, GLFloatBits(test.at));
        ClearTo(0);
        DrawQuad(-10, -10, 10, 10, 5.0f, 0xFFFF0000);
        EXPECT_EQ(Pixel(32, 32), test.seen) << (test.table ? "table" : "vertex") << " fog at " << test.at;
    }
}

// The lit vertex: position, diffuse and specular, whose alpha is the fog factor.
struct FogVertex {
    float x, y, z;
    DWORD diffuse;
    DWORD specular;
};
constexpr DWORD FogVertexFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR;

TEST_F(GLRulesTest, WithoutAFogModeTheSpecularAlphaIsTheFogFactor)
{
    device->SetRenderState(D3DRENDERSTATE_FOGENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_FOGCOLOR, 0x000000FF);
    // Both fog modes are none, as at the start.
    FogVertex quad[4] = {{-1, 1, 0.5f, 0xFFFF0000, 0x40000000}, {1, 1, 0.5f, 0xFFFF0000, 0x40000000},
                         {-1, -1, 0.5f, 0xFFFF0000, 0x40000000}, {1, -1, 0.5f, 0xFFFF0000, 0x40000000}};
    const DWORD expected = GLLerp(0x0000FF, 0xFF0000, 64.0f / 255.0f);
    ClearTo(0);
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, FogVertexFormat, quad, 4, 0), D3D_OK);
    ExpectColor(Pixel(32, 32), expected, 2);

    // The same from a vertex buffer, after it was optimised.
    IDirect3DVertexBuffer7* buffer = FilledBuffer(FogVertexFormat, quad, 4);
    ASSERT_EQ(buffer->Optimize(device, 0), D3D_OK);
    WORD indices[6] = {0, 1, 2, 2, 1, 3};
    ClearTo(0);
    ASSERT_EQ(device->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, buffer, 0, 4, indices, 6, 0), D3D_OK);
    ExpectColor(Pixel(32, 32), expected, 2);
    buffer->Release();

    // A fog mode computes its own factor; no fog leaves the colour alone.
    device->SetRenderState(D3DRENDERSTATE_FOGVERTEXMODE, D3DFOG_LINEAR);
    device->SetRenderState(D3DRENDERSTATE_FOGSTART, GLFloatBits(10.0f));
    device->SetRenderState(D3DRENDERSTATE_FOGEND, GLFloatBits(20.0f));
    ClearTo(0);
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, FogVertexFormat, quad, 4, 0);
    EXPECT_EQ(Pixel(32, 32), 0xFF0000u);
    device->SetRenderState(D3DRENDERSTATE_FOGVERTEXMODE, D3DFOG_NONE);
    device->SetRenderState(D3DRENDERSTATE_FOGENABLE, FALSE);
    ClearTo(0);
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, FogVertexFormat, quad, 4, 0);
    EXPECT_EQ(Pixel(32, 32), 0xFF0000u);
}

TEST_F(GLRulesTest, AClearWithACountAndNoListClearsTheWholeViewport)
{
    ClearTo(0);
    D3DVIEWPORT7 view = {16, 16, 32, 32, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&view), D3D_OK);
    ASSERT_EQ(device->Clear(3, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00FF00FF, 0.25f, 0), D3D_OK);
    EXPECT_EQ(Pixel(16, 16), 0xFF00FFu);
    EXPECT_EQ(Pixel(47, 47), 0xFF00FFu);
    EXPECT_EQ(Pixel(15, 15), 0u);
    EXPECT_EQ(Pixel(48, 48), 0u);
    ExpectDepth(20, 20, 0.25f);
    ExpectDepth(10, 10, 1.0f);
}

TEST_F(GLRulesTest, AZBufferLockHandsOutTheStoredDepthsAndTakesWrittenOnesBack)
{
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 0.25f, 0x5A), D3D_OK);
    ExpectDepth(3, 3, 0.25f, 0x5A);
    DrawQuad(-1, -1, 0, 1, 0.125f, 0xFFFFFFFF);      // the left half nearer
    ExpectDepth(3, 3, 0.125f, 0x5A);
    ExpectDepth(60, 3, 0.25f, 0x5A);

    // Depths written through a lock are what the next draw is tested against.
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof(desc);
    ASSERT_EQ(zBuffer->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    EXPECT_EQ(desc.ddpfPixelFormat.dwZBitMask, 0x00FFFFFFu);
    for (DWORD y = 0; y < Size; ++y)
        for (DWORD x = Size / 2; x < Size; ++x)
            reinterpret_cast<DWORD*>(static_cast<BYTE*>(desc.lpSurface) + y * desc.lPitch)[x] = 0x5A000000 | Depth24(0.75f);
    ASSERT_EQ(zBuffer->Unlock(nullptr), D3D_OK);
    ExpectDepth(60, 3, 0.75f, 0x5A);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
    DrawFull(0.5f, 0xFF00FF00);
    EXPECT_EQ(Pixel(10, 10), 0u);                    // behind the 0.125 of the left half
    EXPECT_EQ(Pixel(50, 10), 0x00FF00u);             // in front of the written 0.75

    // A depth fill reaches the GL side too.
    DDBLTFX fx{};
    fx.dwSize = sizeof(fx);
    fx.dwFillDepth = Depth24(0.0f);
    ASSERT_EQ(zBuffer->Blt(nullptr, nullptr, nullptr, DDBLT_DEPTHFILL | DDBLT_WAIT, &fx), DD_OK);
    DrawFull(0.5f, 0xFFFF0000);
    EXPECT_EQ(Pixel(50, 10), 0x00FF00u);
    ExpectDepth(50, 10, 0.0f);
}

TEST_F(GLRulesTest, AZBufferLockOfARectHandsOutAndTakesBackThatRect)
{
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 0.25f, 0x5A), D3D_OK);
    DrawQuad(-1, -1, 0, 1, 0.125f, 0xFFFFFFFF);      // the left half nearer
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof(desc);
    RECT rect = {30, 4, 34, 7};
    ASSERT_EQ(zBuffer->Lock(&rect, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    const auto at = [&](LONG x, LONG y) {
        return reinterpret_cast<DWORD*>(static_cast<BYTE*>(desc.lpSurface) + (y - rect.top) * desc.lPitch) + (x - rect.left);
    };
    EXPECT_NEAR(double(*at(31, 4) & 0x00FFFFFF), 0.125 * 0xFFFFFF, 2.0);
    EXPECT_NEAR(double(*at(32, 6) & 0x00FFFFFF), 0.25 * 0xFFFFFF, 2.0);
    for (LONG y = rect.top; y < rect.bottom; ++y)
        for (LONG x = rect.left; x < rect.right; ++x)
            *at(x, y) = 0x5A000000 | Depth24(0.75f);
    ASSERT_EQ(zBuffer->Unlock(&rect), DD_OK);
    ExpectDepth(31, 5, 0.75f, 0x5A);
    ExpectDepth(29, 5, 0.125f, 0x5A);
    ExpectDepth(34, 5, 0.25f, 0x5A);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
    DrawFull(0.5f, 0xFF00FF00);
    EXPECT_EQ(Pixel(31, 5), 0x00FF00u);              // in front of the written 0.75
    EXPECT_EQ(Pixel(29, 5), 0u);
    EXPECT_EQ(Pixel(34, 5), 0u);
}

TEST_F(GLRulesTest, AFreshZBufferHoldsTheFarPlane)
{
    IDirectDrawSurface7* target = Keep(CreateSurface(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY, 8, 8));
    IDirectDrawSurface7* depths = Keep(CreateSurface(DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY, 8, 8, DxZBufferFormat(16, 0xFFFF)));
    ASSERT_EQ(target->AddAttachedSurface(depths), DD_OK);
    EXPECT_EQ(Pixel(depths, 4, 4), 0xFFFFu);          // before any drawing
    ASSERT_EQ(device->SetRenderTarget(target, 0), D3D_OK);
    DrawQuad(-1, -1, 1, 1, 0.5f, 0xFFFFFFFF);
    EXPECT_EQ(Pixel(target, 4, 4) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_NEAR(double(Pixel(depths, 4, 4)), 0x8000, 1.0);
    device->SetRenderTarget(back, 0);
}

} // namespace
