// The Direct3D 7 device's transforms, camera, lights and material, and the
// visibility tests that project points through the transforms.
#include "Render/Direct3D7Device.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// The visibility tests hand TLVertex arrays straight to DrawPrimitive as D3DFVF_TLVERTEX, and
// Direct3D steps through them by its own vertex size. A member added to TLVertex would misplace
// every point after the first.
static_assert(sizeof(TLVertex) == sizeof(D3DTLVERTEX));

// Copies the sixteen floats as they lie in memory, so Matrix4 must store its rows in Direct3D's
// order, with the translation in the fourth row.
D3DMATRIX ToD3D(const Matrix4& matrix)
{
    D3DMATRIX result;
    std::memcpy(&result, &matrix, sizeof(result));
    return result;
}

// Alpha is fixed at 0, so the lights and materials built from these values contribute colour only.
D3DCOLORVALUE ColorValue(f32 red, f32 green, f32 blue)
{
    D3DCOLORVALUE value{};
    value.r = red;
    value.g = green;
    value.b = blue;
    value.a = 0;
    return value;
}

} // namespace

// The part of the back buffer locked for the pixel tests; bits points at its top left pixel.
struct CDirect3D7Device::PixelLock {
    u8*     bits = nullptr;
    LONG    pitch = 0;
    u32     bytesPerPixel = 0;
    RECT    area = {};

    // The lock's pointer starts at the area's corner, so the corner is subtracted before stepping.
    // With left 10, top 5, a pitch of 2560 and 4 bytes per pixel, the point (12, 6) lies 1 * 2560
    // + 2 * 4 = 2568 bytes in. Points outside the area must not be passed.
    u8*  At(f32 x, f32 y) const
    {
        return bits + size_t(u32(y) - u32(area.top)) * pitch + size_t(u32(x) - u32(area.left)) * bytesPerPixel;
    }
    // Only the pixel's own bytes are copied and the rest of value stays zero, so two reads of a
    // 16-bit pixel compare equal whenever the pixel is unchanged.
    u32  Read(f32 x, f32 y) const
    {
        u32 value = 0;
        std::memcpy(&value, At(x, y), bytesPerPixel);
        return value;
    }
    void Write(f32 x, f32 y, u32 value) const { std::memcpy(At(x, y), &value, bytesPerPixel); }
};

namespace {

// Points far apart are locked a cell of the screen at a time: a lock costs
// with its pixels, and a few small locks less than one that spans them all.
constexpr u32 CELL_SIZE = 32;

// The upper limits are exclusive, as pixels run from 0 to width - 1. A NaN coordinate fails the
// comparisons and counts as outside.
bool Inside(const TLVertex& point, u32 width, u32 height)
{
    return point.sx >= 0 && point.sy >= 0 && point.sx < f32(width) && point.sy < f32(height);
}

// The pixel rectangle that holds the pixels of the given points.
struct PixelBounds {
    static constexpr LONG Most = std::numeric_limits<LONG>::max(), Least = std::numeric_limits<LONG>::min();
    // Starts inside out, so the first point added sets all four edges without a special case.
    // Until then the rectangle is not fit for a lock.
    RECT rect = {Most, Most, Least, Least};

