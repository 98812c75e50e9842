/*
 * Turns one model file into a scene ready to draw. Load picks a loader by extension, which fills
 * the owned lists and nodes, then runs steps that bind materials and tracks by name, link parents,
 * order and split the meshes, and build morph chains, detail levels and emitters. Later steps use
 * the results of earlier ones, so their order matters. LoadHalos brings in textures afterwards,
 * and SelectLods picks among the sorted levels. The objects are held by unique_ptr, so raw
 * pointers to them survive sorting and growth of the lists.
 */
#include "Scene/MDLScene.h"

#include "Foundation/Log.h"
#include "Foundation/TextUtils.h"
#include "Render/Texture.h"
#include "Scene/HaloPass.h"
#include "Scene/MDLV4Loader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace {

// The particles of all a scene's streams: far above any show's, and counts
// from damaged names (or sources times destinations) cannot exhaust memory.
constexpr i32 MAX_PARTICLES = 1 << 16;

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// StripNameSuffix of the text after the first tag; false without the tag.
bool TextAfterTag(const std::string& name, const char* tag, std::string& out)
{
    // The first occurrence of the tag counts. With "Sun.mglow" and ".m", find gives 3, and the
    // text from place 5, "glow", goes to StripNameSuffix.
    const size_t at = name.find(tag);
    if (at == std::string::npos)
        return false;
    StripNameSuffix(name.substr(at + std::char_traits<char>::length(tag)), out);
    return true;
}

// A count or distance after a tag: a positive number, or none at all.
bool PositiveNumberAfterTag(const std::string& name, const char* tag, i32& value)
{
    // sscanf takes the leading number and ignores the rest: a text of "250x" gives 250, while
    // "x250", "0" and "-5" give false. On failure value keeps what it held.
    std::string text;
    int number = 0;
    if (!TextAfterTag(name, tag, text) || std::sscanf(text.c_str(), "%d", &number) != 1 || number <= 0)
        return false;
    value = number;
    return true;
}

// The walk starts at node itself, so a node counts as its own ancestor and LinkChildren cannot
// make it its own child. It ends only if the parents form no loop.
bool IsAncestor(const CSceneNode* candidate, const CSceneNode* node)
{
    for (const CSceneNode* n = node; n; n = n->parent)
        if (n == candidate)
            return true;
    return false;
}

void SubtractFrom(Vector3& v, const Vector3& offset)
{
    v = Vector3(v.x - offset.x, v.y - offset.y, v.z - offset.z);
}

}  // namespace

CMDLScene::CMDLScene(CRenderDevice* device) : device(device), particleSystem(device)
{
    MakeHaloQuad(haloQuad);
    font = device->GetFont("font1.png");
    SetupFrustum();
}

// Objects go before those they point at: meshes before materials and track sets, cameras before
// their targets. ReleaseTextures needs the materials still alive. A baseStateBlock of 0 means no
// block was made.
CMDLScene::~CMDLScene()
{
    ReleaseTextures();
    meshes.clear();
    lights.clear();
    cameras.clear();
    cameraTargets.clear();
    dummies.clear();
    materials.clear();
    trackSets.clear();
    if (baseStateBlock)
        device->DeleteStateBlock(baseStateBlock);
}

void CMDLScene::Load(const char* file)
{
    Log("-- Loading MDL ------------------");
    const std::string extension = GetExtension(file);
    const std::string loadName = GetFileName(file);
    const double start = GetTime();
    if (extension == "MDL") {
        LoadMDL(loadName.c_str());
    } else if (extension == "KELDAMDL4") {
        CMDLV4Loader loader(this);
        loader.Load(loadName.c_str());
    } else {
        Error("Unable to find loader for [%s] filetype.", extension.c_str());
    }
    // CheckMaterials sorts the meshes, so it must precede MoveTransparentMeshesLast, whose order
    // it would undo. SplitMeshLists needs the track sets and parents from AttachTrackSets and
    // LinkChildren, and SetupLods corrects the world positions that SplitMeshLists wrote.
    CheckMaterials();
    AttachTrackSets();
    LinkChildren();
    EnableDynamicLights();
    SetupRenderStates();
    MoveTransparentMeshesLast();
    CreateParticleEmitters();
    PairMorphMeshes();
    SplitMeshLists();
    SetupLods();
    for (const auto& mesh : meshes)
        mesh->Prepare();
    if (!cameras.empty())
        SetCamera(cameras.front().get());
    Log("Statistics for [%s]: ", name.c_str());
    Log("Meshes  : %d", int(meshes.size()));
    Log("Cameras : %d", int(cameras.size()));
    Log("Lights  : %d", int(lights.size()));
    Log("Total Faces     : %d", int(totalFaces));
    Log("Total Vertices  : %d", int(totalVertices));
    Log("Loading time  : %.3f", GetTime() - start);
}

