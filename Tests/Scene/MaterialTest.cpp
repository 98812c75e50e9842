// Materials: which names are alpha maps, what each loaded texture is made of,
// and slots that stay safe to ask for and to release.
#include "Scene/Material.h"
#include "Support/EffectDevice.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::string> Loads(const CRecordingRenderDevice& device)
{
    std::vector<std::string> loads;
    for (const std::string& call : device.calls)
        if (call.rfind("Load(", 0) == 0)
            loads.push_back(call);
    return loads;
}

}  // namespace

TEST(Material, AnAlphaMapServesTheNameBeforeIt)
{
    const struct {
        std::vector<std::string> names;
        std::vector<std::string> loads;   // "Load(picture,alpha map)" per texture, in slot order
    } cases[] = {
        {{"a.jpg", "b.jpg"}, {"Load(a.jpg,)", "Load(b.jpg,)"}},
        {{"a.jpg", "aAlpha.png"}, {"Load(a.jpg,aAlpha.png)"}},
        {{"ground.jpg", "groundAlpha.png", "sky.jpg"}, {"Load(ground.jpg,groundAlpha.png)", "Load(sky.jpg,)"}},
        {{"a.jpg", "ALPHA.PNG"}, {"Load(a.jpg,ALPHA.PNG)"}},
        {{"alpha\\a.jpg", "maps\\b.jpg"}, {"Load(a.jpg,)", "Load(b.jpg,)"}},   // only the file part counts
        {{"maps\\aalpha.png", "bAlpha.png"}, {}},                               // only alpha maps
        {{"x.jpg", "xAlpha.png", "yAlpha.png"}, {"Load(x.jpg,xAlpha.png)"}},    // only the next name serves
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names.front());
        CEffectDevice device;
        CMaterial material(&device);
        for (const std::string& name : c.names)
            material.AddTexture(name);
        material.LoadTextures();
        EXPECT_EQ(material.GetTextureCount(), c.names.size());
        EXPECT_EQ(Loads(device), c.loads);
        for (u32 i = 0; i < c.loads.size(); ++i)
            EXPECT_NE(*material.GetTexture(i), nullptr);
        EXPECT_EQ(material.GetTexture(u32(c.loads.size())), nullptr);   // past the loaded ones
        EXPECT_EQ(material.GetTexture(c.names.size()), nullptr);
    }
}

TEST(Material, ReleasingTwiceFreesEachTextureOnce)
{
    CEffectDevice device;
    {
        CMaterial material(&device);
        material.SetName("Steel");
        EXPECT_EQ(material.GetName(), "Steel");
        material.AddTexture("a.jpg");
        material.AddTexture("b.jpg");
        material.LoadTextures();
        material.ReleaseTextures();
        ASSERT_NE(material.GetTexture(1), nullptr);
        EXPECT_EQ(*material.GetTexture(1), nullptr);
        material.ReleaseTextures();
        EXPECT_EQ(device.Count("DeleteTexture(1)"), 2u);

        // Loaded again, slot 0 is the first picture again, not an empty slot.
        material.LoadTextures();
        EXPECT_NE(*material.GetTexture(0), nullptr);
        EXPECT_EQ(material.GetTexture(2), nullptr);
    }
    // The destructor gives back what is still loaded.
    EXPECT_EQ(device.Count("DeleteTexture(1)"), 4u);
    EXPECT_EQ(device.Count("CreateTexture()"), 4u);
}