    void Add(f32 x, f32 y)
    {
        // Right and bottom are exclusive, hence the + 1 below. The points (3, 7) and (10, 5) give
        // left 3, top 5, right 11, bottom 8.
        const LONG px = LONG(u32(x)), py = LONG(u32(y));
        rect = {std::min(rect.left, px), std::min(rect.top, py), std::max(rect.right, px + 1),
                std::max(rect.bottom, py + 1)};
    }
};

// Points on screen that share a cell are locked together: area covers order[first..end).
struct PixelArea {
    PixelBounds bounds;
    // These index order, not the point array; the range is half open.
    size_t      first, end;
};

// Collects the on-screen points, sorts their indices by cell and cuts the sorted list into one
// area per occupied cell. The bounds cover just the points found, not the whole cell. Callers pass
// order in empty and keep it, because the areas refer to positions in it.
std::vector<PixelArea> AreasByCell(const TLVertex* points, i32 count, u32 width, u32 height, std::vector<i32>& order)
{
    std::vector<u32> cells(size_t(count), 0);
    // Rounded up so that a partial last column has its own number; otherwise it would share one
    // with the first cell of the next row. A width of 640 gives 20 across, and the point (100, 70)
    // falls in row 2, column 3, which is cell 43.
    const u32 across = (width + CELL_SIZE - 1) / CELL_SIZE;
    for (i32 i = 0; i < count; ++i) {
        if (points[i].sx != -1.0f && Inside(points[i], width, height)) {
            order.push_back(i);
            cells[i] = u32(points[i].sy) / CELL_SIZE * across + u32(points[i].sx) / CELL_SIZE;
        }
    }
    std::stable_sort(order.begin(), order.end(), [&](i32 a, i32 b) { return cells[a] < cells[b]; });
    std::vector<PixelArea> areas;
    for (size_t k = 0; k < order.size(); ++k) {
        // Equal cells are neighbours after the sort, so a change of cell number marks the start of
        // a new area.
        if (k == 0 || cells[order[k]] != cells[order[k - 1]])
            areas.push_back({PixelBounds(), k, k});
        areas.back().bounds.Add(points[order[k]].sx, points[order[k]].sy);
        areas.back().end = k + 1;
    }
    return areas;
}

} // namespace

// Builds a perspective projection from the field of view and the depth range. With a field of view
// of 90 degrees c is 1; with planes at 1 and 101, q is 1.01 and m[3][2] is -1.01, which puts the
// near plane at depth 0.
void CDirect3D7Device::ApplyCamera()
{
    CRenderDevice::ApplyCamera();

    Matrix4 p = Matrix4::Identity();
    const f32 half = fov * 0.5f;
    const f32 s = std::sin(half);
    const f32 d = farPlane - nearPlane;
    // A depth range or angle close to zero would make the divisions below blow up. The previous
    // projection then stays in force, though the base class has already done its part.
    if (std::fabs(d) < 0.01f || std::fabs(s) < 0.01f)
        return;
    const f32 c = std::cos(half) / s;
    const f32 q = farPlane / d;
    p.m[0][0] = c * aspect;
    p.m[1][1] = c;
    p.m[2][2] = q;
    p.m[2][3] = 1;
    p.m[3][2] = -q * nearPlane;
    // m[3][3] stays 1: the homogeneous w of a view-space point is its z + 1.
    SetProjection(p);
}

// Maps a box w wide and h high, centred on the origin, to the screen, with nearZ at depth 0 and
// farZ at 1. World and view are reset, so coordinates are taken directly in that box. Sizes must
// not be zero and the two planes must differ.
void CDirect3D7Device::SetOrtho(f32 w, f32 h, f32 nearZ, f32 farZ)
{
    Matrix4 p = Matrix4::Identity();
    p.m[0][0] = 2 / w;
    p.m[1][1] = 2 / h;
    p.m[2][2] = 1 / (farZ - nearZ);
    p.m[3][2] = -nearZ / (farZ - nearZ);
    SetWorld(Matrix4::Identity());
    SetView(Matrix4::Identity());
    SetProjection(p);
}

void CDirect3D7Device::SetProjection(const Matrix4& matrix)
{
    D3DMATRIX value = ToD3D(matrix);
    d3dDevice->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &value);
    // The copy lets the visibility tests build world * view * projection without asking the
    // device, so transforms must be changed through these three setters to keep both in step.
    projection = matrix;
}

void CDirect3D7Device::SetView(const Matrix4& matrix)
{
    D3DMATRIX value = ToD3D(matrix);
    d3dDevice->SetTransform(D3DTRANSFORMSTATE_VIEW, &value);
    view = matrix;
}

void CDirect3D7Device::SetWorld(const Matrix4& matrix)
{
    D3DMATRIX value = ToD3D(matrix);
    d3dDevice->SetTransform(D3DTRANSFORMSTATE_WORLD, &value);
    world = matrix;
}

