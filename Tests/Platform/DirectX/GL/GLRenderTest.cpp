// Scenes drawn on the OpenGL backend (Mesa's software renderer in the tests)
// and read back, against what Direct3D 7 computes.
#include "Platform/DirectX/GL/GLFixture.h"

#include <string>

// Each enumeration hands its callback a context pointer. The lambdas capture nothing, so they
// convert to plain function pointers, and the results travel through that pointer into a local
// vector.
TEST_F(GLTest, EnumeratesOneDriverTwoDevicesAndBothDepthsOfEveryMode)
{
    std::vector<bool> drivers;     // whether each came without a GUID
    DirectDrawEnumerateExA([](GUID* guid, LPSTR, LPSTR, LPVOID context, HMONITOR) -> BOOL {
        static_cast<std::vector<bool>*>(context)->push_back(guid == nullptr);
        return DDENUMRET_OK;
    }, &drivers, DDENUM_ATTACHEDSECONDARYDEVICES);
    // The size is asserted, not just expected, because the next line indexes the vector; the later
    // lists follow the same pattern.
    ASSERT_EQ(drivers.size(), 1u);
    EXPECT_TRUE(drivers[0]);

    std::vector<std::pair<std::string, D3DDEVICEDESC7>> devices;
    direct3D->EnumDevices([](LPSTR, LPSTR name, D3DDEVICEDESC7* caps, LPVOID context) -> HRESULT {
        static_cast<decltype(devices)*>(context)->emplace_back(name, *caps);
        return D3DENUMRET_OK;
    }, &devices);
    // The order matters as well as the count: the entry with hardware transform and lighting comes
    // first, and its capabilities are the ones examined below.
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].first, "Direct3D T&L HAL");
    EXPECT_EQ(devices[1].first, "Direct3D HAL");
    EXPECT_TRUE(devices[0].second.deviceGUID == IID_IDirect3DTnLHalDevice);
    const D3DDEVICEDESC7& caps = devices[0].second;
    EXPECT_GE(caps.dwMaxTextureWidth, 2048u);
    EXPECT_TRUE(caps.dpcTriCaps.dwRasterCaps & D3DPRASTERCAPS_FOGTABLE);
    EXPECT_TRUE(caps.dpcTriCaps.dwTextureFilterCaps & D3DPTFILTERCAPS_LINEARMIPLINEAR);
    // The two negative checks matter to a caller choosing its paths: no w-buffer is offered, and
    // textures need not be square.
    EXPECT_FALSE(caps.dpcTriCaps.dwRasterCaps & D3DPRASTERCAPS_WBUFFER);
    EXPECT_FALSE(caps.dpcTriCaps.dwTextureCaps & D3DPTEXTURECAPS_SQUAREONLY);

    std::vector<DDSURFACEDESC2> modes;
    directDraw->EnumDisplayModes(0, nullptr, &modes, [](DDSURFACEDESC2* mode, LPVOID context) -> HRESULT {
        static_cast<std::vector<DDSURFACEDESC2>*>(context)->push_back(*mode);
        return DDENUMRET_OK;
    });
    ASSERT_FALSE(modes.empty());
    size_t sixteen = 0;
    // The comparison adds 0 or 1. Half the list must be 16-bit, so a list of ten modes needs
    // exactly five such entries.
    for (const DDSURFACEDESC2& mode : modes)
        sixteen += mode.ddpfPixelFormat.dwRGBBitCount == 16;
    EXPECT_EQ(sixteen * 2, modes.size());

    std::vector<DDPIXELFORMAT> zFormats;
    direct3D->EnumZBufferFormats(IID_IDirect3DHALDevice, [](DDPIXELFORMAT* format, LPVOID context) -> HRESULT {
        static_cast<std::vector<DDPIXELFORMAT>*>(context)->push_back(*format);
        return D3DENUMRET_OK;
    }, &zFormats);
    ASSERT_EQ(zFormats.size(), 3u);
    EXPECT_TRUE(zFormats[1].dwFlags & DDPF_STENCILBUFFER);
    // The bit depth of a z-buffer format includes its stencil bits: 24 + 8 gives 32, the same
    // layout SetUp asks for.
    EXPECT_EQ(zFormats[1].dwZBufferBitDepth, 32u);

    std::vector<DDPIXELFORMAT> textureFormats;
    device->EnumTextureFormats([](DDPIXELFORMAT* format, LPVOID context) -> HRESULT {
        static_cast<std::vector<DDPIXELFORMAT>*>(context)->push_back(*format);
        return D3DENUMRET_OK;
    }, &textureFormats);
    // A lower bound, since compressed formats are listed only where the GL supports them.
    EXPECT_GE(textureFormats.size(), 6u);
}

TEST_F(GLTest, ClearsTheWholeViewportOrRectanglesWithinIt)
{
    ClearTo(0x00FF8040);
    EXPECT_EQ(Pixel(0, 0), 0xFF8040u);
    EXPECT_EQ(Pixel(63, 63), 0xFF8040u);
    // The right and bottom edges are exclusive: this covers columns 10 and 11 and rows 20 and 21.
    // The checks below sit on the last covered pixel and just past each edge.
    D3DRECT rect = {10, 20, 12, 22};
    ASSERT_EQ(device->Clear(1, &rect, D3DCLEAR_TARGET, 0x000000FF, 1.0f, 0), D3D_OK);
    EXPECT_EQ(Pixel(10, 20), 0x0000FFu);
    EXPECT_EQ(Pixel(11, 21), 0x0000FFu);
    EXPECT_EQ(Pixel(12, 21), 0xFF8040u);
    EXPECT_EQ(Pixel(11, 22), 0xFF8040u);
    // A clear that names no buffer is refused rather than taken as a successful no-op.
    EXPECT_EQ(device->Clear(0, nullptr, 0, 0, 1.0f, 0), DDERR_INVALIDPARAMS);
}

TEST_F(GLTest, QuadEdgesOnIntegerCoordinatesCoverWholePixels)
{
    // Direct3D 7 puts pixel centres on integers: a quad from 0 to 4 covers pixels 0..3.
    ClearTo(0);
    // Four corners in strip order, in screen pixels. OpenGL puts pixel centres at half
    // coordinates, so the backend has to allow for the difference or an edge row or column would
    // be gained or lost.
    GLTestTLVertex quad[4] = {
        {0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}, {4, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
        {0, 4, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}, {4, 4, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
    };
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, quad, 4, 0), D3D_OK);
    EXPECT_EQ(Pixel(0, 0), 0xFFFFFFu);
    EXPECT_EQ(Pixel(3, 3), 0xFFFFFFu);
    // One column past the right edge, then one row past the bottom edge.
    EXPECT_EQ(Pixel(4, 3), 0u);
    EXPECT_EQ(Pixel(3, 4), 0u);

    // A clip-space quad of the left half fills columns 0..31, top row first.
    ClearTo(0);
    // On 64 pixels x maps to (x + 1) * 32 and y to (1 - y) * 32, so both edges at 0 fall on 32,
    // and 31 is the last pixel covered.
    DrawQuad(-1, 0, 0, 1, 0.5f, 0xFFFF0000);    // top-left quarter
    EXPECT_EQ(Pixel(0, 0), 0xFF0000u);
    EXPECT_EQ(Pixel(31, 31), 0xFF0000u);
    EXPECT_EQ(Pixel(32, 31), 0u);
    EXPECT_EQ(Pixel(31, 32), 0u);
}

