// The model layer and its modifiers drawn by the Direct3D 7 device on the
// OpenGL backend, without a display, read back from the back buffer: a
// camera fade half-way and its picture cleared between cuts, linear fog near
// and far, a model's pictures after an environment map, the glows' shared
// target, and an eclosion's burst.
#include "AssetMaker/Models.h"
#include "Effects/Layers/MDLPlayer.h"
#include "Render/D3D7Texture.h"
#include "Support/ModelLayerFixture.h"
#include "Support/OpenGLEffectFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr u32 RED = 0xFF0000, BLUE = 0x0000FF, WHITE = 0xFFFFFF, MAGENTA = 0xFF00FF;

// A camera standing still at position, looking at target, for the model's length.
ModelCamera StillCamera(const std::string& name, const Vector3& position, const Vector3& target, u32 length)
{
    ModelCamera camera;
    camera.name = name;
    camera.position = position;
    camera.target = target;
    camera.track.name = name;
    camera.targetTrack.name = name + ".Target";
    for (const u32 frame : {0u, length}) {
        camera.track.positions.push_back({frame, {position.x, position.y, position.z, 0}});
        camera.track.fovs.push_back({frame, {camera.fov, 0, 0, 0}});
        camera.targetTrack.positions.push_back({frame, {target.x, target.y, target.z, 0}});
    }
    return camera;
}

ModelMaterial Picture(const std::string& name, const std::string& file)
{
    ModelMaterial material;
    material.name = name;
    material.textures = {file};
    return material;
}

class ModelOnOpenGLTest : public OpenGLEffectTest {
protected:
    void SetUp() override
    {
        OpenGLEffectTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        WritePicture("red.png", RED);
        WritePicture("blue.png", BLUE);
        WritePicture("white.png", WHITE);
        WritePicture("black.png", 0x000000);
        WritePicture("glow.png", WHITE);
        // The model's face counter is written in the show's font.
        std::filesystem::copy_file(std::filesystem::path(SHOW_BUILD_DIR) / "font1.png", dir.Path() / "font1.png");
    }

    void WriteModel(const std::string& file, const ModelDesc& model)
    {
        const std::vector<u8> bytes = ::WriteModel(model);
        dir.WriteFile(file, std::string(bytes.begin(), bytes.end()));
    }
    // Made, started and given its modifiers as the part runtime does.
    CMDLPlayer* AddModel(const std::string& file, const LayerOperations& nested, const ParamList& params = {})
    {
        operations = nested;
        std::unique_ptr<CLayer> made(CLayerFactory::CreateLayer("MDLPlayer", device.get(), &operations));
        auto* model = static_cast<CMDLPlayer*>(made.get());
        model->SetParameter("MDLFile", file);
        for (const auto& [name, value] : params)
            model->SetParameter(name, value);
        model->Init();
        model->ProcessChildOperations(&operations);
        model->SetStartTime(f32(GetTime()));
        layers.push_back(std::move(made));
        return model;
    }

    // Two walls: red in front of "Front", blue in front of "Back", both cameras at the origin.
    ModelDesc TwoViews() const
    {
        ModelDesc model;
        model.meshes.push_back(BoxMesh("RedWall", "Red", Vector3(0, 0, 50), Vector3(200, 200, 1)));
        model.meshes.push_back(BoxMesh("BlueWall", "Blue", Vector3(0, 0, -50), Vector3(200, 200, 1)));
        model.cameras.push_back(StillCamera("Front", Vector3(0, 0, 0), Vector3(0, 0, 50), model.length));
        model.cameras.push_back(StillCamera("Back", Vector3(0, 0, 0), Vector3(0, 0, -50), model.length));
        model.materials = {Picture("Red", "red.png"), Picture("Blue", "blue.png")};
        return model;
    }

    LayerOperations operations;
};

} // namespace