void CDirect3D7Device::SetLighting(bool enable)
{
    lighting = enable;
    d3dDevice->SetRenderState(D3DRENDERSTATE_LIGHTING, enable);
    // Set whether lighting goes on or off, so that per-vertex colours can take part in the
    // lighting calculation.
    d3dDevice->SetRenderState(D3DRENDERSTATE_COLORVERTEX, TRUE);
}

void CDirect3D7Device::SetMaterial(const f32 material[12])
{
    // The twelve floats are four RGB triples in the order diffuse, ambient, emissive, specular.
    D3DMATERIAL7 value = {};
    value.diffuse = ColorValue(material[0], material[1], material[2]);
    value.ambient = ColorValue(material[3], material[4], material[5]);
    value.emissive = ColorValue(material[6], material[7], material[8]);
    value.specular = ColorValue(material[9], material[10], material[11]);
    value.power = 1.0f;
    d3dDevice->SetMaterial(&value);
}

void CDirect3D7Device::SetLight(u32 index, const RenderLight* light)
{
    if (!light)
        return;
    D3DLIGHT7 value = {};
    value.dltType = D3DLIGHT_POINT;
    value.dcvDiffuse = ColorValue(light->color[0], light->color[1], light->color[2]);
    value.dcvAmbient = value.dcvDiffuse;
    value.dvPosition = {light->position.x, light->position.y, light->position.z};
    // The brightness falls as 1 / (0.01 * distance): full at 100 units, half at 200. A light of
    // size 2 reaches 1600 units and has no effect beyond that. GetLight divides by the same 800,
    // so the two constants must change together.
    value.dvRange = light->size * 800.0f;
    value.dvAttenuation0 = 0;
    value.dvAttenuation1 = 0.01f;
    value.dvAttenuation2 = 0;
    d3dDevice->SetLight(index, &value);
}

void CDirect3D7Device::GetLight(u32 index, RenderLight* light)
{
    D3DLIGHT7 value = {};
    // On a null pointer or a failed query the caller's light keeps its contents.
    if (!light || FAILED(d3dDevice->GetLight(index, &value)))
        return;
    light->color[0] = value.dcvDiffuse.r;
    light->color[1] = value.dcvDiffuse.g;
    light->color[2] = value.dcvDiffuse.b;
    light->size = value.dvRange / 800.0f;
    light->position = Vector3(value.dvPosition.x, value.dvPosition.y, value.dvPosition.z);
}

bool CDirect3D7Device::LightEnable(u32 index, bool enable)
{
    return SUCCEEDED(d3dDevice->LightEnable(index, enable));
}

void CDirect3D7Device::SetAmbient(f32 red, f32 green, f32 blue)
{
    d3dDevice->SetRenderState(D3DRENDERSTATE_AMBIENT, 0xFF000000u + PackRgb(red, green, blue));
}

