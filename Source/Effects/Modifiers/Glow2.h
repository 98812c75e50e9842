#pragma once
// "Glow2": after the model is drawn, a camera-facing glow at one of its
// meshes while that mesh is in view, with the fog off for the glow alone.
// "Effect" 0 renders the mesh untextured into a small target and adds it
// back enlarged; 1 draws a picture at the mesh's animated position, scaled by
// "ScaleX", "ScaleY" and the mesh's scale track.
//
// Every glow holds the one 256 x 256 target of routine 0, shared by name
// through the device's texture cache: it goes with the last glow's Release.
#include "Render/DeviceOwner.h"
#include "Script/Modifier.h"

#include <string>

class CMesh;

class CGlow2 : public CModifier {
public:
                    CGlow2(CRenderDevice* device, CMDLScene* model);
                    ~CGlow2() override;

    void            Init() override;
    void            Release() override;
    const char*     GetTypeName() override { return "Glow2"; }
    void            AfterDraw() override;

    static constexpr u32 TARGET_SIDE = 256;

private:
    using Routine = void (CGlow2::*)();

    void            OnEffectChanged();
    void            RenderToTextureGlow();       // routine 0
    void            PictureGlow();               // routine 1
    void            DrawFacingQuad(f32 sx, f32 sy, f32 sz, const Vector3& at, u32 colour, CTexture* picture);

    Routine         EffectRoutine = &CGlow2::RenderToTextureGlow;
    i32             Effect = 0;
    i32             AlphaType = 0;
    CTextureOwner   texture;                     // routine 1's picture; none without "Texture"
    std::string     AlphaTexture;
    std::string     Texture;
    f32             ScaleX = 1.0f;               // world units
    f32             ScaleY = 1.0f;
    f32             MaxIntensity = 255.0f;       // read by nothing
    CTextureOwner   renderTarget;
    CMesh*          mesh = nullptr;
    Vertex          quad[4];
    i32             RenderType = 0;              // 1: blend ONE / INVSRCALPHA in routine 1
    std::string     ObjectName;
};