// One pair of blend factors and the colour they must give for a fixed source and destination, so
// the cases differ in the factors alone.
struct BlendCase {
    DWORD source, dest;
    DWORD expected;     // of 0x80 alpha red over 0x0000FF blue
};

TEST_F(GLTest, BlendFactorsFollowDirect3DsEquation)
{
    // ZERO with SRCCOLOR gives blue times red, which is black; DESTCOLOR with ZERO gives the same
    // product from the other side. BOTHSRCALPHA sets both factors at once, so the ZERO named as
    // its destination is ignored and the result equals the first case, about 0x80007F.
    const BlendCase cases[] = {
        {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, GLLerp(0x0000FF, 0xFF0000, 128.0f / 255.0f)},
        {D3DBLEND_ONE, D3DBLEND_ONE, 0xFF00FF},
        {D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, 0x000000},
        {D3DBLEND_BOTHSRCALPHA, D3DBLEND_ZERO, GLLerp(0x0000FF, 0xFF0000, 128.0f / 255.0f)},
        {D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, 0x000000},
        {D3DBLEND_ONE, D3DBLEND_SRCALPHASAT, 0xFF00FF},     // illegal as GL destination: taken as ONE
    };
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    for (const BlendCase& test : cases) {
        // Each case needs fresh blue below it, because its result depends on what is already
        // there. The clear also resets the depth.
        ClearTo(0x000000FF);
        device->SetRenderState(D3DRENDERSTATE_SRCBLEND, test.source);
        device->SetRenderState(D3DRENDERSTATE_DESTBLEND, test.dest);
        DrawFull(0.5f, 0x80FF0000);
        ExpectColor(Pixel(30, 30), test.expected, 2);
    }
    // With blending off the source alpha of 0x80 has no effect, so the red arrives exactly and no
    // tolerance is needed.
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
    ClearTo(0x000000FF);
    DrawFull(0.5f, 0x80FF0000);
    EXPECT_EQ(Pixel(30, 30), 0xFF0000u);
}

// A stage 0 colour operation with its two arguments. The inputs have different values in each
// channel, so a swapped argument or channel shows up.
struct StageCase {
    const char* name;
    DWORD colorOp, arg1, arg2;
    DWORD expected;     // texture 0x804020 (alpha 0x80), diffuse 0x406080, factor 0x102030
};

TEST_F(GLTest, StageOperationsCombineTextureDiffuseAndFactor)
{
    IDirectDrawSurface7* texture = SolidTexture(DxFormatA8R8G8B8(), 0x80804020);
    // The product per channel, scaled back to 0..255 and rounded: 0x80 times 0x40 is 128 * 64 /
    // 255, about 32 or 0x20. The whole product of texture and diffuse is 0x201810.
    auto mod = [](DWORD a, DWORD b) {
        DWORD out = 0;
        for (int s : {16, 8, 0})
            out |= DWORD(std::lround(((a >> s) & 0xFF) * ((b >> s) & 0xFF) / 255.0)) << s;
        return out;
    };
    // Doubling the packed product is sound only because its channels stay below 128, giving
    // 0x403020 without a carry. Add signed subtracts about half: 0x80 + 0x40 - 0x7F is 0x41.
    // Subtract clamps at zero, so only red survives: 0x80 - 0x40 is 0x40, while 0x40 - 0x60 and
    // 0x20 - 0x80 give 0.
    const StageCase cases[] = {
        {"select texture", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0x804020},
        {"select diffuse", D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0x406080},
        {"modulate", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, mod(0x804020, 0x406080)},
        {"modulate 2x", D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE, mod(0x804020, 0x406080) * 2},
        {"add", D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xC0A0A0},
        {"add signed", D3DTOP_ADDSIGNED, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0x412120},
        {"subtract", D3DTOP_SUBTRACT, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0x400000},
        {"factor", D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_DIFFUSE, 0x102030},
        {"complement", D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTA_DIFFUSE, 0x7FBFDF},
        {"alpha replicate", D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE, D3DTA_DIFFUSE, 0x808080},
        {"blend texture alpha", D3DTOP_BLENDTEXTUREALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE,
         GLLerp(0x406080, 0x804020, 128.0f / 255.0f)},
    };
    device->SetTexture(0, texture);
    // Only the colour part is looked at: the alpha stage still selects diffuse from SetUp, and
    // blending is off.
    device->SetRenderState(D3DRENDERSTATE_TEXTUREFACTOR, 0xFF102030);
    for (const StageCase& test : cases) {
        SCOPED_TRACE(test.name);
        // The operation and both arguments are set for each case, so nothing carries over from the
        // case before.
        device->SetTextureStageState(0, D3DTSS_COLOROP, test.colorOp);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, test.arg1);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, test.arg2);
        ClearTo(0);
        DrawFull(0.5f, 0xFF406080);
        ExpectColor(Pixel(20, 20), test.expected, 2);
    }
}

TEST_F(GLTest, DisabledStagesAndStagesWithoutTextures)
{
    IDirectDrawSurface7* red = SolidTexture(DxFormatX8R8G8B8(), 0x00FF0000);
    IDirectDrawSurface7* half = SolidTexture(DxFormatX8R8G8B8(), 0x00808080);
    // Stage 1 multiplies the result of stage 0, so the picture tells which stages ran: red alone
    // means one, half red means both.
    device->SetTexture(0, red);
    device->SetTexture(1, half);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);

    ClearTo(0);
    DrawFull(0.5f, 0xFFFFFFFF);
    ExpectColor(Pixel(5, 5), 0x800000);     // both stages

    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    // No clear is needed between these draws: they share the depth 0.5, and the default LESSEQUAL
    // test lets an equal depth through.
    DrawFull(0.5f, 0xFFFFFFFF);
    ExpectColor(Pixel(5, 5), 0xFF0000);     // stage 1 cut off

    // Stage 0 disabled ends the stages there: the diffuse colour, whatever stage 1 says.
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    // Stage 1 is switched on again first, and the diffuse becomes green: a red tint in the result
    // would betray a stage that still ran.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
    DrawFull(0.5f, 0xFF00FF00);
    ExpectColor(Pixel(5, 5), 0x00FF00);

    // A stage without a texture reads its texture argument as the diffuse colour.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);
    // Three different channel values, so a constant white or black standing in for the absent
    // texture would not match.
    DrawFull(0.5f, 0xFF336699);
    ExpectColor(Pixel(5, 5), 0x336699);

    // A disabled alpha operation passes the diffuse alpha on.
    device->SetTexture(0, red);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    // Alpha is not visible by itself, so blending turns it into colour: alpha 0x40 lays 64/255 of
    // the texture's red over black, giving about 0x400000.
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    ClearTo(0);
    DrawFull(0.5f, 0x40FFFFFF);
    ExpectColor(Pixel(5, 5), GLLerp(0, 0xFF0000, 64.0f / 255.0f), 2);
}

// One fog setting, with the factor it should produce. A factor of 1 leaves the object's own colour
// and 0 leaves only fog; start and end count in linear mode alone, density in the two exponential
// ones.
struct FogCase {
    DWORD mode;
    bool table;
    float start, end, density;
    float factor(float d) const
    {
        if (mode == D3DFOG_LINEAR)
            return (end - d) / (end - start);
        if (mode == D3DFOG_EXP)
            return std::exp(-density * d);
        // The exponential squared mode: density 0.15 at distance 5 gives exp(-0.5625), about 0.57.
        return std::exp(-(density * d) * (density * d));
    }
};