// Takes positions in sx, sy and sz and overwrites them with screen coordinates, depth and 1 / w. A
// single off-screen point is reported by E_FAIL; in a larger batch such points get sx = -1 and the
// call still succeeds, so callers must handle both.
HRESULT CDirect3D7Device::ProjectPoints(TLVertex* points, const Matrix4* m, i32 count)
{
    D3DVIEWPORT7 viewport = {};
    d3dDevice->GetViewport(&viewport);
    const f32 w = f32(viewport.dwWidth), h = f32(viewport.dwHeight);
    if (count <= 0 || !points || !m)
        return 0;
    for (i32 i = 0; i < count; ++i) {
        TLVertex& p = points[i];
        const f32 x = p.sx, y = p.sy, z = p.sz;
        const f32 xp = x * m->m[0][0] + y * m->m[1][0] + z * m->m[2][0] + m->m[3][0];
        const f32 yp = x * m->m[0][1] + y * m->m[1][1] + z * m->m[2][1] + m->m[3][1];
        const f32 zp = x * m->m[0][2] + y * m->m[1][2] + z * m->m[2][2] + m->m[3][2];
        const f32 wp = x * m->m[0][3] + y * m->m[1][3] + z * m->m[2][3] + m->m[3][3];
        // A w of zero gives an infinity here, not a trap under default floating-point settings,
        // and the wp > 0 test below rejects the point.
        const f32 r = 1 / wp;
        // Halfway cases go to the even neighbour (the default rounding mode).
        p.sx = std::nearbyint((xp * r + 1) * w / 2);
        // Screen y grows downwards, so the sign is flipped: at a height of 480, a projected y of
        // 0.5 lands on 120.
        p.sy = std::nearbyint((1 - yp * r) * h / 2);
        p.sz = zp * r;
        p.rhw = r;
        // Behind the camera, or outside the depth range, the point is never drawn.
        const bool inFront = wp > 0 && p.sz >= 0 && p.sz <= 1;
        // The sign bit is tested because rounding turns -0.3 into -0.0, which would pass a >= 0
        // comparison although the point lies left of or above the screen.
        const bool onScreen = inFront && !std::signbit(p.sx) && p.sx < w && !std::signbit(p.sy) && p.sy < h;
        if (!onScreen) {
            if (count == 1)
                return E_FAIL;
            p.sx = -1.0f;
        }
        p.diffuse = 0x00FFFFFF;
        p.specular = 0;
    }
    return 0;
}

bool CDirect3D7Device::BackBufferSize(u32* surfaceWidth, u32* surfaceHeight) const
{
    if (!backBuffer)
        return false;
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof(desc);
    if (FAILED(backBuffer->GetSurfaceDesc(&desc)))
        return false;
    *surfaceWidth = desc.dwWidth;
    *surfaceHeight = desc.dwHeight;
    return true;
}

// Only the pixels tested are locked: a lock of the whole frame reads all of it back.
bool CDirect3D7Device::LockPixels(const RECT& area, DWORD flags, PixelLock* lock)
{
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof(desc);
    RECT rect = area;
    if (FAILED(backBuffer->Lock(&rect, &desc, flags, nullptr)) || !desc.lpSurface)
        return false;
    lock->bits = static_cast<u8*>(desc.lpSurface);
    lock->pitch = desc.lPitch;
    // A surface that reports no bit count falls back on the depth of the display mode. Bytes per
    // pixel are capped at 4 so that Read and Write fit a u32.
    const u32 bits = desc.ddpfPixelFormat.dwRGBBitCount ? desc.ddpfPixelFormat.dwRGBBitCount : bitsPerPixel;
    lock->bytesPerPixel = std::min<u32>(4, bits / 8);
    // Kept because a partial lock is released by passing the same rectangle to Unlock.
    lock->area = area;
    return true;
}

void CDirect3D7Device::UnlockPixels(PixelLock* lock)
{
    backBuffer->Unlock(&lock->area);
}

