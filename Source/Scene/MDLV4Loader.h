#pragma once
// The loader of the chunked model format (MDLV4, files ".keldamdl4"): walks
// the chunk tree and hands each chunk to the handler of its id; unknown ids
// are skipped and their children still read.
//
// Chunk ids, what holds them and their own data (strings: u32 length, text):
//   MDLV4_MODEL        root       u32 animation length
//   MDLV4_MESH         model      name, parent name, material name; f32 pivot x y z,
//                                 box minimum x y z, box maximum x y z
//   MDLV4_POSITIONS    mesh       u32 n; n x f32 x y z
//   MDLV4_NORMALS      mesh       u32 n; n x f32 x y z
//   MDLV4_UVS          mesh       u32 n; n x f32 u v
//   MDLV4_FACES        mesh       u32 n; n x u16 a b c
//   MDLV4_FACE_NORMALS mesh       u32 n; n x f32 x y z (not read)
//   MDLV4_COLOURS      mesh       u32 n; n x u32 0xAARRGGBB
//   MDLV4_TRACKSET     mesh, camera   name
//   MDLV4_POSITION_KEYS  track set   u32 n; n x (u32 frame; f32 x y z)
//   MDLV4_ROTATION_KEYS  track set   u32 n; n x (u32 frame; f32 x y z w; f32 e0 e1)
//   MDLV4_SCALE_KEYS     track set   u32 n; n x (u32 frame; f32 x y z)
//   MDLV4_FOV_KEYS       track set   u32 n; n x (u32 frame; f32 fov x 1.56)
//   MDLV4_ROLL_KEYS      track set   u32 n; n x (u32 frame; f32 roll, radians)
//   MDLV4_CAMERA       model      name; f32 position x y z; f32 fov x 1.56; f32 target x y z
//   MDLV4_LIGHT        model      name; f32 position x y z; f32 size; f32 red green blue
//   MDLV4_MATERIAL     model      name; f32 ambient r g b, diffuse r g b, specular r g b;
//                                 u8 transparency; i32 texture count; count x name
#include "Foundation/Types.h"
#include "Scene/ChunkFile.h"

#include <bit>
#include <map>

class CMDLScene;
class CMesh;
class CTrackSet;

enum MDLV4Chunk : u32 {
    MDLV4_MODEL = 0x000001,
    MDLV4_MESH = 0x010001,
    MDLV4_CAMERA = 0x010002,
    MDLV4_LIGHT = 0x010003,
    MDLV4_MATERIAL = 0x010004,
    MDLV4_POSITIONS = 0x110001,
    MDLV4_NORMALS = 0x110002,
    MDLV4_UVS = 0x110003,
    MDLV4_FACES = 0x110004,
    MDLV4_FACE_NORMALS = 0x110005,
    MDLV4_COLOURS = 0x110006,
    MDLV4_TRACKSET = 0x110007,
    MDLV4_POSITION_KEYS = 0x210001,
    MDLV4_ROTATION_KEYS = 0x210002,
    MDLV4_SCALE_KEYS = 0x210003,
    MDLV4_FOV_KEYS = 0x210004,
    MDLV4_ROLL_KEYS = 0x210005,
};

// Stored fields of view are this times the angle (both model formats).
constexpr f32 MDL_FOV_DIVISOR = 1.56f;
static_assert(std::bit_cast<u32>(MDL_FOV_DIVISOR) == 0x3FC7AE14u);

class CMDLV4Loader {
public:
    explicit        CMDLV4Loader(CMDLScene* scene);   // zeroes the scene's totals
    virtual         ~CMDLV4Loader();

    bool            Load(const char* file);           // failures raise Error
    bool            ReadChunks(CChunkFile& f, u32 index);

private:
    using ChunkHandler = void (CMDLV4Loader::*)(CChunkFile& f);

    void            ReadModelChunk(CChunkFile& f);
    void            ReadMeshChunk(CChunkFile& f);
    void            ReadPositionsChunk(CChunkFile& f);
    void            ReadNormalsChunk(CChunkFile& f);
    void            ReadUVsChunk(CChunkFile& f);
    void            ReadFacesChunk(CChunkFile& f);
    void            ReadColoursChunk(CChunkFile& f);
    void            ReadTrackSetChunk(CChunkFile& f);
    void            ReadPositionKeysChunk(CChunkFile& f);
    void            ReadRotationKeysChunk(CChunkFile& f);
    void            ReadScaleKeysChunk(CChunkFile& f);
    void            ReadFovKeysChunk(CChunkFile& f);
    void            ReadRollKeysChunk(CChunkFile& f);
    void            ReadCameraChunk(CChunkFile& f);
    void            ReadLightChunk(CChunkFile& f);
    void            ReadMaterialChunk(CChunkFile& f);

    std::map<u32, ChunkHandler> handlers;
    CMDLScene*      scene;               // not owned
    CMesh*          currentMesh = nullptr;         // the last mesh chunk's; not reset on close
    CTrackSet*      currentTrackSet = nullptr;     // likewise
};
