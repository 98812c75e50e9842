#pragma once
// "Fog": before the model is drawn, the device's fog: exponential with a
// density that follows the envelope ("Effect" 0) or linear between
// "NearPlane" and "FarPlane" (any other value), in a colour that fades from
// "Color" to "NewColor" over "ColorFadeTime" seconds once that is set.
//
// The fog stays on after the window, for everything drawn later, until the
// modifier is released. With "Object" naming a mesh, the fog thickens as the
// camera comes within "Radius" of it and is gone beyond.
#include "Foundation/Math.h"
#include "Script/Modifier.h"

#include <string>

class CMesh;

class CFog : public CEnvelopeModifier {
public:
                    CFog(CRenderDevice* device, CMDLScene* model);
                    ~CFog() override;

    void            Init() override;
    void            Release() override;          // and the fog off
    const char*     GetTypeName() override { return "Fog"; }
    void            BeforeRising() override;
    void            BeforeFalling() override;
    void            BeforeStable() override;

    void            OnColorFadeTimeChanged();    // arms a fade; the next frame begins it
    void            UpdateColor();

private:
    void            SetFog(bool stable);
    f32             Nearness() const;            // 1 at the mesh, 0 at Radius and beyond

    f32             StartDensity = 0.0f;
    f32             EndDensity = 0.0f;
    f32             Radius = 10.0f;
    Vector4         currentColour;               // 0..255 per component
    Vector4         Color;
    std::string     Object;
    CMesh*          mesh = nullptr;
    i32             Effect = 0;
    f32             NearPlane = 1.0f;
    f32             FarPlane = 1.0f;
    f32             ColorFadeTime = 0.0f;
    bool            fadeArmed = false;
    f32             fadeStart = -1.0f;           // local time the running fade began; -1: none
    Vector4         NewColor;
};
