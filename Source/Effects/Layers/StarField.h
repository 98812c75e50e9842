#pragma once
// "StarField": Count stars streaming towards the viewer, reborn once they
// have passed. "Effect" picks the drawing: 0 grey points that brighten as
// they come, 1 sprites with a fading streak behind them, 2 tumbling meshes of
// the layer's own model with one 3D sound channel per star, 3 a cloud of those
// meshes drifting past once with a single sound.
//
// Each routine sets its own camera, world and states and restores nothing.
// What Init made decides what can be drawn and what Release gives back: an
// "Effect" of 2 or 3 given after Init draws nothing, and a Count raised after
// Init draws only the stars Init placed.
#include "Foundation/SoundSample.h"
#include "Render/DeviceOwner.h"
#include "Script/Layer.h"

#include <memory>
#include <string>
#include <vector>

class CMDLScene;
class CMesh;
class CSound;

class CStarField : public CEnvelopeLayer {
public:
                    CStarField(CRenderDevice* device, const LayerOperations* childOperations);
                    ~CStarField() override;

    void            Init() override;
    void            Release() override;

    // The layer's own model, null until Init made one: what the last frame left.
    const CMDLScene* GetModel() const { return model.get(); }

    static constexpr i32 MAX_STARS = 1 << 20;    // a larger Count places this many
    static constexpr f32 DEFAULT_LENGTH = 10.0f;

    // One star: where it was at its birth and how fast it flies along z.
    struct StarRecord {
        Vector4     position;
        Vector4     velocity;                    // x and y stay 0
        f32         birth = 0.0f;                // local time
    };

private:
    using Routine = void (CStarField::*)();

    void            PhaseRender() override;
    void            OnEffectChanged();
    void            LoadModel();
    void            PlaceStars();
    CSound*         BeginMeshFrame(u32 playVolume);
    void            StartChannels(u32 playVolume);
    void            SetListener();

    void            RenderPoints();
    void            RenderSprites();
    void            RenderMeshStream();
    void            RenderMeshCloud();

    // The stars drawn this frame: Count, but never more than Init placed.
    u32             ActiveStars() const;
    // Star i's position at the local time, written into its vertex.
    Vertex&         MoveStar(u32 i);
    i32             DepthLevel(f32 factor, f32 z) const;
    Vertex&         MoveInField(u32 i);
    Vector4         PlanePosition() const;       // in the plane z = 0
    Vector4         RingPosition() const;        // at depth -Length
    void            Reborn(StarRecord& star, const Vector4& position);
    void            SetFieldCamera(f32 fov);
    void            SetFieldWorld(f32 angle);
    void            DrawTumbling(u32 i, f32 sizeAndRate);

    Routine         EffectRoutine = &CStarField::RenderPoints;
    Vertex          quad[4];                     // XScale and YScale baked in by Init
    CTextureOwner   texture;
    std::string     AlphaTexture;
    std::string     Texture;
    f32             XScale = 1.0f;
    f32             YScale = 1.0f;
    CMesh*          meshes[3] = {};              // Object, Object2, Object3; the model's
    std::unique_ptr<CMDLScene> model;            // Effects 2 and 3
    std::string     MDLFile;
    std::vector<u8> soundData;                   // the whole File; the sample plays from it
    CSoundSample    sample;                      // after soundData: freed before it
    std::vector<u32> channels;                   // one per star (Effect 2) or one (Effect 3)
    bool            started = false;             // the channels are playing
    i32             madeEffect = -1;             // the Effect Init made storage for
    u8              Loop = 0;
    std::string     File;
    std::string     Object;
    std::string     Object2;
    std::string     Object3;
    Vector4         Direction = Vector4(0.0f, 0.0f, 1.0f, 0.0f);   // read by nothing
    Vector4         Source;
    Vector4         PlaneScale = Vector4(1.0f, 1.0f, 1.0f, 0.0f);
    std::vector<StarRecord> stars;
    std::vector<Vertex> starVertices;            // current positions and colours
    i32             Count = 100;
    i32             Effect = 0;
    f32             Speed = 1.0f;
    f32             SpeedDelta = 0.5f;
    f32             Length = DEFAULT_LENGTH;
    f32             Rotate = 0.0f;               // radians per second about the view axis
    f32             Scintille = 0.0f;            // read by nothing
};

// A star's speed when Init places it: Speed plus one of trunc(SpeedDelta) + 1
// steps from 0 to at most 2; with a SpeedDelta of 0 or less, Speed alone.
// random is one rand() value.
f32     StarSpeedAtBirth(f32 speed, f32 speedDelta, i32 random);
// At a rebirth the steps go to trunc(SpeedDelta / 2) only, at most 1.
f32     StarSpeedAtRebirth(f32 speed, f32 speedDelta, i32 random);