void CMDLScene::LoadHalos()
{
    for (const auto& material : materials)
        material->LoadTextures();
    for (const auto& light : lights) {
        if (!light->halo)
            continue;
        const std::string lightName = light->GetName();
        std::string file;
        if (!TextAfterTag(lightName, ".m", file)) {
            Log("Warning : Halo [%s] has no texture file, skipping.", lightName.c_str());
            continue;
        }
        haloTextures.emplace_back(device, device->CreateTexture());
        CTexture* texture = haloTextures.back().Get();
        if (texture)
            texture->Load(file, 0, false);
        light->haloTexture = texture;
        haloLights.push_back(light.get());
    }
}

void CMDLScene::SetHaloTexture(CTexture* texture)
{
    for (CLight* light : haloLights)
        light->haloTexture = texture;
}

void CMDLScene::ReleaseTextures()
{
    for (const auto& material : materials)
        material->ReleaseTextures();
}

// During loading this sees the meshes read so far, which is how the V4 loader finds parents. After
// Load the list is in drawing order, so the first of equal names may not be the file's first.
CMesh* CMDLScene::FindMesh(const char* text) const
{
    for (const auto& mesh : meshes)
        if (mesh->GetName() == text)
            return mesh.get();
    return nullptr;
}

CLight* CMDLScene::FindLight(const char* text) const
{
    for (const auto& light : lights)
        if (light->GetName() == text)
            return light.get();
    return nullptr;
}

CSceneNode* CMDLScene::FindNode(const char* text) const
{
    for (CSceneNode* node : nodes)
        if (node->GetName() == text)
            return node;
    return nullptr;
}

CCamera* CMDLScene::FindCamera(const char* text) const
{
    const std::string wanted = LowerCaseName(text);
    for (const auto& c : cameras)
        if (LowerCaseName(c->GetName()) == wanted)
            return c.get();
    Error("Could not find any camera named [%s]", text);
}

// newCamera must not be null. A camera without a target and a target without a track set both
// leave targetTrack null and end in the second Error.
void CMDLScene::SetCamera(CCamera* newCamera)
{
    camera = newCamera;
    const std::string cameraName = camera->GetName();
    if (!camera->trackSet || camera->trackSet->GetPositionKeyCount() == 0)
        Error("Camera [%s] has no source track.", cameraName.c_str());
    const CTrackSet* targetTrack = camera->target ? camera->target->trackSet : nullptr;
    if (!targetTrack || targetTrack->GetPositionKeyCount() == 0)
        Error("Camera [%s] has no target track.", cameraName.c_str());
}

void CMDLScene::SetCamera(u32 index)
{
    if (index >= cameras.size())
        Error("Could not find any camera number %u in [%s]", index, name.c_str());
    SetCamera(cameras[index].get());
}

void CMDLScene::SelectCamera(const char* text)
{
    SetCamera(FindCamera(text));
}

// Binds by exact name. If two materials share a name, the later one takes over the meshes, yet
// both count as used and stay.
void CMDLScene::CheckMaterials()
{
    for (size_t m = 0; m < materials.size();) {
        CMaterial* material = materials[m].get();
        const std::string materialName = material->GetName();
        u32 bound = 0;
        for (const auto& mesh : meshes) {
            if (mesh->GetMaterialName() != materialName)
                continue;
            mesh->material = material;
            mesh->ApplyMaterialTransparency();
            if ((mesh->flags & MESH_ENVMAP) && material->GetTextureCount() < 2) {
                Log("Warning : Meshe [%s] has flag EnvMap but material [%s] do not have at least 2 textures.",
                    mesh->GetName().c_str(), materialName.c_str());
                mesh->flags &= ~MESH_ENVMAP;
            }
            ++bound;
        }
        if (bound == 0) {
            Log("*** Warning !!! Removing unused material [%s] !! ***", materialName.c_str());
            materials.erase(materials.begin() + ptrdiff_t(m));
            continue;   // the material now in this place is examined next
        }
        ++m;
    }
    // Meshes of one material next to each other, in material-list order; meshes
    // without one first. Stable, so equal runs keep the file's order.
    std::map<const CMaterial*, size_t> rank{{nullptr, 0}};
    // Ranks are given after the removals: three remaining materials get 1 to 3, and nullptr keeps
    // 0. Each material bound to a mesh is then in the map before the sort looks it up.
    for (size_t m = 0; m < materials.size(); ++m)
        rank[materials[m].get()] = m + 1;
    std::stable_sort(meshes.begin(), meshes.end(),
                     [&](const auto& a, const auto& b) { return rank[a->material] < rank[b->material]; });
}

