/*
 * Ties a camera to its target by pointer alone; destroying the camera leaves the target alive.
 */
#include "Scene/Camera.h"

CCameraTarget::~CCameraTarget() = default;

CCamera::CCamera(CCameraTarget* target) : target(target) {}

CCamera::~CCamera() = default;
