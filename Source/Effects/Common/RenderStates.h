#pragma once
// The render-state steps the picture effects share: the 2D projection, the
// stage that multiplies texture by diffuse, the states "AlphaType" selects,
// and the common first steps of a picture layer's EndRender.
#include "Foundation/Types.h"

class CRenderDevice;

void    SetOrtho2D(CRenderDevice* device);          // the +-0.5 screen, world and view identity
void    SetTextureTimesDiffuse(CRenderDevice* device);   // stage 0 colour

// Blending on, ONE/ONE: what is drawn adds to what is there.
void    SetAdditiveBlend(CRenderDevice* device);

// 0: alpha blending by texture alpha x corner alpha; 1: additive and lit;
// any other value sets nothing and keeps the previous drawing's states.
void    SetAlphaTypeStates(CRenderDevice* device, i32 alphaType);

// Light that a 3D layer adds to the screen: ONE / ONE, no fog, no depth
// writes, both faces drawn.
void    SetAddedLightStates(CRenderDevice* device);

// The first steps of every picture layer's EndRender: alpha operation off,
// lighting off, blending off.
void    ResetPictureStates(CRenderDevice* device);
