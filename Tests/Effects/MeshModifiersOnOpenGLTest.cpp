// The water plane and the mercury pass drawn by the Direct3D 7 device on the
// OpenGL backend, without a display, and read back: a drop moves the
// picture of the water, and the mercury's picture is not the model's own.
// The models are the show's cube model with its camera, at its first frame,
// and meshes of the test's own covered in a checkerboard.
#include "AssetMaker/Models.h"
#include "Effects/Layers/MDLPlayer.h"
#include "Support/ModelLayerFixture.h"
#include "Support/OpenGLEffectFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// The camera looks from (0, 25, -60) at the origin.
ModelDesc CubeCameraWith(ModelMesh mesh)
{
    ModelDesc model = MakeModel("cube");
    model.meshes = {std::move(mesh)};
    ModelMaterial checks;
    checks.name = "Checks";
    checks.textures = {"checks.png"};
    model.materials = {checks};
    return model;
}

class MeshModifiersOnOpenGLTest : public OpenGLEffectTest {
protected:
    void SetUp() override
    {
        OpenGLEffectTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Eight cells a side, red and blue.
        PngPicture checks;
        checks.width = checks.height = 32;
        for (u32 y = 0; y < 32; ++y)
            for (u32 x = 0; x < 32; ++x)
                checks.samples.insert(checks.samples.end(),
                                      ((x / 4 + y / 4) % 2) ? std::initializer_list<u8>{255, 0, 0}
                                                            : std::initializer_list<u8>{0, 0, 255});
        dir.WriteFile("checks.png", EncodePng(checks));
        // The model's face counter is written in the show's font.
        std::filesystem::copy_file(std::filesystem::path(SHOW_BUILD_DIR) / "font1.png", dir.Path() / "font1.png");
    }

    // The model file played from its first frame with these modifiers.
    void Play(const ModelDesc& model, const LayerOperations& nested)
    {
        const std::vector<u8> bytes = WriteModel(model);
        dir.WriteFile("model.keldamdl4", std::string(bytes.begin(), bytes.end()));
        operations.push_back(std::make_unique<LayerOperations>(nested));
        std::unique_ptr<CLayer> made(CLayerFactory::CreateLayer("MDLPlayer", device.get(), operations.back().get()));
        made->SetParameter("MDLFile", "model.keldamdl4");
        made->SetParameter("ForceFrame", "0");
        made->Init();
        made->ProcessChildOperations(operations.back().get());
        made->SetStartTime(f32(GetTime()));
        layers.push_back(std::move(made));
    }
    // The pixels of one frame over black.
    std::vector<u32> Picture(i32 frame)
    {
        DrawFrame(frame, 0, 0, 0);
        return shown;
    }
    static u32 Differing(const std::vector<u32>& a, const std::vector<u32>& b)
    {
        u32 count = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            count += (a[i] & 0x00FFFFFF) != (b[i] & 0x00FFFFFF);
        return count;
    }
    static u32 Lit(const std::vector<u32>& picture)
    {
        u32 count = 0;
        for (const u32 pixel : picture)
            count += (pixel & 0x00FFFFFF) != 0;
        return count;
    }

    std::vector<std::unique_ptr<LayerOperations>> operations;   // alive while their layers are
};

} // namespace

TEST_F(MeshModifiersOnOpenGLTest, AFrameOfTheWaterAfterADropIsNotTheFlatMeshsFrame)
{
    Play(CubeCameraWith(QuadMesh("Pool.UserModif", "Checks", Vector3(0, 0, 0), 30, 30)),
         {CreateOperation("WaterPlane", "Pool",
                          {{"Object", "Pool.UserModif"}, {"SquareSize", "12"}, {"UpdateFrequency", "0.1"},
                           {"PeakFrequency", "0.2"}, {"PeakSize", "30"}})});
    // Frame 1 steps a flat field; frame 2 (0.25 s) is the first past the drop's interval.
    const std::vector<u32> flat = Picture(1);
    EXPECT_GT(Lit(flat), 500u) << "the pool fills much of the view";
    const std::vector<u32> dropped = Picture(2);
    EXPECT_GT(Differing(flat, dropped), 40u);
}

TEST_F(MeshModifiersOnOpenGLTest, TheMercurysFrameIsNotThePlainModelsFrame)
{
    const ModelDesc model = CubeCameraWith(BoxMesh("Box", "Checks", Vector3(0, 0, 0), Vector3(15, 15, 15)));
    Play(model, {});
    const std::vector<u32> plain = Picture(4);
    layers.back()->Release();
    layers.clear();
    Play(model, {CreateOperation("Mercure", "Liquid", {{"Attenuation", "8"}})});
    const std::vector<u32> liquid = Picture(4);
    EXPECT_GT(Lit(liquid), Lit(plain) / 2) << "the model's picture is laid back";
    EXPECT_GT(Differing(plain, liquid), 200u);
}
