/*
 * Records what is asked of a Direct3D 7 device and carries out just enough of it to be checked. An
 * interface method opens a CRecordedCall with its arguments, copies the structures it is handed
 * and gives Run a body, which is skipped when a result was injected; otherwise the CDxDevice
 * version does the checking and keeps the state. Pixels change in ClearAreas and DrawPoints, which
 * write straight to the surfaces and record nothing themselves. DrawPoints reads the render states
 * and viewport held at that moment, so they must be set before the draw.
 */
#include "Platform/DirectX/Recording/RecordingDevice.h"

#include "Platform/DirectX/Common/DxVertexLayout.h"
#include "Platform/DirectX/PixelFormats.h"
#include "Platform/DirectX/Recording/RecordingDirect3D.h"
#include "Platform/DirectX/Recording/RecordingSurface.h"
#include "Platform/DirectX/Recording/RecordingVertexBuffer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

// The z test of DrawPoints, on depths already shifted down to plain integers: incoming 100 against
// stored 200 passes D3DCMP_LESS and fails D3DCMP_GREATER. D3DCMP_ALWAYS has no case of its own and
// takes the default, as does a value outside the enum.
bool Compare(DWORD function, DWORD incoming, DWORD stored)
{
    switch (function) {
    case D3DCMP_NEVER:        return false;
    case D3DCMP_LESS:         return incoming < stored;
    case D3DCMP_EQUAL:        return incoming == stored;
    case D3DCMP_LESSEQUAL:    return incoming <= stored;
    case D3DCMP_GREATER:      return incoming > stored;
    case D3DCMP_NOTEQUAL:     return incoming != stored;
    case D3DCMP_GREATEREQUAL: return incoming >= stored;
    default:                  return true;
    }
}

} // namespace

// CDxDevice is built before CRecordingObject, so the backend hears of the object only once the
// device base exists.
CRecordingDevice::CRecordingDevice(CRecordingDirect3D& direct3D, const DxScriptedDevice& device,
                                   CRecordingSurface& renderTarget)
    : CDxDevice(device.caps, renderTarget), CRecordingObject(direct3D.Backend(), "IDirect3DDevice7"),
      direct3D(&direct3D)
{
}

// The direct3D member is destroyed before the CRecordingObject base, whose destructor then tells
// the backend that the object is gone.
CRecordingDevice::~CRecordingDevice() = default;

CRecordingDevice* AsRecording(IDirect3DDevice7* device)
{
    // Gives null for a null pointer and for a device of another class, so callers must test the
    // result.
    return dynamic_cast<CRecordingDevice*>(device);
}

CRecordingSurface* CRecordingDevice::Texture(DWORD stage) const
{
    // A stage past the end of textures gives null. The static_cast is unchecked and holds only
    // while every surface stored there is a CRecordingSurface.
    return stage < textures.size() ? static_cast<CRecordingSurface*>(textures[stage].Get()) : nullptr;
}

CRecordingSurface* CRecordingDevice::RenderTarget() const
{
    return static_cast<CRecordingSurface*>(renderTarget.Get());
}

std::vector<DDPIXELFORMAT> CRecordingDevice::TextureFormats() const
{
    return Backend().Script().textureFormats;
}

CDxVertexBuffer* CRecordingDevice::PeerBuffer(IDirect3DVertexBuffer7* buffer) const
{
    return AsRecording(buffer);
}

HRESULT CRecordingDevice::QueryInterface(REFIID iid, void** object)
{
    // Whatever iid is asked for, the answer is E_NOINTERFACE; AnswerQuery still records the iid.
    return AnswerQuery(iid, object, [] { return E_NOINTERFACE; });
}

HRESULT CRecordingDevice::GetCaps(D3DDEVICEDESC7* desc)
{
    // Only the address of an output structure is recorded, not what the base class writes into it.
    CRecordedCall call(*this, "GetCaps", {DxArg(desc)});
    return call.Run([&] { return CDxDevice::GetCaps(desc); });
}

HRESULT CRecordingDevice::EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, LPVOID context)
{
    // The callback is not among the recorded arguments. Calls it makes are recorded while this one
    // is still open, and the index kept by CRecordedCall brings the result to the right entry.
    CRecordedCall call(*this, "EnumTextureFormats", {DxArg(context)});
    return call.Run([&] { return CDxDevice::EnumTextureFormats(callback, context); });
}

HRESULT CRecordingDevice::BeginScene()
{
    CRecordedCall call(*this, "BeginScene");
    // The base class must be named: a plain BeginScene() would be a virtual call back into this
    // method, without end. The same goes for the other bodies.
    return call.Run([&] { return CDxDevice::BeginScene(); });
}

