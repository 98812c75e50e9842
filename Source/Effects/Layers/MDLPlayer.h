#pragma once
// "MDLPlayer": one model file played at 30 frames a second through one of its
// cameras, and the host of the MDL modifiers that the operations nested in
// its CREATE and UPDATE blocks create, change and delete.
//
// A frame: every modifier's BeforeDraw in list order, the model, every
// AfterDraw from the last to the first, all of them once more (but the ones
// that asked for it) when one asked for a second pass, then at most one
// unnamed modifier whose window has passed is removed.
//
// For the modifiers it hosts:
// - each modifier's window is decided once a frame, so its BeforeDraw and
//   its AfterDraw of one frame agree;
// - a modifier created after the layer's clock started (by an UPDATE) starts
//   its clock right after its Init; the others start with the layer's;
// - Release releases every modifier once, then the model and its textures:
//   a modifier may give back what it lent the model's materials;
// - a modifier's destructor runs after its Release and must not touch the
//   model, which may be gone.
#include "Foundation/Types.h"
#include "Script/Layer.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

class CCamera;
class CMDLScene;
class CModifier;

class CMDLPlayer : public CLayer {
public:
                    CMDLPlayer(CRenderDevice* device, const LayerOperations* childOperations);
                    ~CMDLPlayer() override;          // the modifiers not released yet are released first

    void            Init() override;                 // loads the model and finds the camera
    void            Release() override;
    void            ProcessChildOperations(const LayerOperations* operations) override;
    void            SetStartTime(f32 t) override;    // the layer's clock and every modifier's
    void            Render() override;

    void            OnCurrentCameraChanged();        // after Init: the camera of the new name

    CMDLScene*      GetScene() const { return scene.get(); }   // null once released
    std::vector<CModifier*> GetModifiers() const;    // in list order

    static constexpr f32 FRAMES_PER_SECOND = 30.0f;

private:
    struct Hosted {
        std::unique_ptr<CModifier> modifier;
        bool        released = false;
    };
    using ModifierList = std::list<Hosted>;

    void            CreateModifier(const LayerOperation& operation);
    void            UpdateModifier(const LayerOperation& operation);
    ModifierList::iterator FindModifier(const std::string& name);
    void            RemoveModifier(ModifierList::iterator hosted);
    void            RemoveOneExpiredModifier();
    f32             FrameToShow() const;

    std::string     MDLFile;
    std::unique_ptr<CMDLScene> scene;
    std::string     CurrentCamera;
    bool            loaded = false;              // the camera look-up waits for the model
    i32             ForceFrame = -1;             // -1: follow the clock
    ModifierList    modifiers;                   // BeforeDraw order
    f32             CameraStartTime = 0.0f;      // seconds added to the local time
    u8              ShowBBoxes = 0;
    u8              ShowMesheCount = 0;
    f32             NearPlane = 1.0f;
    f32             FarPlane = 1000.0f;
    CCamera*        camera = nullptr;            // null: the scene's own current camera
    bool            clockStarted = false;        // SetStartTime has run
};
