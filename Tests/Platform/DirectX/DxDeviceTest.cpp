/*
 * Exercises the recording DirectX 7 device through its interfaces: clears, point drawing, state
 * blocks, lights, vertex buffers and creation checks. All tests but the creation one begin with
 * Open, which builds an 8 by 8 16-bit target, a z-buffer and the device. They then make calls and
 * check the returned codes, the pixels or depths left in the surfaces, or the call log kept by
 * RecordingBackend. Drawing calls need BeginScene first. TearDown releases whatever a test left in
 * the fixture's members and checks that the device and DirectDraw objects end with no references.
 */
#include "DxFixture.h"

#include "Platform/DirectX/Recording/RecordingVertexBuffer.h"

#include <bit>

namespace {

// A window-mode set-up: an off-screen 3D back buffer with a z-buffer, and the device on it.
class DxDeviceTest : public DxTest {
protected:
    // The z-buffer is attached before the device is made, since creation looks at the target's
    // attached depth surface. A failed ASSERT in here ends only Open, not the test that called it.
    void Open(const DDPIXELFORMAT& zFormat, const GUID& deviceGuid = IID_IDirect3DTnLHalDevice)
    {
        directDraw = OpenDirectDraw();
        ASSERT_EQ(directDraw->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&direct3D)), S_OK);
        back = Create(directDraw, Desc(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY | DDSCAPS_3DDEVICE, 8, 8,
                                       DxFormatR5G6B5()));
        zBuffer = Create(directDraw, Desc(DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY, 8, 8, zFormat));
        ASSERT_EQ(back->AddAttachedSurface(zBuffer), DD_OK);
        ASSERT_EQ(direct3D->CreateDevice(deviceGuid, back, &device), D3D_OK);
        recording = AsRecording(device);
    }

    // Members may be null because a test can stop early or never make a device. The device goes
    // first, as it holds a reference to its render target, and DirectDraw last, so that a count of
    // 0 there shows nothing else still refers to it.
    void TearDown() override
    {
        if (device) {
            EXPECT_EQ(device->Release(), 0u);
        }
        if (zBuffer)
            zBuffer->Release();
        if (back)
            back->Release();
        if (direct3D)
            direct3D->Release();
        if (directDraw) {
            EXPECT_EQ(directDraw->Release(), 0u);
        }
        DxTest::TearDown();
    }

    IDirectDraw7*        directDraw = nullptr;
    IDirect3D7*          direct3D = nullptr;
    IDirectDrawSurface7* back = nullptr;
    IDirectDrawSurface7* zBuffer = nullptr;
    IDirect3DDevice7*    device = nullptr;
    // Another view of device, not a reference of its own, so it is not released.
    CRecordingDevice*    recording = nullptr;
};

// A white vertex already in screen coordinates, with 1/w of 1 and no specular or texture
// coordinates.
D3DTLVERTEX Point(float x, float y, float z)
{
    return {x, y, z, 1.0f, 0xFFFFFFFF, 0, 0, 0};
}

} // namespace

TEST_F(DxDeviceTest, ClearFillsTargetDepthAndStencilAndNamesMissingBuffers)
{
    Open(DxZBufferFormat(16, 0xFFFF));
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00FF0000, 1.0f, 0), D3D_OK);
    // Red in 5-6-5 is 31 << 11 = 0xF800, and depth 1.0 in 16 bits is 0xFFFF.
    EXPECT_EQ(AsRecording(back)->ReadPixel(7, 7), 0xF800u);
    EXPECT_EQ(AsRecording(zBuffer)->ReadPixel(0, 0), 0xFFFFu);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0), D3DERR_STENCILBUFFER_NOTPRESENT);

    // Clears stay inside the viewport.
    D3DVIEWPORT7 corner = {0, 0, 2, 2, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&corner), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x000000FF, 1.0f, 0), D3D_OK);
    EXPECT_EQ(AsRecording(back)->ReadPixel(1, 1), 0x001Fu);
    // The 2 by 2 viewport covers 0 and 1 on each axis, so (2, 2) keeps the earlier red.
    EXPECT_EQ(AsRecording(back)->ReadPixel(2, 2), 0xF800u);
    D3DVIEWPORT7 tooWide = {4, 0, 8, 8, 0.0f, 1.0f};
    EXPECT_EQ(device->SetViewport(&tooWide), DDERR_INVALIDPARAMS);

    IDirectDrawSurface7* bare = Create(directDraw, Desc(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, 4, 4));
    ASSERT_EQ(device->SetRenderTarget(bare, 0), D3D_OK);
    // A new target resets the viewport to its full size: the width goes from 2 to 4.
    EXPECT_EQ(recording->Viewport().dwWidth, 4u);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_ZBUFFER_NOTPRESENT);
    EXPECT_EQ(bare->Release(), 1u);             // the device holds its render target
    ASSERT_EQ(device->SetRenderTarget(back, 0), D3D_OK);
}