// A camera takes the last track set that matches it, while a node keeps the first. For a camera
// "Cam01", "cam01" is its own track and "cam01.target" or "cam01.cible" that of its target.
// Cameras are not in nodes, hence the separate loop.
void CMDLScene::AttachTrackSets()
{
    for (const auto& trackSet : trackSets) {
        const std::string t = LowerCaseName(trackSet->GetName());
        for (const auto& c : cameras) {
            const std::string cameraName = LowerCaseName(c->GetName());
            if (t == cameraName)
                c->trackSet = trackSet.get();
            else if ((t == cameraName + ".target" || t == cameraName + ".cible") && c->target)
                c->target->trackSet = trackSet.get();
        }
        for (CSceneNode* node : nodes)
            if (!node->trackSet && t == LowerCaseName(node->GetName()))
                node->trackSet = trackSet.get();
    }
}

// If A lists B and B lists A, B first becomes A's child; then A is found to be an ancestor of B
// and is skipped. Clearing childNames keeps a second run from linking again.
void CMDLScene::LinkChildren()
{
    for (CSceneNode* node : nodes) {
        const std::string nodeName = node->GetName();
        for (const std::string& childName : node->childNames) {
            CSceneNode* child = FindNode(childName.c_str());
            if (!child)
                Log("Warning : Child [%s] of [%s] not found, skipping.", childName.c_str(), nodeName.c_str());
            else if (IsAncestor(child, node))
                Log("Warning : Child [%s] of [%s] would make a loop, skipping.", childName.c_str(), nodeName.c_str());
            else if (child->parent)
                Log("Warning : Child [%s] of [%s] already has a parent, skipping.", childName.c_str(),
                    nodeName.c_str());
            else
                node->AddChild(child);
        }
        node->childNames.clear();
    }
}

void CMDLScene::EnableDynamicLights()
{
    for (const auto& light : lights) {
        if (!light->dyna)
            continue;
        // The list's size before the push is the new light's device index: 0 for the first, 1 for
        // the second. Enabling and pushing must stay paired.
        device->LightEnable(u32(dynamicLights.size()), true);
        dynamicLights.push_back(light.get());
    }
}

// EndStateBlock puts the handle of the gathered states in baseStateBlock. Blending is off, but
// both factors are one, so drawing code that only switches blending on adds its colours to the
// picture.
void CMDLScene::SetupRenderStates()
{
    device->BeginStateBlock();
    device->SetSrcBlend(BLEND_ONE);
    device->SetDestBlend(BLEND_ONE);
    device->SetColorOp(0, COLOROP_MODULATE);
    device->SetColorArg1(0, COLORARG_TEXTURE);
    device->SetColorArg2(0, COLORARG_VERTEX);
    device->SetAlphaOp(0, ALPHAOP_DISABLE);
    device->SetZEnable(true);
    device->SetCullMode(CULL_CW);
    device->SetAlphaBlendEnable(false);
    device->EndStateBlock(&baseStateBlock);
}

void CMDLScene::MoveTransparentMeshesLast()
{
    // What moving the first unmoved late mesh to the end, scan after scan, comes to.
    const auto movesNow = [](const auto& mesh) {
        return (mesh->flags & MESH_DRAWN_LATE) && !(mesh->flags & MESH_MOVED_LAST);
    };
    // stable_partition puts the meshes that pass the test first, hence the negation. Both groups
    // keep their material order: A, T1, B, T2 with late T1 and T2 becomes A, B, T1, T2.
    const auto late = std::stable_partition(meshes.begin(), meshes.end(),
                                            [&](const auto& mesh) { return !movesNow(mesh); });
    for (auto it = late; it != meshes.end(); ++it)
        (*it)->flags |= MESH_MOVED_LAST;
}