TEST_F(GLTest, FogBlendsTowardsTheFogColourByDirect3DsFactor)
{
    // A quad 5 units away.
    Perspective();
    // At distance 5 both linear cases come to one half, (10 - 5) / 10 and (8 - 5) / 6, and the
    // plain exponential to exp(-1), about 0.37. The second case uses vertex fog, the others table
    // fog.
    const FogCase cases[] = {
        {D3DFOG_LINEAR, true, 0.0f, 10.0f, 0.0f},
        {D3DFOG_LINEAR, false, 2.0f, 8.0f, 0.0f},
        {D3DFOG_EXP, true, 0.0f, 1.0f, 0.2f},
        {D3DFOG_EXP2, true, 0.0f, 1.0f, 0.15f},
    };
    device->SetRenderState(D3DRENDERSTATE_FOGENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_FOGCOLOR, 0x000000FF);
    for (const FogCase& test : cases) {
        // The kind not under test is set to NONE, since a mode left on by an earlier case would
        // otherwise stay active.
        device->SetRenderState(test.table ? D3DRENDERSTATE_FOGTABLEMODE : D3DRENDERSTATE_FOGVERTEXMODE, test.mode);
        device->SetRenderState(test.table ? D3DRENDERSTATE_FOGVERTEXMODE : D3DRENDERSTATE_FOGTABLEMODE, D3DFOG_NONE);
        device->SetRenderState(D3DRENDERSTATE_FOGSTART, GLFloatBits(test.start));
        device->SetRenderState(D3DRENDERSTATE_FOGEND, GLFloatBits(test.end));
        device->SetRenderState(D3DRENDERSTATE_FOGDENSITY, GLFloatBits(test.density));
        ClearTo(0);
        // Dividing by the distance turns 10 at 5 units into 2 in clip space, so the quad overfills
        // the screen and every pixel has the same depth.
        DrawQuad(-10, -10, 10, 10, 5.0f, 0xFFFF0000);
        // The fog colour is the first argument because the factor weighs the object's colour.
        ExpectColor(Pixel(32, 32), GLLerp(0x0000FF, 0xFF0000, test.factor(5.0f)), 3);
    }
    device->SetRenderState(D3DRENDERSTATE_FOGENABLE, FALSE);
    // The same quad without fog must be pure red, which shows that the mode states alone do
    // nothing once fog is disabled.
    ClearTo(0);
    DrawQuad(-10, -10, 10, 10, 5.0f, 0xFFFF0000);
    EXPECT_EQ(Pixel(32, 32), 0xFF0000u);
}

TEST_F(GLTest, PointLightWithAttenuationLightsAVertexAsDirect3DDoes)
{
    device->SetRenderState(D3DRENDERSTATE_LIGHTING, TRUE);
    // The scene's own ambient light of 0x20 per channel, which reaches the surface whichever way
    // it faces.
    device->SetRenderState(D3DRENDERSTATE_AMBIENT, 0x00202020);
    D3DMATERIAL7 material{};
    // A white material leaves the light colours unscaled, so the expected values come from the
    // light alone.
    material.diffuse = {{1.0f}, {1.0f}, {1.0f}, {1.0f}};
    material.ambient = {{1.0f}, {1.0f}, {1.0f}, {1.0f}};
    device->SetMaterial(&material);
    // The engine's point light: diffuse and ambient the colour, attenuation 0.01 linear.
    D3DLIGHT7 light{};
    light.dltType = D3DLIGHT_POINT;
    light.dcvDiffuse = {{0.8f}, {0.4f}, {0.2f}, {0.0f}};
    light.dcvAmbient = light.dcvDiffuse;
    // The quad lies at z 0.5, which puts the light 200.5 units in front of it and well inside the
    // range of 800. The corners are only one unit off the axis, so their distance is practically
    // the same.
    light.dvPosition = {0.0f, 0.0f, -200.0f};
    light.dvRange = 800.0f;
    light.dvAttenuation1 = 0.01f;
    // Lights are addressed by any index, not just the first few; 3 is used with nothing set below
    // it.
    ASSERT_EQ(device->SetLight(3, &light), D3D_OK);
    ASSERT_EQ(device->LightEnable(3, TRUE), D3D_OK);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);

    // Vertex colour white (colour vertex), facing the light straight on from 200.5 units.
    ClearTo(0);
    DrawFull(0.5f, 0xFFFFFFFF);
    // One over the linear term: 1 / 2.005, about 0.499. The constant and quadratic terms stay
    // zero.
    const float attenuation = 1.0f / (0.01f * 200.5f);
    auto channel = [&](float lightColor) {
        // The light's ambient part is weakened by distance just as its diffuse part is, while the
        // scene's ambient is not. Red is 0.125 + 0.499 * 1.6, about 0.92 or 235; green comes to
        // 134 and blue to 83.
        return std::min(1.0f, 0x20 / 255.0f + attenuation * (lightColor + lightColor));   // ambient + diffuse
    };
    const DWORD expected = (DWORD(std::lround(channel(0.8f) * 255)) << 16) | (DWORD(std::lround(channel(0.4f) * 255)) << 8) |
                           DWORD(std::lround(channel(0.2f) * 255));
    ExpectColor(Pixel(32, 32), expected, 3);

    // Turned away from the light, only the ambient parts are left.
    ClearTo(0);
    // A normal of +1 in z points away from the light, so the diffuse term drops out while the
    // light's ambient still arrives: red falls from 235 to about 134.
    DrawQuad(-1, -1, 1, 1, 0.5f, 0xFFFFFFFF, 1.0f);
    const DWORD away = (DWORD(std::lround((0x20 / 255.0f + attenuation * 0.8f) * 255)) << 16) |
                       (DWORD(std::lround((0x20 / 255.0f + attenuation * 0.4f) * 255)) << 8) |
                       DWORD(std::lround((0x20 / 255.0f + attenuation * 0.2f) * 255));
    ExpectColor(Pixel(32, 32), away, 3);

    // Nine lights at once: the ninth is refused.
    for (DWORD index = 10; index < 17; ++index)
        EXPECT_EQ(device->LightEnable(index, TRUE), D3D_OK);
    // Light 3 is still on, so lights 10 to 16 fill the limit of eight. Lights that were never set
    // can be enabled, as Direct3D 7 gives them default values.
    EXPECT_EQ(device->LightEnable(17, TRUE), DDERR_INVALIDPARAMS);
}

TEST_F(GLTest, DepthTestKeepsTheNearerSurface)
{
    ClearTo(0);
    DrawFull(0.3f, 0xFFFF0000);
    DrawFull(0.6f, 0xFF00FF00);     // behind: rejected (LESSEQUAL)
    EXPECT_EQ(Pixel(10, 10), 0xFF0000u);
    // The buffer holds 0.3 because the rejected draw wrote nothing. Reversing the test lets 0.6
    // through, and that draw stores 0.6.
    device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_GREATER);
    DrawFull(0.6f, 0xFF00FF00);
    EXPECT_EQ(Pixel(10, 10), 0x00FF00u);
    device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
    // Testing goes on while writing stops, so the 0.1 quad appears on screen but leaves no trace
    // in the depth buffer.
    device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
    DrawFull(0.1f, 0xFF0000FF);
    DrawFull(0.5f, 0xFFFFFFFF);     // the unwritten 0.1 left depth 0.6
    EXPECT_EQ(Pixel(10, 10), 0xFFFFFFu);
    // With depth off the draw at 0.9 succeeds, although it is farther than the stored 0.6.
    device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE);
    DrawFull(0.9f, 0xFF123456);
    EXPECT_EQ(Pixel(10, 10), 0x123456u);
}