TEST_F(DxDeviceTest, StencilClearWritesOnlyTheStencilBits)
{
    Open(DxZBufferFormat(32, 0x00FFFFFF, 8, 0xFF000000));
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 0.5f, 0x3C), D3D_OK);
    // Depth fills the low 24 bits: 0.5 * 0xFFFFFF rounds to 0x800000. The stencil 0x3C sits in the
    // top byte.
    EXPECT_EQ(AsRecording(zBuffer)->ReadPixel(3, 3), 0x3C800000u);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0x01), D3D_OK);
    // Only the top byte changed; the depth of 1.0 passed with the clear was ignored, as
    // D3DCLEAR_ZBUFFER was not given.
    EXPECT_EQ(AsRecording(zBuffer)->ReadPixel(3, 3), 0x01800000u);
}

TEST_F(DxDeviceTest, TransformedPointsPassTheDepthTestAndChangeTheirPixel)
{
    Open(DxZBufferFormat(16, 0xFFFF));
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    AsRecording(zBuffer)->WritePixel(2, 3, 0x4000);          // something nearer was drawn at (2, 3)
    // Depth 0.5 becomes 0x8000, which lies behind the 0x4000 at (2, 3) but in front of the cleared
    // 0xFFFF at (5, 1). The last two points are off the 8 by 8 target and don't make the call
    // fail.
    D3DTLVERTEX points[] = {Point(2, 3, 0.5f), Point(5, 1, 0.5f), Point(-1, 0, 0.1f), Point(9, 9, 0.1f)};
    EXPECT_EQ(device->DrawPrimitive(D3DPT_POINTLIST, D3DFVF_TLVERTEX, points, 4, 0), D3DERR_SCENE_NOT_IN_SCENE);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(device->DrawPrimitive(D3DPT_POINTLIST, D3DFVF_TLVERTEX, points, 4, 0), D3D_OK);
    EXPECT_EQ(AsRecording(back)->ReadPixel(2, 3), 0u);       // hidden
    EXPECT_EQ(AsRecording(back)->ReadPixel(5, 1), 0xFFFFu);  // drawn white
    EXPECT_EQ(AsRecording(zBuffer)->ReadPixel(5, 1), 0x8000u);

    const DxCall draw = RecordingBackend().CallsOf("DrawPrimitive").back();
    ASSERT_EQ(draw.DataArray<D3DTLVERTEX>(0).size(), 4u);
    EXPECT_EQ(draw.DataArray<D3DTLVERTEX>(0)[1].sx, 5.0f);

    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE), D3D_OK);
    ASSERT_EQ(device->DrawPrimitive(D3DPT_POINTLIST, D3DFVF_TLVERTEX, points, 1, 0), D3D_OK);
    EXPECT_EQ(AsRecording(back)->ReadPixel(2, 3), 0xFFFFu);
    EXPECT_EQ(device->BeginScene(), D3DERR_SCENE_IN_SCENE);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(device->EndScene(), D3DERR_SCENE_NOT_IN_SCENE);
}

