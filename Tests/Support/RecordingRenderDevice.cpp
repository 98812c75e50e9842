/*
 * Most operations here build a text with Line and append it to calls through Record. Those whose
 * state the base class holds, such as the matrices, the fog values and the cull mode, also store
 * it in the inherited members. The Create and Delete operations pass on to the std::function hooks
 * when a test has set them, and the visibility queries and the back buffer lock answer from public
 * fields. Called and Count search the log by prefix, so the name, argument order and number format
 * of a line are what tests depend on.
 */
#include "Support/RecordingRenderDevice.h"

#include <cstdio>
#include <sstream>

namespace {

// Arguments go through a default ostringstream: a bool prints as 1 or 0 and a float with up to six
// significant digits, so Line("Init", true, 640, 480, 32) gives Init(1,640,480,32). Callers cast
// enums to u32 and reduce object pointers to "is not null", which keeps addresses, different in
// each run, out of the text.
template <class... Args>
std::string Line(const char* name, Args... args)
{
    std::ostringstream out;
    out << name << "(";
    // The comma fold runs left to right, so the first argument clears this flag and each later one
    // gets a comma in front. With no arguments the brackets stay empty.
    bool first = true;
    ((out << (first ? "" : ",") << args, first = false), ...);
    out << ")";
    return out.str();
}

} // namespace

// Shares Count's matching; an empty prefix is true as soon as anything was recorded.
bool CRecordingRenderDevice::Called(const std::string& prefix) const
{
    return Count(prefix) > 0;
}

// The prefix is compared with the start of each line, case included. "SetFog" also counts
// SetFogEnable and SetFogColor, while "SetFog(" counts SetFog alone.
size_t CRecordingRenderDevice::Count(const std::string& prefix) const
{
    size_t count = 0;
    // A call shorter than the prefix compares unequal and adds 0; a match adds 1.
    for (const std::string& call : calls)
        count += call.compare(0, prefix.size(), prefix) == 0;
    return count;
}

// Fills in the inherited size and mode fields so that code asking the device for them gets the
// values it passed. LockBackBuffer later sizes its memory from width and height.
bool CRecordingRenderDevice::Init(HWND, bool full, u32 w, u32 h, u32 bpp)
{
    Record(Line("Init", full, w, h, bpp));
    width = w;
    height = h;
    bitsPerPixel = bpp;
    fullScreen = full;
    initialised = true;
    // Height over width, so 640 x 480 gives 0.75; a zero width gives 0 instead of a division by
    // zero.
    aspect = w ? f32(h) / f32(w) : 0;
    return true;
}

bool CRecordingRenderDevice::Clear(u32 flags) { Record(Line("Clear", flags)); return true; }
void CRecordingRenderDevice::SetClearColor(f32 r, f32 g, f32 b, f32 a) { Record(Line("SetClearColor", r, g, b, a)); }
i32 CRecordingRenderDevice::BeginScene() { Record("BeginScene()"); return 0; }
i32 CRecordingRenderDevice::EndScene() { Record("EndScene()"); return 0; }
bool CRecordingRenderDevice::Flip(u32) { Record("Flip()"); return true; }
void CRecordingRenderDevice::SetVSync(bool enable) { Record(Line("SetVSync", enable)); }
void CRecordingRenderDevice::SetOrtho(f32 w, f32 h, f32 n, f32 f) { Record(Line("SetOrtho", w, h, n, f)); }
// The three matrix setters keep the matrix in the inherited member and log just the name, so a
// test checks the numbers there and the order in calls.
void CRecordingRenderDevice::SetProjection(const Matrix4& m) { projection = m; Record("SetProjection()"); }
void CRecordingRenderDevice::SetView(const Matrix4& m) { view = m; Record("SetView()"); }
void CRecordingRenderDevice::SetWorld(const Matrix4& m) { world = m; Record("SetWorld()"); }