TEST_F(GLTest, StencilMasksASecondDraw)
{
    ClearTo(0);
    // The stencil starts at 0 everywhere from the clear. The first draw marks a region, and the
    // later draws are let through only where the mark matches the reference.
    device->SetRenderState(D3DRENDERSTATE_STENCILENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_STENCILFUNC, D3DCMP_ALWAYS);
    device->SetRenderState(D3DRENDERSTATE_STENCILREF, 1);
    device->SetRenderState(D3DRENDERSTATE_STENCILPASS, D3DSTENCILOP_REPLACE);
    DrawQuad(-1, 0, 0, 1, 0.5f, 0xFF000080);    // the top-left quarter gets stencil 1
    // The reference is still 1, so the next draw passes only in the marked quarter and raises the
    // mark there to 2. Elsewhere the comparison fails and the stencil keeps its 0.
    device->SetRenderState(D3DRENDERSTATE_STENCILFUNC, D3DCMP_EQUAL);
    device->SetRenderState(D3DRENDERSTATE_STENCILPASS, D3DSTENCILOP_INCRSAT);
    // Takes depth out of the decision, so the stencil alone accounts for what appears.
    device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS);
    DrawFull(0.5f, 0xFFFFFF00);
    EXPECT_EQ(Pixel(10, 10), 0xFFFF00u);
    EXPECT_EQ(Pixel(50, 50), 0u);
    device->SetRenderState(D3DRENDERSTATE_STENCILREF, 2);    // incremented by the last draw
    DrawFull(0.5f, 0xFF00FFFF);
    EXPECT_EQ(Pixel(10, 10), 0x00FFFFu);
    // The fresh reference of 2 matches nothing outside the quarter, which was never incremented.
    EXPECT_EQ(Pixel(40, 10), 0u);
}

TEST_F(GLTest, CullModesTellClockwiseFromCounterClockwiseOnTheScreen)
{
    // Clockwise on the screen: top-left, top-right, bottom-left.
    GLTestTLVertex clockwise[3] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}, {60, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                                   {0, 60, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}};
    // The same winding in clip space, where y points up. Both forms are drawn because screen and
    // clip coordinates run in opposite vertical directions, and a flip handled in one path but not
    // in the other would swap the cull modes.
    GLTestVertex clockwise3D[3] = {{-1, 1, 0.5f, 0, 0, -1, 0xFFFFFFFF, 0, 0, 0, 0},
                                   {1, 1, 0.5f, 0, 0, -1, 0xFFFFFFFF, 0, 0, 0, 0},
                                   {-1, -1, 0.5f, 0, 0, -1, 0xFFFFFFFF, 0, 0, 0, 0}};
    // The Direct3D name tells which winding is removed, so CW hides these triangles.
    struct { DWORD mode; bool drawn; } cases[] = {{D3DCULL_CW, false}, {D3DCULL_CCW, true}, {D3DCULL_NONE, true}};
    for (const auto& test : cases) {
        device->SetRenderState(D3DRENDERSTATE_CULLMODE, test.mode);
        ClearTo(0);
        device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, clockwise, 3, 0);
        // Pixel (10, 10) lies well inside the triangle, whose sloping edge runs from (60, 0) to
        // (0, 60).
        EXPECT_EQ(Pixel(10, 10), test.drawn ? 0xFFFFFFu : 0u) << "pre-transformed, cull " << test.mode;
        ClearTo(0);
        device->DrawPrimitive(D3DPT_TRIANGLELIST, GLTestVertexFormat, clockwise3D, 3, 0);
        EXPECT_EQ(Pixel(10, 10), test.drawn ? 0xFFFFFFu : 0u) << "transformed, cull " << test.mode;
    }
}

TEST_F(GLTest, ViewportAndTransformsPlaceGeometry)
{
    // Fields are x, y, width, height and the depth range: the top right quarter of the target.
    D3DVIEWPORT7 view = {32, 0, 32, 32, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&view), D3D_OK);
    ClearTo(0);
    EXPECT_EQ(Pixel(0, 0), 0u);     // the clear stays inside the viewport
    device->SetViewport(&view);
    // Clip space spans the viewport, not the surface, so a full quad covers columns 32 to 63 and
    // rows 0 to 31 and nothing more.
    DrawFull(0.5f, 0xFF00FF00);
    EXPECT_EQ(Pixel(40, 10), 0x00FF00u);
    EXPECT_EQ(Pixel(10, 10), 0u);
    EXPECT_EQ(Pixel(40, 40), 0u);

    // Back to the whole surface, or the pixel positions expected below would not hold.
    view = {0, 0, Size, Size, 0.0f, 1.0f};
    device->SetViewport(&view);
    // World moves the quad right by one clip unit; view scales it by a half.
    D3DMATRIX world{}, scale{};
    world._11 = world._22 = world._33 = world._44 = 1.0f;
    // Direct3D multiplies row vectors from the left, so a translation sits in the fourth row.
    world._41 = 1.0f;
    scale._11 = scale._22 = 0.5f;
    scale._33 = scale._44 = 1.0f;
    device->SetTransform(D3DTRANSFORMSTATE_WORLD, &world);
    device->SetTransform(D3DTRANSFORMSTATE_VIEW, &scale);
    ClearTo(0);
    DrawQuad(-0.5f, -0.5f, 0.5f, 0.5f, 0.5f, 0xFFFF00FF);   // x 0.5 .. 1.5 after world, 0.25 .. 0.75 after view
    // In pixels the quad runs from (0.25 + 1) * 32 = 40 to 56. With the two matrices in the wrong
    // order it would begin at 56, and this pixel would be empty.
    EXPECT_EQ(Pixel(44, 32), 0xFF00FFu);
    EXPECT_EQ(Pixel(38, 32), 0u);
    EXPECT_EQ(Pixel(58, 32), 0u);
}