// As drivers take them: a count without a list clears the whole viewport, and
// a z-buffer lock hands out the depths stored, in the surface's format.
TEST_F(DxDeviceTest, AClearWithACountAndNoListClearsTheViewportAndALockGivesItsDepths)
{
    Open(DxZBufferFormat(16, 0xFFFF));
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    D3DVIEWPORT7 corner = {2, 2, 4, 4, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&corner), D3D_OK);
    ASSERT_EQ(device->Clear(5, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00FF0000, 0.5f, 0), D3D_OK);
    EXPECT_EQ(AsRecording(back)->ReadPixel(2, 2), 0xF800u);
    EXPECT_EQ(AsRecording(back)->ReadPixel(5, 5), 0xF800u);
    // The viewport starts at 2 and is 4 wide, so it ends at 5 and (6, 6) keeps black.
    EXPECT_EQ(AsRecording(back)->ReadPixel(6, 6), 0u);
    EXPECT_EQ(device->Clear(5, nullptr, 0, 0, 1.0f, 0), DDERR_INVALIDPARAMS);    // nothing to clear

    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof(desc);
    ASSERT_EQ(zBuffer->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr), DD_OK);
    // lPitch counts bytes, so the row is found on a BYTE pointer before the cast to 16-bit depths.
    auto row = [&](DWORD y) { return reinterpret_cast<const WORD*>(static_cast<BYTE*>(desc.lpSurface) + y * desc.lPitch); };
    EXPECT_EQ(row(3)[3], 0x8000u);
    EXPECT_EQ(row(7)[7], 0xFFFFu);
    ASSERT_EQ(zBuffer->Unlock(nullptr), DD_OK);
}

// Pre-transformed z is clamped for the depth buffer, never used to throw a point away.
TEST_F(DxDeviceTest, TransformedPointsPastZeroAndOneAreDrawnWithTheirDepthClamped)
{
    Open(DxZBufferFormat(16, 0xFFFF));
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 0.5f, 0), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // Against a stored depth of 0.5, -0.5 clamps to 0 and passes, while 1.5 clamps to 1 and fails.
    D3DTLVERTEX points[] = {Point(1, 1, -0.5f), Point(2, 1, 1.5f)};
    ASSERT_EQ(device->DrawPrimitive(D3DPT_POINTLIST, D3DFVF_TLVERTEX, points, 2, 0), D3D_OK);
    EXPECT_EQ(AsRecording(back)->ReadPixel(1, 1), 0xFFFFu);     // at 0, in front
    EXPECT_EQ(AsRecording(zBuffer)->ReadPixel(1, 1), 0u);
    EXPECT_EQ(AsRecording(back)->ReadPixel(2, 1), 0u);          // at 1, behind
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE), D3D_OK);
    // The second point alone, with depth testing off: it shows up, so it was the depth test that
    // hid it and not its range.
    ASSERT_EQ(device->DrawPrimitive(D3DPT_POINTLIST, D3DFVF_TLVERTEX, points + 1, 1, 0), D3D_OK);
    EXPECT_EQ(AsRecording(back)->ReadPixel(2, 1), 0xFFFFu);
    ASSERT_EQ(device->EndScene(), D3D_OK);
}

TEST_F(DxDeviceTest, StateBlocksRecordWithoutApplyingAndReplayOnApply)
{
    Open(DxZBufferFormat(16, 0xFFFF));
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE), D3D_OK);
    ASSERT_EQ(device->BeginStateBlock(), D3D_OK);
    EXPECT_EQ(device->BeginStateBlock(), D3DERR_INBEGINSTATEBLOCK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CCW), D3D_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CW), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD), D3D_OK);
    D3DMATERIAL7 material{};
    material.diffuse.r = 0.5f;
    ASSERT_EQ(device->SetMaterial(&material), D3D_OK);
    // While recording, setters go to the block alone, so the device still has the value from
    // before.
    EXPECT_EQ(recording->RenderState(D3DRENDERSTATE_CULLMODE), D3DCULL_NONE);
    DWORD block = 0;
    ASSERT_EQ(device->EndStateBlock(&block), D3D_OK);
    EXPECT_EQ(device->EndStateBlock(&block), D3DERR_NOTINBEGINSTATEBLOCK);
    EXPECT_EQ(recording->StageState(1, D3DTSS_COLOROP), DWORD(D3DTOP_DISABLE));

    ASSERT_EQ(device->ApplyStateBlock(block), D3D_OK);
    EXPECT_EQ(recording->RenderState(D3DRENDERSTATE_CULLMODE), D3DCULL_CW);   // the last value recorded
    EXPECT_EQ(recording->StageState(1, D3DTSS_COLOROP), DWORD(D3DTOP_ADD));
    EXPECT_EQ(recording->Material().diffuse.r, 0.5f);

    DWORD all = 0;
    // This block takes the device's current state at once, with CW from the apply above, so
    // applying it later undoes the change to NONE.
    ASSERT_EQ(device->CreateStateBlock(D3DSBT_ALL, &all), D3D_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE), D3D_OK);
    ASSERT_EQ(device->ApplyStateBlock(all), D3D_OK);
    EXPECT_EQ(recording->RenderState(D3DRENDERSTATE_CULLMODE), D3DCULL_CW);
    ASSERT_EQ(device->DeleteStateBlock(block), D3D_OK);
    EXPECT_EQ(device->ApplyStateBlock(block), D3DERR_INVALIDSTATEBLOCK);
    EXPECT_EQ(device->DeleteStateBlock(block), D3DERR_INVALIDSTATEBLOCK);
}