HRESULT CRecordingDevice::EndScene()
{
    CRecordedCall call(*this, "EndScene");
    return call.Run([&] { return CDxDevice::EndScene(); });
}

HRESULT CRecordingDevice::SetRenderTarget(IDirectDrawSurface7* surface, DWORD flags)
{
    CRecordedCall call(*this, "SetRenderTarget", {DxArg(surface), flags});
    return call.Run([&] { return CDxDevice::SetRenderTarget(surface, flags); });
}

HRESULT CRecordingDevice::Clear(DWORD count, D3DRECT* rects, DWORD flags, D3DCOLOR color, D3DVALUE z, DWORD stencil)
{
    CRecordedCall call(*this, "Clear", {count, DxArg(rects), flags, color, DxArg(z), stencil});
    // Copied before Run, so the rectangles are kept even when an injected result stops the clear.
    // Two rectangles give 2 * 16 = 32 bytes; null gives an empty copy whatever count says.
    call.Data(rects, rects ? count * sizeof(D3DRECT) : 0);
    return call.Run([&] { return CDxDevice::Clear(count, rects, flags, color, z, stencil); });
}

// Each area must lie inside the surfaces it clears, and a z-buffer must be set when flags holds
// D3DCLEAR_ZBUFFER or D3DCLEAR_STENCIL. An empty list changes nothing.
HRESULT CRecordingDevice::ClearAreas(const std::vector<RECT>& areas, DWORD flags, D3DCOLOR color, D3DVALUE z,
                                     DWORD stencil)
{
    CDxSurface* zBuffer = ZBuffer();
    const DWORD colorValue = DxPackArgb(renderTarget->Format(), color);
    for (const RECT& area : areas) {
        if (flags & D3DCLEAR_TARGET)
            renderTarget->Fill(area, colorValue);
        // A clear of the target alone has to leave here, before zBuffer is dereferenced, as the
        // device may have none.
        if (!(flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)))
            continue;
        const DDPIXELFORMAT& zFormat = zBuffer->Format();
        const DWORD zMask = DxDepthMask(zFormat), sMask = DxStencilMask(zFormat);
        // Scales z to the largest value the depth bits hold, then shifts it into place. With mask
        // 0xFFFF, z 0.5 gives 32767.5, which rounds to 32768 (0x8000); z 1.5 is clamped to 1 and
        // gives 0xFFFF.
        const DWORD depth = DWORD(std::lround(std::clamp(z, 0.0f, 1.0f) * double(zMask >> std::countr_zero(zMask))))
                            << std::countr_zero(zMask);
        // Stencil bits beyond the field are dropped: with mask 0xFF000000, stencil 0x101 becomes
        // 0x01000000. A format without stencil gives 0.
        const DWORD stencilValue = sMask ? (stencil << std::countr_zero(sMask)) & sMask : 0;
        for (LONG y = area.top; y < area.bottom; ++y) {
            for (LONG x = area.left; x < area.right; ++x) {
                // Depth and stencil share one pixel value, so it is read first and only the
                // cleared field is replaced.
                DWORD value = zBuffer->ReadPixel(DWORD(x), DWORD(y));
                if (flags & D3DCLEAR_ZBUFFER)
                    value = (value & ~zMask) | depth;
                if (flags & D3DCLEAR_STENCIL)
                    value = (value & ~sMask) | stencilValue;
                zBuffer->WritePixel(DWORD(x), DWORD(y), value);
            }
        }
    }
    return D3D_OK;
}

HRESULT CRecordingDevice::SetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix)
{
    CRecordedCall call(*this, "SetTransform", {type, DxArg(matrix)});
    // The whole matrix is copied, so the record keeps these values if the caller reuses its own;
    // null is stored as an empty copy.
    call.Data(matrix);
    return call.Run([&] { return CDxDevice::SetTransform(type, matrix); });
}

HRESULT CRecordingDevice::SetViewport(D3DVIEWPORT7* view)
{
    CRecordedCall call(*this, "SetViewport", {DxArg(view)});
    call.Data(view);
    return call.Run([&] { return CDxDevice::SetViewport(view); });
}

HRESULT CRecordingDevice::GetViewport(D3DVIEWPORT7* view)
{
    CRecordedCall call(*this, "GetViewport", {DxArg(view)});
    return call.Run([&] { return CDxDevice::GetViewport(view); });
}

HRESULT CRecordingDevice::SetMaterial(D3DMATERIAL7* value)
{
    CRecordedCall call(*this, "SetMaterial", {DxArg(value)});
    call.Data(value);
    return call.Run([&] { return CDxDevice::SetMaterial(value); });
}