TEST_F(GLTest, RenderTargetTextureIsDrawnIntoAndThenSampled)
{
    // Being both texture and render target is what lets the same surface be drawn into now and
    // sampled later.
    IDirectDrawSurface7* target = Keep(CreateSurface(DDSCAPS_TEXTURE | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY, 32, 32));
    IDirectDrawSurface7* targetZ = Keep(CreateSurface(DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY, 32, 32,
                                                      DxZBufferFormat(32, 0x00FFFFFF, 8, 0xFF000000)));
    // The target brings its own depth buffer of matching size; the one on the back buffer stays
    // with the back buffer.
    ASSERT_EQ(target->AddAttachedSurface(targetZ), DD_OK);
    // Gives the back buffer a colour of its own, checked after the detour to show that none of the
    // drawing reached it.
    ClearTo(0x00000080);

    ASSERT_EQ(device->SetRenderTarget(target, 0), D3D_OK);
    D3DVIEWPORT7 view{};
    // Setting a render target resets the viewport to the whole of it, so 32 is expected without a
    // call to SetViewport.
    device->GetViewport(&view);
    EXPECT_EQ(view.dwWidth, 32u);
    ClearTo(0x00FF0000);
    DrawQuad(-1, 0, 0, 1, 0.5f, 0xFF00FF00);    // green top-left quarter
    DrawQuad(-1, 0, 0, 1, 0.7f, 0xFF0000FF);    // hidden by the texture's own depth
    EXPECT_EQ(Pixel(target, 2, 2) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(Pixel(target, 20, 20) & 0xFFFFFF, 0xFF0000u);

    // Also restores the 64-pixel viewport, so the later full quad covers the whole back buffer.
    ASSERT_EQ(device->SetRenderTarget(back, 0), D3D_OK);
    EXPECT_EQ(Pixel(5, 5), 0x000080u);
    device->SetTexture(0, target);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // Point sampling keeps the border between the quarters sharp, so the sampled colours can be
    // compared exactly.
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
    // The 32-pixel texture is stretched to 64: screen pixel 5 reads texel 2, inside the green
    // quarter, and pixel 50 reads texel 25, in the red part. An upside-down target would put green
    // at the bottom left.
    DrawFull(0.5f, 0xFFFFFFFF);
    EXPECT_EQ(Pixel(5, 5), 0x00FF00u);      // v = 0 is the texture's top row
    EXPECT_EQ(Pixel(50, 50), 0xFF0000u);
}

TEST_F(GLTest, KeyedStretchedBlitOfAPictureInMemoryOntoTheBackBuffer)
{
    // A 4x4 font-like picture: white with a black (transparent) column.
    IDirectDrawSurface7* picture = Keep(CreateSurface(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, 4, 4));
    Fill(picture, 0x00FFFFFF);
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof(desc);
    ASSERT_EQ(picture->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    // Pixels are four bytes, so column 1 begins at byte 4 of each row.
    for (DWORD y = 0; y < 4; ++y)
        std::memset(static_cast<BYTE*>(desc.lpSurface) + y * desc.lPitch + 4, 0, 4);   // column 1
    picture->Unlock(nullptr);
    // The key is a range from low to high; two zeros make it black alone. The top byte was filled
    // with 0 as well.
    DDCOLORKEY key = {0, 0};
    ASSERT_EQ(picture->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);

    ClearTo(0x00FF0000);
    // Four pixels become eight, so source column c lands on columns 8 + 2c and 9 + 2c, and column
    // 1 on 10 and 11. The destination ends before 16.
    RECT source = {0, 0, 4, 4}, dest = {8, 8, 16, 16};
    // Keyed pixels are skipped, so the red of the clear must show through where the black column
    // falls.
    ASSERT_EQ(back->Blt(&dest, picture, &source, DDBLT_WAIT | DDBLT_KEYSRC, nullptr), D3D_OK);
    EXPECT_EQ(Pixel(8, 8), 0xFFFFFFu);
    EXPECT_EQ(Pixel(9, 15), 0xFFFFFFu);
    EXPECT_EQ(Pixel(10, 8), 0xFF0000u);     // source column 1 stretched over 10 and 11
    EXPECT_EQ(Pixel(11, 15), 0xFF0000u);
    EXPECT_EQ(Pixel(12, 12), 0xFFFFFFu);
    EXPECT_EQ(Pixel(16, 12), 0xFF0000u);
    EXPECT_EQ(Pixel(7, 12), 0xFF0000u);

    ASSERT_EQ(back->Blt(&dest, picture, &source, DDBLT_WAIT, nullptr), D3D_OK);
    EXPECT_EQ(Pixel(10, 8), 0u);            // unkeyed: black is drawn
    // Drawing goes on as before after a blit.
    DrawFull(0.5f, 0xFF00FF00);
    EXPECT_EQ(Pixel(10, 8), 0x00FF00u);

    DDBLTFX fx{};
    fx.dwSize = sizeof(fx);
    // The fill colour is a raw pixel value in the surface's own format, and no source surface is
    // involved.
    fx.dwFillColor = 0x00123456;
    RECT fill = {0, 0, 2, 2};
    ASSERT_EQ(back->Blt(&fill, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
    EXPECT_EQ(Pixel(1, 1), 0x123456u);
    EXPECT_EQ(Pixel(2, 2), 0x00FF00u);
}

// A 16-bit pixel value and the colour it must display, so storage and appearance can be checked
// apart.
struct FormatCase {
    const char* name;
    DDPIXELFORMAT format;
    DWORD value;        // raw 16-bit value
    DWORD rgb;          // what it shows as 8-bit channels
};

TEST_F(GLTest, SixteenBitTexturesKeepTheirExactBitsAndShowTheirColours)
{
    // Narrow channels widen so that their maximum becomes 0xFF: five bits of 31 give 255, and a
    // four-bit 8 gives 0x88. Thus 0xF842 is alpha F over 0x884422. In 0x801F the top bit is alpha
    // and the low five are full blue.
    const FormatCase cases[] = {
        {"565", DxFormatR5G6B5(), 0xF81F, 0xFF00FF},
        {"565 green", DxFormatR5G6B5(), 0x07E0, 0x00FF00},
        {"555", DxFormatX1R5G5B5(), 0x7C00, 0xFF0000},
        {"1555", DxFormatA1R5G5B5(), 0x801F, 0x0000FF},
        {"4444", DxFormatA4R4G4B4(), 0xF0F0, 0x00FF00},
        {"4444 mixed", DxFormatA4R4G4B4(), 0xF842, 0x884422},
    };
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    for (const FormatCase& test : cases) {
        SCOPED_TRACE(test.name);
        IDirectDrawSurface7* texture = SolidTexture(test.format, test.value);
        // Read back before any drawing, so this covers the lock path alone.
        EXPECT_EQ(Pixel(texture, 1, 1), test.value);
        device->SetTexture(0, texture);
        ClearTo(0);
        DrawFull(0.5f, 0xFFFFFFFF);
        ExpectColor(Pixel(10, 10), test.rgb, 1);
        // The surface is read again after it has served as a texture, at another pixel.
        EXPECT_EQ(Pixel(texture, 2, 3), test.value);    // drawing leaves the bits alone
    }
}

TEST_F(GLTest, SixteenBitRenderTargetTruncatesToItsLayout)
{
    const DDPIXELFORMAT format = DxFormatR5G6B5();
    IDirectDrawSurface7* target = Keep(CreateSurface(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY,
                                                     16, 16, format));
    ASSERT_EQ(device->SetRenderTarget(target, 0), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00FF7F10, 1.0f, 0), D3D_OK);
    // In 5-6-5 the colour's channels become 31, 31 and 2, which pack to 0xFBE2.
    EXPECT_EQ(Pixel(target, 3, 3), DxPackArgb(format, 0x00FF7F10));
    // Written back on unlock and read again unchanged.
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof(desc);
    ASSERT_EQ(target->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    // The loop begins and ends with the surface locked. Pixel takes a lock of its own, so the
    // write has to be unlocked before it, and the new lock afterwards refreshes the pointer for
    // the next value.
    for (WORD value : {WORD(0x1234), WORD(0x0821), WORD(0xFFFF)}) {
        std::memcpy(desc.lpSurface, &value, 2);
        target->Unlock(nullptr);
        EXPECT_EQ(Pixel(target, 0, 0), value);
        target->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr);
    }
    // Pairs with the lock taken at the end of the last turn.
    target->Unlock(nullptr);
    device->SetRenderTarget(back, 0);
}

TEST_F(GLTest, BackBufferLockedInTheSceneForReadingAndWriting)
{
    ClearTo(0x00102030);
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof(desc);
    // Without the read-only flag the memory counts as changed, so the unlock carries it back to
    // the GL side. The scene stays open throughout.
    ASSERT_EQ(back->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    EXPECT_EQ(desc.ddpfPixelFormat.dwRGBBitCount, 32u);
    // Start of row 7, stepped in bytes by the pitch before the cast to pixels.
    auto row = reinterpret_cast<DWORD*>(static_cast<BYTE*>(desc.lpSurface) + 7 * desc.lPitch);
    EXPECT_EQ(row[5] & 0xFFFFFF, 0x102030u);
    row[5] = 0x00ABCDEF;
    ASSERT_EQ(back->Unlock(nullptr), DD_OK);
    EXPECT_EQ(Pixel(5, 7), 0xABCDEFu);
    // A read-only lock gives its writes back.
    ASSERT_EQ(back->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr), DD_OK);
    // Writes to the first pixel, which the clear left at 0x102030 and which must still read so
    // afterwards.
    static_cast<DWORD*>(desc.lpSurface)[0] = 0x00FFFFFF;
    back->Unlock(nullptr);
    EXPECT_EQ(Pixel(0, 0), 0x102030u);
    // Drawing blends over what the lock wrote.
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
    // Keeps depth out of the matter, so the blend decides the result.
    device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS);
    DrawFull(0.5f, 0xFF010101);
    // One plus one adds the colours: 0xABCDEF + 0x010101 is 0xACCEF0, possible only if the locked
    // write reached the target being blended into.
    EXPECT_EQ(Pixel(5, 7), 0xACCEF0u);
}

TEST_F(GLTest, TransformedPointChangesItsPixelOnlyWhenNotHidden)
{
    // The visibility test of the halos: a white point in front of or behind what is drawn.
    ClearTo(0);
    DrawQuad(-1, -1, 0, 1, 0.4f, 0xFF800000);   // the left half at depth 0.4
    // Both points have depth 0.6. The first lies over the quad at 0.4 and fails the test; the
    // second lies over the cleared depth of 1.0 and passes.
    GLTestTLVertex points[2] = {{10, 12, 0.6f, 1, 0x00FFFFFF, 0, 0, 0}, {50, 12, 0.6f, 1, 0x00FFFFFF, 0, 0, 0}};
    // Read before the points are drawn, as the check is for change and not for a certain colour.
    const DWORD before = Pixel(10, 12);
    ASSERT_EQ(device->DrawPrimitive(D3DPT_POINTLIST, D3DFVF_TLVERTEX, points, 2, 0), D3D_OK);
    EXPECT_EQ(Pixel(10, 12), before);       // hidden behind the quad
    EXPECT_EQ(Pixel(50, 12), 0xFFFFFFu);    // on its own pixel exactly
    // The neighbours to the right and below stay black: a point covers one pixel and is not
    // shifted by a rounding of its centre.
    EXPECT_EQ(Pixel(51, 12), 0u);
    EXPECT_EQ(Pixel(50, 13), 0u);
}

TEST_F(GLTest, VertexBuffersStaticOptimisedAndDynamicDiscarded)
{
    // Size of the description, capabilities, vertex format and number of vertices.
    D3DVERTEXBUFFERDESC desc = {sizeof(D3DVERTEXBUFFERDESC), D3DVBCAPS_WRITEONLY, GLTestVertexFormat, 4};
    IDirect3DVertexBuffer7* buffer = nullptr;
    ASSERT_EQ(direct3D->CreateVertexBuffer(&desc, &buffer, 0), D3D_OK);
    void* memory = nullptr;
    ASSERT_EQ(buffer->Lock(DDLOCK_WAIT, &memory, nullptr), D3D_OK);
    const GLTestVertex quad[4] = {{-1, 1, 0.5f, 0, 0, -1, 0xFF00FF00, 0, 0, 0, 0}, {1, 1, 0.5f, 0, 0, -1, 0xFF00FF00, 0, 0, 0, 0},
                                  {-1, -1, 0.5f, 0, 0, -1, 0xFF00FF00, 0, 0, 0, 0}, {1, -1, 0.5f, 0, 0, -1, 0xFF00FF00, 0, 0, 0, 0}};
    std::memcpy(memory, quad, sizeof(quad));
    ASSERT_EQ(buffer->Unlock(), D3D_OK);
    // Optimising is final: the data moves to a layout of the driver's choosing, so any later lock
    // is refused, while drawing goes on working.
    ASSERT_EQ(buffer->Optimize(device, 0), D3D_OK);
    EXPECT_EQ(buffer->Lock(DDLOCK_WAIT, &memory, nullptr), D3DERR_VERTEXBUFFEROPTIMIZED);

    // Two triangles sharing the edge from 1 to 2, with the same winding, cover the whole quad.
    WORD indices[6] = {0, 1, 2, 2, 1, 3};
    ClearTo(0);
    ASSERT_EQ(device->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, buffer, 0, 4, indices, 6, D3DDP_WAIT), D3D_OK);
    EXPECT_EQ(Pixel(5, 60), 0x00FF00u);
    // Index 4 lies past the four vertices named in the call, so the draw is refused before it
    // could read beyond them.
    WORD outside[3] = {0, 1, 4};
    EXPECT_EQ(device->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, buffer, 0, 4, outside, 3, 0), DDERR_INVALIDPARAMS);
    buffer->Release();

    // A second buffer is needed, as the optimised one could not be locked again. It is left
    // unoptimised.
    ASSERT_EQ(direct3D->CreateVertexBuffer(&desc, &buffer, 0), D3D_OK);
    for (DWORD color : {0xFFFF0000u, 0xFF0000FFu}) {
        // Discarding hands over memory whose old contents are undefined, so all four vertices are
        // written each time. The second turn shows that the draw uses the fresh data and not that
        // of the first.
        ASSERT_EQ(buffer->Lock(DDLOCK_DISCARDCONTENTS | DDLOCK_NOOVERWRITE | DDLOCK_WRITEONLY | DDLOCK_WAIT, &memory,
                               nullptr), D3D_OK);
        GLTestVertex fresh[4];
        std::memcpy(fresh, quad, sizeof(quad));
        for (GLTestVertex& vertex : fresh)
            vertex.diffuse = color;
        std::memcpy(memory, fresh, sizeof(fresh));
        buffer->Unlock();
        ClearTo(0);
        device->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, buffer, 0, 4, indices, 6, D3DDP_WAIT);
        // The two colours differ, so stale vertices would show up as red in the second turn.
        EXPECT_EQ(Pixel(30, 30), color & 0xFFFFFF);
    }
    buffer->Release();
}