TEST_F(DxDeviceTest, RecordsTheExactCallSequenceWithArguments)
{
    Open(DxZBufferFormat(16, 0xFFFF));
    // Open made calls of its own; clearing them lets the indices below start at 0.
    RecordingBackend().ClearCalls();
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_AMBIENT, 0), D3D_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_LINEAR), D3D_OK);
    D3DMATRIX world{};
    world._41 = 3.0f;
    ASSERT_EQ(device->SetTransform(D3DTRANSFORMSTATE_WORLD, &world), D3D_OK);
    std::vector<std::string> texts;
    for (const DxCall& call : RecordingBackend().Calls())
        texts.push_back(call.Text());
    ASSERT_EQ(texts.size(), 4u);
    // Constants are logged as numbers, here 139 for D3DRENDERSTATE_AMBIENT. The result reads DD_OK
    // because D3D_OK has the same value, 0.
    EXPECT_EQ(texts[0], "IDirect3DDevice7::SetRenderState(139, 0) = DD_OK");
    EXPECT_EQ(texts[1], "IDirect3DDevice7::SetRenderState(19, 2) = DD_OK");
    EXPECT_EQ(texts[2], "IDirect3DDevice7::SetTextureStageState(0, 18, 3) = DD_OK");
    // The argument list keeps the matrix's address, while its contents are read through DataAs.
    EXPECT_EQ(RecordingBackend().Calls()[3].args, (std::vector<ULONGLONG>{D3DTRANSFORMSTATE_WORLD, DxArg(&world)}));
    EXPECT_EQ(RecordingBackend().CallsOf("SetTransform")[0].DataAs<D3DMATRIX>(0)._41, 3.0f);
    EXPECT_EQ(recording->Transform(D3DTRANSFORMSTATE_WORLD)._41, 3.0f);
    EXPECT_EQ(RecordingBackend().CountOf("IDirect3DDevice7::SetRenderState"), 2u);
    // A full name counts only calls on that interface, so the surface's name finds none.
    EXPECT_EQ(RecordingBackend().CountOf("IDirectDrawSurface7::SetRenderState"), 0u);
}

TEST_F(DxDeviceTest, InjectedResultsFailTheChosenCallOnly)
{
    Open(DxZBufferFormat(16, 0xFFFF));
    DDSURFACEDESC2 locked{};
    locked.dwSize = sizeof(locked);
    // The last argument picks the call to fail, counted from 1: the second Lock fails, the first
    // and third work.
    RecordingBackend().InjectResult("Lock", DDERR_SURFACELOST, 2);
    ASSERT_EQ(back->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
    ASSERT_EQ(back->Unlock(nullptr), DD_OK);
    EXPECT_EQ(back->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DDERR_SURFACELOST);
    // A failed lock leaves the surface unlocked, so no Unlock follows it.
    EXPECT_FALSE(AsRecording(back)->IsLocked());
    ASSERT_EQ(back->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
    ASSERT_EQ(back->Unlock(nullptr), DD_OK);
    EXPECT_EQ(RecordingBackend().CallsOf("Lock")[1].result, DDERR_SURFACELOST);

    // With no call number, the result comes back for each matching call until ClearInjections.
    RecordingBackend().InjectResult("IDirect3DDevice7::Clear", D3DERR_INVALIDCURRENTVIEWPORT);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCURRENTVIEWPORT);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCURRENTVIEWPORT);
    RecordingBackend().ClearInjections();
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);

    // A failed creation hands out nothing.
    RecordingBackend().InjectResult("CreateSurface", DDERR_OUTOFVIDEOMEMORY, 1);
    DDSURFACEDESC2 desc = Desc(DDSCAPS_OFFSCREENPLAIN, 4, 4);
    // A non-null start value that is never followed; it shows that the failed call itself writes
    // null.
    IDirectDrawSurface7* surface = reinterpret_cast<IDirectDrawSurface7*>(this);
    EXPECT_EQ(directDraw->CreateSurface(&desc, &surface, nullptr), DDERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(surface, nullptr);
}

