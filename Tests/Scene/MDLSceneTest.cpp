// The scene object: construction, the loader choice, the post-load steps one
// by one on scenes built by hand, and the look-ups.
#include "Scene/MDLScene.h"

#include "Scene/SceneFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using MDLSceneTest = SceneFixture;

TEST_F(MDLSceneTest, StartsEmptyWithTheHaloQuadAndTheFont)
{
    EXPECT_EQ(scene->name, "No Name");
    EXPECT_TRUE(device.Called("CreateFont(font1.png)"));
    EXPECT_EQ(scene->ShowBBoxes, 1);
    EXPECT_EQ(scene->ShowMesheCount, 1);
    EXPECT_EQ(scene->camera, nullptr);
    // Columns are x, y, tu, tv. The corners run right top, right bottom, left top, left bottom,
    // with tv growing downwards; another order would change how the quad's triangles join.
    const f32 quad[4][4] = {{0.1f, 0.1f, 1, 0}, {0.1f, -0.1f, 1, 1}, {-0.1f, 0.1f, 0, 0}, {-0.1f, -0.1f, 0, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(scene->haloQuad[i].x, quad[i][0]) << i;
        EXPECT_EQ(scene->haloQuad[i].y, quad[i][1]) << i;
        EXPECT_EQ(scene->haloQuad[i].tu, quad[i][2]) << i;
        EXPECT_EQ(scene->haloQuad[i].tv, quad[i][3]) << i;
        EXPECT_EQ(scene->haloQuad[i].diffuse, 0x00FFFFFFu) << i;
    }
}

// The first two normals mirror each other in x and use half the width, the next two use half the
// height, and the fifth looks straight along z. The angle is the arctangent of the half size
// divided by 1.3: for 320 about 1.206 radians.
TEST_F(MDLSceneTest, FrustumFromTheSelectedModeOrTheDeviceSize)
{
    // No mode selected: the device's own 640 x 480.
    const f32 a = f32(std::atan2(320.0, 1.0) / 1.3), b = f32(std::atan2(240.0, 1.0) / 1.3);
    EXPECT_FLOAT_EQ(scene->frustum[0].x, std::cos(a));
    EXPECT_FLOAT_EQ(scene->frustum[1].x, -std::cos(a));
    EXPECT_FLOAT_EQ(scene->frustum[1].z, std::sin(a));
    EXPECT_FLOAT_EQ(scene->frustum[2].y, std::cos(b));
    EXPECT_FLOAT_EQ(scene->frustum[3].z, std::sin(b));
    EXPECT_EQ(scene->frustum[4].z, 1.0f);

    DisplayMode mode;
    mode.width = 100;
    mode.height = 2;
    device.selectedMode = &mode;
    // The frustum is worked out while a scene is constructed, so the fixture's own scene keeps the
    // 640 x 480 one and a second scene is needed to see the mode. Half of 100 x 2 gives 50 and 1.
    CMDLScene other(&device);
    EXPECT_FLOAT_EQ(other.frustum[0].z, std::sin(f32(std::atan2(50.0, 1.0) / 1.3)));
    EXPECT_FLOAT_EQ(other.frustum[2].y, std::cos(f32(std::atan2(1.0, 1.0) / 1.3)));
    // The mode is a local of this test and the device outlives the test body, so the pointer has
    // to be taken back before the mode is gone.
    device.selectedMode = nullptr;
}

// None of the files exist, so the error text shows which loader was picked. The extension is what
// follows the last dot, compared without case; a name without a dot is taken whole as the file
// type.
TEST_F(MDLSceneTest, LoaderChosenByExtension)
{
    struct Case { const char* file; const char* error; };
    const Case cases[] = {
        {"model.keldamdl4", "Unable to open MDLV4 file [model.keldamdl4]"},
        {"MODEL.KELDAMDL4", "Unable to open MDLV4 file [MODEL.KELDAMDL4]"},
        {"gfx\\model.keldamdl4", "Unable to open MDLV4 file [model.keldamdl4]"},   // the file layer finds it
        {"old.Mdl", "Unable to open MDL file [old.Mdl]"},
        {"a.b.mdl", "Unable to open MDL file [a.b.mdl]"},
        {"model", "Unable to find loader for [MODEL] filetype."},
        {"model.3ds", "Unable to find loader for [3DS] filetype."},
    };
    for (const Case& c : cases) {
        CMDLScene other(&device);
        EXPECT_EQ(ErrorText([&] { other.Load(c.file); }), c.error) << c.file;
    }
    EXPECT_TRUE(Logged("-- Loading MDL ------------------"));
}

TEST_F(MDLSceneTest, MaterialsBindByExactNameAndGiveTheirAlpha)
{
    CMesh* water = AddMesh("Water.UserModif", "Blue");
    CMesh* other = AddMesh("Other", "blue");
    CMaterial* blue = AddMaterial("Blue");
    blue->transparency = 55;
    scene->CheckMaterials();
    EXPECT_EQ(water->material, blue);
    EXPECT_EQ(other->material, nullptr);
    // The vertex alpha becomes 255 - 55 = 200, or 0xC8, and the colour stays. The mesh asking for
    // "blue" finds no "Blue" and keeps its 0x7F.
    EXPECT_EQ(water->vertices[0].diffuse, 0xC8102030u);
    // The kept copy must take the alpha too, or the two sets of vertices would disagree.
    EXPECT_EQ(water->keptVertices[0].diffuse, 0xC8102030u);
    EXPECT_EQ(other->vertices[0].diffuse, 0x7F102030u);
}

// The two spare materials are neighbours, so removing the first moves the second into its place; a
// walk that stepped on regardless would miss it. The used one slides from index 2 to 0, and the
// mesh must still point at it.
TEST_F(MDLSceneTest, UnusedMaterialsRemovedEvenInARow)
{
    AddMesh("A", "Used");
    AddMaterial("Spare1");
    AddMaterial("Spare2");
    CMaterial* used = AddMaterial("Used");
    scene->CheckMaterials();
    ASSERT_EQ(scene->materials.size(), 1u);
    EXPECT_EQ(scene->materials[0].get(), used);
    EXPECT_EQ(scene->meshes[0]->material, used);
    EXPECT_TRUE(Logged("*** Warning !!! Removing unused material [Spare1] !! ***"));
    EXPECT_TRUE(Logged("*** Warning !!! Removing unused material [Spare2] !! ***"));
}

// The ".EnvMap" in the name asks for the flag, and the material decides: with one texture it is
// cleared and a warning logged, with two it stays.
TEST_F(MDLSceneTest, EnvMapNeedsTwoTextures)
{
    CMesh* chrome = AddMesh("Chrome.EnvMap", "One");
    CMesh* shiny = AddMesh("Shiny.EnvMap", "Two");
    AddMaterial("One", {"a.jpg"});
    AddMaterial("Two", {"a.jpg", "env.jpg"});
    scene->CheckMaterials();
    EXPECT_FALSE(chrome->flags & MESH_ENVMAP);
    EXPECT_TRUE(shiny->flags & MESH_ENVMAP);
    EXPECT_TRUE(Logged("Warning : Meshe [Chrome.EnvMap] has flag EnvMap but material [One] do not have at least 2 "
                       "textures."));
}

// The order comes from the material list, A before B, not from the mesh that comes first. A mesh
// without a material goes ahead of the rest, and meshes that share a material stay in the order
// they were added.
TEST_F(MDLSceneTest, MeshesSortedByMaterialOrderKeepingFileOrder)
{
    AddMesh("b1", "B");
    AddMesh("a1", "A");
    AddMesh("none", "Missing");
    AddMesh("b2", "B");
    AddMesh("a2", "A");
    AddMaterial("A");
    AddMaterial("B");
    scene->CheckMaterials();
    EXPECT_EQ(MeshNames(), (std::vector<std::string>{"none", "a1", "a2", "b1", "b2"}));
}

// A camera's target has no name of its own, so its track set is found by the camera's name plus
// ".Target" or ".Cible". The target takes the last match, whereas the box keeps the first.
TEST_F(MDLSceneTest, TrackSetsBindByNameWithoutCase)
{
    CCamera* camera = AddCamera("Camera01");
    CMesh* box = AddMesh("Box");
    CTrackSet* cameraTracks = AddTrackSet("CAMERA01");
    AddTrackSet("Camera01.TARGET");
    CTrackSet* cible = AddTrackSet("camera01.Cible");   // a later match replaces an earlier one
    CTrackSet* boxTracks = AddTrackSet("box");
    AddTrackSet("BOX");                                 // a node keeps its first
    scene->AttachTrackSets();
    EXPECT_EQ(camera->trackSet, cameraTracks);
    EXPECT_EQ(camera->target->trackSet, cible);
    EXPECT_EQ(box->trackSet, boxTracks);
    // Comparing without case must leave the stored names as they were, since FindMesh() compares
    // them exactly.
    EXPECT_EQ(box->GetName(), "Box");
}

// Links are made mesh by mesh in scene order, which decides who wins: Root claims Arm before Other
// asks for it. By the time Hand names Root, Root is already Hand's ancestor through Arm, so that
// link would close a loop.
TEST_F(MDLSceneTest, ChildNamesLinkAndBadOnesAreSkipped)
{
    CMesh* root = AddMesh("Root");
    CMesh* arm = AddMesh("Arm");
    CMesh* hand = AddMesh("Hand");
    CMesh* other = AddMesh("Other");
    root->AddChildName("Arm");
    root->AddChildName("Nobody");
    root->AddChildName("Root");      // itself
    arm->AddChildName("Hand");
    hand->AddChildName("Root");      // a loop
    other->AddChildName("Arm");      // Arm has its parent already
    scene->LinkChildren();
    ASSERT_EQ(root->GetChildCount(), 1u);
    EXPECT_EQ(root->GetChild(0), arm);
    ASSERT_EQ(arm->GetChildCount(), 1u);
    EXPECT_EQ(arm->GetChild(0), hand);
    EXPECT_EQ(hand->GetChildCount(), 0u);
    EXPECT_EQ(other->GetChildCount(), 0u);
    EXPECT_EQ(root->parent, nullptr);
    // The names are used up by linking, including those that were skipped.
    EXPECT_TRUE(root->childNames.empty());
    EXPECT_TRUE(hand->childNames.empty());
    EXPECT_TRUE(Logged("Warning : Child [Nobody] of [Root] not found, skipping."));
    EXPECT_TRUE(Logged("Warning : Child [Root] of [Root] would make a loop, skipping."));
    EXPECT_TRUE(Logged("Warning : Child [Root] of [Hand] would make a loop, skipping."));
    EXPECT_TRUE(Logged("Warning : Child [Arm] of [Other] already has a parent, skipping."));
}

TEST_F(MDLSceneTest, DynamicLightsEnabledInOrder)
{
    AddLight("Omni01.dyna");
    AddLight("Omni02");
    CLight* last = AddLight("Spot.DYNA");
    // Building the scene makes device calls of its own, such as CreateFont, which would otherwise
    // stand in the list compared below.
    device.ClearCalls();
    scene->EnableDynamicLights();
    // Device numbers count the dynamic lights alone: "Spot.DYNA" is the third light but gets
    // number 1, with no gap for Omni02. The suffix is recognised without case.
    EXPECT_EQ(device.calls, (std::vector<std::string>{"LightEnable(0,1)", "LightEnable(1,1)"}));
    ASSERT_EQ(scene->dynamicLights.size(), 2u);
    EXPECT_EQ(scene->dynamicLights[1], last);
}

// The states have to be set between BeginStateBlock() and EndStateBlock() to be recorded in the
// block. The comparison is exact, so an added, dropped or moved call fails here.
TEST_F(MDLSceneTest, BaseRenderStates)
{
    device.ClearCalls();
    scene->SetupRenderStates();
    EXPECT_EQ(device.calls, (std::vector<std::string>{
                                "BeginStateBlock()", "SetSrcBlend(1)", "SetDestBlend(1)", "SetColorOp(0,1)",
                                "SetColorArg1(0,2)", "SetColorArg2(0,3)", "SetAlphaOp(0,0)", "SetZEnable(1)",
                                "SetCullMode(1)", "SetAlphaBlendEnable(0)", "EndStateBlock()"}));
    EXPECT_NE(scene->baseStateBlock, 0u);
}

// Names with ".Alpha", ".Ray" and ".AlphaMap" send a mesh to the end of the list. Both the opaque
// and the moved meshes keep their order among themselves.
TEST_F(MDLSceneTest, TransparentMeshesDrawnLast)
{
    AddMesh("A");
    AddMesh("B.Alpha");
    AddMesh("C");
    AddMesh("D.Ray");
    AddMesh("E.Floor.AlphaMap");
    scene->MoveTransparentMeshesLast();
    EXPECT_EQ(MeshNames(), (std::vector<std::string>{"A", "C", "B.Alpha", "D.Ray", "E.Floor.AlphaMap"}));
    // The flag records that a mesh has been moved, so a later call can leave the list alone.
    EXPECT_TRUE(scene->meshes[2]->flags & MESH_MOVED_LAST);
    EXPECT_FALSE(scene->meshes[0]->flags & MESH_MOVED_LAST);
    // Moved once only.
    scene->MoveTransparentMeshesLast();
    EXPECT_EQ(MeshNames(), (std::vector<std::string>{"A", "C", "B.Alpha", "D.Ray", "E.Floor.AlphaMap"}));
}

// Source and destinations belong together by the part of the name before the first dot: both "Jet"
// destinations get an emitter, "Other" gets none. The count stands in quotes after ".c" and the
// picture after ".m".
TEST_F(MDLSceneTest, ParticleSourceGetsAnEmitterPerDestination)
{
    AddLight("Jet.particlegensrc.c\"150\".m\"spark.png\"", Vector3(1, 0, 0));
    AddLight("Jet.Left.particlegendest", Vector3(0, 10, 0));
    AddLight("Other.particlegendest", Vector3(0, 20, 0));
    AddLight("Jet.Right.particlegendest", Vector3(0, 30, 0));
    device.ClearCalls();
    scene->CreateParticleEmitters();
    ASSERT_EQ(scene->particleSystem.emitters.size(), 2u);
    // The picture is loaded for each emitter separately, not shared between the two.
    EXPECT_EQ(device.Count("Load(spark.png,)"), 2u);
    // Emitters follow the order in which the destinations were added, so index 1 is Jet.Right. The
    // ends come from the pivots of the two lights.
    const CParticleEmitter& right = *scene->particleSystem.emitters[1];
    EXPECT_EQ(right.particles.size(), 150u);
    EXPECT_EQ(right.source.x, 1.0f);
    EXPECT_EQ(right.destination.y, 30.0f);
}

// In turn: no count, a count of 0, a negative one, one that is no number, and no picture. A
// matching destination is present in each case, so the missing piece is the reason for skipping.
TEST_F(MDLSceneTest, ParticleSourceWithoutCountOrPictureIsSkipped)
{
    for (const char* name : {"A.particlegensrc.m\"s.png\"", "A.particlegensrc.c\"0\".m\"s.png\"",
                             "A.particlegensrc.c\"-3\".m\"s.png\"", "A.particlegensrc.cx.m\"s.png\"",
                             "A.particlegensrc.c\"10\""}) {
        SceneFixture::TearDown();
        SceneFixture::SetUp();
        AddLight(name);
        AddLight("A.particlegendest");
        scene->CreateParticleEmitters();
        EXPECT_TRUE(scene->particleSystem.emitters.empty()) << name;
        EXPECT_TRUE(Logged("Warning : Particle Source [A] does not contain Particle Count or texture info, skipping."))
            << name;
        // The source is checked before a texture is created, so a skipped one leaves nothing
        // behind on the device.
        EXPECT_FALSE(device.Called("CreateTexture()")) << name;
    }
}

TEST_F(MDLSceneTest, ParticleCountsAreBounded)
{
    // 30000 particles for each of three destinations: the third finds too few left.
    AddLight("A.particlegensrc.c\"30000\".m\"s.png\"");
    // The limit covers the whole scene: 65536 - 2 * 30000 leaves 5536, too few for the third. A
    // refused emitter takes nothing from the rest, so source B is told the same 5536.
    for (int i = 0; i < 3; ++i)
        AddLight("A.particlegendest");
    AddLight("B.particlegensrc.c\"2000000000\".m\"s.png\"");
    AddLight("B.particlegendest");
    scene->CreateParticleEmitters();
    EXPECT_EQ(scene->particleSystem.emitters.size(), 2u);
    EXPECT_TRUE(Logged("Warning : Particle Source [A] asks for 30000 particles, more than the 5536 left, skipping."));
    EXPECT_TRUE(Logged("Warning : Particle Source [B] asks for 2000000000 particles, more than the 5536 left, "
                       "skipping."));
}

// ".f" gives a first frame, ".e" a last one and ".c" a place in the chain. The destinations are
// added in the wrong order on purpose, so that the number and not the scene order has to sort
// them.
TEST_F(MDLSceneTest, MorphChainOrderedByNumber)
{
    CMesh* source = AddMesh("explose.MorphSrc.f0");
    CMesh* second = AddMesh("explose.MorphDest.f35.e50.c1");
    CMesh* first = AddMesh("explose.MorphDest.f30.c0");
    AddMesh("explose.debris");   // shares the prefix, is no destination
    scene->PairMorphMeshes();
    // The source itself is the chain's first entry, ahead of the destination numbered 0.
    EXPECT_EQ(source->morphChain, (std::vector<CMesh*>{source, first, second}));
    EXPECT_EQ(source->morphStartFrame, 0u);
    // A mesh's last frame is the one before the next mesh starts: 30 - 1 = 29 here, and 35 - 1 =
    // 34 for the first destination.
    EXPECT_EQ(source->morphEndFrame, 29u);
    EXPECT_EQ(first->morphStartFrame, 30u);
    EXPECT_EQ(first->morphEndFrame, 34u);
    EXPECT_EQ(second->morphStartFrame, 35u);
    EXPECT_EQ(second->morphEndFrame, 50u);   // the last keeps its ".e"
    EXPECT_TRUE(Logged("**** Warning : found a non-morph object using same PREFIX as an morph object. ignoring."));

    // The chain drives the source's shape.
    for (Vertex& v : first->keptVertices)
        v.x = 10;
    // Frame 15 of 0 to 29 blends 15/29 of the way from the source's x of 0 to the destination's
    // 10, about 5.17.
    source->UpdateMorph(15);
    EXPECT_NEAR(source->vertices[0].x, 10 * 15.0f / 29, 1e-5);
}

// With n destinations the numbers 0 to n - 1 must each appear once, so a gap, a repeat and a
// negative number all fail. Unlike a bad child name, a bad chain is an error, not a warning.
TEST_F(MDLSceneTest, BadMorphChainsFail)
{
    struct Case { std::vector<const char*> names; const char* error; };
    const Case cases[] = {
        {{"m.MorphSrc.f0"}, "Can't find destination morph meshe for [m.MorphSrc.f0]."},
        {{"m.MorphSrc.f0", "m.MorphDest.f10.c1"},
         "Morph meshe [m.MorphDest.f10.c1] of [m.MorphSrc.f0] has order number 1: each of 0 to 0 must be used once."},
        {{"m.MorphSrc.f0", "m.MorphDest.f10.c0", "m.MorphDest.f20.c0"},
         "Morph meshe [m.MorphDest.f20.c0] of [m.MorphSrc.f0] has order number 0: each of 0 to 1 must be used once."},
        {{"m.MorphSrc.f0", "m.MorphDest.f10.c-1"},
         "Morph meshe [m.MorphDest.f10.c-1] of [m.MorphSrc.f0] has order number -1: each of 0 to 0 must be used "
         "once."},
    };
    for (const Case& c : cases) {
        SceneFixture::TearDown();
        SceneFixture::SetUp();
        for (const char* name : c.names)
            AddMesh(name);
        EXPECT_EQ(ErrorText([&] { scene->PairMorphMeshes(); }), c.error) << c.names.back();
    }
    SceneFixture::TearDown();
    SceneFixture::SetUp();
    AddMesh("m.MorphSrc.f0");
    // The order number is right, so the check gets as far as the vertices: the helper's mesh has
    // 4, this one is cut to 3. Blending pairs vertices by index and needs equal counts.
    AddMesh("m.MorphDest.f10.c0")->vertices.resize(3);
    EXPECT_EQ(ErrorText([&] { scene->PairMorphMeshes(); }),
              "Morph Meshes [m.MorphSrc.f0] and [m.MorphDest.f10.c0] must have the same number of vertices (Is 4 "
              "and 3).");
}

// A mesh without a track set is static unless it hangs below an animated one: Child has no tracks
// but follows Moving, so it has to be in the animated list.
TEST_F(MDLSceneTest, StaticMeshesSitAtTheirPivot)
{
    CMesh* still = AddMesh("Still", "", Vector3(5, 6, 7));
    CMesh* moving = AddMesh("Moving");
    CMesh* child = AddMesh("Child", "", Vector3(1, 1, 1));
    moving->trackSet = AddTrackSet("Moving");
    moving->AddChild(child);
    scene->SplitMeshLists();
    EXPECT_EQ(scene->staticMeshes, std::vector<CMesh*>{still});
    EXPECT_EQ(scene->animatedMeshes, (std::vector<CMesh*>{moving, child}));
    // The translation sits in the fourth row of the matrix. Static meshes get it from their pivot
    // here.
    EXPECT_EQ(still->world.m[3][0], 5.0f);
    EXPECT_EQ(still->world.m[3][2], 7.0f);
    // The child's pivot is at x = 1, but its matrix is left without a translation at this stage,
    // since placing it depends on its parent.
    EXPECT_EQ(child->world.m[3][0], 0.0f);
}

TEST_F(MDLSceneTest, LevelOfDetailByCameraDistance)
{
    CMesh* far = AddMesh("Rock.Lod.d1000", "", Vector3(3, 0, 0));
    CMesh* root = AddMesh("Rock.RootLod.d500", "", Vector3(1, 0, 0));
    AddMesh("Stone.Lod.d200");   // another group's level
    // The lists are split first, which places the far level at its own pivot, x = 3. SetupLods()
    // then has to correct both pivot and matrix to the root's x = 1.
    scene->SplitMeshLists();
    scene->SetupLods();
    ASSERT_EQ(scene->lodRoots, std::vector<CMesh*>{root});
    // The root is the nearest level and comes first although the far one was added before it.
    // Stone has a different prefix and stays out.
    EXPECT_EQ(root->levels, (std::vector<CMesh*>{root, far}));
    // The level moves onto the root's pivot.
    EXPECT_EQ(far->pivot.x, 1.0f);
    EXPECT_EQ(far->world.m[3][0], 1.0f);

    struct Case { f32 distance; CMesh* shown; };
    // A level is shown up to and including its distance, so 500 still shows the root. Beyond the
    // last distance, 5000 against 1000, the farthest level stays visible.
    const Case cases[] = {{499, root}, {500, root}, {700, far}, {5000, far}};
    for (const Case& c : cases) {
        // The camera shares the pivot's x and y, so its z is exactly the distance under test.
        scene->cameraPosition = Vector3(1, 0, c.distance);
        scene->SelectLods();
        EXPECT_EQ(root->flags & MESH_HIDDEN, c.shown == root ? 0u : MESH_HIDDEN) << c.distance;
        EXPECT_EQ(far->flags & MESH_HIDDEN, c.shown == far ? 0u : MESH_HIDDEN) << c.distance;
    }
}

TEST_F(MDLSceneTest, LevelsNeedADistance)
{
    // A missing distance, one that is no number and a distance of zero are treated alike:
    // SetupLods() fails and names the level.
    for (const char* level : {"Rock.Lod", "Rock.Lod.dx", "Rock.Lod.d0"}) {
        SceneFixture::TearDown();
        SceneFixture::SetUp();
        AddMesh("Rock.RootLod.d500");
        AddMesh(level);
        EXPECT_EQ(ErrorText([&] { scene->SetupLods(); }), std::string("Cannot find LOD level for meshe [") + level + "]")
            << level;
    }
    SceneFixture::TearDown();
    SceneFixture::SetUp();
    // A root without further levels is no error: it is left out of lodRoots with a warning.
    AddMesh("Lonely.RootLod.d500");
    scene->SetupLods();
    EXPECT_TRUE(scene->lodRoots.empty());
    EXPECT_TRUE(Logged("Warning : LOD mesh found with no childs. ignoring"));
}

// Meshes, lights and nodes are found by exact name and give null when missing. Cameras are found
// without case, and a missing one is an error. Of two meshes with the same name the first is
// returned.
TEST_F(MDLSceneTest, LookUps)
{
    CMesh* first = AddMesh("Box.UserModif");
    AddMesh("Box.UserModif");
    CLight* light = AddLight("Omni01");
    CCamera* camera = AddCamera("Camera01");
    EXPECT_EQ(scene->FindMesh("Box.UserModif"), first);
    EXPECT_EQ(scene->FindMesh("box.usermodif"), nullptr);
    EXPECT_EQ(scene->FindMesh("Box"), nullptr);
    EXPECT_EQ(scene->FindLight("Omni01"), light);
    EXPECT_EQ(scene->FindLight("OMNI01"), nullptr);
    EXPECT_EQ(scene->FindNode("Omni01"), light);
    EXPECT_EQ(scene->FindNode("Camera01"), nullptr);   // cameras are no nodes
    EXPECT_EQ(scene->FindCamera("CAMERA01"), camera);
    EXPECT_EQ(camera->GetName(), "Camera01");
    EXPECT_EQ(ErrorText([&] { scene->FindCamera("Cam02"); }), "Could not find any camera named [Cam02]");
}

// The camera's own tracks are checked before its target's. The messages show the camera's stored
// name, not the spelling that was asked for.
TEST_F(MDLSceneTest, CameraNeedsSourceAndTargetTracks)
{
    CCamera* camera = AddCamera("Camera01");
    EXPECT_EQ(ErrorText([&] { scene->SelectCamera("camera01"); }), "Camera [Camera01] has no source track.");
    camera->trackSet = AddTrackSet("Camera01", false);
    // A track set made with false is still refused, so having the pointer set isn't enough. The
    // unsigned 0u picks the overload by number; a plain 0 could equally mean a null camera
    // pointer.
    EXPECT_EQ(ErrorText([&] { scene->SetCamera(0u); }), "Camera [Camera01] has no source track.");
    camera->trackSet = AddTrackSet("Camera01");
    EXPECT_EQ(ErrorText([&] { scene->SetCamera(camera); }), "Camera [Camera01] has no target track.");
    camera->target->trackSet = AddTrackSet("Camera01.Target");
    EXPECT_EQ(ErrorText([&] { scene->SelectCamera("CAMERA01"); }), "");
    EXPECT_EQ(scene->camera, camera);
    // Numbers start at 0, so with one camera 1 is already past the end.
    EXPECT_EQ(ErrorText([&] { scene->SetCamera(1u); }), "Could not find any camera number 1 in [No Name]");
}

TEST_F(MDLSceneTest, HalosAfterTheMaterialTextures)
{
    AddMaterial("M", {"wall.jpg"});
    CLight* halo = AddLight("Feux01.Halo.m\"flare.png\"");
    CLight* bare = AddLight("Feux02.Halo");
    AddLight("Omni01");
    device.ClearCalls();
    scene->LoadHalos();
    EXPECT_EQ(device.CallsFrom("Load("),
              (std::vector<std::string>{"Load(wall.jpg,)", "CreateTexture()", "Load(flare.png,)"}));
    // A light is listed as a halo when it has both ".Halo" and a picture: Feux02 lacks the picture
    // and Omni01 the suffix.
    EXPECT_EQ(scene->haloLights, std::vector<CLight*>{halo});
    EXPECT_NE(halo->haloTexture, nullptr);
    EXPECT_EQ(bare->haloTexture, nullptr);
    EXPECT_TRUE(Logged("Warning : Halo [Feux02.Halo] has no texture file, skipping."));

    CFakeTexture shared(&device, &device);
    // The shared texture goes to the lights in haloLights, so the skipped one stays without a
    // texture.
    scene->SetHaloTexture(&shared);
    EXPECT_EQ(halo->haloTexture, &shared);
    EXPECT_EQ(bare->haloTexture, nullptr);
}

// Material pictures and halo pictures end at different times: ReleaseTextures() deletes the first,
// destroying the scene deletes the second.
TEST_F(MDLSceneTest, TexturesReleasedOnceAndWithTheScene)
{
    AddMaterial("M", {"a.jpg", "b.jpg"});
    AddLight("Feux01.Halo.m\"flare.png\"");
    scene->LoadHalos();
    device.ClearCalls();
    scene->ReleaseTextures();
    EXPECT_EQ(device.Count("DeleteTexture(1)"), 2u);
    scene->ReleaseTextures();
    // Still 2 without clearing the calls in between: the second release finds nothing left to
    // delete.
    EXPECT_EQ(device.Count("DeleteTexture(1)"), 2u);
    device.ClearCalls();
    scene.reset();
    // The halo picture goes with the scene.
    EXPECT_EQ(device.Count("DeleteTexture(1)"), 1u);
}

}  // namespace