// The call is recorded before the hook runs, so anything the hook itself records comes after it.
// The other Create operations work the same way.
CVertexBuffer* CRecordingRenderDevice::CreateVertexBuffer()
{
    Record("CreateVertexBuffer()");
    return makeVertexBuffer ? makeVertexBuffer() : nullptr;
}
// Logs 1 for a buffer and 0 for null. The hook is called for a real buffer only, so a freeing
// function need not handle null; the other Delete operations keep the same rule.
void CRecordingRenderDevice::DeleteVertexBuffer(CVertexBuffer* buffer)
{
    Record(Line("DeleteVertexBuffer", buffer != nullptr));
    if (buffer && freeVertexBuffer)
        freeVertexBuffer(buffer);
}
CTexture* CRecordingRenderDevice::CreateTexture()
{
    Record("CreateTexture()");
    return makeTexture ? makeTexture() : nullptr;
}
void CRecordingRenderDevice::DeleteTexture(CTexture* texture)
{
    Record(Line("DeleteTexture", texture != nullptr));
    if (texture && freeTexture)
        freeTexture(texture);
}
CSurfaceTexture* CRecordingRenderDevice::CreateSurfaceTexture()
{
    Record("CreateSurfaceTexture()");
    return makeSurfaceTexture ? makeSurfaceTexture() : nullptr;
}
void CRecordingRenderDevice::DeleteSurfaceTexture(CSurfaceTexture* surface)
{
    Record(Line("DeleteSurfaceTexture", surface != nullptr));
    if (surface && freeSurfaceTexture)
        freeSurfaceTexture(surface);
}
// A null name is logged as an empty one, since streaming a null char pointer is undefined. The
// hook still receives the pointer as it came, null included.
CFont* CRecordingRenderDevice::CreateFont(const char* file)
{
    Record(Line("CreateFont", file ? file : ""));
    return makeFont ? makeFont(file) : nullptr;
}
void CRecordingRenderDevice::DeleteFont(CFont* font)
{
    Record(Line("DeleteFont", font != nullptr));
    if (font && freeFont)
        freeFont(font);
}
void CRecordingRenderDevice::EvictManagedTextures() { Record("EvictManagedTextures()"); }
// Logs whether a texture was bound or the stage was cleared, not which texture it was.
void CRecordingRenderDevice::SetTexture(u32 stage, CTexture* t) { Record(Line("SetTexture", stage, t != nullptr)); }
void CRecordingRenderDevice::SetMipFilter(u32 stage, bool e) { Record(Line("SetMipFilter", stage, e)); }
void CRecordingRenderDevice::SetColorOp(u32 stage, ColorOp op) { Record(Line("SetColorOp", stage, u32(op))); }
void CRecordingRenderDevice::SetColorArg1(u32 stage, ColorArg a) { Record(Line("SetColorArg1", stage, u32(a))); }
void CRecordingRenderDevice::SetColorArg2(u32 stage, ColorArg a) { Record(Line("SetColorArg2", stage, u32(a))); }
void CRecordingRenderDevice::SetAlphaOp(u32 stage, AlphaOp op) { Record(Line("SetAlphaOp", stage, u32(op))); }
void CRecordingRenderDevice::SetAlphaArg1(u32 stage, AlphaArg a) { Record(Line("SetAlphaArg1", stage, u32(a))); }
void CRecordingRenderDevice::SetAlphaArg2(u32 stage, AlphaArg a) { Record(Line("SetAlphaArg2", stage, u32(a))); }
void CRecordingRenderDevice::SetAntialias(bool e) { Record(Line("SetAntialias", e)); }
void CRecordingRenderDevice::SetStencilEnable(bool e) { Record(Line("SetStencilEnable", e)); }
void CRecordingRenderDevice::SetStencilFunc(CompareFunc f) { Record(Line("SetStencilFunc", u32(f))); }
void CRecordingRenderDevice::SetStencilZFail(StencilOp op) { Record(Line("SetStencilZFail", u32(op))); }
void CRecordingRenderDevice::SetStencilFail(StencilOp op) { Record(Line("SetStencilFail", u32(op))); }
void CRecordingRenderDevice::SetStencilPass(StencilOp op) { Record(Line("SetStencilPass", u32(op))); }
void CRecordingRenderDevice::SetStencilRef(u32 v) { Record(Line("SetStencilRef", v)); }
void CRecordingRenderDevice::SetStencilMask(u32 v) { Record(Line("SetStencilMask", v)); }
void CRecordingRenderDevice::SetStencilWriteMask(u32 v) { Record(Line("SetStencilWriteMask", v)); }
i32 CRecordingRenderDevice::BeginStateBlock() { Record("BeginStateBlock()"); return 0; }
i32 CRecordingRenderDevice::EndStateBlock(u32* handle)
{
    // The counter is static, so handles start at 1 and keep rising across all devices in the
    // process. Tests should compare with the handle they received, not with a fixed number.
    static u32 next = 1;
    // A call without a place for the handle uses up no number.
    if (handle)
        *handle = next++;
    Record("EndStateBlock()");
    return 0;
}
void CRecordingRenderDevice::ApplyStateBlock(u32 h) { Record(Line("ApplyStateBlock", h)); }
void CRecordingRenderDevice::DeleteStateBlock(u32 h) { Record(Line("DeleteStateBlock", h)); }
// Gives out the memory of backBuffer, which a test can fill beforehand or read afterwards. The
// pointer holds until the vector is resized beyond its capacity or replaced.
void* CRecordingRenderDevice::LockBackBuffer(i32* pitch)
{
    Record("LockBackBuffer()");
    // With no pitch set, a width of 640 gives rows of 2560 bytes. A larger pitch imitates padded
    // rows.
    const i32 rowBytes = backBufferPitch ? backBufferPitch : i32(width * 4);
    // Locking again at the same size keeps the pixels; growth adds zero bytes at the end. 2560
    // bytes by 480 rows makes 1228800.
    backBuffer.resize(size_t(rowBytes) * height);
    if (pitch)
        *pitch = rowBytes;
    // A refused lock has still been recorded, and the pitch has still been written.
    return backBuffer.empty() || lockFails ? nullptr : backBuffer.data();
}
void CRecordingRenderDevice::UnlockBackBuffer() { Record("UnlockBackBuffer()"); }
void CRecordingRenderDevice::SetSrcBlend(BlendFactor f) { Record(Line("SetSrcBlend", u32(f))); }
void CRecordingRenderDevice::SetDestBlend(BlendFactor f) { Record(Line("SetDestBlend", u32(f))); }
void CRecordingRenderDevice::SetAlphaBlendEnable(bool e) { Record(Line("SetAlphaBlendEnable", e)); }
void CRecordingRenderDevice::SetZEnable(bool e) { Record(Line("SetZEnable", e)); }
void CRecordingRenderDevice::SetZWriteEnable(bool e) { Record(Line("SetZWriteEnable", e)); }
void CRecordingRenderDevice::SetZFunc(CompareFunc f) { Record(Line("SetZFunc", u32(f))); }
// The log holds only the two element counts, with 0 for a null list. The vertices are copied
// because the caller may reuse its vector; the indices are not kept.
void CRecordingRenderDevice::DrawIndexed(PrimitiveType type, const std::vector<Vertex>* v, const std::vector<u16>* i)
{
    Record(Line("DrawIndexed", u32(type), v ? v->size() : 0, i ? i->size() : 0));
    // A null list still adds an empty entry, which keeps drawnVertices in step with the draw
    // calls.
    drawnVertices.push_back(v ? *v : std::vector<Vertex>{});
}
void CRecordingRenderDevice::Draw(PrimitiveType type, const Vertex* v, u32 count)
{
    Record(Line("Draw", u32(type), count));
    // A null pointer makes an empty range whatever count says, although the log shows the count as
    // passed.
    drawnVertices.emplace_back(v, v + (v ? count : 0));
}
void CRecordingRenderDevice::SetCullMode(CullMode m)
{
    cullMode = m;
    Record(Line("SetCullMode", u32(m)));
}
void CRecordingRenderDevice::SetLighting(bool e) { lighting = e; Record(Line("SetLighting", e)); }
// Reads twelve floats, so the caller's array must hold that many.
void CRecordingRenderDevice::SetMaterial(const f32 m[12])
{
    Record(Line("SetMaterial", m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11]));
}
void CRecordingRenderDevice::SetTextureFilter(u32 stage, bool s) { Record(Line("SetTextureFilter", stage, s)); }
void CRecordingRenderDevice::SetFogEnable(bool e) { fogEnabled = e; Record(Line("SetFogEnable", e)); }
void CRecordingRenderDevice::SetFogColor(f32 r, f32 g, f32 b) { Record(Line("SetFogColor", r, g, b)); }
void CRecordingRenderDevice::SetFog(FogMode m, f32 s, f32 e, f32 d)
{
    fogMode = m;
    fogStart = s;
    fogEnd = e;
    fogDensity = d;
    Record(Line("SetFog", u32(m), s, e, d));
}
bool CRecordingRenderDevice::IsPointVisible(const Vector3& p) { Record(Line("IsPointVisible", p.x, p.y, p.z)); return visible; }
// Gives all the points the same answer. results needs room for count entries; points is not
// touched, and a count of zero or less writes nothing.
void CRecordingRenderDevice::ArePointsVisible(TLVertex* points, u32* results, i32 count)
{
    Record(Line("ArePointsVisible", count));
    for (i32 i = 0; i < count; ++i)
        results[i] = visible ? 1 : 0;
}
void CRecordingRenderDevice::SetRenderTarget(CTexture* t, u32) { Record(Line("SetRenderTarget", t != nullptr)); }
void CRecordingRenderDevice::CopyBackBufferToTexture(CTexture* t) { Record(Line("CopyBackBufferToTexture", t != nullptr)); }
// Leaves the caller's light as it was, so the caller must not expect values from it.
void CRecordingRenderDevice::GetLight(u32 index, RenderLight*) { Record(Line("GetLight", index)); }
// A null light logs the index alone, as in SetLight(2); otherwise position, size and the first
// three colour values follow it.
void CRecordingRenderDevice::SetLight(u32 index, const RenderLight* l)
{
    if (!l)
        Record(Line("SetLight", index));
    else
        Record(Line("SetLight", index, l->position.x, l->position.y, l->position.z, l->size, l->color[0], l->color[1],
                    l->color[2]));
}
bool CRecordingRenderDevice::LightEnable(u32 index, bool e) { Record(Line("LightEnable", index, e)); return true; }
void CRecordingRenderDevice::SetAmbient(f32 r, f32 g, f32 b) { Record(Line("SetAmbient", r, g, b)); }
bool CRecordingRenderDevice::DrawTestQuad(u32) { Record("DrawTestQuad()"); return true; }