TEST_F(DxDeviceTest, LightsAreKeptAndLimitedToTheActiveLightCap)
{
    Open(DxZBufferFormat(16, 0xFFFF));
    D3DLIGHT7 light{};
    light.dltType = D3DLIGHT_POINT;
    light.dvRange = 800.0f;
    light.dvAttenuation1 = 0.01f;
    ASSERT_EQ(device->SetLight(0, &light), D3D_OK);
    D3DLIGHT7 back{};
    ASSERT_EQ(device->GetLight(0, &back), D3D_OK);
    EXPECT_EQ(back.dvRange, 800.0f);
    EXPECT_EQ(device->GetLight(1, &back), DDERR_INVALIDPARAMS);
    // Only light 0 was set, yet the others can be enabled too. The limit is on lights active at
    // once and not on the index: light 8 is refused as a ninth and accepted once light 3 is off.
    for (DWORD i = 0; i < 8; ++i)
        EXPECT_EQ(device->LightEnable(i, TRUE), D3D_OK) << i;
    EXPECT_EQ(device->LightEnable(8, TRUE), DDERR_INVALIDPARAMS);
    ASSERT_EQ(device->LightEnable(3, FALSE), D3D_OK);
    EXPECT_EQ(device->LightEnable(8, TRUE), D3D_OK);
    EXPECT_FALSE(recording->LightEnabled(3));
    light.dltType = D3DLIGHTTYPE(0);
    EXPECT_EQ(device->SetLight(0, &light), DDERR_INVALIDPARAMS);
}

TEST_F(DxDeviceTest, CreationChecksSurfacesAgainstTheDevice)
{
    // Open is not used because creating the device is meant to fail. Back and zBuffer go into the
    // members so that TearDown releases them.
    directDraw = OpenDirectDraw();
    ASSERT_EQ(directDraw->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&direct3D)), S_OK);
    IDirectDrawSurface7* flat = Create(directDraw, Desc(DDSCAPS_OFFSCREENPLAIN, 4, 4));
    IDirectDrawSurface7* system = Create(directDraw, Desc(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_SYSTEMMEMORY, 4, 4));
    IDirect3DDevice7* made = nullptr;
    // Each call fails for its own reason: flat lacks DDSCAPS_3DDEVICE, system is not in video
    // memory, and the RGB device is refused as a device type.
    EXPECT_EQ(direct3D->CreateDevice(IID_IDirect3DHALDevice, flat, &made), DDERR_INVALIDCAPS);
    EXPECT_EQ(direct3D->CreateDevice(IID_IDirect3DHALDevice, system, &made), D3DERR_SURFACENOTINVIDMEM);
    EXPECT_EQ(direct3D->CreateDevice(IID_IDirect3DRGBDevice, system, &made), D3DERR_INVALID_DEVICE);
    EXPECT_EQ(made, nullptr);

    back = Create(directDraw, Desc(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, 4, 4));
    zBuffer = Create(directDraw, Desc(DDSCAPS_ZBUFFER | DDSCAPS_SYSTEMMEMORY, 4, 4, DxZBufferFormat(16, 0xFFFF)));
    ASSERT_EQ(back->AddAttachedSurface(zBuffer), DD_OK);
    // The target passes here; the z-buffer in system memory is what the device refuses.
    EXPECT_EQ(direct3D->CreateDevice(IID_IDirect3DHALDevice, back, &made), D3DERR_ZBUFF_NEEDS_VIDEOMEMORY);

    flat->Release();
    system->Release();
}

