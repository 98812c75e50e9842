/*
 * Brings a Direct3D 7 render device up on a recording backend and checks the states, transforms,
 * calls and pixels it leaves behind. The scripted formats and capabilities have to be in place
 * before the device opens, because they decide what Init picks; after that Make, Select and Init,
 * or the shorter Open, start it. Results are read through D3D() for device state, Back() for back
 * buffer pixels, RecordingBackend() for calls and Logged() for messages. Clearing the recorded
 * calls just before a step keeps set-up traffic out of counts and indexes. Loops that change the
 * script reset the device after each pass, so the next case starts afresh.
 */
#include "DeviceFixture.h"

#include "Render/Texture.h"

#include <cmath>

namespace {

using Direct3D7DeviceTest = DeviceTest;

// Stencil bits count as part of the depth: Z(32, 8) has 24 z bits with mask 0x00FFFFFF, and Z(16,
// 1) has 15 with mask 0x7FFF.
DDPIXELFORMAT Z(DWORD depth, DWORD stencilBits = 0)
{
    // Shifting a 32-bit value by 32 is undefined, so Z(32) takes the full mask directly instead of
    // computing it.
    const DWORD zMask = depth - stencilBits >= 32 ? 0xFFFFFFFFu : (1u << (depth - stencilBits)) - 1;
    // The stencil mask sits directly above the z bits: 0xFF << 24 for Z(32, 8), 1 << 15 for Z(16,
    // 1), and zero without stencil.
    return DxZBufferFormat(depth, zMask, stencilBits, stencilBits ? ((1u << stencilBits) - 1) << (depth - stencilBits) : 0);
}

TEST_F(Direct3D7DeviceTest, ZBufferChoice)
{
    struct Case {
        const char* name;
        u32         displayBits;
        std::vector<DDPIXELFORMAT> formats;
        DWORD       depth;
        bool        stencil;
        // Depth without the stencil bits, which is what the log reports: 32 with 8 stencil bits
        // logs 24, 16 with 1 logs 15.
        int         loggedDepth;
    };
    // A 16-bit display takes the 16-bit format even when a stencil format is on offer. On a 32-bit
    // display stencil outranks depth, so Z(16, 1) beats Z(32); with no stencil anywhere the
    // deepest format wins. The last case shows the 16-bit preference giving way when nothing
    // matches it.
    const Case cases[] = {
        {"16-bit display ignores stencil", 16, {Z(16), Z(32, 8), Z(32)}, 16, false, 16},
        {"deepest with stencil", 32, {Z(16), Z(32, 8), Z(32)}, 32, true, 24},
        {"stencil only on a shallow format", 32, {Z(16, 1), Z(32)}, 16, true, 15},
        {"no stencil anywhere", 32, {Z(16), Z(24)}, 24, false, 24},
        {"16-bit display without a 16-bit format", 16, {Z(32, 8)}, 32, true, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script().zBufferFormats = c.formats;
        // A windowed Init refuses a mode whose depth differs from the desktop's, so the desktop
        // follows the display depth of the case.
        Script().desktop.bitsPerPixel = c.displayBits;
        // A "Using Stencil Buffer." line left from an earlier case would break the check that the
        // fourth case logs none.
        LoggedLines().clear();
        Make();
        Select(0, 640, 480, c.displayBits);
        device->Init(Window(), false, 0, 0, 0);
        const DDPIXELFORMAT& format = AsRecording(device->GetZBuffer())->Format();
        EXPECT_EQ(format.dwZBufferBitDepth, c.depth);
        EXPECT_EQ(device->stencil, c.stencil);
        EXPECT_EQ((format.dwFlags & DDPF_STENCILBUFFER) != 0, c.stencil);
        EXPECT_TRUE(Logged("Using " + std::to_string(c.loggedDepth) + " Bit ZBuffer depth."));
        EXPECT_EQ(Logged("Using Stencil Buffer."), c.stencil);
        device.reset();
    }
    // With no formats at all Init has to fail, and its message carries the DirectDraw text for
    // DDERR_NOZBUFFERHW.
    Script().zBufferFormats.clear();
    Script().desktop.bitsPerPixel = 32;
    Make();
    Select(0, 640, 480, 32);
    EXPECT_EQ(ErrorOf([&] { device->Init(Window(), false, 0, 0, 0); }),
              std::string("Can't initialise ZBuffer. [") + CDirectDrawDevice::DDErrorText(DDERR_NOZBUFFERHW) + "]");
}

TEST_F(Direct3D7DeviceTest, CapabilitiesAreLoggedAndKept)
{
    Make();
    Select(0, 640, 480, 32);
    device->Init(Window(), false, 0, 0, 0);
    // Comparing the whole log fixes the order of the lines, the empty one included, and rules out
    // extra lines.
    const std::vector<std::string> expected = {
        "Using 640x480x32 video mode.", "----------------------------------------", "Used capabilities :", "",
        "Using Fog Table.", "Using Fog Vertex.", "Can use non-square textures.", "Using Trilinear MipMap.",
        "Using 24 Bit ZBuffer depth.", "Using Stencil Buffer."};
    EXPECT_EQ(LoggedLines(), expected);
    EXPECT_EQ(device->GetMaxTextureSize(), 2048u);
    EXPECT_EQ(device->GetMinTextureSize(), 1u);
    EXPECT_TRUE(device->hardwareRasterisation);
    EXPECT_EQ(device->pixelDepth, 32u);
    // Height over width: 480 / 640 = 0.75. The camera projection scales x by this factor.
    EXPECT_FLOAT_EQ(device->aspect, 0.75f);
    EXPECT_STREQ(device->GetDescription(), "Direct 3D v7.0 Module for Kelda! Library");
    // From here on the values are the defaults that Init leaves in the device; no state setter has
    // been called in this test.
    EXPECT_EQ(D3D()->RenderState(D3DRENDERSTATE_CULLMODE), D3DCULL_CW);
    EXPECT_EQ(D3D()->RenderState(D3DRENDERSTATE_DESTBLEND), D3DBLEND_ONE);
    EXPECT_EQ(D3D()->StageState(0, D3DTSS_COLOROP), D3DTOP_MODULATE);
    // The second stage reads the second set of texture coordinates.
    EXPECT_EQ(D3D()->StageState(1, D3DTSS_TEXCOORDINDEX), 1u);
    EXPECT_EQ(D3D()->Viewport().dwWidth, 640u);
}

TEST_F(Direct3D7DeviceTest, AnisotropyAndWBufferCapabilities)
{
    // A reference into the script, so the edits below are seen when Open queries the device.
    D3DDEVICEDESC7& caps = Script().drivers[0].devices[0].caps;
    caps.dwMaxAnisotropy = 8;
    caps.dpcTriCaps.dwRasterCaps |= D3DPRASTERCAPS_WBUFFER;
    Open();
    // With the W-buffer capability, enabling depth selects D3DZB_USEW; the default capabilities
    // give D3DZB_TRUE for the same call.
    device->SetZEnable(true);
    EXPECT_EQ(D3D()->RenderState(D3DRENDERSTATE_ZENABLE), D3DZB_USEW);
    // Both stages get anisotropic minification and the full reported maximum while opening, before
    // any filter call.
    for (DWORD stage = 0; stage < 2; ++stage) {
        EXPECT_EQ(D3D()->StageState(stage, D3DTSS_MINFILTER), D3DTFN_ANISOTROPIC);
        EXPECT_EQ(D3D()->StageState(stage, D3DTSS_MAXANISOTROPY), 8u);
    }
    // Turning filtering on picks the anisotropic magnification filter here, where the default
    // capabilities give D3DTFG_LINEAR.
    device->SetTextureFilter(1, true);
    EXPECT_EQ(D3D()->StageState(1, D3DTSS_MAGFILTER), D3DTFG_ANISOTROPIC);
}

TEST_F(Direct3D7DeviceTest, ClearFlags)
{
    struct Case {
        bool  colorClear;
        u32   flags;
        bool  stencilFormat;
        DWORD expected;
        bool  restartsScene;
    };
    // Bit 0 of the flags leaves the colour target alone and bit 1 wraps the clear in a scene
    // restart, so 3 clears depth only, between EndScene and BeginScene. Stencil joins in when the
    // chosen format has it. In the last row colour clearing is switched off on the device, which
    // drops the target even with flags 0.
    const Case cases[] = {
        {true, 0, true, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, false},
        {true, 1, true, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, false},
        {true, 2, false, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, true},
        {true, 3, false, D3DCLEAR_ZBUFFER, true},
        {false, 0, false, D3DCLEAR_ZBUFFER, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.flags));
        // Swapping the z-buffer format is how a case turns stencil on or off, since Init derives
        // the stencil setting from the format it chose.
        Script().zBufferFormats = {c.stencilFormat ? Z(32, 8) : Z(24)};
        Open();
        device->EnableColorClear(c.colorClear);
        device->BeginScene();
        // Methods() has to hold nothing but the calls made by Clear itself, without the BeginScene
        // above.
        RecordingBackend().ClearCalls();
        EXPECT_TRUE(device->Clear(c.flags));
        const std::vector<std::string> scene = {"EndScene", "Clear", "BeginScene"};
        EXPECT_EQ(Methods(), c.restartsScene ? scene : std::vector<std::string>{"Clear"});
        // The third argument of IDirect3DDevice7::Clear is the flag word.
        EXPECT_EQ(RecordingBackend().CallsOf("Clear")[0].args[2], c.expected);
        // The caller's scene is open again afterwards whether or not it was interrupted.
        EXPECT_TRUE(D3D()->InScene());
        device.reset();
    }
}

TEST_F(Direct3D7DeviceTest, ClearColourAndFailedClear)
{
    Open();
    device->EnableColorClear(true);
    device->SetClearColor(1, 1, 1, 0.5f);
    // The alpha of 0.5 is dropped: the stored colour has zero in its top byte.
    EXPECT_EQ(device->GetClearColor(), 0x00FFFFFFu);
    device->Clear(0);
    EXPECT_EQ(Back()->ReadPixel(3, 3) & 0x00FFFFFF, 0x00FFFFFFu);
    // The last argument says which matching call fails, counted from here, so the successful clear
    // above doesn't use it up.
    RecordingBackend().InjectResult("IDirect3DDevice7::Clear", D3DERR_STENCILBUFFER_NOTPRESENT, 1);
    // A failing clear is reported in the log and raises no error.
    device->Clear(0);
    EXPECT_TRUE(Logged("Clear Failed"));
}

TEST_F(Direct3D7DeviceTest, StateOperationsTranslateEngineValues)
{
    Open();
    CRenderDevice& d = *device;
    struct StageCase {
        std::function<void()> call;
        D3DTEXTURESTAGESTATETYPE state;
        DWORD expected;
    };
    // Each row is called and read back before the next, so rows may reuse a state, as the two
    // SetAlphaOp rows do. The engine numbers colour and alpha values separately: colour argument 1
    // is D3DTA_CURRENT but alpha argument 1 is D3DTA_TEXTURE, and operation 1 modulates colour but
    // selects the first argument for alpha. Reordering an engine enum without its table would show
    // up here.
    const StageCase stageCases[] = {
        {[&] { d.SetColorOp(0, ColorOp(1)); }, D3DTSS_COLOROP, D3DTOP_MODULATE},
        {[&] { d.SetAlphaOp(0, AlphaOp(1)); }, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1},
        {[&] { d.SetAlphaOp(0, AlphaOp(0)); }, D3DTSS_ALPHAOP, D3DTOP_DISABLE},
        {[&] { d.SetColorOp(0, ColorOp(3)); }, D3DTSS_COLOROP, D3DTOP_ADDSIGNED},
        {[&] { d.SetColorArg1(0, ColorArg(1)); }, D3DTSS_COLORARG1, D3DTA_CURRENT},
        {[&] { d.SetAlphaArg1(0, AlphaArg(1)); }, D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
        {[&] { d.SetColorArg2(0, ColorArg(3)); }, D3DTSS_COLORARG2, D3DTA_DIFFUSE},
        {[&] { d.SetAlphaArg2(0, AlphaArg(2)); }, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE},
        {[&] { d.SetMipFilter(0, true); }, D3DTSS_MIPFILTER, D3DTFP_LINEAR},
        {[&] { d.SetMipFilter(0, false); }, D3DTSS_MIPFILTER, D3DTFP_NONE},
        {[&] { d.SetTextureFilter(0, false); }, D3DTSS_MINFILTER, D3DTFN_POINT},
        {[&] { d.SetTextureFilter(0, true); }, D3DTSS_MAGFILTER, D3DTFG_LINEAR},
    };
    for (const StageCase& c : stageCases) {
        c.call();
        EXPECT_EQ(D3D()->StageState(0, c.state), c.expected) << "stage state " << c.state;
    }
    struct RenderCase {
        std::function<void()> call;
        D3DRENDERSTATETYPE state;
        DWORD expected;
    };
    // Colours are packed with full alpha and truncated components: ambient (1, 0.5, 0) gives 0.5 *
    // 255 = 127.5, cut to 0x7F, hence 0xFFFF7F00. SetLighting is checked through
    // D3DRENDERSTATE_COLORVERTEX, which is TRUE once lighting is off. Stencil reference and masks
    // pass through untranslated.
    const RenderCase renderCases[] = {
        {[&] { d.SetSrcBlend(BlendFactor(10)); }, D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHASAT},
        {[&] { d.SetDestBlend(BlendFactor(5)); }, D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA},
        {[&] { d.SetCullMode(CullMode(2)); }, D3DRENDERSTATE_CULLMODE, D3DCULL_CCW},
        {[&] { d.SetCullMode(CullMode(0)); }, D3DRENDERSTATE_CULLMODE, D3DCULL_NONE},
        {[&] { d.SetZFunc(CompareFunc(7)); }, D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS},
        {[&] { d.SetStencilFunc(CompareFunc(0)); }, D3DRENDERSTATE_STENCILFUNC, D3DCMP_NEVER},
        {[&] { d.SetStencilPass(StencilOp(7)); }, D3DRENDERSTATE_STENCILPASS, D3DSTENCILOP_DECR},
        {[&] { d.SetStencilFail(StencilOp(3)); }, D3DRENDERSTATE_STENCILFAIL, D3DSTENCILOP_INCRSAT},
        {[&] { d.SetStencilZFail(StencilOp(0)); }, D3DRENDERSTATE_STENCILZFAIL, D3DSTENCILOP_KEEP},
        {[&] { d.SetStencilRef(0x55); }, D3DRENDERSTATE_STENCILREF, 0x55},
        {[&] { d.SetStencilMask(0xF0); }, D3DRENDERSTATE_STENCILMASK, 0xF0},
        {[&] { d.SetStencilWriteMask(0x0F); }, D3DRENDERSTATE_STENCILWRITEMASK, 0x0F},
        {[&] { d.SetStencilEnable(true); }, D3DRENDERSTATE_STENCILENABLE, TRUE},
        {[&] { d.SetAntialias(true); }, D3DRENDERSTATE_ANTIALIAS, D3DANTIALIAS_SORTINDEPENDENT},
        {[&] { d.SetAlphaBlendEnable(true); }, D3DRENDERSTATE_ALPHABLENDENABLE, TRUE},
        {[&] { d.SetZWriteEnable(false); }, D3DRENDERSTATE_ZWRITEENABLE, FALSE},
        {[&] { d.SetZEnable(true); }, D3DRENDERSTATE_ZENABLE, D3DZB_TRUE},
        {[&] { d.SetZEnable(false); }, D3DRENDERSTATE_ZENABLE, D3DZB_FALSE},
        {[&] { d.SetFogEnable(true); }, D3DRENDERSTATE_FOGENABLE, TRUE},
        {[&] { d.SetLighting(false); }, D3DRENDERSTATE_COLORVERTEX, TRUE},
        {[&] { d.SetAmbient(1, 0.5f, 0); }, D3DRENDERSTATE_AMBIENT, 0xFFFF7F00},
        {[&] { d.SetFogColor(0, 0, 1); }, D3DRENDERSTATE_FOGCOLOR, 0xFF0000FF},
    };
    for (const RenderCase& c : renderCases) {
        c.call();
        EXPECT_EQ(D3D()->RenderState(c.state), c.expected) << "render state " << c.state;
    }
    // SetFogEnable also keeps the setting in the device object, not just in the render state.
    EXPECT_TRUE(d.fogEnabled);
    EXPECT_EQ(d.PassValue(0x00123456), 0x00123456u);

    // A value outside its table changes nothing and says so.
    RecordingBackend().ClearCalls();
    // The tests above accept 3 for a colour operation and 10 for a blend factor, so 4 and 11 are
    // the first values past the end.
    d.SetColorOp(0, ColorOp(4));
    d.SetSrcBlend(BlendFactor(11));
    d.Draw(PrimitiveType(6), nullptr, 0);
    // The range check comes before the backend is reached, so not even a partial call is recorded.
    // That also keeps the null vertex pointer of the draw from being passed on.
    EXPECT_EQ(RecordingBackend().Calls().size(), 0u);
    EXPECT_TRUE(Logged("SetColorOp : value 4 out of range."));
}

TEST_F(Direct3D7DeviceTest, MaterialDrawsAndStateBlocks)
{
    Open();
    // Each value is its index plus one, which exposes the layout: diffuse takes 1 to 3, ambient 4
    // to 6, emissive 7 to 9 and specular 10 to 12. A swapped group or component would show the
    // wrong number.
    const f32 material[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    device->SetMaterial(material);
    const D3DMATERIAL7& m = D3D()->Material();
    EXPECT_EQ(m.diffuse.b, 3);
    EXPECT_EQ(m.ambient.r, 4);
    EXPECT_EQ(m.emissive.g, 8);
    EXPECT_EQ(m.specular.b, 12);
    // The twelve floats hold neither alpha nor power, so these two are filled in by SetMaterial.
    EXPECT_EQ(m.diffuse.a, 0);
    EXPECT_EQ(m.power, 1.0f);

    std::vector<Vertex> vertices(3);
    std::vector<u16> indices = {0, 1, 2};
    device->BeginScene();
    RecordingBackend().ClearCalls();
    device->Draw(PRIM_TRIANGLELIST, vertices.data(), 3);
    device->DrawIndexed(PRIM_TRIANGLESTRIP, &vertices, &indices);
    // Null vectors still lead to a draw call, with both counts zero, instead of being dereferenced
    // or skipped.
    device->DrawIndexed(PRIM_LINELIST, nullptr, nullptr);
    const auto draws = RecordingBackend().CallsOf("DrawPrimitive");
    ASSERT_EQ(draws.size(), 1u);
    // The pointer has to be the caller's own array: the vertices reach the backend without an
    // intermediate copy.
    EXPECT_EQ(draws[0].args, (std::vector<u64>{D3DPT_TRIANGLELIST, 0x252, DxArg(vertices.data()), 3, D3DDP_WAIT}));
    const auto indexed = RecordingBackend().CallsOf("DrawIndexedPrimitive");
    ASSERT_EQ(indexed.size(), 2u);
    EXPECT_EQ(indexed[0].args[0], D3DPT_TRIANGLESTRIP);
    // Argument 5 is the index count and argument 3 the vertex count.
    EXPECT_EQ(indexed[0].args[5], 3u);
    EXPECT_EQ(indexed[1].args[3], 0u);
    EXPECT_EQ(indexed[1].args[5], 0u);

    EXPECT_EQ(device->BeginStateBlock(), D3D_OK);
    // This call lands in the open block, so the device keeps D3DCULL_CW until the block is
    // applied.
    device->SetCullMode(CULL_NONE);
    u32 handle = 0;
    EXPECT_EQ(device->EndStateBlock(&handle), D3D_OK);
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(D3D()->RenderState(D3DRENDERSTATE_CULLMODE), D3DCULL_CW);   // recorded, not applied
    device->ApplyStateBlock(handle);
    EXPECT_EQ(D3D()->RenderState(D3DRENDERSTATE_CULLMODE), D3DCULL_NONE);
    device->DeleteStateBlock(handle);
    EXPECT_EQ(D3D()->StateBlockCount(), 0u);
}

TEST_F(Direct3D7DeviceTest, StartCameraProjection)
{
    Make();
    Select(0, 800, 600, 32);
    device->Init(Window(), false, 0, 0, 0);
    // From z = -5 looking at the origin, the view matrix has to move the world 5 units forward
    // along z.
    device->SetCameraPosition(Vector4(0, 0, -5, 0));
    device->SetCameraTarget(Vector4(0, 0, 0, 0));
    device->SetFov(0.7853982f);
    device->SetNearPlane(1.0f);
    device->SetFarPlane(4000.0f);
    device->SetRoll(0);
    device->ApplyCamera();
    const Matrix4& p = device->projection;
    // The y scale is the cotangent of half the field of view: 1 / tan(22.5 degrees) = 2.4142. The
    // x scale is that times the aspect, 2.4142 * 600 / 800 = 1.8107.
    EXPECT_NEAR(p.m[1][1], 2.4142135f, 1e-5);
    EXPECT_NEAR(p.m[0][0], 1.8106601f, 1e-5);
    // Far over far minus near, 4000 / 3999 = 1.00025; the negative of this times the near plane of
    // 1 is the z offset in m[3][2].
    EXPECT_NEAR(p.m[2][2], 1.0002501f, 1e-6);
    EXPECT_EQ(p.m[2][3], 1.0f);
    EXPECT_NEAR(p.m[3][2], -1.0002501f, 1e-6);
    EXPECT_EQ(p.m[3][3], 1.0f);                 // w = z + 1
    // The matrix kept in the device and the one handed to Direct3D have to agree.
    EXPECT_EQ(D3D()->Transform(D3DTRANSFORMSTATE_PROJECTION)._11, p.m[0][0]);
    EXPECT_EQ(device->view.m[3][2], 5.0f);
    EXPECT_EQ(D3D()->Transform(D3DTRANSFORMSTATE_VIEW)._43, 5.0f);

    // Near = far keeps the projection but still applies the new view.
    device->SetFarPlane(1.0f);
    device->SetCameraPosition(Vector4(0, 0, -7, 0));
    device->ApplyCamera();
    // The depth scale divides by far minus near, which is now 0, so the earlier value has to
    // survive. The view is independent of that and moves from 5 to 7.
    EXPECT_NEAR(device->projection.m[2][2], 1.0002501f, 1e-6);
    EXPECT_EQ(D3D()->Transform(D3DTRANSFORMSTATE_VIEW)._43, 7.0f);
}

TEST_F(Direct3D7DeviceTest, OrthoSetsWorldViewThenProjection)
{
    Open();
    device->SetWorld(Matrix4());
    // SetWorld sends a transform of its own, which would otherwise be counted among the three
    // expected below.
    RecordingBackend().ClearCalls();
    device->SetOrtho(1, 1, 1, -1);
    const auto sets = RecordingBackend().CallsOf("SetTransform");
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_EQ(sets[0].args[0], D3DTRANSFORMSTATE_WORLD);
    EXPECT_EQ(sets[1].args[0], D3DTRANSFORMSTATE_VIEW);
    EXPECT_EQ(sets[2].args[0], D3DTRANSFORMSTATE_PROJECTION);
    const Matrix4& p = device->projection;
    // Width and height of 1 give 2 / 1 = 2. The last two arguments, 1 and -1, give a depth scale
    // of 1 / (-1 - 1) = -0.5 and an offset of 0.5, so z = 1 maps to 0 and z = -1 to 1.
    EXPECT_EQ(p.m[0][0], 2.0f);
    EXPECT_EQ(p.m[1][1], 2.0f);
    EXPECT_EQ(p.m[2][2], -0.5f);
    EXPECT_EQ(p.m[3][2], 0.5f);
    // SetOrtho replaces the world matrix as well, so callers have to set theirs again afterwards.
    EXPECT_EQ(device->world.m[0][0], 1.0f);

    // The corners of the unit quad land on the viewport's corners; z = 1 is depth 0.
    TLVertex corners[2] = {{-0.5f, 0.5f, 1, 0, 0, 0, 0, 0}, {0.498f, -0.498f, -1, 0, 0, 0, 0, 0}};
    // The second corner uses 0.498 because 0.5 would land on 640, one past the last column.
    // Doubled it is 0.996, giving 1.996 * 320 = 638.72, rounded to 639, and 1.996 * 240 = 479.04,
    // rounded to 479.
    EXPECT_EQ(device->ProjectPoints(corners, &p, 2), 0);
    EXPECT_EQ(corners[0].sx, 0.0f);
    EXPECT_EQ(corners[0].sy, 0.0f);
    EXPECT_EQ(corners[0].sz, 0.0f);
    EXPECT_EQ(corners[1].sx, 639.0f);
    EXPECT_EQ(corners[1].sy, 479.0f);
    EXPECT_EQ(corners[1].sz, 1.0f);
}

TEST_F(Direct3D7DeviceTest, ProjectPointsRoundsHalfToEvenAndMarksOffScreenPoints)
{
    Make();
    Select(0, 640, 480, 32);
    // An 8 by 8 viewport makes the halfway cases exact in binary, so rounding is tested without
    // floating-point noise.
    device->Init(Window(), false, 8, 8, 32);
    const Matrix4 identity = Matrix4::Identity();
    struct Case {
        f32  x;
        f32  y;
        bool onScreen;
        f32  sx;
        f32  sy;
    };
    // With W = H = 8: sx = (x + 1) * 4, sy = (1 - y) * 4.
    const Case cases[] = {
        {-0.875f, 0.875f, true, 0, 0},      // 0.5 -> 0
        {-0.625f, 0.625f, true, 2, 2},      // 1.5 -> 2
        {-0.375f, 0.375f, true, 2, 2},      // 2.5 -> 2
        {0.625f, -0.625f, true, 6, 6},      // 6.5 -> 6
        {0.875f, 0, false, 0, 0},           // 7.5 -> 8, outside
        {-1.0625f, 0, false, 0, 0},         // -0.25 -> -0, outside
        {0, -0.875f, false, 0, 0},          // sy 7.5 -> 8, outside
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        TLVertex one = {c.x, c.y, 0.5f, 0, 0, 0, 0, 0};
        // A lone point reports being off screen through the return value. With two or more the
        // call returns 0 and marks the off-screen ones instead, so each case is run both ways.
        const HRESULT single = device->ProjectPoints(&one, &identity, 1);
        // The second point sits in the centre, (0 + 1) * 4 = 4, and shows that a rejected
        // neighbour doesn't stop the rest from being projected.
        TLVertex two[2] = {{c.x, c.y, 0.5f, 0, 0, 0, 0, 0}, {0, 0, 0.5f, 0, 0, 0, 0, 0}};
        EXPECT_EQ(device->ProjectPoints(two, &identity, 2), 0);
        EXPECT_EQ(single, c.onScreen ? 0 : E_FAIL);
        if (c.onScreen) {
            EXPECT_EQ(one.sx, c.sx);
            EXPECT_EQ(one.sy, c.sy);
            EXPECT_EQ(one.sz, 0.5f);
            EXPECT_EQ(one.rhw, 1.0f);
            // Projected points come out white with zero alpha, ready to be drawn as test points.
            EXPECT_EQ(one.diffuse, 0x00FFFFFFu);
        } else {
            // An sx of -1 is the mark of an off-screen point in a batch.
            EXPECT_EQ(two[0].sx, -1.0f);
        }
        EXPECT_EQ(two[1].sx, 4.0f);
        EXPECT_EQ(two[1].diffuse, 0x00FFFFFFu);
    }

    // Behind the camera: w <= 0 is off screen whatever x and y give.
    Matrix4 perspective = Matrix4::Identity();
    // These two entries make w equal to z, so z = -1 gives w = -1. Dividing by it would put x and
    // y at -0.1, well inside the viewport, so only the sign of w can reject the point.
    perspective.m[2][3] = 1;
    perspective.m[3][3] = 0;
    TLVertex behind = {0.1f, 0.1f, -1.0f, 0, 0, 0, 0, 0};
    EXPECT_EQ(device->ProjectPoints(&behind, &perspective, 1), E_FAIL);
    // An empty batch succeeds.
    TLVertex none = {};
    EXPECT_EQ(device->ProjectPoints(&none, &identity, 0), 0);
}

// Visibility is judged by drawing test points and looking at the pixels. With identity transforms
// a point's coordinates are already viewport coordinates, so (0, 0) lands on pixel (320, 240) of
// the 640 by 480 back buffer and depth is z itself.
class VisibilityTest : public DeviceTest {
protected:
    void OpenIdentity(u32 bits)
    {
        Script().desktop.bitsPerPixel = bits;
        Open(false, bits);
        device->EnableColorClear(true);
        device->SetClearColor(0, 0, 0, 0);
        device->SetWorld(Matrix4::Identity());
        device->SetView(Matrix4::Identity());
        device->SetProjection(Matrix4::Identity());
        device->BeginScene();
        // Clears colour to black and resets depth, so an unoccluded point passes the depth test
        // and a restored pixel reads 0. The scene stays open for the test body.
        device->Clear(0);
    }

    // A nearer point already drawn where (0, 0) lands.
    void Occlude()
    {
        // Depth 0.2 lies in front of the 0.5 used by the tested points. The colour is neither
        // black nor white, so a test can tell this pixel from the background and from a test
        // point.
        D3DTLVERTEX point = {320, 240, 0.2f, 1, 0xFF102030, 0, 0, 0};
        device->GetD3DDevice()->DrawPrimitive(D3DPT_POINTLIST, D3DFVF_TLVERTEX, &point, 1, 0);
    }
};

TEST_F(VisibilityTest, IsPointVisibleRestoresThePixelAndTheStates)
{
    OpenIdentity(16);
    // Switched on beforehand, so the check below proves the state is put back and not just left at
    // a default.
    device->SetFogEnable(true);
    const DWORD before = Back()->ReadPixel(320, 240);
    EXPECT_TRUE(device->IsPointVisible(Vector3(0, 0, 0.5f)));
    EXPECT_EQ(Back()->ReadPixel(320, 240), before);
    EXPECT_EQ(D3D()->RenderState(D3DRENDERSTATE_FOGENABLE), TRUE);
    EXPECT_EQ(D3D()->StageState(0, D3DTSS_COLORARG1), D3DTA_TEXTURE);
    EXPECT_EQ(D3D()->StageState(0, D3DTSS_ALPHAOP), D3DTOP_DISABLE);

    Occlude();
    // The test point at 0.5 fails against the depth of 0.2, so the pixel doesn't change and the
    // point counts as hidden.
    EXPECT_FALSE(device->IsPointVisible(Vector3(0, 0, 0.5f)));
    EXPECT_FALSE(device->IsPointVisible(Vector3(2, 0, 0.5f)));      // off screen
    // The lock used for reading pixels has to be released on each of the paths taken above, the
    // off-screen one included.
    EXPECT_FALSE(Back()->IsLocked());
}

TEST_F(VisibilityTest, PixelAlreadyWhiteIsNotVisible)
{
    OpenIdentity(16);
    // The test point is white too, so drawing it changes nothing. An unchanged pixel counts as
    // hidden even though nothing is in front.
    device->SetClearColor(1, 1, 1, 0);
    device->Clear(0);
    EXPECT_FALSE(device->IsPointVisible(Vector3(0, 0, 0.5f)));
}

TEST_F(VisibilityTest, ThirtyTwoBitModesCompareWholePixels)
{
    OpenIdentity(32);
    // The background is 0x00FFFF, so its low 16 bits are the same before and after a white point
    // is drawn. Comparing only those, as would do for a 16-bit mode, would report the point as
    // hidden.
    device->SetClearColor(0, 1, 1, 0);      // blue and green full: only red changes
    device->Clear(0);
    const DWORD before = Back()->ReadPixel(320, 240);
    EXPECT_TRUE(device->IsPointVisible(Vector3(0, 0, 0.5f)));
    EXPECT_EQ(Back()->ReadPixel(320, 240), before);
}

TEST_F(VisibilityTest, ArePointsVisibleReportsAndErasesThePoints)
{
    OpenIdentity(32);
    Occlude();
    const DWORD hiddenPixel = Back()->ReadPixel(320, 240);
    // In order: visible at (160, 120), off screen, behind the occluder at (320, 240), and the
    // first point again.
    TLVertex points[4] = {{-0.5f, 0.5f, 0.5f, 0, 0, 0, 0, 0},
                          {3, 0, 0.5f, 0, 0, 0, 0, 0},
                          {0, 0, 0.5f, 0, 0, 0, 0, 0},
                          {-0.5f, 0.5f, 0.5f, 0, 0, 0, 0, 0}};
    u32 results[4] = {};
    device->ArePointsVisible(points, results, 4);
    EXPECT_EQ(results[0], 0xFFFFFFFFu);
    EXPECT_EQ(results[1], 0u);
    EXPECT_EQ(results[2], 0u);
    EXPECT_EQ(results[3], 0xFFFFFFFFu);     // the same pixel twice counts twice
    // The visible points are taken out again, leaving the background, while the occluder's pixel
    // keeps its colour.
    EXPECT_EQ(Back()->ReadPixel(160, 120), 0u);
    EXPECT_EQ(Back()->ReadPixel(320, 240), hiddenPixel);

    TLVertex single = {5, 5, 0.5f, 0, 0, 0, 0, 0};
    // Starts at a value that is neither answer, so the 0 has to be written. The point is off
    // screen, which a batch of one reports as a failed projection and not as a mark.
    u32 result = 7;
    device->ArePointsVisible(&single, &result, 1);
    EXPECT_EQ(result, 0u);
}

// Points beside each other, in one part of the screen and in the next, each judged by its own pixel.
TEST_F(VisibilityTest, NeighbouringPointsAreJudgedApart)
{
    OpenIdentity(32);
    Occlude();      // (320, 240)
    const DWORD hiddenPixel = Back()->ReadPixel(320, 240);
    // Inverts the viewport mapping so points can be given in pixels: sx = 321 gives 321 / 320 - 1
    // = 0.003125, which projects back to 321.
    const auto at = [](f32 sx, f32 sy) { return TLVertex{sx / 320 - 1, 1 - sy / 240, 0.5f, 0, 0, 0, 0, 0}; };
    // The occluded pixel appears twice among three free neighbours, so a result taken from the
    // wrong pixel or the wrong index shows up.
    TLVertex points[5] = {at(321, 240), at(320, 240), at(319, 239), at(320, 241), at(320, 240)};
    u32 results[5] = {};
    device->ArePointsVisible(points, results, 5);
    const u32 expected[5] = {0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(results[i], expected[i]) << i;
    EXPECT_EQ(Back()->ReadPixel(320, 240), hiddenPixel);
    // The three visible neighbours are erased to the black background.
    for (const auto& [x, y] : {std::pair{321u, 240u}, std::pair{319u, 239u}, std::pair{320u, 241u}})
        EXPECT_EQ(Back()->ReadPixel(x, y), 0u) << x << ", " << y;
}

// Points on the first and last rows and columns: each tested, reported and taken out.
TEST_F(VisibilityTest, PointsOnTheEdgePixelsAreTested)
{
    OpenIdentity(16);
    struct Corner {
        f32 x, y;
        u32 sx, sy;
    };
    // The last column and row: 639 / 320 - 1 = 0.996875 projects to 639, whereas 1 would give 640
    // and be off screen.
    const f32 right = 639.0f / 320.0f - 1, bottom = 1 - 479.0f / 240.0f;
    const Corner corners[] = {{-1, 1, 0, 0}, {right, 1, 639, 0}, {-1, bottom, 0, 479}, {right, bottom, 639, 479}};
    TLVertex points[4] = {};
    for (int i = 0; i < 4; ++i) {
        const Corner& corner = corners[i];
        SCOPED_TRACE(i);
        // The single test runs first and has to restore each corner, since the batch below reuses
        // the same pixels.
        EXPECT_TRUE(device->IsPointVisible(Vector3(corner.x, corner.y, 0.5f)));
        EXPECT_EQ(Back()->ReadPixel(corner.sx, corner.sy), 0u);
        points[i] = {corner.x, corner.y, 0.5f, 0, 0, 0, 0, 0};
    }
    u32 results[4] = {};
    device->ArePointsVisible(points, results, 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // ArePointsVisible overwrites the caller's points with their screen positions, so the
        // array can't be passed again as it is.
        EXPECT_EQ(points[i].sx, f32(corners[i].sx));
        EXPECT_EQ(points[i].sy, f32(corners[i].sy));
        EXPECT_EQ(results[i], 0xFFFFFFFFu);
        EXPECT_EQ(Back()->ReadPixel(corners[i].sx, corners[i].sy), 0u);
    }
    EXPECT_FALSE(Back()->IsLocked());
}

TEST_F(Direct3D7DeviceTest, LightsRoundTrip)
{
    Open();
    RenderLight light;
    light.position = Vector3(1, 2, 3);
    light.size = 1.0f;
    light.color[0] = 0.25f;
    light.color[1] = 0.5f;
    light.color[2] = 1.0f;
    // Slot 2 is used while slots 0 and 1 are left alone; the index goes through unchanged.
    device->SetLight(2, &light);
    const DxCall set = RecordingBackend().CallsOf("SetLight")[0];
    const D3DLIGHT7 given = set.DataAs<D3DLIGHT7>(0);
    EXPECT_EQ(given.dltType, D3DLIGHT_POINT);
    // A size of 1 becomes a range of 800, and only the linear attenuation term is set. The light's
    // colour goes to ambient as well, with zero specular.
    EXPECT_EQ(given.dvRange, 800.0f);
    EXPECT_EQ(given.dvAttenuation0, 0.0f);
    EXPECT_EQ(given.dvAttenuation1, 0.01f);
    EXPECT_EQ(given.dvAttenuation2, 0.0f);
    EXPECT_EQ(given.dcvAmbient.g, 0.5f);
    EXPECT_EQ(given.dcvDiffuse.a, 0.0f);
    EXPECT_EQ(given.dcvSpecular.r, 0.0f);
    EXPECT_TRUE(device->LightEnable(2, true));
    EXPECT_TRUE(D3D()->LightEnabled(2));

    RenderLight back;
    // GetLight converts the range of 800 back to a size of 1, so callers see the units they
    // supplied.
    device->GetLight(2, &back);
    EXPECT_EQ(back.size, 1.0f);
    EXPECT_EQ(back.position.z, 3.0f);
    EXPECT_EQ(back.color[2], 1.0f);

    RenderLight untouched;
    // For a slot that was never set the output stays as the caller left it, so its contents have
    // to be initialised beforehand.
    untouched.size = 4;
    device->GetLight(5, &untouched);        // never set
    EXPECT_EQ(untouched.size, 4.0f);
}

TEST_F(Direct3D7DeviceTest, FogUsesTableFogWhereOffered)
{
    // Table fog has to come first: the second pass removes the capability from the script and
    // nothing puts it back.
    for (bool table : {true, false}) {
        SCOPED_TRACE(table);
        if (!table)
            Script().drivers[0].devices[0].caps.dpcTriCaps.dwRasterCaps &= ~D3DPRASTERCAPS_FOGTABLE;
        Open();
        device->SetFog(FOG_EXP2, 10, 100, 0.5f);
        // Range-based fog goes with table fog here. One of the two fog modes is always
        // D3DFOG_NONE, so fog is applied through a single path.
        EXPECT_EQ(D3D()->RenderState(D3DRENDERSTATE_RANGEFOGENABLE), table ? TRUE : FALSE);
        EXPECT_EQ(D3D()->RenderState(D3DRENDERSTATE_FOGTABLEMODE), table ? D3DFOG_EXP2 : D3DFOG_NONE);
        EXPECT_EQ(D3D()->RenderState(D3DRENDERSTATE_FOGVERTEXMODE), table ? D3DFOG_NONE : D3DFOG_EXP2);
        f32 end;
        const DWORD bits = D3D()->RenderState(D3DRENDERSTATE_FOGEND);
        // Direct3D 7 takes fog distances as the bit pattern of a float in a DWORD; memcpy reads it
        // back without breaking aliasing rules.
        std::memcpy(&end, &bits, 4);
        EXPECT_EQ(end, 100.0f);
        // The engine-side settings are kept the same way whichever path the hardware takes.
        EXPECT_EQ(device->fogMode, FOG_EXP2);
        EXPECT_EQ(device->fogDensity, 0.5f);
        device.reset();
    }
}

TEST_F(Direct3D7DeviceTest, RenderTargetSwitchesAndCopies)
{
    Open();
    CTexture* target = device->CreateTexture();
    ASSERT_NE(target, nullptr);
    target->CreateRenderTarget(64, nullptr, 0);
    // The target is switched while a scene is open, and the scene has to be open again afterwards.
    device->BeginScene();
    device->SetRenderTarget(target, 0);
    EXPECT_NE(D3D()->RenderTarget(), Back());
    // The viewport follows the target, 64 wide for the texture and back to the full 480 lines for
    // the back buffer.
    EXPECT_EQ(D3D()->Viewport().dwWidth, 64u);
    EXPECT_TRUE(D3D()->InScene());
    // A null target selects the back buffer.
    device->SetRenderTarget(nullptr, 0);
    EXPECT_EQ(D3D()->RenderTarget(), Back());
    EXPECT_EQ(D3D()->Viewport().dwHeight, 480u);
    // Failed switches only show in the log, so an empty log is the proof that both succeeded.
    EXPECT_TRUE(LoggedLines().empty());

    RecordingBackend().ClearCalls();
    device->CopyBackBufferToTexture(target);
    ASSERT_EQ(RecordingBackend().CountOf("Blt"), 1u);
    EXPECT_EQ(RecordingBackend().CallsOf("Blt")[0].args[1], DxArg(device->GetBackBuffer()));
    // A null texture is ignored, so the count stays at the one copy made above.
    device->CopyBackBufferToTexture(nullptr);
    EXPECT_EQ(RecordingBackend().CountOf("Blt"), 1u);

    RecordingBackend().InjectResult("SetRenderTarget", D3DERR_INVALIDCURRENTVIEWPORT, 1);
    // The injected failure is logged and not raised; the scene can still be ended normally.
    device->SetRenderTarget(nullptr, 0);
    EXPECT_TRUE(Logged("SetRenderTarget Error (2)"));
    device->EndScene();
    device->DeleteTexture(target);
    // Deleting null is allowed.
    device->DeleteTexture(nullptr);

    CVertexBuffer* buffer = device->CreateVertexBuffer();
    EXPECT_NE(buffer, nullptr);
    device->DeleteVertexBuffer(buffer);
}

TEST_F(Direct3D7DeviceTest, TestQuadDrawsSixLitVertices)
{
    Open();
    device->BeginScene();
    EXPECT_TRUE(device->DrawTestQuad(0));
    const DxCall draw = RecordingBackend().CallsOf("DrawPrimitive")[0];
    EXPECT_EQ(draw.args[0], D3DPT_TRIANGLELIST);
    // This vertex format carries its own colour and no normal, so the quad doesn't depend on
    // lights or material.
    EXPECT_EQ(draw.args[1], D3DFVF_LVERTEX);
    const auto vertices = draw.DataArray<D3DLVERTEX>(0);
    // Two separate triangles, so the quad's shared corners are repeated.
    ASSERT_EQ(vertices.size(), 6u);
    EXPECT_EQ(vertices[5].x, -10.0f);
    EXPECT_EQ(vertices[5].color, 0xFF00FF00u);
    EXPECT_EQ(vertices[1].tu, 0.0f);
}

} // namespace
