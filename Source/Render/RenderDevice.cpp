/*
 * Records what callers set and turns the stored camera into a view matrix. The camera setters here
 * only store values; ApplyCamera then reads position, target and roll and passes the result to the
 * virtual SetView. Fonts are made on first request and kept by name until ReleaseFonts. Saved
 * transforms go back through the virtual setters too, so the implementing level takes part in each
 * change.
 */
#include "Render/RenderDevice.h"

#include <cmath>

CRenderDevice::CRenderDevice() = default;

CRenderDevice::~CRenderDevice()
{
    // The caches hold plain pointers, so clearing them deletes no font or texture entry.
    // DeleteFont is pure virtual at this level, so ReleaseFonts has to be called while the derived
    // device still exists.
    fontCache.clear();
    transformStack.clear();
    drivers.clear();
    textureCache.clear();
}

u32 CRenderDevice::GetDriverCount()
{
    return u32(drivers.size());
}

CDisplayDriver* CRenderDevice::GetDriver(u32 index)
{
    return index < drivers.size() ? &drivers[index] : nullptr;
}

void CRenderDevice::AddDriver(const CDisplayDriver& driver)
{
    // push_back on a deque leaves existing elements in place, so pointers from GetDriver survive
    // later additions.
    drivers.push_back(driver);
}

void CRenderDevice::SelectDriver(CDisplayDriver* driver) { selectedDriver = driver; }
void CRenderDevice::SelectDevice(CDisplayDevice* device) { selectedDevice = device; }
void CRenderDevice::SelectMode(DisplayMode* mode) { selectedMode = mode; }
CDisplayDriver* CRenderDevice::GetSelectedDriver() { return selectedDriver; }
CDisplayDevice* CRenderDevice::GetSelectedDevice() { return selectedDevice; }
DisplayMode* CRenderDevice::GetSelectedMode() { return selectedMode; }
void CRenderDevice::EnableColorClear(bool enable) { colorClear = enable; }
void CRenderDevice::SetWindowRect(const RECT*) {}
void CRenderDevice::SetNearPlane(f32 value) { nearPlane = value; }
void CRenderDevice::SetFarPlane(f32 value) { farPlane = value; }
void CRenderDevice::SetFov(f32 radians) { fov = radians; }
void CRenderDevice::SetRoll(f32 radians) { roll = radians; }
void CRenderDevice::SetCameraPosition(const Vector4& position) { cameraPosition = position; }
void CRenderDevice::SetCameraTarget(const Vector4& target) { cameraTarget = target; }

Matrix4 ComputeViewMatrix(const Vector4& position, const Vector4& target, f32 cameraRoll)
{
    const f32 dx = target.x - position.x, dy = target.y - position.y, dz = target.z - position.z;
    // A target along +x gives yaw -pi/2, so sy is -1 and m[0][2] is 1: world x becomes view depth.
    // The third column is the unit direction from camera to target.
    const f32 yaw = -std::atan2(dx, dz);
    const f32 length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // A target on the camera looks straight ahead instead of dividing by zero.
    const f32 pitch = length > 0 ? std::asin(std::fmax(-1.0f, std::fmin(1.0f, dy / length))) : 0.0f;
    const f32 r = -cameraRoll;
    const f32 cy = std::cos(yaw), sy = std::sin(yaw);
    const f32 cp = std::cos(pitch), sp = std::sin(pitch);
    const f32 cr = std::cos(r), sr = std::sin(r);

    Matrix4 rotation = Matrix4::Identity();
    rotation.m[0][0] = cr * cy + sr * sp * sy;
    rotation.m[0][1] = cr * sp * sy - sr * cy;
    rotation.m[0][2] = -cp * sy;
    rotation.m[1][0] = sr * cp;
    rotation.m[1][1] = cr * cp;
    rotation.m[1][2] = sp;
    rotation.m[2][0] = cr * sy - sr * sp * cy;
    rotation.m[2][1] = -cr * sp * cy - sr * sy;
    rotation.m[2][2] = cp * cy;

    Matrix4 translation = Matrix4::Identity();
    translation.m[3][0] = -position.x;
    translation.m[3][1] = -position.y;
    translation.m[3][2] = -position.z;
    // The offset sits in row 3, for row vectors: a point is first moved relative to the camera,
    // then rotated.
    return translation * rotation;
}

void CRenderDevice::ApplyCamera()
{
    SetView(ComputeViewMatrix(cameraPosition, cameraTarget, roll));
}

u32 CRenderDevice::GetMaxTextureSize()
{
    return lowQuality ? 512 : maxTextureWidth;
}

u32 CRenderDevice::GetMinTextureSize()
{
    return minTextureWidth;
}

CFont* CRenderDevice::GetFont(const char* file)
{
    const std::string name = file ? file : "";
    auto found = fontCache.find(name);
    if (found != fontCache.end())
        return found->second;
    CFont* font = CreateFont(file);
    fontCache[name] = font;
    return font;
}

void CRenderDevice::ReleaseFonts()
{
    for (auto& [name, font] : fontCache) {
        DeleteFont(font);
        font = nullptr;
    }
    fontCache.clear();
}

void CRenderDevice::PushTransforms()
{
    transformStack.push_back(world);
    transformStack.push_back(view);
    transformStack.push_back(projection);
}

void CRenderDevice::PopTransforms()
{
    if (transformStack.size() < 3)
        return;
    // Last pushed, first popped: projection, view, world. Changing this order or that of
    // PushTransforms alone would swap matrices.
    SetProjection(transformStack.back());
    transformStack.pop_back();
    SetView(transformStack.back());
    transformStack.pop_back();
    SetWorld(transformStack.back());
    transformStack.pop_back();
}
