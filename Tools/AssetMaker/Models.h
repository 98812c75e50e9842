#pragma once
// The show's model files (".keldamdl4"), written through the engine's own
// chunk writer in the exporter's layout: under the model chunk its meshes,
// cameras, lights and materials in that order; under a mesh its positions,
// normals, texture coordinates, faces, face normals and colours (one count for
// all), then its track set; under a camera the track sets of the camera and of
// its target ("<name>.Target"). Keys lie at every tenth frame.
//
// A model is described first and written after, so a test can take one of the
// show's models, change it and write it again.
#include "AssetMaker/Recipes.h"
#include "Foundation/Math.h"
#include "Foundation/Types.h"

#include <array>
#include <string>
#include <vector>

struct ModelKey {
    u32             frame = 0;
    f32             v[4] = {};           // x, y, z (w for a rotation); a lone value in v[0]
};

struct ModelTrack {
    std::string     name;                // the node's
    std::vector<ModelKey> positions;
    std::vector<ModelKey> rotations;     // quaternions x, y, z, w
    std::vector<ModelKey> scales;
    std::vector<ModelKey> fovs;          // radians; stored times 1.56
    std::vector<ModelKey> rolls;         // radians

    bool            Empty() const;
};

struct ModelMesh {
    std::string     name;                // with its flag suffixes
    std::string     parent;              // empty: none
    std::string     material;
    Vector3         pivot;
    std::vector<Vertex> vertices;        // relative to the pivot: position, normal, tu/tv, diffuse
    std::vector<std::array<u16, 3>> faces;   // front faces wind counter-clockwise on screen (culling is CW)
    bool            colours = true;      // write the colours chunk
    ModelTrack      track;               // written when it holds keys
};

struct ModelCamera {
    std::string     name;
    Vector3         position;
    Vector3         target;
    f32             fov = 0.8f;          // radians; stored times 1.56
    ModelTrack      track;               // named like the camera
    ModelTrack      targetTrack;         // "<name>.Target"
};

struct ModelLight {
    std::string     name;                // with its words: halo, dyna, particlegensrc, particlegendest
    Vector3         position;
    f32             size = 1;
    f32             color[3] = {1, 1, 1};
};

struct ModelMaterial {
    std::string     name;
    f32             ambient[3] = {0.2f, 0.2f, 0.2f};
    f32             diffuse[3] = {0.8f, 0.8f, 0.8f};
    f32             specular[3] = {0, 0, 0};
    u8              transparency = 0;
    std::vector<std::string> textures;   // an alpha map right after its picture
};

struct ModelDesc {
    u32             length = 100;        // frames
    std::vector<ModelMesh> meshes;
    std::vector<ModelCamera> cameras;
    std::vector<ModelLight> lights;
    std::vector<ModelMaterial> materials;
};

// The show's models: "cube" (a cube and a camera), "sample" (every kind of
// node and flag the scene knows), "rocks" (three rocks for the star field)
// and "tunnel" (a textured tube along +z). Throws for any other name.
ModelDesc MakeModel(const std::string& scene);
std::vector<u8> WriteModel(const ModelDesc& model);
// Every picture the model names: its materials' textures and the pictures
// given in light names (.m"file").
std::vector<std::string> ModelPictures(const ModelDesc& model);

// Mesh shapes, each centred on centre with the pivot at the origin; normals
// point to the side that is seen.
ModelMesh BoxMesh(const std::string& name, const std::string& material, const Vector3& centre, const Vector3& half,
                  u32 colour = 0xFFFFFFFF);
ModelMesh QuadMesh(const std::string& name, const std::string& material, const Vector3& centre, f32 halfX, f32 halfZ,
                   f32 repeat = 1);   // facing up (+y)
// roughness > 0 moves every vertex in or out by up to that share of the radius.
ModelMesh SphereMesh(const std::string& name, const std::string& material, const Vector3& centre, f32 radius,
                     u32 rings, u32 segments, f32 roughness = 0, u32 seed = 1);
// A tube seen from inside, from z = 0 to z = length.
ModelMesh TubeMesh(const std::string& name, const std::string& material, f32 radius, f32 length, u32 rings,
                   u32 segments);

// The model a recipe makes and every picture it names, each from its own
// recipe in recipes, into outFolder.
void MakeModelWithPictures(const std::vector<Recipe>& recipes, const std::string& modelFile, const std::string& outFolder);