// An indexed draw without indices draws nothing, from memory or from a vertex buffer.
TEST_F(GLTest, IndexedDrawsOfNoIndicesDrawNothing)
{
    const GLTestVertex quad[4] = {{-1, 1, 0.5f, 0, 0, -1, 0xFF00FF00, 0, 0, 0, 0}, {1, 1, 0.5f, 0, 0, -1, 0xFF00FF00, 0, 0, 0, 0},
                                  {-1, -1, 0.5f, 0, 0, -1, 0xFF00FF00, 0, 0, 0, 0}, {1, -1, 0.5f, 0, 0, -1, 0xFF00FF00, 0, 0, 0, 0}};
    ClearTo(0);
    // A null index pointer is accepted here because the count is zero. The cast is needed as the
    // interface takes vertices through a non-const pointer.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, GLTestVertexFormat, const_cast<GLTestVertex*>(quad), 4,
                                           nullptr, 0, D3DDP_WAIT), D3D_OK);
    EXPECT_EQ(Pixel(30, 30), 0u);

    // The same call from a vertex buffer, which FilledBuffer leaves for this test to release.
    IDirect3DVertexBuffer7* buffer = FilledBuffer(GLTestVertexFormat, quad, 4);
    EXPECT_EQ(device->DrawIndexedPrimitiveVB(D3DPT_TRIANGLESTRIP, buffer, 0, 4, nullptr, 0, D3DDP_WAIT), D3D_OK);
    EXPECT_EQ(Pixel(30, 30), 0u);
    buffer->Release();
}