// Stage 0 shows the vertex colour alone, so a texture left bound cannot alter the colour of the
// test points.
void CDirect3D7Device::SetPointTestStates()
{
    d3dDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d3dDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    d3dDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

// Draws one white point with the depth test on and compares the pixel before and after; a change
// means nothing nearer covered it.
bool CDirect3D7Device::IsPointVisible(const Vector3& point)
{
    TLVertex vertex = {point.x, point.y, point.z, 0, 0x00FFFFFF, 0, 0, 0};
    const Matrix4 m = world * view * projection;

    SetPointTestStates();
    // Fog and antialiasing would change the point's colour or spread it over neighbouring pixels,
    // and the test looks at exactly one.
    d3dDevice->SetRenderState(D3DRENDERSTATE_FOGENABLE, FALSE);
    d3dDevice->SetRenderState(D3DRENDERSTATE_ANTIALIAS, D3DANTIALIAS_NONE);
    SetZEnable(true);
    SetAlphaBlendEnable(false);

    bool visible = false;
    u32 surfaceWidth = 0, surfaceHeight = 0;
    PixelLock lock;
    // The order matters: the projection fills the screen coordinates that Inside checks. The
    // second bound is needed because the viewport and the back buffer may differ in size.
    if (SUCCEEDED(ProjectPoints(&vertex, &m, 1)) && BackBufferSize(&surfaceWidth, &surfaceHeight) &&
        Inside(vertex, surfaceWidth, surfaceHeight)) {
        PixelBounds pixel;
        pixel.Add(vertex.sx, vertex.sy);
        if (LockPixels(pixel.rect, DDLOCK_WAIT | DDLOCK_READONLY, &lock)) {
            const u32 before = lock.Read(vertex.sx, vertex.sy);
            // The lock is given up before drawing, since the device cannot render to a surface
            // that is locked.
            UnlockPixels(&lock);
            d3dDevice->DrawPrimitive(D3DPT_POINTLIST, D3DFVF_TLVERTEX, &vertex, 1, 0);
            // The test point is taken out of the picture again.
            if (LockPixels(pixel.rect, DDLOCK_WAIT, &lock)) {
                visible = lock.Read(vertex.sx, vertex.sy) != before;
                if (visible)
                    lock.Write(vertex.sx, vertex.sy, before);
                UnlockPixels(&lock);
            }
        }
    }

    // Fog returns to the remembered setting and the first colour argument to the texture; the
    // other states stay as the test set them.
    d3dDevice->SetRenderState(D3DRENDERSTATE_FOGENABLE, fogEnabled);
    d3dDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    return visible;
}

// The batch form reads all pixels, draws all points in one call, then reads again. The results
// array first holds the old pixels and ends as the answers, and the points are overwritten with
// their projections.
void CDirect3D7Device::ArePointsVisible(TLVertex* points, u32* results, i32 count)
{
    if (!points || !results || count <= 0)
        return;
    const Matrix4 m = world * view * projection;
    SetPointTestStates();
    SetZEnable(true);

    // A single point off screen is not marked by the projection: mark it here.
    if (FAILED(ProjectPoints(points, &m, count)))
        points[0].sx = -1.0f;

    // Where the back buffer cannot be read, no point counts as seen.
    const auto noneSeen = [&] { std::fill(results, results + count, 0u); };
    u32 surfaceWidth = 0, surfaceHeight = 0;
    if (!BackBufferSize(&surfaceWidth, &surfaceHeight)) {
        noneSeen();
        return;
    }
    std::vector<i32> order;
    const std::vector<PixelArea> areas = AreasByCell(points, count, surfaceWidth, surfaceHeight, order);

    PixelLock lock;
    // The first pass must finish for all areas before the draw, or a saved pixel could already
    // contain a test point.
    for (const PixelArea& area : areas) {
        if (!LockPixels(area.bounds.rect, DDLOCK_WAIT | DDLOCK_READONLY, &lock)) {
            noneSeen();
            return;
        }
        for (size_t k = area.first; k < area.end; ++k)
            results[order[k]] = lock.Read(points[order[k]].sx, points[order[k]].sy);
        UnlockPixels(&lock);
    }

    d3dDevice->DrawPrimitive(D3DPT_POINTLIST, D3DFVF_TLVERTEX, points, DWORD(count), 0);

    // Starts at zero, so points that were off screen, and so missing from order, end up as not
    // visible.
    std::vector<u8> changed(size_t(count), 0);
    for (const PixelArea& area : areas) {
        if (!LockPixels(area.bounds.rect, DDLOCK_WAIT, &lock)) {
            noneSeen();
            return;
        }
        // Compare every point first, then erase: two points on one pixel both count.
        for (size_t k = area.first; k < area.end; ++k) {
            const i32 i = order[k];
            // The saved pixel stays in results for the erasing loop, which is why the outcome goes
            // to a separate array.
            changed[i] = lock.Read(points[i].sx, points[i].sy) != results[i];
        }
        for (size_t k = area.first; k < area.end; ++k) {
            const i32 i = order[k];
            if (changed[i])
                lock.Write(points[i].sx, points[i].sy, results[i]);
        }
        UnlockPixels(&lock);
    }
    for (i32 i = 0; i < count; ++i)
        results[i] = changed[i] ? 0xFFFFFFFFu : 0u;
}
