#pragma once
// The model object: everything loaded from one model file, what is derived
// from it after loading (material bindings, hierarchy, drawing order, levels
// of detail, morph chains, particle emitters, base render states) and the
// settings scene rendering reads. Load once, LoadHalos, then Render per frame.
//
// Meshes and lights are found by exact name, cameras without regard to case.
// Oddities that can be skipped are logged as warnings; the rest raise Error.
#include "Foundation/Math.h"
#include "Foundation/TimeBase.h"
#include "Foundation/Types.h"
#include "Render/DeviceOwner.h"
#include "Scene/Camera.h"
#include "Scene/DummyNode.h"
#include "Scene/Light.h"
#include "Scene/Material.h"
#include "Scene/Mesh.h"
#include "Scene/ParticleSystem.h"
#include "Scene/TrackSet.h"

#include <memory>
#include <string>
#include <vector>

class CFile;
class CFont;
class CRenderDevice;
class CTexture;

class CMDLScene : public CTimedObject {
public:
    explicit        CMDLScene(CRenderDevice* device);
                    ~CMDLScene() override;   // textures released first, then the objects
                    CMDLScene(const CMDLScene&) = delete;   // owns its nodes and device objects
    CMDLScene&      operator=(const CMDLScene&) = delete;

    // Loading.
    void            Load(const char* file);         // the loader by extension, then the post-load steps
    void            LoadHalos();                    // every material's textures, then the halos
    void            SetHaloTexture(CTexture* texture);   // on every halo light; not taken
    void            ReleaseTextures();

    // Look-ups: null when absent, except FindCamera, which raises Error.
    CMesh*          FindMesh(const char* name) const;     // first of that exact name
    CLight*         FindLight(const char* name) const;
    CSceneNode*     FindNode(const char* name) const;
    CCamera*        FindCamera(const char* name) const;   // ASCII case folded
    void            SetCamera(CCamera* camera);           // needs source and target position keys
    void            SetCamera(u32 index);
    void            SelectCamera(const char* name);
    // Unchecked index accessors.
    CMesh*          GetMesh(u32 i) const { return meshes[i].get(); }
    CLight*         GetLight(u32 i) const { return lights[i].get(); }
    u32             GetLightCount() const { return u32(lights.size()); }
    CSceneNode*     GetNode(u32 i) const { return nodes[i]; }
    CCamera*        GetCamera(u32 i) const { return cameras[i].get(); }

    // Drawing, once per frame between BeginScene and EndScene.
    void            Render(f32 frame);              // -2.0: the frame rendered last
    void            UpdateCamera(f32 frame);
    void            UpdateTransforms(CMesh* mesh, f32 frame);
    void            UpdateChildren(const Matrix4& local, CSceneNode* node);
    void            UpdateLights(f32 frame);
    void            SelectLods();
    bool            IsMeshVisible(CMesh* mesh);     // effects call it too
    void            DrawMeshes();
    void            DrawMesh(CMesh* mesh);          // effects call it too
    void            DrawHalos(f32 frame);

    // The older single-block format.
    void            LoadMDL(const char* file);
    void            ParseMDL(CFile& file);

    // The post-load steps, in Load's order.
    void            CheckMaterials();
    void            AttachTrackSets();
    void            LinkChildren();
    void            EnableDynamicLights();
    void            SetupRenderStates();
    void            MoveTransparentMeshesLast();
    void            CreateParticleEmitters();
    void            PairMorphMeshes();
    void            SplitMeshLists();
    void            SetupLods();
    void            SetupFrustum();                 // once, from the mode selected at construction

    // The loaders append to these lists directly. Owned lists hold the
    // objects; the others are views onto them.
    CRenderDevice*  device;                         // not owned
    CParticleSystem particleSystem;
    std::string     name = "No Name";               // the model file's name without directory
    std::vector<std::unique_ptr<CMesh>> meshes;     // the drawing order once loaded
    std::vector<CMesh*> staticMeshes;               // neither track set nor parent
    std::vector<CMesh*> animatedMeshes;
    std::vector<CMesh*> lodRoots;                   // ".RootLod" meshes with levels
    std::vector<std::unique_ptr<CLight>> lights;    // file order
    std::vector<CLight*> haloLights;                // with a halo texture
    std::vector<CLight*> dynamicLights;             // the place is the device light index
    std::vector<std::unique_ptr<CCamera>> cameras;
    std::vector<std::unique_ptr<CCameraTarget>> cameraTargets;   // one per camera, same order
    std::vector<std::unique_ptr<CDummyNode>> dummies;            // older format only
    std::vector<std::unique_ptr<CMaterial>> materials;
    std::vector<std::unique_ptr<CTrackSet>> trackSets;
    std::vector<CSceneNode*> nodes;                 // meshes, lights, dummies and camera targets
    u32             animationLength = 0;            // frames
    Matrix4         viewMatrix = Matrix4::Identity();   // view x projection of the last frame
    CCamera*        camera = nullptr;               // current
    Vector3         cameraPosition;                 // of the last frame; the level-of-detail choice reads it
    f32             currentFrame = 0;               // the last frame rendered, wrapped
    u32             totalFaces = 0;
    u32             totalVertices = 0;
    Vertex          haloQuad[4];
    Vector3         frustum[5];                     // camera-space side-plane normals, then the depth axis
    u32             drawnMeshes = 0;                // in the current frame
    u32             drawnFaces = 0;
    u8              ShowBBoxes = 1;                 // set by the model layer; nothing draws boxes
    u8              ShowMesheCount = 1;             // draw the drawn/total face counter
    u32             baseStateBlock = 0;
    Vector3         cameraPositionOffset;
    Vector3         cameraTargetOffset;
    f32             fovOffset = 0;
    f32             rollOffset = 0;
    CFont*          font = nullptr;                 // the device's "font1.png"; not owned
    std::vector<CTextureOwner> haloTextures;         // the halo pictures LoadHalos made
};
