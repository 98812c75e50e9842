/*
 * Hands one camera record to the device, with ApplyCamera last because the view is computed from
 * the stored values.
 */
#include "Render/RenderCamera.h"

#include "Render/RenderDevice.h"

void SetCamera(CRenderDevice* device, const RenderCamera& camera)
{
    device->SetCameraPosition(camera.position);
    device->SetCameraTarget(camera.target);
    device->SetFov(camera.fov);
    device->SetNearPlane(camera.nearPlane);
    device->SetFarPlane(camera.farPlane);
    device->SetRoll(camera.roll);
    device->ApplyCamera();
}