HRESULT CRecordingDevice::SetLight(DWORD index, D3DLIGHT7* light)
{
    CRecordedCall call(*this, "SetLight", {index, DxArg(light)});
    call.Data(light);
    return call.Run([&] { return CDxDevice::SetLight(index, light); });
}

HRESULT CRecordingDevice::GetLight(DWORD index, D3DLIGHT7* light)
{
    CRecordedCall call(*this, "GetLight", {index, DxArg(light)});
    return call.Run([&] { return CDxDevice::GetLight(index, light); });
}

HRESULT CRecordingDevice::LightEnable(DWORD index, BOOL enable)
{
    // BOOL is signed, and a braced list of ULONGLONG refuses the narrowing without the cast.
    CRecordedCall call(*this, "LightEnable", {index, DWORD(enable)});
    return call.Run([&] { return CDxDevice::LightEnable(index, enable); });
}

HRESULT CRecordingDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    CRecordedCall call(*this, "SetRenderState", {state, value});
    return call.Run([&] { return CDxDevice::SetRenderState(state, value); });
}

HRESULT CRecordingDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value)
{
    CRecordedCall call(*this, "SetTextureStageState", {stage, state, value});
    return call.Run([&] { return CDxDevice::SetTextureStageState(stage, state, value); });
}

HRESULT CRecordingDevice::SetTexture(DWORD stage, IDirectDrawSurface7* texture)
{
    CRecordedCall call(*this, "SetTexture", {stage, DxArg(texture)});
    return call.Run([&] { return CDxDevice::SetTexture(stage, texture); });
}

HRESULT CRecordingDevice::BeginStateBlock()
{
    CRecordedCall call(*this, "BeginStateBlock");
    return call.Run([&] { return CDxDevice::BeginStateBlock(); });
}

HRESULT CRecordingDevice::EndStateBlock(DWORD* handle)
{
    CRecordedCall call(*this, "EndStateBlock", {DxArg(handle)});
    return call.Run([&] { return CDxDevice::EndStateBlock(handle); });
}

HRESULT CRecordingDevice::ApplyStateBlock(DWORD handle)
{
    CRecordedCall call(*this, "ApplyStateBlock", {handle});
    return call.Run([&] { return CDxDevice::ApplyStateBlock(handle); });
}

HRESULT CRecordingDevice::DeleteStateBlock(DWORD handle)
{
    CRecordedCall call(*this, "DeleteStateBlock", {handle});
    return call.Run([&] { return CDxDevice::DeleteStateBlock(handle); });
}

HRESULT CRecordingDevice::CreateStateBlock(D3DSTATEBLOCKTYPE type, DWORD* handle)
{
    CRecordedCall call(*this, "CreateStateBlock", {type, DxArg(handle)});
    return call.Run([&] { return CDxDevice::CreateStateBlock(type, handle); });
}

HRESULT CRecordingDevice::DrawPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, LPVOID vertices, DWORD vertexCount, DWORD flags)
{
    CRecordedCall call(*this, "DrawPrimitive", {type, fvf, DxArg(vertices), vertexCount, flags});
    // The size follows from fvf: D3DFVF_XYZRHW with D3DFVF_DIFFUSE takes 16 + 4 = 20 bytes, so 3
    // vertices copy 60. A count above D3DMAXNUMVERTICES is not copied, which keeps a wild count
    // from reading far past the array.
    if (vertices && vertexCount <= D3DMAXNUMVERTICES)
        call.Data(vertices, size_t(D3DFvfVertexSize(fvf)) * vertexCount);
    return call.Run([&] { return CDxDevice::DrawPrimitive(type, fvf, vertices, vertexCount, flags); });
}

HRESULT CRecordingDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, LPVOID vertices, DWORD vertexCount,
                                               WORD* indices, DWORD indexCount, DWORD flags)
{
    CRecordedCall call(*this, "DrawIndexedPrimitive",
                       {type, fvf, DxArg(vertices), vertexCount, DxArg(indices), indexCount, flags});
    if (vertices && vertexCount <= D3DMAXNUMVERTICES)
        call.Data(vertices, size_t(D3DFvfVertexSize(fvf)) * vertexCount);
    // Six 16-bit indices copy 12 bytes. A null list is stored as empty whatever indexCount says,
    // because Data then drops the size.
    call.Data(indices, size_t(indexCount) * sizeof(WORD));
    return call.Run([&] {
        return CDxDevice::DrawIndexedPrimitive(type, fvf, vertices, vertexCount, indices, indexCount, flags);
    });
}