TEST_F(GLTest, StateBlocksRecordWithoutApplyingAndReplayOnApply)
{
    // From here to EndStateBlock, state calls are collected in the block instead of reaching the
    // device.
    ASSERT_EQ(device->BeginStateBlock(), D3D_OK);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
    // Drawing is not a state, so it cannot be recorded and is refused.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, GLTestVertexFormat, nullptr, 0, 0), D3DERR_INBEGINSTATEBLOCK);
    DWORD block = 0;
    ASSERT_EQ(device->EndStateBlock(&block), D3D_OK);

    // Set after the recording has ended, so it takes effect at once and is no part of the block.
    device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS);
    ClearTo(0x000000FF);
    DrawFull(0.5f, 0xFFFF0000);
    EXPECT_EQ(Pixel(1, 1), 0xFF0000u);      // recording changed nothing
    ASSERT_EQ(device->ApplyStateBlock(block), D3D_OK);
    ClearTo(0x000000FF);
    DrawFull(0.5f, 0xFFFF0000);
    // Additive blending from the block turns red over blue into magenta; before the block was
    // applied, the same draw gave plain red.
    EXPECT_EQ(Pixel(1, 1), 0xFF00FFu);
    ASSERT_EQ(device->DeleteStateBlock(block), D3D_OK);
    // A deleted handle is reported as invalid instead of being applied silently.
    EXPECT_EQ(device->ApplyStateBlock(block), D3DERR_INVALIDSTATEBLOCK);
}

