#pragma once
// "MetaballLayer": NBMeta balls drifting on closed sinusoidal paths around a
// centre, seen by a camera of the layer's own that circles the origin. Each
// frame the iso-surface of their summed field gets a small camera-facing
// sprite on every surface triangle ("Texture"), and every ball a large
// spinning quad ("Texture2", untextured when empty); all of it is added to
// the screen, brightened by the envelope.
#include "Effects/Layers/MetaballPolygoniser.h"
#include "Render/DeviceOwner.h"
#include "Script/Layer.h"

#include <string>
#include <vector>

class CMetaballLayer : public CEnvelopeLayer {
public:
                    CMetaballLayer(CRenderDevice* device, const LayerOperations* childOperations);
                    ~CMetaballLayer() override;

    void            Init() override;
    void            Release() override;

    // One ball's path: x = cos(t * speed + phase) * amplitude + centre, per axis.
    struct MetaballPath {
        f32 amplitudeX = 0, amplitudeY = 0, amplitudeZ = 0;
        f32 speedX = 0, speedY = 0, speedZ = 0;      // radians per second
        f32 phaseX = 0, phaseY = 0, phaseZ = 0;
    };

    static constexpr i32 BATCH_QUADS = 128;          // ball quads per buffer draw
    static constexpr i32 MAX_BALLS = 1024;           // storage is never grown beyond

private:
    void            PhaseRender() override;
    void            BeginRender();
    void            EndRender();
    void            CreateBalls();
    void            GrowBalls();
    i32             BallCount() const;       // NBMeta within the storage, never negative
    void            DrawMetaballs(f32 t);
    void            DrawSprites(u32 colour);
    void            DrawBallQuads(f32 t, u32 colour);

    Vector4         centre;
    CTextureOwner   texture;                     // point sprites
    std::string     AlphaTexture;
    std::string     Texture;
    CTextureOwner   texture2;                    // ball quads, only with Texture2
    std::string     AlphaTexture2;
    std::string     Texture2;
    f32             XOffset = 0.0f, YOffset = 0.0f, ZOffset = 0.0f;   // the centre, read by Init
    f32             XScale = 1.0f, YScale = 1.0f, ZScale = 1.0f;      // read by nothing
    CVertexBufferOwner ballBuffer;               // made by Init, 128 quads at a time
    std::vector<Vector4> ballPositions;          // one spare entry past the paths
    i32             NBMeta = 3;
    std::vector<MetaballPath> ballPaths;
    CMetaballPolygoniser surface;                // the point pool, iso level and depth
};
