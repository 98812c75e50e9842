/*
 * Checks the two factories that turn a type name from a script into a layer or a modifier.
 * Creators are registered under a name, looked up by it when an object is made, and listed by it
 * in error texts and in the statistics files written when a factory is destroyed. The factories
 * are reached through static functions that work on a current instance, which the fixture swaps
 * for fresh ones, so one test's registrations and use counts do not reach the next.
 */
#include "Foundation/Log.h"
#include "Script/LayerFactory.h"
#include "Script/ModifiersFactory.h"
#include "Support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

class CProbeLayer : public CLayer {
public:
    CProbeLayer(CRenderDevice* device, const LayerOperations* children) : CLayer(device, children) {}
    void Init() override { CLayer::Init(); }
    void Release() override { CLayer::Release(); }
    void Render() override {}

    // Gives the tests sight of what the constructor received, which the base class keeps from
    // outside callers.
    CRenderDevice* Device() const { return device; }
    const LayerOperations* Children() const { return childOperations; }
};

class CProbeModifier : public CModifier {
public:
    CProbeModifier(CRenderDevice* device, CMDLScene* model) : CModifier(device, model) {}
    void Init() override { CModifier::Init(); }
    void Release() override {}
    const char* GetTypeName() override { return "Probe"; }
    void AfterDraw() override {}

    CMDLScene* Model() const { return model; }
};

// Registered into the process's own factory during static initialisation,
// as every effect kind registers itself.
TLayerRegistration<CProbeLayer> g_staticLayer("StaticProbeLayer");
// This runs before main, when no fixture has put its own factory in place. The names therefore do
// not appear in the lists FactoryTest expects.
TModifierRegistration<CProbeModifier> g_staticModifier("StaticProbeModifier");

// Not in name order, so the sorted lists the tests expect cannot come from the order of
// registration.
const std::vector<std::string> LAYER_TYPES = {
    "Flash", "GFXLayer", "MDLPlayer", "WaterText", "MetaballLayer", "TextLayer", "RayLayer",
    "ParasitesLayer", "OnduleGFXLayer", "InfiniteZoom", "StarField", "AnimGFXLayer", "TrouDuVers",
    "ParticlesLayer"};
const std::vector<std::string> MODIFIER_TYPES = {
    "Flies", "Particles", "AnimGfx", "3DSound", "Eclosion", "Mercure", "Glow2", "Fog", "CameraFade", "WaterPlane"};

// A call that throws nothing gives a text of its own, which then shows in the failed comparison.
// Exceptions of other types pass through to GoogleTest.
std::string ErrorTextOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const CUserException& error) {
        return error.text;
    }
    return "(no error)";
}

class FactoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        layerFactory = std::make_unique<CLayerFactory>();
        modifierFactory = std::make_unique<CModifiersFactory>();
        // Has to come before the Register calls, which go to whichever factory is current.
        CLayerFactory::UseForTest(layerFactory.get());
        CModifiersFactory::UseForTest(modifierFactory.get());
        for (const std::string& type : LAYER_TYPES)
            CLayerFactory::Register(type, std::make_unique<TLayerCreator<CProbeLayer>>());
        for (const std::string& type : MODIFIER_TYPES)
            CModifiersFactory::Register(type, std::make_unique<TModifierCreator<CProbeModifier>>());
    }
    void TearDown() override
    {
        // Some tests have already called this. A second call finds both pointers empty and writes
        // nothing.
        EndFactories();
        ClearErrorForTest();
    }
    // Runs the factories' exit work: the statistics files.
    void EndFactories()
    {
        // The current factory is unset before it is destroyed, so the static functions are not
        // left pointing at a dead object.
        CLayerFactory::UseForTest(nullptr);
        CModifiersFactory::UseForTest(nullptr);
        layerFactory.reset();
        modifierFactory.reset();
    }
    void CreateLayers(const std::vector<std::string>& types)
    {
        // Only the recorded use matters here, so each object is deleted at once.
        for (const std::string& type : types)
            delete CLayerFactory::CreateLayer(type, nullptr, nullptr);
    }
    void CreateModifiers(const std::vector<std::string>& types)
    {
        for (const std::string& type : types)
            delete CModifiersFactory::CreateModifier(type, nullptr, nullptr, nullptr);
    }

    // Declared before the factories and so destroyed after them. The directory is still there if
    // their destructors write files.
    CTempDir dir;
    std::unique_ptr<CLayerFactory> layerFactory;
    std::unique_ptr<CModifiersFactory> modifierFactory;
};

TEST_F(FactoryTest, MadeObjectIsReturnedAsConstructed)
{
    LayerOperations children(2);
    // An invented address that is only passed on and compared. The probes must not dereference it.
    auto* device = reinterpret_cast<CRenderDevice*>(0x10);
    std::unique_ptr<CLayer> layer(CLayerFactory::CreateLayer("GFXLayer", device, &children));
    auto* probe = dynamic_cast<CProbeLayer*>(layer.get());
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->Device(), device);
    EXPECT_EQ(probe->Children(), &children);
    // The factory only constructs. It neither calls Init nor gives the object a name.
    EXPECT_EQ(probe->GetName(), "");

    auto* model = reinterpret_cast<CMDLScene*>(0x20);
    std::unique_ptr<CModifier> modifier(CModifiersFactory::CreateModifier("Fog", device, model, &children));
    auto* fog = dynamic_cast<CProbeModifier*>(modifier.get());
    ASSERT_NE(fog, nullptr);
    EXPECT_EQ(fog->Model(), model);
    EXPECT_EQ(fog->GetName(), "");              // not initialised here
}

