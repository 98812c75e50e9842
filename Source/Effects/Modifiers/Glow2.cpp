/*
 * Adds a glow over one mesh by one of two routines, chosen through a member function pointer that
 * changes with the Effect parameter. Init prepares what both may need, the picture and the render
 * target, so Effect can change between frames without loading anything. AfterDraw puts the fog
 * aside, runs the routine if the mesh is visible and restores the fog. Both routines set their own
 * blending and end in DrawFacingQuad, which builds the quad in world space and turns depth writes
 * back on.
 */
#include "Effects/Modifiers/Glow2.h"

#include "Effects/Common/Pictures.h"
#include "Effects/Common/Quad.h"
#include "Effects/Common/RenderStates.h"
#include "Effects/Common/Routines.h"
#include "Effects/Common/Sprites.h"
#include "Foundation/Log.h"
#include "Render/RenderDevice.h"
#include "Render/Texture.h"
#include "Scene/MDLScene.h"
#include "Script/ModifiersFactory.h"

#include <cmath>
#include <iterator>

namespace {

TModifierRegistration<CGlow2> registration("Glow2");

constexpr QuadMapping GLOW_MAPPING = {0.998f, 0.002f, 0.998f, 0.002f};
constexpr u32 GLOW_COLOUR = 0x7FFFFFFF;       // white at half coverage
constexpr u32 ADDED_COLOUR = 0x00FFFFFF;
constexpr f32 TARGET_GLOW_SCALE = 8.0f;       // routine 0: times the box's reach

f32 Length(const Vector3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

} // namespace

CGlow2::CGlow2(CRenderDevice* device, CMDLScene* model) : CModifier(device, model)
{
    MakeStripQuad(quad, 0.5f, GLOW_COLOUR, GLOW_MAPPING);
    AddStringParameter("ObjectName", &ObjectName);
    AddIntParameter("Effect", &Effect, [this] { OnEffectChanged(); });
    AddIntParameter("AlphaType", &AlphaType);
    AddStringParameter("AlphaTexture", &AlphaTexture);
    AddStringParameter("Texture", &Texture);
    AddFloatParameter("MaxIntensity", &MaxIntensity);
    AddFloatParameter("ScaleX", &ScaleX);
    AddFloatParameter("ScaleY", &ScaleY);
    AddIntParameter("RenderType", &RenderType);
}

CGlow2::~CGlow2() = default;

void CGlow2::OnEffectChanged()
{
    // The position in this table is the value of Effect, so the order matters. The current routine
    // is passed along as the one to keep for a value outside the table.
    static const Routine routines[] = {&CGlow2::RenderToTextureGlow, &CGlow2::PictureGlow};
    EffectRoutine = PickRoutine(routines, std::size(routines), Effect, EffectRoutine);
}

void CGlow2::Init()
{
    CModifier::Init();
    if (!Texture.empty())
        texture = LoadPicture(device, Texture, AlphaTexture);
    renderTarget.Reset(device, device->CreateTexture());
    if (renderTarget)
        renderTarget->CreateRenderTarget(TARGET_SIDE, "", 32);
    mesh = model->FindMesh(ObjectName.c_str());
    if (!mesh)
        Error("Cannot find object [%s]", ObjectName.c_str());
}

void CGlow2::Release()
{
    CModifier::Release();
    texture.Reset();
    renderTarget.Reset();
}

void CGlow2::AfterDraw()
{
    // The fog's state is remembered rather than assumed, since another modifier may have turned it
    // on for the rest of the scene.
    const bool fog = device->fogEnabled;
    device->SetFogEnable(false);
    if (model->IsMeshVisible(mesh))
        (this->*EffectRoutine)();
    device->SetFogEnable(fog);
}

void CGlow2::RenderToTextureGlow()
{
    device->SetRenderTarget(renderTarget.Get(), 0);
    device->Clear(0);
    device->SetLighting(false);
    device->SetAlphaBlendEnable(false);
    device->SetZEnable(false);
    device->SetCullMode(CULL_NONE);
    const Vector4 target = device->cameraTarget;
    // The camera is aimed at the mesh's centre so that the mesh sits in the middle of the target,
    // wherever it is on the screen. The old aim is put back below, and each change needs its own
    // ApplyCamera.
    device->SetCameraTarget(Vector4(mesh->centre.x, mesh->centre.y, mesh->centre.z, 0.0f));
    device->ApplyCamera();
    // Taking the material away makes DrawMesh draw without its texture. The pointer must be put
    // back straight after, or the mesh would lose its material for later frames.
    CMaterial* material = mesh->material;
    mesh->material = nullptr;
    model->DrawMesh(mesh);
    mesh->material = material;
    // The target has to be unbound before the quad below reads it as a texture.
    device->SetRenderTarget(nullptr, 0);
    device->SetCameraTarget(target);
    device->ApplyCamera();

    device->SetCullMode(CULL_NONE);
    device->SetLighting(false);
    device->SetAlphaBlendEnable(true);
    device->SetZEnable(true);
    device->SetZWriteEnable(false);
    // The picture is summed onto the screen, so its black parts change nothing.
    device->SetSrcBlend(BLEND_ONE);
    device->SetDestBlend(BLEND_ONE);
    // The reach runs from the pivot to the box's upper corner. A reach of (3, 4, 0) has length 5
    // and gives a scale of 40.
    const Vector3 reach(mesh->boxMax.x - mesh->pivot.x, mesh->boxMax.y - mesh->pivot.y, mesh->boxMax.z - mesh->pivot.z);
    const f32 size = TARGET_GLOW_SCALE * Length(reach);
    DrawFacingQuad(size, size, size, mesh->pivot, ADDED_COLOUR, renderTarget.Get());
}

void CGlow2::PictureGlow()
{
    SetTextureTimesDiffuse(device);
    // As the picture layers' states, but the model keeps hiding the glow.
    SetAlphaTypeStates(device, AlphaType);
    // This has to follow SetAlphaTypeStates, whose blend factors it replaces while the other
    // states stay.
    if (RenderType == 1) {
        device->SetSrcBlend(BLEND_ONE);
        device->SetDestBlend(BLEND_INVSRCALPHA);
    }
    device->SetZEnable(true);
    device->SetZWriteEnable(false);
    f32 sx = 1.0f, sy = 1.0f;
    const f32 frame = model->currentFrame;
    // A mesh without scale keys counts as scale 1. With a key of 2 and a ScaleX of 3 the quad is
    // scaled by 6 across.
    if (mesh->trackSet && mesh->trackSet->GetScaleKeyCount() > 0) {
        const AnimKey scale = mesh->trackSet->GetScale(frame);
        sx = scale.v[0];
        sy = scale.v[1];
    }
    DrawFacingQuad(sx * ScaleX, sy * ScaleY, 1.0f, mesh->GetPosition(frame), GLOW_COLOUR, texture.Get());
}

void CGlow2::DrawFacingQuad(f32 sx, f32 sy, f32 sz, const Vector3& at, u32 colour, CTexture* picture)
{
    device->SetWorld(Matrix4::Identity());
    Vertex corners[4];
    for (int i = 0; i < 4; ++i) {
        corners[i] = quad[i];
        // Scaling comes before the turn towards the camera, so sx and sy stretch the glow along
        // the screen's axes. The corners come out in world space, hence the identity world matrix.
        const Vector3 offset = CameraFacing(device->view, Vector3(quad[i].x * sx, quad[i].y * sy, quad[i].z * sz));
        corners[i].x = offset.x + at.x;
        corners[i].y = offset.y + at.y;
        corners[i].z = offset.z + at.z;
        corners[i].diffuse = colour;
    }
    device->SetTexture(0, picture);
    device->Draw(PRIM_TRIANGLESTRIP, corners, 4);
    device->SetZWriteEnable(true);
}