// A source is paired with each destination light whose name contains the source's stripped name,
// and each pair gets its own emitter and texture. A source of 100 particles with three
// destinations takes 300 of MAX_PARTICLES.
void CMDLScene::CreateParticleEmitters()
{
    i32 particles = 0;
    for (const auto& source : lights) {
        if (!source->particleSource)
            continue;
        const std::string sourceName = source->GetName();
        std::string base;
        StripNameSuffix(sourceName, base);
        for (const auto& destination : lights) {
            if (!destination->particleDestination || !Contains(destination->GetName(), base))
                continue;
            i32 count = 0;
            std::string file;
            if (!PositiveNumberAfterTag(sourceName, ".c", count) || !TextAfterTag(sourceName, ".m", file)) {
                Log("Warning : Particle Source [%s] does not contain Particle Count or texture info, skipping.",
                    base.c_str());
                continue;
            }
            // Comparing with what is left avoids a sum that could overflow. With 65000 used, 536
            // are left: a request for 600 is skipped, and a later one for 500 still fits.
            if (count > MAX_PARTICLES - particles) {
                Log("Warning : Particle Source [%s] asks for %d particles, more than the %d left, skipping.",
                    base.c_str(), count, MAX_PARTICLES - particles);
                continue;
            }
            particles += count;
            // The emitter holds the texture before it loads, so a picture that fails is still given back.
            particleSystem.AddEmitter(&source->pivot, &destination->pivot, count, device->CreateTexture());
            if (CTexture* texture = particleSystem.emitters.back()->texture.Get())
                texture->Load(file, 0, false);
        }
    }
}

void CMDLScene::PairMorphMeshes()
{
    for (const auto& source : meshes) {
        if (!(source->flags & MESH_MORPH))
            continue;
        const std::string sourceName = source->GetName();
        // The prefix is the name up to its first dot, or the whole name if it has none: "Face.x"
        // looks for other meshes with "Face" anywhere in their names.
        const std::string prefix = sourceName.substr(0, sourceName.find('.'));
        std::vector<CMesh*> destinations;
        for (const auto& other : meshes) {
            if (other == source || !Contains(other->GetName(), prefix))
                continue;
            if (!(other->flags & MESH_MORPHDEST)) {
                Log("**** Warning : found a non-morph object using same PREFIX as an morph object. ignoring.");
                continue;
            }
            if (other->vertices.size() != source->vertices.size())
                Error("Morph Meshes [%s] and [%s] must have the same number of vertices (Is %d and %d).",
                      sourceName.c_str(), other->GetName().c_str(), int(source->vertices.size()),
                      int(other->vertices.size()));
            destinations.push_back(other.get());
        }
        if (destinations.empty())
            Error("Can't find destination morph meshe for [%s].", sourceName.c_str());

        // Every order number names one slot of its own, so the chain has no gaps.
        std::vector<CMesh*> chain(destinations.size() + 1, nullptr);
        // The source takes slot 0 and order k takes slot k + 1. With three destinations, orders 0,
        // 1 and 2 fill slots 1 to 3; a 3 is out of range, and a second 1 finds its slot taken.
        chain[0] = source.get();
        for (CMesh* destination : destinations) {
            const i32 order = destination->morphOrder;
            if (order < 0 || size_t(order) >= destinations.size() || chain[size_t(order) + 1])
                Error("Morph meshe [%s] of [%s] has order number %d: each of 0 to %d must be used once.",
                      destination->GetName().c_str(), sourceName.c_str(), order, int(destinations.size()) - 1);
            chain[size_t(order) + 1] = destination;
        }
        // Each link ends one frame before the next begins: start frames 0, 100 and 250 give end
        // frames 99 and 249. The last link keeps the end frame it already had.
        for (size_t i = 0; i < chain.size(); ++i) {
            chain[i]->morphStartFrame = u32(chain[i]->startFrame);
            if (i + 1 < chain.size())
                chain[i]->morphEndFrame = u32(chain[i + 1]->startFrame) - 1;
        }
        source->morphChain = std::move(chain);
    }
}

// A mesh with neither track set nor parent gets its pivot as world translation here. Both lists
// keep the order of meshes, so late-drawn meshes stay last within each.
void CMDLScene::SplitMeshLists()
{
    for (const auto& mesh : meshes) {
        if (!mesh->trackSet && !mesh->parent) {
            mesh->world.m[3][0] = mesh->pivot.x;
            mesh->world.m[3][1] = mesh->pivot.y;
            mesh->world.m[3][2] = mesh->pivot.z;
            staticMeshes.push_back(mesh.get());
        } else {
            animatedMeshes.push_back(mesh.get());
        }
    }
}