HRESULT CRecordingDevice::DrawIndexedPrimitiveVB(D3DPRIMITIVETYPE type, IDirect3DVertexBuffer7* buffer, DWORD startVertex,
                                                 DWORD vertexCount, WORD* indices, DWORD indexCount, DWORD flags)
{
    CRecordedCall call(*this, "DrawIndexedPrimitiveVB",
                       {type, DxArg(buffer), startVertex, vertexCount, DxArg(indices), indexCount, flags});
    CRecordingVertexBuffer* vb = AsRecording(buffer);
    // The sum is taken in 64 bits so that it cannot wrap: start 0xFFFFFFFF plus 2 vertices would
    // be 1 in a DWORD and pass. A range outside the buffer stores an empty vertex copy, so the
    // index copy still comes second.
    if (vb && ULONGLONG(startVertex) + vertexCount <= vb->Desc().dwNumVertices)
        call.Data(vb->Vertices() + size_t(startVertex) * vb->VertexSize(), size_t(vertexCount) * vb->VertexSize());
    else
        call.Data(nullptr, 0);
    call.Data(indices, size_t(indexCount) * sizeof(WORD));
    return call.Run([&] {
        return CDxDevice::DrawIndexedPrimitiveVB(type, buffer, startVertex, vertexCount, indices, indexCount, flags);
    });
}

HRESULT CRecordingDevice::DrawChecked(const DxDraw& draw)
{
    // The position bits are compared as a whole because D3DFVF_XYZB1 shares the D3DFVF_XYZRHW bit
    // and would pass a plain bit test. Other draws succeed without touching a pixel.
    if (!draw.indexed && draw.type == D3DPT_POINTLIST && (draw.fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW)
        DrawPoints(draw.fvf, draw.vertices, draw.vertexCount);
    return D3D_OK;
}

// Plots each vertex as one pixel: round the position, cut to the viewport, test depth, then write
// the colour. Texture, blending and rhw play no part.
void CRecordingDevice::DrawPoints(DWORD fvf, const BYTE* vertices, DWORD count)
{
    const DxVertexLayout layout = DxLayoutOf(fvf);
    // A null zBuffer, as when D3DRENDERSTATE_ZENABLE is off, skips both the depth test and the
    // depth write.
    CDxSurface* zBuffer = renderStates[D3DRENDERSTATE_ZENABLE] != D3DZB_FALSE ? ZBuffer() : nullptr;
    const DWORD zMask = zBuffer ? DxDepthMask(zBuffer->Format()) : 0;
    const int zShift = zMask ? std::countr_zero(zMask) : 0;
    const LONG left = LONG(viewport.dwX), top = LONG(viewport.dwY);
    const LONG right = left + LONG(viewport.dwWidth), bottom = top + LONG(viewport.dwHeight);
    for (DWORD i = 0; i < count; ++i) {
        const BYTE* vertex = vertices + size_t(i) * layout.stride;
        float position[3];
        // memcpy reads the floats without requiring any alignment of the vertex bytes.
        std::memcpy(position, vertex, sizeof(position));
        DWORD color = 0xFFFFFFFF;
        if (fvf & D3DFVF_DIFFUSE)
            std::memcpy(&color, vertex + layout.diffuse, 4);
        // NaN fails every comparison, so without this test it would pass the viewport check below
        // and reach the cast to DWORD.
        if (!std::isfinite(position[0]) || !std::isfinite(position[1]) || !std::isfinite(position[2]))
            continue;
        // Pixel centres sit on integer coordinates.
        const double px = std::floor(double(position[0]) + 0.5), py = std::floor(double(position[1]) + 0.5);
        // Right and bottom are exclusive: in a viewport 640 wide from 0, x 639.4 gives pixel 639
        // and is drawn, while 639.5 gives 640 and is dropped. Testing as doubles keeps negative
        // and huge values out of the cast.
        if (px < left || px >= right || py < top || py >= bottom)
            continue;
        const DWORD x = DWORD(px), y = DWORD(py);
        if (zBuffer) {
            const DWORD stored = zBuffer->ReadPixel(x, y);
            // Scaled as in ClearAreas, so a point at z 0.5 over a buffer cleared to 0.5 passes
            // D3DCMP_LESSEQUAL but not D3DCMP_LESS.
            const DWORD depth = DWORD(std::lround(std::clamp(double(position[2]), 0.0, 1.0) * double(zMask >> zShift)));
            if (!Compare(renderStates[D3DRENDERSTATE_ZFUNC], depth, (stored & zMask) >> zShift))
                continue;
            // Only the depth bits are replaced, so stencil survives. A point that failed the test
            // writes neither depth nor colour.
            if (renderStates[D3DRENDERSTATE_ZWRITEENABLE])
                zBuffer->WritePixel(x, y, (stored & ~zMask) | ((depth << zShift) & zMask));
        }
        renderTarget->WritePixel(x, y, DxPackArgb(renderTarget->Format(), color));
    }
}
