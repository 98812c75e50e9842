#pragma once
// The triangle-mesh node. Suffixes in its name (".Alpha", ".EnvMap",
// ".UserModif", ...) choose its render states and behaviour. A static mesh is
// uploaded once into a device vertex buffer; a dynamic one keeps its vertices
// in memory, may change them every frame and is drawn from them.
#include "Foundation/Math.h"
#include "Foundation/Types.h"
#include "Render/DeviceOwner.h"
#include "Scene/SceneNode.h"

#include <string>
#include <vector>

class CMaterial;
class CRenderDevice;
class CVertexBuffer;

// Three vertex indices; drawing uses the 16-bit index list made from them.
struct Face {
    u32             a = 0;
    u32             b = 0;
    u32             c = 0;
};

// Name-suffix bits of the flags word.
constexpr u32 MESH_ALPHA        = 0x1;         // ".Alpha"
constexpr u32 MESH_HIDDEN       = 0x4;         // ".Hide"; also the level-of-detail choice
constexpr u32 MESH_NOFOG        = 0x8;         // ".NoFog"
constexpr u32 MESH_ENVMAP       = 0x10;        // ".EnvMap"
constexpr u32 MESH_NORMALS      = 0x20;        // ".Normals"; morph sources too
constexpr u32 MESH_WIRE         = 0x40;        // ".Wire"
constexpr u32 MESH_ALPHAMAP     = 0x100;       // ".AlphaMap"
constexpr u32 MESH_NOCULL       = 0x200;       // ".NoCull"
constexpr u32 MESH_USERMODIF    = 0x400;       // ".UserModif"
constexpr u32 MESH_NOMIPMAP     = 0x1000;      // ".NoMipMap"
constexpr u32 MESH_FLOOR        = 0x4000;      // ".Floor"
constexpr u32 MESH_NODYNALIGHT  = 0x10000;     // ".NoDynaLight"
constexpr u32 MESH_ROOTLOD      = 0x200000;    // ".RootLod"
constexpr u32 MESH_LOD          = 0x400000;    // ".Lod"
constexpr u32 MESH_USERREAD     = 0x800000;    // ".UserRead"
constexpr u32 MESH_RAY          = 0x2000000;   // ".Ray"
// Run-time bits.
constexpr u32 MESH_VISIBLE      = 0x80;
constexpr u32 MESH_TRANSFORMED  = 0x400;       // local transform applied and passed to the children
constexpr u32 MESH_MORPH        = 0x40000;     // morph pass every frame
constexpr u32 MESH_MORPHDEST    = 0x80000;     // never drawn itself
constexpr u32 MESH_LOOP         = 0x100000;    // a morph source's ".Loop"
constexpr u32 MESH_MOVED_LAST   = 0x80000000u; // already moved to the end of the mesh list
constexpr u32 MESH_DRAWN_LATE   = MESH_RAY | MESH_FLOOR | MESH_ALPHAMAP | MESH_ALPHA;   // 0x2004101

constexpr u32 MESH_MAX_VERTICES = 65536;       // the indices are 16-bit

class CMesh : public CSceneNode {
public:
    explicit        CMesh(CRenderDevice* device);   // makes the vertex buffer object
                    ~CMesh() override;

    Vector3         GetPosition(f32 frame) const override;  // the pivot without position keys

    void            SetMaterialName(std::string name);
    std::string     GetMaterialName() const;
    void            ParseNameFlags();            // after the vertices, faces and colours are in
    void            Prepare();                   // upload or index, then BuildStateBlock
    void            BuildStateBlock();           // again after the flags changed
    void            ApplyMaterialTransparency(); // vertex alpha := 255 - the material's transparency
    void            RestoreVertices();           // the kept vertices over the current ones

    // Per-frame passes of visible, shown meshes.
    void            RecomputeNormals();
    void            ComputeEnvMapUVs(const Matrix4& viewProjection);
    void            UpdateMorph(f32 frame);

    // Handlers of the suffix table.
    void            SetWhiteVertexColours();
    void            SetMorphSource();
    void            SetMorphDestination();

    Vector3         currentPosition;     // the position track at the last rendered frame
    Vector3         boxMax;              // relative to the pivot
    Vector3         boxMin;
    Vector3         corners[8];          // (Mx,My,Mz) (Mx,My,mz) (Mx,my,mz) (Mx,my,Mz) (mx,My,Mz) (mx,My,mz) (mx,my,mz) (mx,my,Mz)
    Vector3         centre;
    i32             startFrame = 0;      // morph meshes: ".f"
    i32             morphOrder = 0;      // morph destinations: ".c"
    u32             morphStartFrame = 0;
    u32             morphEndFrame = 0;   // a destination's is first read from ".e"
    std::vector<CMesh*> morphChain;      // sources: slot 0 itself, then by order number; not owned
    std::vector<CMesh*> levels;          // level-of-detail roots: sorted by distance; not owned
    i32             levelDistance = 0;   // ".d"
    u8              transformed = 0;     // this frame's world matrix is computed
    CRenderDevice*  device;
    std::string     materialName;
    CMaterial*      material = nullptr;  // not owned; effects may swap it for one draw
    CVertexBufferOwner vertexBuffer;
    std::vector<Vertex> vertices;        // the current vertices
    std::vector<Vertex> keptVertices;    // dynamic meshes: the vertices as loaded
    std::vector<Face> faces;
    std::vector<u16> indices;            // three per face
    u32             faceCount = 0;
    u8              isStatic = 1;
    u32             stateBlock = 0;      // 0: none
};

// The eight corners of a box in the order above.
void    SetBoxCorners(Vector3 corners[8], const Vector3& boxMax, const Vector3& boxMin);
// The box as a model file stores it, made relative to the mesh's pivot: both
// corners, the centre and the eight corners.
void    SetBoxFromFile(CMesh& mesh, const Vector3& fileMin, const Vector3& fileMax);
