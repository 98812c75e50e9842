/*
 * Hands the camera's fields to the device one by one, then calls ApplyCamera last so it sees the
 * complete set.
 */
#include "Effects/Layers/EffectCamera.h"

#include "Render/RenderDevice.h"

void ApplyEffectCamera(CRenderDevice* device, const EffectCamera& camera)
{
    device->SetCameraPosition(camera.position);
    device->SetCameraTarget(camera.target);
    device->SetFov(camera.fov);
    device->SetNearPlane(camera.nearPlane);
    device->SetFarPlane(camera.farPlane);
    device->SetRoll(0.0f);
    device->ApplyCamera();
}