void CMDLScene::SetupLods()
{
    for (const auto& root : meshes) {
        if (!(root->flags & MESH_ROOTLOD))
            continue;
        std::string base;
        StripNameSuffix(root->GetName(), base);
        std::vector<CMesh*> levels{root.get()};
        for (const auto& mesh : meshes)
            if ((mesh->flags & MESH_LOD) && Contains(mesh->GetName(), base))
                levels.push_back(mesh.get());
        if (levels.size() == 1) {
            Log("Warning : LOD mesh found with no childs. ignoring");
            continue;
        }
        // All levels move onto the root's pivot, so SelectLods can use one distance for them. With
        // the root's pivot at x 10 and a level's at 14, the offset is 4, and the level's box,
        // centre and world position shift by -4.
        const Vector3 rootPivot = root->pivot;
        for (CMesh* level : levels) {
            if (!PositiveNumberAfterTag(level->GetName(), ".d", level->levelDistance))
                Error("Cannot find LOD level for meshe [%s]", level->GetName().c_str());
            const Vector3 offset(level->pivot.x - rootPivot.x, level->pivot.y - rootPivot.y,
                                 level->pivot.z - rootPivot.z);
            level->pivot = rootPivot;
            for (Vector3& corner : level->corners)
                SubtractFrom(corner, offset);
            SubtractFrom(level->centre, offset);
            SubtractFrom(level->boxMax, offset);
            SubtractFrom(level->boxMin, offset);
            level->world.m[3][0] -= offset.x;
            level->world.m[3][1] -= offset.y;
            level->world.m[3][2] -= offset.z;
            level->trackSet = root->trackSet;
        }
        // SelectLods reads the distances as rising limits, so the levels must be in this order.
        // The root is one of them and may land in any place.
        std::stable_sort(levels.begin(), levels.end(),
                         [](const CMesh* a, const CMesh* b) { return a->levelDistance < b->levelDistance; });
        root->levels = std::move(levels);
        lodRoots.push_back(root.get());
    }
}

// Shows one level per root and hides the others. With limits 100, 300 and 600, distances of 50 and
// 100 pick level 0, 300 picks level 1, and 700 picks level 2, as the last has no upper limit. The
// search stops at the first match, so a shared limit goes to the nearer level.
void CMDLScene::SelectLods()
{
    for (CMesh* root : lodRoots) {
        const auto& w = root->world.m[3];
        const f32 dx = w[0] - cameraPosition.x, dy = w[1] - cameraPosition.y, dz = w[2] - cameraPosition.z;
        const i32 d = i32(std::sqrt(dx * dx + dy * dy + dz * dz));
        const std::vector<CMesh*>& levels = root->levels;
        const size_t n = levels.size();
        size_t chosen = n;
        for (size_t k = 0; k < n && chosen == n; ++k) {
            const i32 dk = levels[k]->levelDistance;
            if ((k == 0 && d <= dk) || (k == n - 1 && k > 0 && d >= dk) ||
                (k > 0 && levels[k - 1]->levelDistance <= d && d <= dk))
                chosen = k;
        }
        for (size_t k = 0; k < n; ++k)
            levels[k]->flags = k == chosen ? levels[k]->flags & ~MESH_HIDDEN : levels[k]->flags | MESH_HIDDEN;
    }
}

// Without a selected mode the device's own size serves. Each side vector has length 1, being made
// of one angle's cosine and sine, and opposite sides differ only in the sign of x or y.
void CMDLScene::SetupFrustum()
{
    const DisplayMode* mode = device->GetSelectedMode();
    const f64 w = mode ? mode->width : device->width;
    const f64 h = mode ? mode->height : device->height;
    const f32 a = f32(std::atan2(w * 0.5, 1.0) * 0.7692307692307692);
    const f32 b = f32(std::atan2(h * 0.5, 1.0) * 0.7692307692307692);
    frustum[0] = Vector3(std::cos(a), 0, std::sin(a));
    frustum[1] = Vector3(-std::cos(a), 0, std::sin(a));
    frustum[2] = Vector3(0, std::cos(b), std::sin(b));
    frustum[3] = Vector3(0, -std::cos(b), std::sin(b));
    frustum[4] = Vector3(0, 0, 1);
}
