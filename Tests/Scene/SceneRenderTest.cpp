// Drawing a scene frame by frame on the recording device: the frame number's
// wrapping, the camera from its tracks, culling, the animated hierarchy, the
// calls of one mesh draw, the device lights and the face counter, on scenes
// built by hand and on the show's models.
#include "Scene/MDLScene.h"

#include "Scene/SceneFixture.h"
#include "Support/ModelFixture.h"
#include "Support/RecordingFont.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Renders small scenes and compares the calls the device records with what a frame should do. A
// test fills the scene, places a camera, calls Ready for the steps a load would have done, and
// then Render; scenes read from a model file go through LoadShowModel instead. Both clear the
// recorded calls, so what follows belongs to rendering alone. Some tests run a table of cases,
// with a new scene for each where one case could leave something behind for the next.
constexpr f32 QUARTER_TURN_SIN = 0.70710678f;   // sin and cos of 45 degrees

class SceneRenderTest : public SceneFixture {
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        device.SetNearPlane(1);
        device.SetFarPlane(4000);
    }

    CTrackSet* KeyedAt(const std::string& name, const Vector3& p)
    {
        // Without the helper's own key at (1, 2, 3), so this one is the only key and gives the
        // same place at every frame.
        CTrackSet* tracks = AddTrackSet(name, false);
        tracks->SetPositionKeyCount(1);
        tracks->SetPositionKey(0, 0, p.x, p.y, p.z);
        return tracks;
    }
    // A camera standing at position and looking at target, made current.
    CCamera* PlaceCamera(const Vector3& position, const Vector3& target)
    {
        CCamera* camera = AddCamera("Cam");
        camera->trackSet = KeyedAt("Cam", position);
        camera->target->trackSet = KeyedAt("Cam.Target", target);
        scene->SetCamera(camera);
        return camera;
    }
    // What loading does after the nodes are in, for a scene built by hand.
    void Ready()
    {
        scene->SetupRenderStates();
        scene->MoveTransparentMeshesLast();
        scene->SplitMeshLists();
        for (const auto& mesh : scene->meshes)
            mesh->Prepare();
        device.ClearCalls();
    }
    void LoadShowModel(const std::string& file)
    {
        MakeShowModel(file, dir.Path());
        scene->Load(file.c_str());
        scene->LoadHalos();
        device.ClearCalls();
    }

    // A plain mesh goes out as VB.Draw and an environment map as DrawIndexed, so one count needs
    // both.
    size_t MeshDraws() const { return device.Count("VB.Draw(") + device.Count("DrawIndexed("); }
    // The place of the first (or last) call starting with prefix; calls.size() when none.
    size_t First(const std::string& prefix) const
    {
        // rfind with position 0 can match only at the start, so the argument list after the prefix
        // is left open.
        for (size_t i = 0; i < device.calls.size(); ++i)
            if (device.calls[i].rfind(prefix, 0) == 0)
                return i;
        return device.calls.size();
    }
    size_t Last(const std::string& prefix) const
    {
        // Tests i before lowering it, so the unsigned index reaches 0 and stops without wrapping.
        for (size_t i = device.calls.size(); i-- > 0;)
            if (device.calls[i].rfind(prefix, 0) == 0)
                return i;
        return device.calls.size();
    }
};

