// The animated texture on the sample scene's ground, in a model layer on the
// recording device: the material's first slot stepping strictly after each
// interval, every picture given back once with the material's own texture
// put back, and the input its Init refuses.
#include "Effects/Modifiers/AnimGfx.h"
#include "Scene/Material.h"
#include "Support/MeshModifierFixture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Half a second is four frames, and since the change comes strictly after it, each picture stays
// for five when every frame is drawn.
const ParamList FRAMES = {{"ObjetName", "Ground"}, {"Texture", "a.png, b.png,c.png"}, {"SpeedAnim", "0.5"}};

// Wraps the device's two texture functions to keep account of ownership: alive must be empty and
// unknownGiveBacks zero once a layer is gone. The wrapping is done before any Start, so the
// scene's own textures are counted along with the pictures.
class AnimGfxTest : public MeshModifierTest {
protected:
    void SetUp() override
    {
        MeshModifierTest::SetUp();
        AddKind<CAnimGfx>("AnimGfx");
        // Every texture the device makes is known until it is given back once.
        device.makeTexture = [this, make = device.makeTexture] {
            CTexture* texture = make();
            alive.insert(texture);
            return texture;
        };
        // The original function is kept in the capture and still does the freeing.
        device.freeTexture = [this, free = device.freeTexture](CTexture* texture) {
            // Only a texture still known is passed on. A second give-back is counted instead of
            // freed again, so the test reports it and does not crash.
            if (alive.erase(texture) == 1)
                free(texture);
            else
                ++unknownGiveBacks;
        };
    }

    // Gives the address of the slot, not the texture in it: the modifier exchanges the texture
    // while it runs, so callers read through it at the moment they compare.
    CTexture** Slot(const char* mesh = "Ground") const { return Mesh(mesh)->material->GetTexture(0); }
    // The picture in the ground's slot, "-" for none.
    std::string Shown() const
    {
        // The cast of a null slot yields null as well, which ends up as "-".
        const auto* fake = dynamic_cast<const CFakeTexture*>(*Slot());
        return fake ? fake->Picture() : "-";
    }

    std::set<CTexture*> alive;
    u32 unknownGiveBacks = 0;           // given back twice, or never made
};

} // namespace

TEST_F(AnimGfxTest, TheSlotShowsTheNextPictureOnlyStrictlyAfterEachIntervalAndCycles)
{
    Start({CreateOperation("AnimGfx", "Anim", FRAMES)});
    EXPECT_EQ(Shown(), "mdlground.jpg") << "nothing changes before the first frame";
    struct Step {
        i32         frame;          // 8 a second
        const char* picture;
    };
    // The frames sit on both sides of each change: 4 is exactly 0.5 s and keeps a, 5 goes to b, 9
    // is 0.5 s after that, and 15 wraps round to a.
    const Step steps[] = {{0, "a.png"}, {4, "a.png"}, {5, "b.png"}, {9, "b.png"},
                          {10, "c.png"}, {14, "c.png"}, {15, "a.png"}};
    for (const Step& step : steps) {
        SCOPED_TRACE("frame " + std::to_string(step.frame));
        DrawFrame(step.frame);
        EXPECT_EQ(Shown(), step.picture);
        // The slot alone is not enough; it has to be changed before the ground is drawn in that
        // same frame.
        EXPECT_TRUE(device.Called(std::string("SetTexture(0,") + step.picture + ")")) << "the ground drawn with it";
    }
}

TEST_F(AnimGfxTest, AShortAlphaListLoadsTheRestWithoutAlphaMaps)
{
    ParamList params = FRAMES;
    // One map for three pictures: it goes to the first, and the others are loaded with an empty
    // map name.
    params.push_back({"AlphaTexture", "a.alpha.png"});
    Start({CreateOperation("AnimGfx", "Anim", params)});
    EXPECT_TRUE(device.Called("Load(a.png,a.alpha.png)"));
    EXPECT_TRUE(device.Called("Load(b.png,)"));
    EXPECT_TRUE(device.Called("Load(c.png,)"));
}