TEST_F(DxDeviceTest, VertexBuffersLockDiscardOptimiseAndDrawInRange)
{
    Open(DxZBufferFormat(16, 0xFFFF));
    D3DVERTEXBUFFERDESC desc = {sizeof(D3DVERTEXBUFFERDESC), D3DVBCAPS_WRITEONLY | D3DVBCAPS_SYSTEMMEMORY, 0x252, 4};
    IDirect3DVertexBuffer7* buffer = nullptr;
    ASSERT_EQ(direct3D->CreateVertexBuffer(&desc, &buffer, 0), D3D_OK);
    void* data = nullptr;
    DWORD size = 0;
    ASSERT_EQ(buffer->Lock(DDLOCK_WAIT, &data, &size), D3D_OK);
    // Four vertices of 44 bytes each, 176 in all.
    EXPECT_EQ(size, 4u * 44u);
    std::memset(data, 0, size);
    EXPECT_EQ(buffer->Lock(DDLOCK_WAIT, &data, &size), D3DERR_VERTEXBUFFERLOCKED);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    WORD indices[] = {0, 1, 2, 2, 1, 3};
    EXPECT_EQ(device->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, buffer, 0, 4, indices, 6, D3DDP_WAIT),
              D3DERR_VERTEXBUFFERLOCKED);
    ASSERT_EQ(buffer->Unlock(), D3D_OK);
    EXPECT_EQ(buffer->Unlock(), D3DERR_VERTEXBUFFERUNLOCKFAILED);

    ASSERT_EQ(device->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, buffer, 0, 4, indices, 6, D3DDP_WAIT), D3D_OK);
    EXPECT_EQ(RecordingBackend().CallsOf("DrawIndexedPrimitiveVB").back().DataArray<WORD>(1).size(), 6u);
    // Index 3 needs four vertices, so a count of 3 is refused. Next, start 2 plus count 4 passes
    // the buffer's end at 4 and is refused even with no indices, while an empty draw within range
    // is accepted.
    EXPECT_EQ(device->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, buffer, 0, 3, indices, 6, D3DDP_WAIT), DDERR_INVALIDPARAMS);
    EXPECT_EQ(device->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, buffer, 2, 4, indices, 0, D3DDP_WAIT), DDERR_INVALIDPARAMS);
    EXPECT_EQ(device->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, buffer, 0, 4, nullptr, 0, D3DDP_WAIT), D3D_OK);
    EXPECT_EQ(device->DrawIndexedPrimitiveVB(D3DPRIMITIVETYPE(7), buffer, 0, 4, nullptr, 0, 0), D3DERR_INVALIDPRIMITIVETYPE);
    ASSERT_EQ(device->EndScene(), D3D_OK);

    ASSERT_EQ(buffer->Optimize(device, 0), D3D_OK);
    // Optimizing closes the buffer to further locks, and the failed lock leaves data null.
    EXPECT_EQ(buffer->Lock(DDLOCK_WAIT, &data, &size), D3DERR_VERTEXBUFFEROPTIMIZED);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(buffer->Release(), 0u);

    // A discarding lock hands out fresh memory.
    desc.dwCaps = D3DVBCAPS_SYSTEMMEMORY;
    ASSERT_EQ(direct3D->CreateVertexBuffer(&desc, &buffer, 0), D3D_OK);
    ASSERT_EQ(buffer->Lock(DDLOCK_WAIT, &data, &size), D3D_OK);
    std::memset(data, 0, size);
    ASSERT_EQ(buffer->Unlock(), D3D_OK);
    ASSERT_EQ(buffer->Lock(0x3021, &data, &size), D3D_OK);
    // The buffer was filled with zeros before, so a 0xCD byte can't be the old contents.
    EXPECT_EQ(static_cast<BYTE*>(data)[0], 0xCD);
    ASSERT_EQ(buffer->Unlock(), D3D_OK);
    buffer->Release();

    desc.dwSize = 0;
    EXPECT_EQ(direct3D->CreateVertexBuffer(&desc, &buffer, 0), DDERR_INVALIDPARAMS);
    // One vertex over the limit, with a correct dwSize this time, so the count alone is what gets
    // refused.
    desc = {sizeof(desc), 0, 0x252, D3DMAXNUMVERTICES + 1};
    EXPECT_EQ(direct3D->CreateVertexBuffer(&desc, &buffer, 0), DDERR_INVALIDPARAMS);
    EXPECT_EQ(D3DFvfVertexSize(D3DFVF_TLVERTEX), 32u);
    EXPECT_EQ(D3DFvfVertexSize(D3DFVF_LVERTEX), 32u);
}