void ExpectNear(const Vector3& actual, const Vector3& expected, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

// Vectors are rows here, so the translation stands in the fourth row.
Vector3 Translation(const Matrix4& m)
{
    return Vector3(m.m[3][0], m.m[3][1], m.m[3][2]);
}

Vector3 Camera(const CRenderDevice& device)
{
    return Vector3(device.cameraPosition.x, device.cameraPosition.y, device.cameraPosition.z);
}

TEST_F(SceneRenderTest, FrameNumbersWrapIntoTheModel)
{
    struct Case {
        const char* what;
        u32 length;              // frames
        f32 before, frame;       // rendered in turn
        f32 current;             // the frame stored after the second
        bool cameraMoves;        // the second frame places the camera
    };
    // -2 is a special value, not a frame: it repeats the stored 37. -10 is stored as it is and not
    // wrapped to 90. 105 less the length 100 gives 5.
    const Case cases[] = {
        {"-2 draws the frame drawn last", 100, 37, -2, 37, true},
        {"past the length wraps", 100, 0, 105, 5, true},
        {"a negative frame leaves the camera", 100, 37, -10, -10, false},
        {"a model without length does not wrap", 0, 0, 250, 250, true},
    };
    LoadShowModel("cube.keldamdl4");
    for (const Case& c : cases) {
        scene->animationLength = c.length;
        scene->Render(c.before);
        const Vector3 before = scene->cameraPosition;
        device.ClearCalls();
        scene->Render(c.frame);
        EXPECT_EQ(scene->currentFrame, c.current) << c.what;
        EXPECT_EQ(MeshDraws(), 1u) << c.what;
        EXPECT_EQ(device.Called("ApplyCamera()"), c.cameraMoves) << c.what;
        EXPECT_EQ(device.Called("SetCameraPosition("), c.cameraMoves) << c.what;
        EXPECT_EQ(device.Called("SetFov("), c.cameraMoves) << c.what;
        // Looked up at the stored frame, not the one asked for: 105 has to give the place at 5.
        const Vector3 expected = c.cameraMoves ? scene->camera->GetPosition(c.current) : before;
        ExpectNear(scene->cameraPosition, expected, c.what);
        ExpectNear(Camera(device), expected, c.what);
    }
}

TEST_F(SceneRenderTest, CameraFromItsTracksAndTheOffsets)
{
    struct Case {
        const char* what;
        bool fovKeys;
        const char* fov;         // the SetFov call
    };
    const Case cases[] = {
        {"the field-of-view track", true, "SetFov(1.25)"},
        {"no field-of-view keys: the camera's own", false, "SetFov(0.75)"},
    };
    for (const Case& c : cases) {
        scene = std::make_unique<CMDLScene>(&device);
        CCamera* camera = PlaceCamera(Vector3(1, 2, 3), Vector3(4, 5, 6));
        // Differs from the key's 1.0, so the call shows the source: 1.0 + 0.25 = 1.25 with keys,
        // 0.5 + 0.25 = 0.75 without.
        camera->fov = 0.5f;
        if (c.fovKeys) {
            camera->trackSet->SetFovKeyCount(1);
            camera->trackSet->SetFovKey(0, 0, 1.0f);
        }
        camera->trackSet->SetRollKeyCount(1);
        camera->trackSet->SetRollKey(0, 0, 0.5f);
        // Offsets are added to what the tracks give: (1, 2, 3) becomes (11, 22, 33), the target
        // comes to the origin, and the roll is 0.5 + 0.25.
        scene->cameraPositionOffset = Vector3(10, 20, 30);
        scene->cameraTargetOffset = Vector3(-4, -5, -6);
        scene->fovOffset = 0.25f;
        scene->rollOffset = 0.25f;
        Ready();
        scene->Render(0);
        const std::vector<std::string> expected = {"SetCameraPosition(11,22,33)", "SetCameraTarget(0,0,0)", c.fov,
                                                   "SetRoll(0.75)", "ApplyCamera()"};
        const std::vector<std::string> from = device.CallsFrom("SetCameraPosition(");
        ASSERT_GE(from.size(), expected.size()) << c.what;
        EXPECT_EQ(std::vector<std::string>(from.begin(), from.begin() + 5), expected) << c.what;
        ExpectNear(scene->cameraPosition, Vector3(11, 22, 33), c.what);
    }
}

TEST_F(SceneRenderTest, StaticMeshesCulledAgainstTheView)
{
    struct Case {
        const char* what;
        const char* name;
        Vector3 low, high;       // the box as the file gives it
        Vector3 camera, target;
        // Kept apart from drawn: a .Hide mesh passes the culling and gets the bit but is not
        // drawn.
        bool visible;            // the visible bit after culling
        bool drawn;
    };
    // With the camera at the origin looking along z, the bar ends at z = 1, no further than the
    // near plane. Raising the camera to y = 2 puts it outside the box, whose top is at 1.
    const Vector3 barLow(-100, -1, -1), barHigh(100, 1, 1);
    const Case cases[] = {
        {"in front of the camera", "Bar", barLow, barHigh, Vector3(0, 0, -50), Vector3(0, 0, 0), true, true},
        {"behind the camera", "Bar", barLow, barHigh, Vector3(0, 0, -50), Vector3(0, 0, -100), false, false},
        {"beside the view", "Bar", Vector3(400, -1, -1), Vector3(500, 1, 1), Vector3(0, 0, -50), Vector3(0, 0, 0),
         false, false},
        // No point of the bar lies beyond the near plane: only the camera inside it draws it.
        {"the camera inside the box", "Bar", barLow, barHigh, Vector3(0, 0, 0), Vector3(0, 0, 100), true, true},
        {"the same view from outside it", "Bar", barLow, barHigh, Vector3(0, 2, 0), Vector3(0, 2, 100), false, false},
        {"a hidden mesh in view", "Bar.Hide", barLow, barHigh, Vector3(0, 0, -50), Vector3(0, 0, 0), true, false},
        {"a morph destination in view", "Bar.MorphDest.f0.c0", barLow, barHigh, Vector3(0, 0, -50),
         Vector3(0, 0, 0), false, false},
    };
    for (const Case& c : cases) {
        scene = std::make_unique<CMDLScene>(&device);
        CMesh* mesh = AddMesh(c.name);
        SetBoxFromFile(*mesh, c.low, c.high);
        // Cleared first, so the bit read after Render was set by the culling and not by the
        // helper.
        mesh->flags &= ~MESH_VISIBLE;
        PlaceCamera(c.camera, c.target);
        Ready();
        scene->Render(0);
        EXPECT_EQ(bool(mesh->flags & MESH_VISIBLE), c.visible) << c.what;
        EXPECT_EQ(MeshDraws(), c.drawn ? 1u : 0u) << c.what;
        EXPECT_EQ(scene->drawnMeshes, c.drawn ? 1u : 0u) << c.what;
        EXPECT_EQ(scene->drawnFaces, c.drawn ? 2u : 0u) << c.what;
    }
}

TEST_F(SceneRenderTest, ChildrenTakeTheirParentsTransform)
{
    // Children listed before their parent, as the transform order allows.
    CMesh* finger = AddMesh("Finger", "", Vector3(5, 0, 0));
    CMesh* hand = AddMesh("Hand");
    CMesh* arm = AddMesh("Arm");
    CMesh* still = AddMesh("Still.Hide");
    arm->AddChild(hand);
    hand->AddChild(finger);
    CTrackSet* tracks = KeyedAt("Arm", Vector3(10, 0, 0));
    tracks->SetRotationKeyCount(1);
    // A quaternion holds the sine and cosine of half the angle: 45 degrees for a turn of 90, so y
    // and w are both 0.7071.
    tracks->SetRotationKey(0, 0, 0, QUARTER_TURN_SIN, 0, QUARTER_TURN_SIN, 0, 0);   // a quarter turn about y
    arm->trackSet = tracks;
    still->trackSet = KeyedAt("Still", Vector3(7, 7, 7));
    PlaceCamera(Vector3(0, 0, -50), Vector3(0, 0, 0));
    Ready();
    // Hand and finger have no tracks but count as animated, as they hang from a mesh that has.
    ASSERT_EQ(scene->animatedMeshes.size(), 4u);

    // The same every frame: no matrix is applied twice.
    for (int frame = 0; frame < 2; ++frame) {
        scene->Render(0);
        const std::string at = "frame " + std::to_string(frame);
        ExpectNear(Translation(arm->world), Vector3(10, 0, 0), "arm, " + at);
        ExpectNear(Translation(hand->world), Vector3(10, 0, 0), "hand, " + at);
        // (5, 0, 0) turned a quarter about y is (0, 0, 5).
        ExpectNear(Translation(finger->world), Vector3(10, 0, 5), "finger, " + at);
        for (CMesh* mesh : {arm, hand, finger}) {
            // Rows 0 and 2 are where the x and z axes end up: x goes to +z, z to -x. Hand and
            // finger have no turn of their own, so all three share it.
            EXPECT_NEAR(mesh->world.m[0][2], 1, 1e-5f) << mesh->GetName() << ", " << at;
            EXPECT_NEAR(mesh->world.m[2][0], -1, 1e-5f) << mesh->GetName() << ", " << at;
            EXPECT_TRUE(mesh->flags & MESH_TRANSFORMED) << mesh->GetName() << ", " << at;
        }
        ExpectNear(arm->currentPosition, Vector3(10, 0, 0), "arm's position, " + at);
        // A hidden animated mesh is not transformed.
        ExpectNear(Translation(still->world), Vector3(), "hidden, " + at);
    }
}

TEST_F(SceneRenderTest, OneMeshDrawnWithItsMaterialAndStates)
{
    struct Case {
        const char* what;
        const char* name;
        std::vector<std::string> textures;   // none: no material
        bool fog, lit;
        std::vector<std::string> calls;      // "BASE" and "MESH" stand for the state blocks
    };
    // fog and lit are the device's states before the draw. With lighting on, the draw sets a
    // material, all zeros if the mesh has none, and ends by switching lighting on again; with fog
    // on it ends with fog on. With both off, neither call appears.
    const Case cases[] = {
        {"a static see-through mesh", "Glass.Alpha", {"glass.jpg"}, false, false,
         {"ApplyStateBlock(BASE)", "SetWorld()", "SetTexture(0,glass.jpg)", "SetTexture(1,-)",
          "ApplyStateBlock(MESH)", "VB.Draw(3)", "SetAlphaBlendEnable(0)", "SetZWriteEnable(1)"}},
        // The second name is an alpha map: stage 1 finds no texture of its own.
        {"a lit, unfogged environment map", "Sea.EnvMap.NoFog", {"sea.jpg", "seaAlpha.png"}, true, true,
         {"ApplyStateBlock(BASE)", "SetFogEnable(0)", "SetWorld()", "SetTexture(0,sea.jpg)", "SetTexture(1,-)",
          "SetMaterial(0,0,0,0.25,0.5,0.75,0.125,0.25,0.375,1,0.5,0)", "ApplyStateBlock(MESH)",
          "DrawIndexed(3,4,6)", "SetAlphaOp(1,0)", "SetColorOp(1,1)", "SetColorArg1(1,2)", "SetColorArg2(1,1)",
          "SetTexture(1,-)", "SetFogEnable(1)", "SetLighting(1)"}},
        {"a lit mesh without material", "Bare", {}, false, true,
         {"ApplyStateBlock(BASE)", "SetWorld()", "SetTexture(0,-)", "SetTexture(1,-)",
          "SetMaterial(0,0,0,0,0,0,0,0,0,0,0,0)", "ApplyStateBlock(MESH)", "VB.Draw(3)", "SetLighting(1)"}},
        // ".Ray" leaves its blending and depth writes as they are.
        {"a ray", "Beam.Ray", {"beam.jpg"}, true, false,
         {"ApplyStateBlock(BASE)", "SetWorld()", "SetTexture(0,beam.jpg)", "SetTexture(1,-)",
          "ApplyStateBlock(MESH)", "VB.Draw(3)", "SetFogEnable(1)"}},
    };
    for (const Case& c : cases) {
        scene = std::make_unique<CMDLScene>(&device);
        CMesh* mesh = AddMesh(c.name);
        if (!c.textures.empty()) {
            CMaterial* material = AddMaterial("M", c.textures);
            // Rows are ambient, diffuse and specular. They differ, so a swap would show in the
            // order of the SetMaterial numbers, which follow three zeros.
            const f32 colours[3][3] = {{0.25f, 0.5f, 0.75f}, {0.125f, 0.25f, 0.375f}, {1, 0.5f, 0}};
            for (int i = 0; i < 3; ++i) {
                material->ambient[i] = colours[0][i];
                material->diffuse[i] = colours[1][i];
                material->specular[i] = colours[2][i];
            }
            material->LoadTextures();
            mesh->material = material;
        }
        Ready();
        // Written to the fields directly, which records no call, and after Ready, whose render
        // states could change them.
        device.fogEnabled = c.fog;
        device.lighting = c.lit;
        scene->DrawMesh(mesh);
        std::vector<std::string> expected = c.calls;
        // Block numbers are handed out while the scene is set up, so the placeholders are filled
        // in only now.
        for (std::string& call : expected) {
            if (call == "ApplyStateBlock(BASE)")
                call = "ApplyStateBlock(" + std::to_string(scene->baseStateBlock) + ")";
            if (call == "ApplyStateBlock(MESH)")
                call = "ApplyStateBlock(" + std::to_string(mesh->stateBlock) + ")";
        }
        EXPECT_EQ(device.calls, expected) << c.what;
    }
}

TEST_F(SceneRenderTest, DynamicLightsFollowTheirTracks)
{
    // The pivot must give way to the track's (1, 2, 3); the second light, without position keys,
    // keeps its pivot (4, 5, 6).
    CLight* moving = AddLight("Omni01.dyna", Vector3(9, 9, 9));
    moving->size = 2;
    moving->color[0] = 1, moving->color[1] = 0.5f, moving->color[2] = 0.25f;
    moving->trackSet = KeyedAt("Omni01.dyna", Vector3(1, 2, 3));
    CLight* fixed = AddLight("Omni02.dyna", Vector3(4, 5, 6));
    fixed->size = 1;
    fixed->trackSet = AddTrackSet("Omni02.dyna", false);   // keys of other tracks only
    // Not marked .dyna, so it takes no device light and the count stays at 2.
    AddLight("Omni03", Vector3(7, 8, 9));
    scene->EnableDynamicLights();
    AddMesh("Box");
    PlaceCamera(Vector3(0, 0, -50), Vector3(0, 0, 0));
    Ready();
    scene->Render(0);

    EXPECT_TRUE(device.Called("SetLight(0,1,2,3,2,1,0.5,0.25)"));
    EXPECT_TRUE(device.Called("SetLight(1,4,5,6,1,0,0,0)"));
    EXPECT_EQ(device.Count("SetLight("), 2u);
    ExpectNear(moving->pivot, Vector3(1, 2, 3), "the moving light's pivot");
    // Dynamic lights light the meshes.
    EXPECT_LT(First("SetLighting(1)"), First("VB.Draw("));
}

TEST_F(SceneRenderTest, NoLightingSwitchedOnWithoutDynamicLights)
{
    AddMesh("Box");
    PlaceCamera(Vector3(0, 0, -50), Vector3(0, 0, 0));
    Ready();
    scene->Render(0);
    EXPECT_EQ(MeshDraws(), 1u);
    EXPECT_FALSE(device.Called("SetLighting("));
}

TEST_F(SceneRenderTest, FaceCounterShowsTheFacesDrawn)
{
    CRecordingFont font(&device, 10);
    AddMesh("Seen");
    AddMesh("Hidden.Hide");
    PlaceCamera(Vector3(0, 0, -50), Vector3(0, 0, 0));
    // Set by hand, as no loader has counted: two meshes of 2 faces. The hidden one is not drawn,
    // so the text reads 2/4.
    scene->totalFaces = 4;
    Ready();

    scene->font = &font;
    scene->Render(0);
    EXPECT_EQ(device.Count("Printf("), 1u);
    EXPECT_TRUE(device.Called("Printf(200,10,2/4)"));

    device.ClearCalls();
    scene->ShowMesheCount = 0;
    scene->Render(0);
    EXPECT_FALSE(device.Called("Printf("));

    // A device without the font: no text, no failure.
    scene->ShowMesheCount = 1;
    // Also leaves the scene no pointer to font, a local that is gone before TearDown destroys the
    // scene.
    scene->font = nullptr;
    scene->Render(0);
    // One mesh in each of the two frames since the calls were cleared.
    EXPECT_EQ(MeshDraws(), 2u);
}

TEST_F(SceneRenderTest, SampleSceneFrameInItsOrder)
{
    LoadShowModel("sample.keldamdl4");
    scene->Render(0);

    // Texture filters, the meshes, the halos, the particles, the stage-1 reset.
    const size_t firstMesh = std::min(First("VB.Draw("), First("DrawIndexed("));
    const size_t lastMesh = std::max(Last("VB.Draw("), Last("DrawIndexed("));
    ASSERT_LT(lastMesh, device.calls.size());
    EXPECT_LT(Last("SetTextureFilter(1,1)"), firstMesh);
    // Halos ask about one point at a time, the particles about all 150 at once, which tells the
    // two passes apart.
    EXPECT_LT(lastMesh, First("IsPointVisible("));
    EXPECT_LT(Last("IsPointVisible("), First("ArePointsVisible(150)"));
    ASSERT_GE(device.calls.size(), 2u);
    EXPECT_EQ(device.calls[device.calls.size() - 2], "SetAlphaOp(1,0)");
    EXPECT_EQ(device.calls.back(), "SetTexture(1,-)");

    EXPECT_EQ(scene->drawnMeshes, MeshDraws());
    EXPECT_GT(scene->drawnMeshes, 0u);
    EXPECT_LE(scene->drawnFaces, scene->totalFaces);
    EXPECT_FALSE(scene->FindMesh("Blob.MorphDest.f450.c0")->flags & MESH_VISIBLE);
    // Exactly one of the two detail levels may show at a time, or the rock would vanish or be
    // drawn twice.
    const bool nearShown = !(scene->FindMesh("Rock.RootLod.d500")->flags & MESH_HIDDEN);
    const bool farShown = !(scene->FindMesh("Rock.Lod.d1000")->flags & MESH_HIDDEN);
    EXPECT_NE(nearShown, farShown);
    EXPECT_TRUE(device.Called("SetLight(0,0,150,-120,1,1,0.95,0.85)"));
}

}  // namespace
