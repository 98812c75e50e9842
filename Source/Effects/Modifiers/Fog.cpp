/*
 * Sets the device's fog before each draw of the model, from an envelope level, a colour that may
 * be fading and the camera's distance to an optional mesh. The three Before hooks all lead to
 * SetFog, which first brings the colour up to date, then picks mode, range and density, and lastly
 * lets the mesh's nearness weaken the result. The fade is a small state machine kept in fadeArmed
 * and fadeStart, and it advances only when SetFog runs.
 */
#include "Effects/Modifiers/Fog.h"

#include "Render/RenderDevice.h"
#include "Scene/MDLScene.h"
#include "Script/ModifiersFactory.h"

#include <algorithm>
#include <cmath>

namespace {

TModifierRegistration<CFog> registration("Fog");

constexpr f32 PER_LEVEL = 0.003921568859368563f;   // 1 / 255
constexpr f32 FRAMES_PER_SECOND = 30.0f;

Vector4 Mix(const Vector4& from, const Vector4& to, f32 t)
{
    // The fourth component is not mixed; it stays that of the starting colour.
    return Vector4(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, from.z + (to.z - from.z) * t, from.w);
}

} // namespace

CFog::CFog(CRenderDevice* device, CMDLScene* model) : CEnvelopeModifier(device, model)
{
    AddFloatParameter("StartDensity", &StartDensity);
    AddFloatParameter("EndDensity", &EndDensity);
    AddVectorParameter("Color", &Color);
    AddStringParameter("Object", &Object);
    AddFloatParameter("Radius", &Radius);
    AddFloatParameter("NearPlane", &NearPlane);
    AddFloatParameter("FarPlane", &FarPlane);
    AddIntParameter("Effect", &Effect);
    AddFloatParameter("ColorFadeTime", &ColorFadeTime, [this] { OnColorFadeTimeChanged(); });
    AddVectorParameter("NewColor", &NewColor);
}

CFog::~CFog() = default;

void CFog::Init()
{
    CEnvelopeModifier::Init();
    // Without a mesh SetFog skips the distance step and the fog is the same wherever the camera
    // stands.
    mesh = Object.empty() ? nullptr : model->FindMesh(Object.c_str());
}

void CFog::Release()
{
    CEnvelopeModifier::Release();
    device->SetFogEnable(false);
}

void CFog::OnColorFadeTimeChanged()
{
    fadeArmed = true;
}

void CFog::UpdateColor()
{
    // The request is taken up here and not in the setter, so the fade counts from the first frame
    // that shows it.
    if (fadeArmed) {
        fadeArmed = false;
        if (ColorFadeTime > 0.0f) {
            fadeStart = localTime;
        } else {
            // No length to fade over: the new colour at once.
            Color = NewColor;
            fadeStart = -1.0f;
        }
        currentColour = Color;
    } else if (fadeStart < 0.0f) {
        currentColour = Color;
    } else if (fadeStart + ColorFadeTime < localTime) {
        // This frame still shows the last step of the fade.
        Color = NewColor;
        fadeStart = -1.0f;
    } else {
        // A fade begun at 2 with a length of 4 is a quarter done at 3: a component going from 0 to
        // 200 reads 50.
        currentColour = Mix(Color, NewColor, (localTime - fadeStart) / ColorFadeTime);
    }
}

f32 CFog::Nearness() const
{
    const Vector3 at = mesh->GetPosition(FRAMES_PER_SECOND * localTime);
    const Vector4& eye = device->cameraPosition;
    const f32 dx = at.x - eye.x, dy = at.y - eye.y, dz = at.z - eye.z;
    const f32 distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Radius 10 and distance 4 give 0.6. A Radius of 0 or less gives 0 and is never divided by.
    return Radius > 0.0f ? std::max(0.0f, Radius - distance) / Radius : 0.0f;
}

void CFog::SetFog(bool stable)
{
    UpdateColor();
    const f32 level = envelopeIntensity;
    FogMode mode = FOG_LINEAR;
    // While rising or falling the far end moves with the level: planes 1 and 101 at level 0.5 end
    // the fog at 51. Once stable the level is ignored.
    f32 start = NearPlane, end = stable ? FarPlane : NearPlane + (FarPlane - NearPlane) * level, density = 1.0f;
    if (Effect == 0) {
        mode = FOG_EXP;
        start = device->nearPlane;
        end = device->farPlane;
        density = stable ? EndDensity : StartDensity + (EndDensity - StartDensity) * level;
    }
    if (mesh) {
        // The nearer the mesh, the thicker: a linear fog's reach shrinks by it.
        const f32 nearness = Nearness();
        if (mode == FOG_EXP) {
            density *= nearness;
        } else if (nearness > 0.0f) {
            // Start 10 and end 110 at nearness 0.5 reach out to 210. Nearness 0 would divide by
            // zero, so that case turns the fog off instead.
            end = start + (end - start) / nearness;
        } else {
            device->SetFogEnable(false);
            return;
        }
    }
    device->SetFogColor(currentColour.x * PER_LEVEL, currentColour.y * PER_LEVEL, currentColour.z * PER_LEVEL);
    device->SetFog(mode, start, end, density);
    device->SetFogEnable(true);
}

void CFog::BeforeRising()
{
    SetFog(false);
}

void CFog::BeforeFalling()
{
    SetFog(false);
}

void CFog::BeforeStable()
{
    SetFog(true);
}