TEST_F(AnimGfxTest, EveryPictureIsDeletedOnceAndTheMaterialGetsItsOwnTextureBack)
{
    struct Case {
        const char* how;
        bool        deletedFirst;   // DELETE before the layer goes
    };
    for (const Case c : {Case{"layer released", false}, Case{"modifier deleted", true}}) {
        SCOPED_TRACE(c.how);
        device.ClearCalls();
        Start({CreateOperation("AnimGfx", "Anim", FRAMES)});
        // Read before the first frame, while the slot still holds the material's texture.
        CTexture* own = *Slot();
        for (i32 frame = 0; frame <= 12; ++frame)
            DrawFrame(frame);
        // Frame 12 shows c. Without this check the test would also pass for a modifier that never
        // touched the slot.
        ASSERT_NE(*Slot(), own);
        if (c.deletedFirst) {
            const LayerOperations remove = {DeleteOperation("Anim")};
            // A DELETE takes effect at once: the slot is restored and the three pictures are gone
            // before another frame is drawn.
            layer->ProcessChildOperations(&remove);
            EXPECT_EQ(*Slot(), own);
            EXPECT_EQ(device.Count("DeleteTexture(1)"), 3u);
            DrawFrame(13);
            EXPECT_TRUE(device.Called("SetTexture(0,mdlground.jpg)")) << "drawn with its own texture again";
        }
        // The modifier has to put the material's texture back before the scene frees its own.
        // Otherwise a picture would be given back twice and the replaced texture would stay in
        // alive.
        layer->Release();
        layer.reset();
        // The scene's textures and the three pictures, each given back once.
        EXPECT_TRUE(alive.empty());
        EXPECT_EQ(unknownGiveBacks, 0u);
    }
}

TEST_F(AnimGfxTest, TwoOnMeshesOfOneMaterialPutBackItsOwnTextureWhicheverGoesFirst)
{
    // The spinner and the moving box share the crate's material.
    for (const bool firstGoesFirst : {true, false}) {
        SCOPED_TRACE(firstGoesFirst ? "the first deleted first" : "the second deleted first");
        Start({CreateOperation("AnimGfx", "One", {{"ObjetName", "Spinner"}, {"Texture", "a.png,b.png"}}),
               CreateOperation("AnimGfx", "Two", {{"ObjetName", "Target.UserModif"}, {"Texture", "d.png,e.png"}})});
        // The texture both must restore. A modifier that simply remembered what it found in the
        // slot could bring back the other one's picture, perhaps already deleted.
        CTexture* own = *Slot("Spinner");
        DrawFrame(1);
        ASSERT_NE(*Slot("Spinner"), own);
        for (const char* name : firstGoesFirst ? std::vector{"One", "Two"} : std::vector{"Two", "One"}) {
            const LayerOperations remove = {DeleteOperation(name)};
            layer->ProcessChildOperations(&remove);
            // Draws with the one that is left, which may write to the shared slot again, before
            // that one is removed too.
            DrawFrame(2);
        }
        EXPECT_EQ(*Slot("Spinner"), own);
        layer->Release();
        layer.reset();
        EXPECT_TRUE(alive.empty());
        EXPECT_EQ(unknownGiveBacks, 0u);
    }
}

TEST_F(AnimGfxTest, InitRefusesAnUnknownMeshAnEmptyListAndAMeshWithoutATextureSlot)
{
    struct Case {
        ParamList   params;
        const char* error;
    };
    // A list of separators only is refused like a missing one, and the error names the mesh.
    const Case cases[] = {
        {{{"ObjetName", "Nothing"}, {"Texture", "a.png"}}, "Cannot find ObjetName [Nothing]"},
        {{{"ObjetName", "Ground"}}, "AnimGfx : Texture names no picture for ObjetName [Ground]"},
        {{{"ObjetName", "Ground"}, {"Texture", " , ,\t"}}, "AnimGfx : Texture names no picture for ObjetName [Ground]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(ErrorText([&] { Start({CreateOperation("AnimGfx", "Anim", c.params)}); }), c.error);
    }

    // Start would load the scene and run Init in one go, so the layer is started empty, the ground
    // altered, and the modifier then added by an operation.
    Start({});
    CMesh* ground = Mesh("Ground");
    CMaterial* material = ground->material;
    const LayerOperations create = {CreateOperation("AnimGfx", "Anim", {{"ObjetName", "Ground"}, {"Texture", "a.png"}})};
    ground->material = nullptr;
    EXPECT_EQ(ErrorText([&] { layer->ProcessChildOperations(&create); }),
              "AnimGfx : ObjetName [Ground] has no material with a texture");
    ground->material = material;
    std::vector<CTexture*> textures;
    // Swapping with an empty vector leaves the material in place but without a slot, which must
    // give the same error as no material at all.
    textures.swap(material->textures);
    EXPECT_EQ(ErrorText([&] { layer->ProcessChildOperations(&create); }),
              "AnimGfx : ObjetName [Ground] has no material with a texture");
    // Put back so that the scene can still give its textures back when the layer goes.
    textures.swap(material->textures);
}