TEST_F(ModelOnOpenGLTest, ACameraFadeHalfWayShowsTheTargetViewAtHalfAndTheOldViewAtAQuarter)
{
    WriteModel("views.keldamdl4", TwoViews());
    AddModel("views.keldamdl4",
             {CreateOperation("CameraFade", "Cut", {{"StartTime", "1"}, {"LifeTime", "2"}, {"TargetCamera", "Back"}})},
             {{"CurrentCamera", "Front"}});
    ExpectColour(DrawFrame(4, 0, 0, 0), RED, 2);
    // At 2 s the old view's weight is w = 127 / 255: blue x (1 - w) + red x w x w.
    const f32 w = 127.0f / 255.0f;
    const u32 red = u32(255.0f * w * w + 0.5f), blue = u32(255.0f * (1.0f - w) + 0.5f);
    const u32 halfWay = DrawFrame(16, 0, 0, 0);
    ExpectColour(halfWay, red << 16 | blue, 3);
    for (const auto& [x, y] : {std::pair{4u, 4u}, std::pair{60u, 4u}, std::pair{4u, 60u}, std::pair{60u, 60u}})
        ExpectColour(Pixel(x, y), halfWay, 1);
    // The window is over: the layer's own camera again.
    ExpectColour(DrawFrame(32, 0, 0, 0), RED, 2);
}

TEST_F(ModelOnOpenGLTest, WhereTheTargetCameraSeesNothingNoEarlierCutShowsThrough)
{
    // "Back" sees blue on the left half and nothing on the right.
    ModelDesc model = TwoViews();
    model.meshes[1] = BoxMesh("BlueWall", "Blue", Vector3(15, 0, -50), Vector3(15, 15, 1));
    WriteModel("half.keldamdl4", model);
    CMDLPlayer* layer = AddModel(
        "half.keldamdl4",
        {CreateOperation("CameraFade", "Cut", {{"StartTime", "0.5"}, {"LifeTime", "1"}, {"TargetCamera", "Front"}})},
        {{"CurrentCamera", "Back"}});
    DrawFrame(8, 0, 0, 0);          // the first cut fills the fade's picture with red
    const LayerOperations cutBack = {
        UpdateOperation("Cut", {{"StartTime", "2"}, {"TargetCamera", "Back"}})};
    layer->SetParameter("CurrentCamera", "Front");
    layer->ProcessChildOperations(&cutBack);
    DrawFrame(23, 0, 0, 0);         // near the second cut's end the picture is mostly the target's
    ExpectColour(Pixel(16, 32), BLUE, 40);
    EXPECT_LT(Pixel(48, 32) >> 16, 16u) << "red of the earlier cut";
}

TEST_F(ModelOnOpenGLTest, LinearFogColoursTheFarWallAndLeavesTheNearOneAlone)
{
    ModelDesc model;
    // The near wall fills the left half of the view across the middle, the
    // far one the right half; a corner of each lies in view, so neither is culled.
    model.meshes.push_back(BoxMesh("Near", "White", Vector3(-4, 0, 20), Vector3(4, 4, 1)));
    model.meshes.push_back(BoxMesh("Far", "White", Vector3(300, 0, 300), Vector3(300, 400, 1)));
    model.cameras.push_back(StillCamera("Eye", Vector3(0, 0, 0), Vector3(0, 0, 50), model.length));
    model.materials = {Picture("White", "white.png")};
    WriteModel("walls.keldamdl4", model);
    AddModel("walls.keldamdl4", {CreateOperation("Fog", "Mist", {{"Effect", "1"}, {"NearPlane", "50"},
                                                                 {"FarPlane", "100"}, {"Color", "255,0,255"},
                                                                 {"StableTime", "10"}})});
    DrawFrame(4, 0, 0, 0);
    ExpectColour(Pixel(8, 32), WHITE, 2);
    ExpectColour(Pixel(56, 32), MAGENTA, 2);
}