TEST_F(FactoryTest, UnknownTypesListWhatIsAvailableInNameOrder)
{
    // Lookup respects case, so gfxlayer does not find GFXLayer.
    EXPECT_EQ(ErrorTextOf([] { CLayerFactory::CreateLayer("gfxlayer", nullptr, nullptr); }),
              "Could not find LayerEffect [gfxlayer].\r\n Available are : \r\n"
              " - AnimGFXLayer\r\n - Flash\r\n - GFXLayer\r\n - InfiniteZoom\r\n - MDLPlayer\r\n"
              " - MetaballLayer\r\n - OnduleGFXLayer\r\n - ParasitesLayer\r\n - ParticlesLayer\r\n"
              " - RayLayer\r\n - StarField\r\n - TextLayer\r\n - TrouDuVers\r\n - WaterText\r\n");
    EXPECT_EQ(ErrorTextOf([] { CModifiersFactory::CreateModifier("Smoke", nullptr, nullptr, nullptr); }),
              "Could not find MDLModifier [Smoke].\r\n Available are : \r\n"
              " - 3DSound\r\n - AnimGfx\r\n - CameraFade\r\n - Eclosion\r\n - Flies\r\n - Fog\r\n"
              " - Glow2\r\n - Mercure\r\n - Particles\r\n - WaterPlane\r\n");
}

TEST_F(FactoryTest, StatisticsListUsedThenUnusedTypes)
{
    CLayerFactory::EnableStats();
    CModifiersFactory::EnableStats();
    // GFXLayer is made three times and after TextLayer, yet the file lists it once and first:
    // names are sorted and no counts are written.
    CreateLayers({"TextLayer", "GFXLayer", "GFXLayer", "GFXLayer"});
    CreateModifiers(MODIFIER_TYPES);
    EndFactories();
    EXPECT_EQ(dir.ReadFile("LayerFactoryStats.txt"),
              "Used layers :\r\n - GFXLayer\r\n - TextLayer\r\n\r\nUnused layers :\r\n"
              " - AnimGFXLayer\r\n - Flash\r\n - InfiniteZoom\r\n - MDLPlayer\r\n - MetaballLayer\r\n"
              " - OnduleGFXLayer\r\n - ParasitesLayer\r\n - ParticlesLayer\r\n - RayLayer\r\n"
              " - StarField\r\n - TrouDuVers\r\n - WaterText\r\n");
    // Every modifier type was used, so the file has no section for unused ones at all.
    EXPECT_EQ(dir.ReadFile("ModifiersFactoryStats.txt"),
              "Used modifiers :\r\n - 3DSound\r\n - AnimGfx\r\n - CameraFade\r\n - Eclosion\r\n - Flies\r\n"
              " - Fog\r\n - Glow2\r\n - Mercure\r\n - Particles\r\n - WaterPlane\r\n");
}

TEST_F(FactoryTest, NothingUsedStillWritesTheUsedLine)
{
    CModifiersFactory::EnableStats();
    EndFactories();
    const std::string text = dir.ReadFile("ModifiersFactoryStats.txt");
    // rfind with position 0 tests whether the text starts this way. The rest of the unused list is
    // not compared.
    EXPECT_EQ(text.rfind("Used modifiers :\r\n\r\nUnused modifiers :\r\n - 3DSound\r\n", 0), 0u) << text;
}

TEST_F(FactoryTest, WithoutStatisticsNoFileIsWrittenOrTouched)
{
    // An old file is put there first, so the test can tell leaving it alone from writing it anew.
    dir.WriteFile("LayerFactoryStats.txt", "old");
    CreateLayers({"Flash"});
    EndFactories();
    EXPECT_EQ(dir.ReadFile("LayerFactoryStats.txt"), "old");
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "ModifiersFactoryStats.txt"));
}

TEST_F(FactoryTest, LaterRegistrationReplacesTheCreator)
{
    class CReplacement : public CProbeLayer {
        using CProbeLayer::CProbeLayer;
    };
    CLayerFactory::Register("Flash", std::make_unique<TLayerCreator<CReplacement>>());
    std::unique_ptr<CLayer> layer(CLayerFactory::CreateLayer("Flash", nullptr, nullptr));
    // The cast has to name the derived class, since a CProbeLayer from the earlier creator would
    // pass a cast to the base.
    EXPECT_NE(dynamic_cast<CReplacement*>(layer.get()), nullptr);
}

// Uses no fixture, so the lookups go to the process's own factory. After a FactoryTest has run,
// that depends on EndFactories having passed nullptr to UseForTest.
TEST(FactoryStaticTest, KindsRegisteredBeforeMainAreFound)
{
    std::unique_ptr<CLayer> layer(CLayerFactory::CreateLayer("StaticProbeLayer", nullptr, nullptr));
    EXPECT_NE(dynamic_cast<CProbeLayer*>(layer.get()), nullptr);
    std::unique_ptr<CModifier> modifier(
        CModifiersFactory::CreateModifier("StaticProbeModifier", nullptr, nullptr, nullptr));
    EXPECT_NE(dynamic_cast<CProbeModifier*>(modifier.get()), nullptr);
}

} // namespace