TEST_F(GLTest, MipmappedAndCompressedTexturesAreComplete)
{
    // A mipmapped texture sampled through its mip filter: levels 4x4 red, 2x2 and 1x1 likewise.
    const DDPIXELFORMAT format = DxFormatA8R8G8B8();
    IDirectDrawSurface7* texture = Keep(CreateSurface(DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX, 4, 4, &format, 3));
    IDirectDrawSurface7* level = texture;
    // The loop releases each level it leaves, the first included; this extra reference keeps the
    // one held by Keep untouched.
    level->AddRef();
    for (int i = 0; i < 3; ++i) {
        Fill(level, 0xFFFF0000);
        DDSCAPS2 caps = {DDSCAPS_TEXTURE | DDSCAPS_MIPMAP, 0, 0, 0};
        IDirectDrawSurface7* next = nullptr;
        // Fetched before the current level is released, and returned with a reference of its own.
        // After the 1x1 level there is no further one, so next stays null.
        level->GetAttachedSurface(&caps, &next);
        level->Release();
        level = next;
    }
    EXPECT_EQ(level, nullptr);
    device->SetTexture(0, texture);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_LINEAR);
    ClearTo(0);
    // A tenth of clip space is 3.2 pixels, so four texels shrink a little and the minifying filter
    // is used. A level missing from the chain would leave the texture incomplete for GL.
    DrawQuad(-1, 0.9f, -0.9f, 1, 0.5f, 0xFFFFFFFF);     // minified: 4 texels on ~3 pixels
    ExpectColor(Pixel(1, 1), 0xFF0000, 2);

    // DXT5 through a blit from an uncompressed picture, as compressed copies are made.
    DDPIXELFORMAT dxt5 = DxFourCCFormat(FOURCC_DXT5);
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof(desc);
    std::vector<DDPIXELFORMAT> formats;
    device->EnumTextureFormats([](DDPIXELFORMAT* f, LPVOID context) -> HRESULT {
        static_cast<std::vector<DDPIXELFORMAT>*>(context)->push_back(*f);
        return D3DENUMRET_OK;
    }, &formats);
    // Only the last format is examined, so this relies on compressed formats being listed at the
    // end.
    if (!DxIsCompressed(formats.back()))
        return;     // no S3TC in this GL
    IDirectDrawSurface7* picture = SolidTexture(format, 0xFF00FF00, 8);
    IDirectDrawSurface7* compressed = Keep(CreateSurface(DDSCAPS_TEXTURE, 8, 8, dxt5));
    // The blit does the compression: the source holds plain 32-bit pixels and the destination DXT5
    // blocks.
    ASSERT_EQ(compressed->Blt(nullptr, picture, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    ASSERT_EQ(compressed->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    // A block covers 4x4 pixels, so 8x8 needs two by two of them. A compressed surface reports its
    // total size here instead of a row pitch.
    EXPECT_EQ(desc.dwLinearSize, 64u);  // four 16-byte blocks
    const BYTE* block = static_cast<const BYTE*>(desc.lpSurface);
    EXPECT_EQ(block[0], 0xFF);          // alpha endpoint: opaque
    WORD color0 = 0;
    // The first eight bytes of a DXT5 block hold alpha, so the first colour endpoint starts at
    // byte 8. Full green is six set bits in the middle, 0x07E0.
    std::memcpy(&color0, block + 8, 2);
    EXPECT_EQ(color0, 0x07E0);          // green endpoint in 5-6-5
    compressed->Unlock(nullptr);
    device->SetTexture(0, compressed);
    // This texture has a single level, so the mip filter set earlier is turned off.
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_NONE);
    DrawFull(0.5f, 0xFFFFFFFF);
    ExpectColor(Pixel(30, 30), 0x00FF00, 2);
}

TEST_F(GLTest, SurfacesAreLostWhileTheFullScreenWindowIsMinimised)
{
    OpenGLBackend().WatchWindow(window);
    // The minimise event is made by hand, so the hidden window need not change. Its window ID has
    // to match the watched window for the event to count.
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SDL_GetWindowID(window);
    event.window.event = SDL_WINDOWEVENT_MINIMIZED;
    SDL_PushEvent(&event);
    // Watching ends before the queue is emptied, so the loss has to be noted by then; the flush
    // keeps the event from reaching later tests.
    OpenGLBackend().WatchWindow(nullptr);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    EXPECT_EQ(back->IsLost(), DDERR_SURFACELOST);
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof(desc);
    EXPECT_EQ(back->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DDERR_SURFACELOST);
    // With a count of zero no vertex is read, and desc serves only as a non-null pointer. The lost
    // state is reported all the same.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_POINTLIST, D3DFVF_TLVERTEX, &desc, 0, 0), DDERR_SURFACELOST);
    // Both surfaces of the target need restoring. Their contents are not recovered, so the test
    // clears before it reads.
    EXPECT_EQ(back->Restore(), DD_OK);
    EXPECT_EQ(zBuffer->Restore(), DD_OK);
    EXPECT_EQ(back->IsLost(), DD_OK);
    ClearTo(0x00010203);
    EXPECT_EQ(Pixel(0, 0), 0x010203u);
}

TEST_F(GLTest, PresentsTheBackBufferInTheWindow)
{
    // A primary surface stands for the screen, so it is created without a size.
    IDirectDrawSurface7* primary = Keep(CreateSurface(DDSCAPS_PRIMARYSURFACE, 0, 0));
    ClearTo(0x0000FF00);
    int x = 0, y = 0;
    SDL_GetWindowPosition(window, &x, &y);
    // The destination is in screen coordinates, as in DirectDraw's window mode, so the window's
    // position is added.
    RECT windowRect = {x, y, x + LONG(Size), y + LONG(Size)};
    RECT all = {0, 0, LONG(Size), LONG(Size)};
    EXPECT_EQ(primary->Blt(&windowRect, back, &all, DDBLT_WAIT, nullptr), DD_OK);
    // This primary was created without back buffers, so there is nothing to flip to; pictures
    // reach the window by a blit.
    EXPECT_EQ(primary->Flip(nullptr, 0), DDERR_NOTFLIPPABLE);
    EXPECT_EQ(Pixel(3, 3), 0x00FF00u);      // the back buffer keeps its picture
}

// The program may destroy its window while the surfaces drawn for it live on,
// as its close box does during a recording: they keep drawing and reading
// back, and presenting shows nothing.
TEST_F(GLTest, SurfacesOutliveTheWindowTheyWereDrawnFor)
{
    // Static because the resolver is a plain function pointer: its lambda cannot capture, but it
    // can reach a static local.
    static SDL_Window* alive;
    alive = window;
    // Maps a handle back to its window only while that window exists. It compares the pointer
    // without following it, so a handle to a destroyed window simply yields null.
    SetGLWindowResolver([](HWND handle) { return reinterpret_cast<SDL_Window*>(handle) == alive ? alive : nullptr; });
    IDirectDrawSurface7* primary = Keep(CreateSurface(DDSCAPS_PRIMARYSURFACE, 0, 0));
    ClearTo(0x00FF0000);
    SDL_DestroyWindow(window);
    // One assignment serves two ends: the resolver now finds no window, and TearDown will not
    // destroy it a second time.
    window = alive = nullptr;
    // Green goes over the left half only, so one check sees new drawing and the other sees what
    // was drawn before the window went.
    DrawQuad(-1, -1, 0, 1, 0.5f, 0xFF00FF00);
    EXPECT_EQ(Pixel(8, 32), 0x00FF00u);
    EXPECT_EQ(Pixel(56, 32), 0xFF0000u);
    RECT all = {0, 0, LONG(Size), LONG(Size)};
    // Presenting without a window still reports success, so a caller need not treat it as an
    // error.
    EXPECT_EQ(primary->Blt(&all, back, &all, DDBLT_WAIT, nullptr), DD_OK);
    // The resolver is global to the backend, so it is put back to keep later tests from using this
    // one's.
    SetGLWindowResolver(nullptr);
}

// Stands apart from the fixture, which sets up window mode; here the cooperative level, display
// mode and flip chain are the subject.
TEST(GLFullScreenTest, FlipChainInAnExclusiveModeFlipsWithAndWithoutVSync)
{
    if (!UseOpenGLBackend())
        GTEST_SKIP() << "no OpenGL context here";
    SDL_Window* window = SDL_CreateWindow("full", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr);
    void* object = nullptr;
    ASSERT_EQ(DirectDrawCreateEx(nullptr, &object, IID_IDirectDraw7, nullptr), DD_OK);
    auto directDraw = static_cast<IDirectDraw7*>(object);
    // Exclusive mode needs a window to take over, so a null handle is refused.
    EXPECT_EQ(directDraw->SetCooperativeLevel(nullptr, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DDERR_NOHWND);
    ASSERT_EQ(directDraw->SetCooperativeLevel(reinterpret_cast<HWND>(window),
                                              DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT | DDSCL_EXCLUSIVE | DDSCL_FPUSETUP), DD_OK);
    DDSURFACEDESC2 mode{};
    // Cancelling in the callback ends the enumeration after the first mode, which gives a size
    // that is known to be listed.
    directDraw->EnumDisplayModes(0, nullptr, &mode, [](DDSURFACEDESC2* listed, LPVOID context) -> HRESULT {
        *static_cast<DDSURFACEDESC2*>(context) = *listed;
        return DDENUMRET_CANCEL;
    });
    // One pixel wider than a listed mode, to show that the size must match an entry and is not
    // rounded to the nearest.
    EXPECT_EQ(directDraw->SetDisplayMode(mode.dwWidth + 1, mode.dwHeight, 16, 0, 0), DDERR_INVALIDMODE);
    ASSERT_EQ(directDraw->SetDisplayMode(mode.dwWidth, mode.dwHeight, 16, 0, 0), DD_OK);

    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof(desc);
    // No size is given: the chain takes that of the display mode set above, which is why the mode
    // has to come first.
    desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_VIDEOMEMORY | DDSCAPS_3DDEVICE;
    desc.dwBackBufferCount = 1;
    IDirectDrawSurface7* primary = nullptr;
    ASSERT_EQ(directDraw->CreateSurface(&desc, &primary, nullptr), DD_OK);
    DDSCAPS2 caps = {DDSCAPS_BACKBUFFER | DDSCAPS_3DDEVICE, 0, 0, 0};
    IDirectDrawSurface7* back = nullptr;
    // The back buffer was created together with the primary, but the pointer carries a reference
    // of its own, released below.
    ASSERT_EQ(primary->GetAttachedSurface(&caps, &back), DD_OK);
    DDPIXELFORMAT format{};
    format.dwSize = sizeof(format);
    back->GetPixelFormat(&format);
    // The depth follows from the 16 bits asked of SetDisplayMode; a red mask of 0xF800, the top
    // five bits, tells 5-6-5 from 5-5-5.
    EXPECT_EQ(format.dwRGBBitCount, 16u);
    EXPECT_EQ(format.dwRBitMask, 0xF800u);

    IDirect3D7* direct3D = nullptr;
    IDirect3DDevice7* device = nullptr;
    ASSERT_EQ(directDraw->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&direct3D)), S_OK);
    ASSERT_EQ(direct3D->CreateDevice(IID_IDirect3DTnLHalDevice, back, &device), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00FFFFFF, 1.0f, 0), D3D_OK);
    EXPECT_EQ(primary->Flip(nullptr, 0), DD_OK);
    EXPECT_EQ(primary->Flip(nullptr, DDFLIP_NOVSYNC), DD_OK);
    // Flipping is asked of the front of the chain; the back buffer cannot start it.
    EXPECT_EQ(back->Flip(nullptr, 0), DDERR_NOTFLIPPABLE);
    desc.dwSize = sizeof(desc);
    ASSERT_EQ(back->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr), DD_OK);
    // By DirectDraw's rules two flips in a chain of two bring the cleared buffer round to the back
    // again, so it reads white, all sixteen bits set.
    EXPECT_EQ(*static_cast<WORD*>(desc.lpSurface), 0xFFFF);
    back->Unlock(nullptr);

    device->Release();
    direct3D->Release();
    back->Release();
    primary->Release();
    // Leaves exclusive mode while the window and the DirectDraw object both still exist.
    EXPECT_EQ(directDraw->SetCooperativeLevel(reinterpret_cast<HWND>(window), DDSCL_NORMAL), DD_OK);
    directDraw->Release();
    SDL_DestroyWindow(window);
}