TEST_F(ModelOnOpenGLTest, MeshesDrawnAfterAnEnvironmentMapKeepTheirPictures)
{
    ModelDesc model = TwoViews();
    model.meshes.insert(model.meshes.begin(), SphereMesh("Ball.EnvMap", "Chrome", Vector3(-12, -12, 40), 3, 6, 8));
    model.materials.push_back(ModelMaterial{"Chrome", {0.2f, 0.2f, 0.2f}, {0.8f, 0.8f, 0.8f}, {0, 0, 0}, 0,
                                            {"blue.png", "white.png"}});
    WriteModel("shiny.keldamdl4", model);
    AddModel("shiny.keldamdl4", {}, {{"CurrentCamera", "Front"}});
    for (const i32 frame : {1, 2, 3})
        ExpectColour(DrawFrame(frame, 0, 0, 0), RED, 2);
}

TEST_F(ModelOnOpenGLTest, TheGlowsShareOneTargetThatGoesWithTheLastOfThem)
{
    WriteModel("views.keldamdl4", TwoViews());
    const ParamList glow = {{"ObjectName", "RedWall"}, {"Effect", "1"}, {"Texture", "glow.png"}};
    CMDLPlayer* model = AddModel("views.keldamdl4", {CreateOperation("Glow2", "One", glow),
                                                     CreateOperation("Glow2", "Two", glow)});
    const auto shared = [this] { return device->textureCache.count(TextureCacheKey("", "")); };
    EXPECT_EQ(shared(), 1u);
    DrawFrame(4, 0, 0, 0);
    const LayerOperations deleteOne = {DeleteOperation("One")};
    model->ProcessChildOperations(&deleteOne);
    EXPECT_EQ(shared(), 1u) << "the other glow still holds it";
    layers.back()->Release();
    EXPECT_EQ(shared(), 0u);
    layers.pop_back();
}

TEST_F(ModelOnOpenGLTest, AnEclosionAddsLightAroundItsMeshsProjectedPlaceAndNowhereElse)
{
    ModelDesc model;
    // A red box right of the middle, far enough for the whole burst to stay near it.
    ModelMesh bud = BoxMesh("Bud", "Red", Vector3(0, 0, 0), Vector3(10, 10, 10));
    bud.pivot = Vector3(150, 0, 0);
    model.meshes.push_back(std::move(bud));
    model.cameras.push_back(StillCamera("Eye", Vector3(0, 0, -600), Vector3(0, 0, 0), model.length));
    model.materials = {Picture("Red", "red.png")};
    WriteModel("bud.keldamdl4", model);
    AddModel("bud.keldamdl4", {CreateOperation("Eclosion", "Burst", {{"ObjetName", "Bud"}, {"Texture", "glow.png"},
                                                                     {"AlphaType", "1"}, {"MaxIntensity", "1"},
                                                                     {"StartTime", "1"}, {"RisingTime", "0.5"},
                                                                     {"StableTime", "10"}})});
    // The box projects to about x = 32 + 32 x 150 / (600 tan 0.4).
    const u32 budX = 51, budY = 33, mirrorX = 64 - budX;
    DrawFrame(4, 0, 0, 0);
    const u32 budBefore = Pixel(budX, budY), mirrorBefore = Pixel(mirrorX, budY), cornerBefore = Pixel(4, 4);
    DrawFrame(24, 0, 0, 0);
    const auto sum = [](u32 c) { return int(c >> 16 & 0xFF) + int(c >> 8 & 0xFF) + int(c & 0xFF); };
    EXPECT_GT(sum(Pixel(budX, budY)), sum(budBefore) + 200);
    EXPECT_GT(sum(Pixel(budX + 4, budY)), sum(budBefore) + 100) << "the flares spread around it";
    ExpectColour(Pixel(mirrorX, budY), mirrorBefore, 2);
    ExpectColour(Pixel(4, 4), cornerBefore, 2);
}
