// The particle family on the recording device, under the fixed-step clock
// with a seeded generator: the "Particles" modifier on a small model of its
// own and the "ParticlesLayer", both made by their factories. One table runs
// the cases of both halves side by side; the states they set, the layer's
// grey against its fade, and the modifier's Init messages follow it; last,
// both halves on the OpenGL backend, read back.
#include "AssetMaker/Models.h"
#include "Foundation/Log.h"
#include "Foundation/Random.h"
#include "Foundation/TimeBase.h"
#include "Scene/MDLScene.h"
#include "Script/LayerFactory.h"
#include "Script/ModifiersFactory.h"
#include "Support/EffectDevice.h"
#include "Support/OpenGLEffectFixture.h"
#include "Support/ShowDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr f32 FPS = 8.0f;                // frame times exact in binary

using ParamList = std::vector<std::pair<std::string, std::string>>;

// Chooses the factory, the default parameters and the draw call used by Run, and the label of a
// failing case.
enum class Half { Layer, Modifier };

// The effect device that also keeps the first level of every material.
class CParticleDevice : public CEffectDevice {
public:
    // The base still records the call as text. The level is kept beside it as a float because the
    // grey test multiplies it by 255 and cuts it to a whole number, where a rounded printout could
    // land one off.
    void SetMaterial(const f32 m[12]) override
    {
        CEffectDevice::SetMaterial(m);
        materials.push_back(m[0]);
    }
    // One device serves all frames of a run, so both records are emptied together; otherwise calls
    // and materials would stop belonging to the same frame.
    void ClearFrame()
    {
        ClearCalls();
        materials.clear();
    }

    std::vector<f32> materials;
};

// What one frame drew.
struct Frame {
    // Copies taken from the device, since the next frame clears its records.
    std::vector<std::string> calls;
    std::vector<std::vector<Vertex>> draws;
    std::vector<f32> materials;

    // The mean of the corners, which for a sprite is its middle whatever way it is turned. The
    // index must be below the number of draws; a draw without vertices leaves the starting value,
    // as nothing is divided.
    Vector3 Centre(size_t draw) const
    {
        Vector3 c;
        for (const Vertex& v : draws[draw]) {
            c.x += v.x / f32(draws[draw].size());
            c.y += v.y / f32(draws[draw].size());
            c.z += v.z / f32(draws[draw].size());
        }
        return c;
    }
    size_t Count(const std::string& prefix) const
    {
        // A match at position 0 only, so this is "starts with". The open bracket in "Draw(" keeps
        // longer call names out, and a whole call such as "Draw(0,50)" counts just that one.
        return size_t(std::count_if(calls.begin(), calls.end(),
                                    [&](const std::string& call) { return call.rfind(prefix, 0) == 0; }));
    }
};

f32 Distance(const Vertex& a, const Vertex& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

f32 Length(const Vector3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// One row of the table. Run turns everything but the name and the check into a list of frames, one
// for each entry of frames, and the check gets that list.
struct ParticleCase {
    std::string     name;
    Half            half;
    // Set in order, so a name given twice ends with its later value; With and the cases on refused
    // Effect numbers build on this.
    ParamList       params;              // set before Init
    // At eight frames a second, 8 is one second in. The check indexes by position in this list,
    // not by frame number.
    std::vector<i32> frames;             // drawn in turn
    // A key that is not also in frames is never looked up, so its parameters would not be set.
    // Frame 0 is allowed and means after Init but before the first draw.
    std::map<i32, ParamList> updates;    // set just before that frame is drawn
    std::function<void(const std::vector<Frame>&)> check;
};

// The model: meshes whose positions are their pivots, and a still camera at
// (0, 5, -60) looking at (0, 5, 0). "Seen" stands in its view, "Behind" behind it.
std::vector<u8> ParticleModel()
{
    ModelDesc model;
    model.length = 900;
    // The box is built about the origin and only its pivot is moved, so an effect that takes a
    // mesh's position from its pivot starts at exactly these coordinates.
    auto place = [&model](const std::string& name, const Vector3& pivot) {
        ModelMesh mesh = BoxMesh(name, "", Vector3(), Vector3(1, 1, 1));
        mesh.pivot = pivot;
        model.meshes.push_back(std::move(mesh));
    };
    // "Above" and "Aside" are each 10 units from "Source" along a single axis, which lets the
    // drift cases expect movement on one axis and none on the other. "Unit" matches the
    // SourceParticle 1,1,0 given to the layer in the arc case.
    place("Source", Vector3(0, 5, 0));
    place("Above", Vector3(0, 15, 0));
    place("Aside", Vector3(10, 5, 0));
    place("Unit", Vector3(1, 1, 0));
    // Culling takes the box about the origin's pivot.
    model.meshes.push_back(BoxMesh("Seen", "", Vector3(0, 5, 0), Vector3(1, 1, 1)));
    // The camera stands at z = -60 and looks towards greater z, so a box at -200 is 140 units
    // behind it.
    model.meshes.push_back(BoxMesh("Behind", "", Vector3(0, 5, -200), Vector3(1, 1, 1)));
    ModelCamera camera;
    camera.name = "Camera01";
    camera.track.name = camera.name;
    camera.targetTrack.name = camera.name + ".Target";
    // Equal keys at both ends of the model's length keep the camera still whatever time is played
    // between them.
    for (const u32 frame : {0u, model.length}) {
        camera.track.positions.push_back({frame, {0, 5, -60, 0}});
        camera.track.fovs.push_back({frame, {camera.fov, 0, 0, 0}});
        camera.targetTrack.positions.push_back({frame, {0, 5, 0, 0}});
    }
    model.cameras.push_back(std::move(camera));
    return WriteModel(model);
}

std::vector<std::string>& LogLines()
{
    // The log callback is a lambda without captures and cannot reach the fixture, so the lines
    // live in a static. It outlasts a test, which is why SetUp empties it.
    static std::vector<std::string> lines;
    return lines;
}

class ParticlesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clock, generator, error and log are global, so all are put into a known state before the
        // scene is loaded under them.
        SetFixedStep(1, FPS);
        SetFrame(0);
        SRand(1);
        ClearErrorForTest();
        LogLines().clear();
        SetLogCallback([](const char* text) { LogLines().push_back(text); });
        device.width = 640;
        device.height = 480;
        const std::vector<u8> bytes = ParticleModel();
        // Built from a pair of iterators, so zero bytes in the model do not end the string early.
        dir.WriteFile("particles.keldamdl4", std::string(bytes.begin(), bytes.end()));
        scene = std::make_unique<CMDLScene>(&device);
        scene->Load("particles.keldamdl4");
    }
    void TearDown() override
    {
        // Effects go before the scene because the modifier was created with a plain pointer to it.
        // The globals are then put back for the tests that follow.
        Finish();
        scene.reset();
        SetLogCallback(nullptr);
        SetFixedStep(0, 0.0f);
        SetFrame(0);
        ClearErrorForTest();
    }

    // Can be called at any time and repeatedly: the pointers are null afterwards, so a second call
    // does nothing. Release comes first, while the object still exists.
    void Finish()
    {
        if (layer)
            layer->Release();
        if (modifier)
            modifier->Release();
        layer.reset();
        modifier.reset();
    }

    // Made by its factory, its parameters set, Init at frame 0, then drawn
    // at each frame. A layer is given a long stable phase first, a modifier
    // the mesh "Source", "ForceVisible" and a picture.
    std::vector<Frame> Run(Half half, const ParamList& params, const std::vector<i32>& frames,
                           const std::map<i32, ParamList>& updates = {})
    {
        Finish();
        // Each run starts from the same seed. The tests that compare two runs particle by particle
        // depend on it, as their particles would otherwise start differently.
        SRand(1);
        CParameterHolder* effect = nullptr;
        // The defaults stand in front of the case's own parameters, so a case can override them:
        // "ObjetName" first becomes "Source" and then, say, "Behind".
        ParamList all = half == Half::Layer ? ParamList{{"StableTime", "100"}, {"Texture", "sprite.png"}}
                                            : ParamList{{"ObjetName", "Source"}, {"ForceVisible", "Yes"},
                                                        {"Texture", "sprite.png"}};
        all.insert(all.end(), params.begin(), params.end());
        if (half == Half::Layer) {
            layer.reset(CLayerFactory::CreateLayer("ParticlesLayer", &device, nullptr));
            effect = layer.get();
        } else {
            // As the model layer draws its model first: its camera, planes and view.
            device.SetNearPlane(1.0f);
            device.SetFarPlane(1000.0f);
            scene->Render(0.0f);
            modifier.reset(CModifiersFactory::CreateModifier("Particles", &device, scene.get(), nullptr));
            effect = modifier.get();
        }
        for (const auto& [name, value] : all)
            effect->SetParameter(name, value);
        // An earlier run may have left the clock at its last frame, 79 for example, and Init would
        // then start the particles' lives at the wrong time.
        SetFrame(0);
        if (layer)
            layer->Init();
        else
            modifier->Init();
        std::vector<Frame> drawn;
        for (const i32 frame : frames) {
            SetFrame(frame);
            // Applied once the clock stands at the new frame, as some routines launch from the
            // time at which they are chosen.
            if (auto update = updates.find(frame); update != updates.end())
                for (const auto& [name, value] : update->second)
                    effect->SetParameter(name, value);
            // Cleared after the updates, so the record holds only what the drawing itself calls.
            device.ClearFrame();
            if (layer)
                layer->RenderIfActive();
            else
                modifier->AfterDrawIfActive();
            drawn.push_back({device.calls, device.drawnVertices, device.materials});
        }
        return drawn;
    }

    // The last frame is included: 24 gives 25 frames.
    static std::vector<i32> FramesUpTo(i32 last)
    {
        std::vector<i32> frames;
        for (i32 f = 0; f <= last; ++f)
            frames.push_back(f);
        return frames;
    }

    // Members are destroyed from the bottom up, so the effects go before the scene, and the scene
    // before the device it was given a pointer to.
    CShowDir        dir;
    CParticleDevice device;
    std::unique_ptr<CMDLScene> scene;
    std::unique_ptr<CLayer> layer;
    std::unique_ptr<CModifier> modifier;
};

// Each particle's height in every frame: draw k of a frame is particle k.
std::vector<std::vector<f32>> Heights(const std::vector<Frame>& frames)
{
    // Sized by the first frame; particles that appear only later are left out. Draw k stays the
    // same particle only while every particle is drawn in each frame, as a missing one would move
    // the rest up.
    std::vector<std::vector<f32>> heights(frames.empty() ? 0 : frames[0].draws.size());
    for (const Frame& frame : frames)
        for (size_t k = 0; k < heights.size() && k < frame.draws.size(); ++k)
            heights[k].push_back(frame.Centre(k).y);
    return heights;
}

// With Gravity -10 every particle falls back to the floor, bounces, and once
// faded is launched again from the source: a jump up of more than 3 units
// from one frame to the next.
void ExpectBouncesAndRelaunches(const std::vector<Frame>& frames)
{
    size_t relaunches = 0;
    f32 lowest = 1e9f;
    for (const std::vector<f32>& y : Heights(frames))
        for (size_t i = 1; i < y.size(); ++i) {
            // The comparison adds 1 or 0. From the floor at 0 back to the source at 5 is a jump of
            // about 5, while climbing 3 units in an eighth of a second would take 24 units a
            // second, far above the Velocity of 10.
            relaunches += y[i] - y[i - 1] > 3.0f;
            lowest = std::min(lowest, y[i]);
        }
    EXPECT_LT(lowest, 0.5f) << "down to the floor at 0";
    EXPECT_GE(lowest, -3.0f) << "and no deeper than one frame's fall";
    // With ten particles, more than ten relaunches means that at least one has gone round twice.
    EXPECT_GT(relaunches, 10u);
}

// With Gravity 1 nothing comes back: every particle rises for ever.
void ExpectRisingForEver(const std::vector<Frame>& frames)
{
    // Equal heights are accepted, so a particle may pause, but one step down in the ten seconds
    // fails.
    for (const std::vector<f32>& y : Heights(frames))
        for (size_t i = 1; i < y.size(); ++i)
            ASSERT_GE(y[i], y[i - 1]);
}

// The same seed and the same laws: Effect 6 moves as Effect 5.
void ExpectDrawCounts(const std::vector<Frame>& frames, const std::vector<size_t>& counts)
{
    // Checked first because the loop indexes frames by the expected counts. What is counted is
    // draw calls: sprites take one each, whereas points share a single call however many there
    // are.
    ASSERT_EQ(frames.size(), counts.size());
    for (size_t i = 0; i < counts.size(); ++i)
        EXPECT_EQ(frames[i].Count("Draw("), counts[i]) << "frame " << i;
}

// Corner 0 to 1 runs along the sprite's height, corner 0 to 2 along its width.
void ExpectSpriteSize(const std::vector<Frame>& frames, f32 width, f32 height)
{
    for (const Frame& frame : frames) {
        // Without this a frame that drew nothing would pass, as the loop below would have no
        // corners to measure.
        ASSERT_FALSE(frame.draws.empty());
        for (const std::vector<Vertex>& corners : frame.draws) {
            EXPECT_NEAR(Distance(corners[0], corners[2]), width, 1e-3f);
            EXPECT_NEAR(Distance(corners[0], corners[1]), height, 1e-3f);
        }
    }
}

// The three heights fit y = -1 + 12t - 16t², which has its top at t = 0.375: -1 + 4.5 - 2.25 =
// 1.25, and at 0.5 it is -1 + 6 - 4 = 1. Frames 0, 3 and 4 give these ages because Effect 4 starts
// every life at 0.
void ExpectArcHeights(const std::vector<Frame>& frames)
{
    // Ages 0, 0.375 and 0.5: y about -1, 1.25 and 1; x four times the age.
    const f32 heights[3] = {-1.0f, 1.25f, 1.0f}, ages[3] = {0.0f, 0.375f, 0.5f};
    ASSERT_EQ(frames.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        for (size_t k = 0; k < frames[i].draws.size(); ++k) {
            EXPECT_NEAR(frames[i].Centre(k).y, heights[i], 0.15f) << "age " << ages[i];
            EXPECT_NEAR(frames[i].Centre(k).x, 4.0f * ages[i], 0.11f) << "age " << ages[i];
        }
}

// Shared by both halves. Radius 0 puts the floor at height 0, and the small amplitudes spread the
// particles sideways only. It names no source, since each half takes that from a different
// parameter.
const ParamList BOUNCING = {{"Effect", "5"}, {"Gravity", "-10"}, {"Velocity", "10"}, {"Radius", "0"},
                            {"AmplitudeX", "1"}, {"AmplitudeZ", "1"}, {"NBParticle", "10"}};
// The same point as the pivot of the mesh "Source", so that one check with one set of numbers fits
// the layer and the modifier.
const ParamList LAYER_SOURCE = {{"SourceParticle", "0,5,0"}};

// Appends, and so overrides: with {"Gravity", "1"} added to BOUNCING the list holds Gravity twice
// and the second value stays.
ParamList With(ParamList params, const ParamList& more)
{
    params.insert(params.end(), more.begin(), more.end());
    return params;
}

std::vector<ParticleCase> Cases()
{
    // Frames 0 to 79, long enough for launches, bounces and relaunches to happen several times
    // over.
    const std::vector<i32> tenSeconds = [] {
        std::vector<i32> frames;
        for (i32 f = 0; f < 80; ++f)
            frames.push_back(f);
        return frames;
    }();
    // Expected distances follow from the frame numbers divided by 8. In the free fall without a
    // target, frame 4 is 0.5 s, so the height is 5 - 0.5 x 10 x 0.25 = 3.75.
    return {
        {"drift rises towards a target 10 above at 4 units a second", Half::Modifier,
         {{"TargetObjectName", "Above"}, {"NBParticle", "20"}, {"LifeTimeParticules", "10"}}, {8, 16}, {},
         [](const std::vector<Frame>& f) {
             ASSERT_EQ(f[1].draws.size(), 20u);
             for (size_t k = 0; k < 20; ++k) {
                 // Frames 8 and 16 are exactly one second apart, so the difference is the speed
                 // itself, whatever height each particle had at the first of them.
                 EXPECT_NEAR(f[1].Centre(k).y - f[0].Centre(k).y, 4.0f, 1e-3f);
                 EXPECT_NEAR(f[1].Centre(k).x - f[0].Centre(k).x, 0.0f, 1e-3f);
             }
         }},
        {"drift moves towards a target 10 aside at 4 units a second", Half::Modifier,
         {{"TargetObjectName", "Aside"}, {"NBParticle", "20"}, {"LifeTimeParticules", "10"}}, {8, 16}, {},
         [](const std::vector<Frame>& f) {
             for (size_t k = 0; k < 20; ++k) {
                 EXPECT_NEAR(f[1].Centre(k).x - f[0].Centre(k).x, 4.0f, 1e-3f);
                 EXPECT_NEAR(f[1].Centre(k).y - f[0].Centre(k).y, 0.0f, 1e-3f);
             }
         }},
        // Effect 4 starts every life at 0 with fade 1; the drift then draws
        // them at age 0, fade exactly 1: level 255 x 255 keeps 1 in its low bits.
        {"drift's alpha at MaxIntensity 255 is the low bits of 255 x 255", Half::Modifier,
         {{"Effect", "4"}, {"NBParticle", "8"}}, {0}, {{0, {{"Effect", "0"}}}},
         [](const std::vector<Frame>& f) {
             // 255 x 255 is 65025, or 0xFE01, and only the low byte 0x01 reaches the alpha. The
             // colour bytes stay white.
             ASSERT_EQ(f[0].draws.size(), 8u);
             for (const auto& corners : f[0].draws)
                 EXPECT_EQ(corners[0].diffuse, 0x01FFFFFFu);
         }},
        {"drift's alpha at MaxIntensity 1 is 255", Half::Modifier,
         {{"Effect", "4"}, {"NBParticle", "8"}, {"MaxIntensity", "1"}}, {0}, {{0, {{"Effect", "0"}}}},
         [](const std::vector<Frame>& f) {
             // 1 x 255 just fits into the byte, so the alpha is full.
             for (const auto& corners : f[0].draws)
                 EXPECT_EQ(corners[0].diffuse, 0xFFFFFFFFu);
         }},
        {"bounces and relaunches with Gravity -10", Half::Modifier, BOUNCING, tenSeconds, {},
         ExpectBouncesAndRelaunches},
        {"bounces and relaunches with Gravity -10", Half::Layer, With(BOUNCING, LAYER_SOURCE), tenSeconds, {},
         ExpectBouncesAndRelaunches},
        {"nothing comes back with Gravity 1", Half::Modifier, With(BOUNCING, {{"Gravity", "1"}}), tenSeconds, {},
         ExpectRisingForEver},
        {"nothing comes back with Gravity 1", Half::Layer, With(BOUNCING, With(LAYER_SOURCE, {{"Gravity", "1"}})),
         tenSeconds, {}, ExpectRisingForEver},
        // At rest on a floor above it, a particle bounces every frame and
        // sinks by one frame's fall each time; without the target's floor it
        // falls freely.
        {"a target raises the floor by its height", Half::Modifier,
         {{"Effect", "5"}, {"Velocity", "0"}, {"Gravity", "-10"}, {"TargetObjectName", "Above"}}, {0, 1, 2, 3, 4},
         {},
         [](const std::vector<Frame>& f) { EXPECT_NEAR(f[4].Centre(0).y, 5.0f - 4 * 0.09375f, 1e-4f); }},
        {"without a target the floor stays at Radius", Half::Modifier,
         {{"Effect", "5"}, {"Velocity", "0"}, {"Gravity", "-10"}}, {0, 1, 2, 3, 4}, {},
         [](const std::vector<Frame>& f) { EXPECT_NEAR(f[4].Centre(0).y, 5.0f - 0.5f * 10 * 0.25f, 1e-4f); }},
        {"static sprites of XScale 4 since Init are 16 by 16", Half::Modifier,
         {{"Effect", "7"}, {"XScale", "4"}, {"YScale", "4"}, {"AmplitudeX", "10"}, {"NBParticle", "5"}}, {0, 9}, {},
         [](const std::vector<Frame>& f) {
             // The side is 2 x 4 x 4 = 32, a half-size of 16: the scale counts twice here. The
             // drift counts it once, which is why its scales of 2 and 3 further down give sides of
             // 4 and 6.
             ExpectSpriteSize(f, 32.0f, 32.0f);
             for (size_t k = 0; k < 5; ++k)
                 EXPECT_EQ(f[0].Centre(k).x, f[1].Centre(k).x) << "fixed where Init put them";
         }},
        {"points are one draw of grey levels 204 to 254 at MaxIntensity 255", Half::Modifier,
         {{"Effect", "8"}, {"NBParticle", "50"}, {"AmplitudeY", "3"}}, {0, 5}, {},
         [](const std::vector<Frame>& f) {
             for (const Frame& frame : f) {
                 ASSERT_EQ(frame.Count("Draw("), 1u);
                 EXPECT_EQ(frame.Count("Draw(0,50)"), 1u);
                 EXPECT_EQ(frame.Count("SetTexture(0,-)"), 1u);
                 for (const Vertex& point : frame.draws[0]) {
                     const u32 c = point.diffuse & 0xFF;
                     // The three colour bytes are equal and the alpha byte is 0: level 204 is
                     // 0x00CCCCCC.
                     EXPECT_EQ(point.diffuse, c | c << 8 | c << 16);
                     EXPECT_GE(c, 204u);
                     EXPECT_LE(c, 254u);
                 }
             }
         }},
        {"points at MaxIntensity 1 are black", Half::Modifier,
         {{"Effect", "8"}, {"NBParticle", "50"}, {"MaxIntensity", "1"}}, {0}, {},
         [](const std::vector<Frame>& f) {
             // Levels 204 to 254 are 0.8 to just under 1 of 255; the same share of a MaxIntensity
             // of 1 is cut to 0 as a whole number.
             for (const Vertex& point : f[0].draws[0])
                 EXPECT_EQ(point.diffuse, 0u);
         }},
        {"the ring widens by 3.2 units a second from radius 2", Half::Layer,
         {{"Effect", "1"}, {"Radius", "2"}, {"AmplitudeX", "0.4"}, {"AmplitudeY", "0.4"},
          {"LifeTimeParticules", "10"}, {"NBParticle", "15"}},
         {8, 16}, {},
         [](const std::vector<Frame>& f) {
             for (size_t k = 0; k < 15; ++k) {
                 const Vector3 a = f[0].Centre(k), b = f[1].Centre(k);
                 // One second lies between the two frames, and the ring grows outwards in all
                 // directions, so the length of the move is measured and not one axis.
                 EXPECT_NEAR(Length(Vector3(b.x - a.x, b.y - a.y, b.z - a.z)), 3.2f, 1e-3f);
                 for (const Vertex& corner : f[1].draws[k])
                     EXPECT_EQ(corner.z, f[1].draws[k][0].z) << "in the x-y plane: no camera turn";
             }
         }},
        {"arcs rise and fall from the origin", Half::Layer,
         {{"Effect", "4"}, {"SourceParticle", "1,1,0"}, {"AmplitudeX", "1"}, {"AmplitudeY", "1"},
          {"LifeTimeParticules", "2"}, {"NBParticle", "10"}},
         {0, 3, 4}, {}, ExpectArcHeights},
        {"arcs rise and fall from the origin", Half::Modifier,
         {{"ObjetName", "Unit"}, {"Effect", "4"}, {"AmplitudeX", "1"}, {"AmplitudeY", "1"},
          {"LifeTimeParticules", "2"}, {"NBParticle", "10"}},
         {0, 3, 4}, {}, ExpectArcHeights},
        {"XScale 2 on the layer draws four times as wide", Half::Layer,
         With(BOUNCING, {{"XScale", "2"}}), {0, 4}, {},
         [](const std::vector<Frame>& f) { ExpectSpriteSize(f, 8.0f, 2.0f); }},
        {"the drift's sprites keep the XScale and YScale of Init", Half::Modifier,
         {{"XScale", "2"}, {"YScale", "3"}, {"NBParticle", "4"}}, {0, 1}, {{1, {{"XScale", "5"}}}},
         [](const std::vector<Frame>& f) { ExpectSpriteSize(f, 4.0f, 6.0f); }},
        {"a later count draws at most the records made, a negative one none", Half::Modifier,
         {{"NBParticle", "10"}}, {0, 1, 2, 3},
         {{1, {{"NBParticle", "50"}}}, {2, {{"NBParticle", "3"}}}, {3, {{"NBParticle", "-1"}}}},
         [](const std::vector<Frame>& f) { ExpectDrawCounts(f, {10, 10, 3, 0}); }},
        {"a later count draws at most the records made, a negative one none", Half::Layer, BOUNCING, {0, 1, 2, 3},
         {{1, {{"NBParticle", "50"}}}, {2, {{"NBParticle", "3"}}}, {3, {{"NBParticle", "-1"}}}},
         [](const std::vector<Frame>& f) { ExpectDrawCounts(f, {10, 10, 3, 0}); }},
        {"a negative count at Init makes and draws none", Half::Layer, {{"NBParticle", "-5"}}, {0}, {},
         [](const std::vector<Frame>& f) {
             // The layer itself stays active: it draws no particle but does not skip its frame.
             ExpectDrawCounts(f, {0});
             EXPECT_EQ(f[0].Count("SetCameraPosition"), 1u) << "the states are still set";
         }},
        {"bouncing chosen after Init launches from the source then", Half::Modifier, {{"NBParticle", "6"}},
         {0, 8, 9, 10}, {{8, {{"Effect", "5"}}}, {10, {{"Effect", "8"}}}},
         [](const std::vector<Frame>& f) {
             // The last count is 1 because Effect 8, set before frame 10, draws all six particles
             // as points in one call.
             ExpectDrawCounts(f, {6, 6, 6, 1});
             // Launched at 1 s: an eighth of a second out in the next frame.
             for (size_t k = 0; k < 6; ++k)
                 EXPECT_LT(std::abs(f[2].Centre(k).y - 5.0f), 2.0f);
         }},
        {"bouncing chosen after Init launches from the source then", Half::Layer,
         With(LAYER_SOURCE, {{"NBParticle", "6"}}), {0, 8, 9}, {{8, {{"Effect", "3"}}}},
         [](const std::vector<Frame>& f) {
             ExpectDrawCounts(f, {6, 6, 6});
             for (size_t k = 0; k < 6; ++k)
                 EXPECT_LT(std::abs(f[2].Centre(k).y - 5.0f), 2.0f);
         }},
        {"Effect 7 and -1 keep the layer's routine", Half::Layer,
         {{"Effect", "1"}, {"Effect", "7"}, {"NBParticle", "5"}}, {0, 1}, {{1, {{"Effect", "-1"}}}},
         [](const std::vector<Frame>& f) {
             // Frame 0 tests the 7 set before Init, frame 1 the -1 set while running. Neither is
             // taken over as a routine, so the Effect 1 set first stays in force.
             for (const Frame& frame : f) {
                 ExpectDrawCounts({frame}, {5});
                 for (const auto& corners : frame.draws)
                     EXPECT_EQ(corners[3].z, corners[0].z) << "still the ring, in the x-y plane";
             }
         }},
        {"Effect 9 and -1 keep the modifier's routine", Half::Modifier,
         {{"Effect", "8"}, {"Effect", "9"}, {"NBParticle", "5"}}, {0, 1}, {{1, {{"Effect", "-1"}}}},
         [](const std::vector<Frame>& f) { ExpectDrawCounts(f, {1, 1}); }},
        {"NBParticle 0 draws nothing", Half::Modifier, {{"NBParticle", "0"}, {"Effect", "8"}}, {0, 1}, {},
         [](const std::vector<Frame>& f) { ExpectDrawCounts(f, {0, 0}); }},
        {"NBParticle 0 draws nothing", Half::Layer, {{"NBParticle", "0"}}, {0, 1}, {},
         [](const std::vector<Frame>& f) { ExpectDrawCounts(f, {0, 0}); }},
        {"a mesh out of view draws and moves nothing", Half::Modifier,
         {{"ObjetName", "Behind"}, {"ForceVisible", "No"}, {"NBParticle", "5"}}, {0, 1}, {},
         [](const std::vector<Frame>& f) {
             // Not even a state call is made, so the test for visibility comes before the states
             // are set.
             EXPECT_TRUE(f[0].calls.empty());
             EXPECT_TRUE(f[1].calls.empty());
         }},
        {"ForceVisible draws a mesh out of view", Half::Modifier,
         {{"ObjetName", "Behind"}, {"ForceVisible", "Yes"}, {"NBParticle", "5"}}, {0, 1}, {},
         [](const std::vector<Frame>& f) { ExpectDrawCounts(f, {5, 5}); }},
        {"a mesh in view draws without ForceVisible", Half::Modifier,
         {{"ObjetName", "Seen"}, {"ForceVisible", "No"}, {"NBParticle", "5"}}, {0}, {},
         [](const std::vector<Frame>& f) { ExpectDrawCounts(f, {5}); }},
        {"Effect 3 starting at 12 flies from its first frame", Half::Layer,
         With(LAYER_SOURCE, {{"Effect", "3"}, {"StartTime", "12"}, {"NBParticle", "5"}}), {95, 96}, {},
         [](const std::vector<Frame>& f) {
             // StartTime 12 is frame 12 x 8 = 96. Frame 95 must draw nothing, and one frame later
             // all five are still exactly at the source, so their flight is timed from the layer's
             // start and not from Init.
             ExpectDrawCounts(f, {0, 5});
             for (size_t k = 0; k < 5; ++k)
                 EXPECT_NEAR(Length(Vector3(f[1].Centre(k).x, f[1].Centre(k).y - 5, f[1].Centre(k).z)), 0.0f, 1e-4f);
         }},
    };
}

} // namespace

TEST_F(ParticlesTest, CasesOfBothHalves)
{
    for (const ParticleCase& c : Cases()) {
        // Several names occur once for each half, so the prefix is needed to tell which of them
        // failed.
        SCOPED_TRACE(std::string(c.half == Half::Layer ? "layer: " : "modifier: ") + c.name);
        const std::vector<Frame> frames = Run(c.half, c.params, c.frames, c.updates);
        ASSERT_EQ(frames.size(), c.frames.size());
        c.check(frames);
    }
}

// The layer's Effect 6 draws as its Effect 5, and routine 3 differs from
// them only by Sens. The modifier's Effect 6 also sets its particles up as
// Effect 7 does, so its draws differ, but it bounces by the same law.
TEST_F(ParticlesTest, BouncingVariantsDrawAlike)
{
    // Collects the centres frame by frame and, within a frame, particle by particle. Index i
    // therefore means the same particle at the same time in each list, as long as every run draws
    // all ten.
    auto centres = [&](const ParamList& more) {
        std::vector<Vector3> all;
        for (const Frame& frame : Run(Half::Layer, With(With(BOUNCING, LAYER_SOURCE), more), FramesUpTo(24)))
            for (size_t k = 0; k < frame.draws.size(); ++k)
                all.push_back(frame.Centre(k));
        return all;
    };
    const std::vector<Vector3> five = centres({}), six = centres({{"Effect", "6"}});
    const std::vector<Vector3> three = centres({{"Effect", "3"}}), pushed = centres({{"Effect", "3"}, {"SensX", "2"}});
    // 25 frames of 10 particles.
    ASSERT_EQ(five.size(), 250u);
    ASSERT_EQ(six.size(), five.size());
    for (size_t i = 0; i < five.size(); ++i) {
        // Exact for Effect 6, which must do the same arithmetic as 5 on the same random numbers;
        // routine 3 may round differently and gets a tolerance.
        EXPECT_EQ(six[i].x, five[i].x);
        EXPECT_EQ(six[i].y, five[i].y);
        EXPECT_NEAR(three[i].y, five[i].y, 1e-4f);
    }
    // The last entry is particle 9 at frame 24, three seconds in, when the push has had time to
    // add up.
    EXPECT_GT(pushed.back().x - three.back().x, 0.1f) << "Sens pushes routine 3's launches";

    ExpectBouncesAndRelaunches(Run(Half::Modifier, With(BOUNCING, {{"Effect", "6"}}), FramesUpTo(79)));
}

// The layer's grey in routines 0 to 2 is the level fade x I x MaxIntensity
// x 255 in all four bytes, held at 255; the same seed with AlphaType 1 shows
// that level as its material.
TEST_F(ParticlesTest, LayerGreyFollowsTheLitLevel)
{
    for (const char* effect : {"0", "1", "2"})
        for (const char* maxIntensity : {"1", "0.1", "255"}) {
            SCOPED_TRACE(std::string("Effect ") + effect + ", MaxIntensity " + maxIntensity);
            const ParamList params = {{"Effect", effect}, {"MaxIntensity", maxIntensity}, {"NBParticle", "12"},
                                      {"RisingTime", "2"}, {"AmplitudeX", "0.5"}};
            // With a RisingTime of 2 these are levels 0.375 / 2 = 0.1875, 1.125 / 2 = 0.5625 and,
            // at 3.75 s, 1.
            const std::vector<i32> frames = {3, 9, 30};   // rising, then stable
            // The two runs differ only in AlphaType and start from the same seed, so particle k
            // has the same fade in both. The lit run shows its level in the material, the blended
            // run in its vertices.
            const std::vector<Frame> lit = Run(Half::Layer, With(params, {{"AlphaType", "1"}}), frames);
            const std::vector<Frame> blended = Run(Half::Layer, params, frames);
            for (size_t i = 0; i < frames.size(); ++i) {
                ASSERT_EQ(lit[i].materials.size(), 12u);
                ASSERT_EQ(blended[i].draws.size(), 12u);
                for (size_t k = 0; k < 12; ++k) {
                    // A level of 0.05 gives 12.75, cut to 12 and so 0x0C0C0C0C in the vertex. With
                    // MaxIntensity 255 the level can lie far above 1, and the clamp keeps it from
                    // spilling into the next byte.
                    const u32 c = u32(std::clamp(i32(lit[i].materials[k] * 255.0f), 0, 255));
                    EXPECT_EQ(blended[i].draws[k][0].diffuse, c * 0x01010101u) << "particle " << k;
                    EXPECT_EQ(lit[i].draws[k][0].diffuse, 0x00FFFFFFu);
                }
            }
        }
}

// The states each half sets around its sprites, by AlphaType (and for the
// modifier RenderType): as they stand at the first draw and after the frame.
TEST_F(ParticlesTest, StatesByAlphaTypeAndRenderType)
{
    struct StateCase {
        Half half;
        const char* alphaType;
        const char* renderType;
        // RenderType 1 gives "1,5" with every AlphaType, even with 2, which sets no blend of its
        // own.
        const char* blend;           // "src,dest" at the first draw; "" for none set
        const char* lighting;        // at the first draw; "" for none set
        const char* zEnable;
    };
    const StateCase cases[] = {
        {Half::Modifier, "0", "0", "4,5", "0", "1"}, {Half::Modifier, "0", "1", "1,5", "0", "1"},
        {Half::Modifier, "1", "0", "1,1", "1", "1"}, {Half::Modifier, "1", "1", "1,5", "1", "1"},
        {Half::Modifier, "2", "0", "", "", ""},      {Half::Modifier, "2", "1", "1,5", "", ""},
        {Half::Layer, "0", "", "4,5", "0", "0"},     {Half::Layer, "1", "", "1,1", "1", "0"},
        {Half::Layer, "2", "", "", "", ""},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(std::string(c.half == Half::Layer ? "layer" : "modifier") + " AlphaType " + c.alphaType +
                     " RenderType " + c.renderType);
        ParamList params = {{"AlphaType", c.alphaType}, {"NBParticle", "3"}};
        if (c.half == Half::Modifier)
            params.push_back({"RenderType", c.renderType});
        // Frame 2 is the only frame drawn, and the result is copied out of the temporary list.
        const Frame frame = Run(c.half, params, {2})[0];
        // Later calls overwrite earlier ones, leaving the state under which the first sprite is
        // drawn. What is set after that is ignored here, so states put back at the end cannot hide
        // a wrong one.
        std::map<std::string, std::string> at;   // the last value of each call before the first draw
        bool drawn = false;
        for (const std::string& call : frame.calls) {
            if (call.rfind("Draw(", 0) == 0)
                drawn = true;
            const size_t open = call.find('(');
            // Splits name and arguments: in "SetSrcBlend(4)" the bracket is at 11 and the length
            // is 14, so 14 - 11 - 2 = 1 character is kept.
            if (!drawn)
                at[call.substr(0, open)] = call.substr(open + 1, call.size() - open - 2);
        }
        // Looks before it reads, since operator[] would add an empty entry for a call that was not
        // made. Not set and set to nothing both come out as "".
        auto value = [&at](const std::string& name) { return at.count(name) ? at[name] : std::string(); };
        const std::string blend = value("SetSrcBlend").empty() ? "" : value("SetSrcBlend") + "," + value("SetDestBlend");
        EXPECT_EQ(blend, c.blend);
        EXPECT_EQ(value("SetLighting"), c.lighting);
        EXPECT_EQ(value("SetZEnable"), c.zEnable);
        EXPECT_EQ(value("SetFogEnable"), "0");
        EXPECT_EQ(value("SetColorOp"), "0,1") << "texture times diffuse";
        if (c.half == Half::Modifier) {
            EXPECT_EQ(value("SetZWriteEnable"), "0") << "the sprites never hide one another";
            // Restoring the blend state is the modifier's very last call, after its depth writes
            // have been switched on again.
            EXPECT_EQ(frame.calls.back(), "SetAlphaBlendEnable(0)");
            EXPECT_EQ(frame.Count("SetZWriteEnable(1)"), 1u);
        }
        // Counted over the whole frame and not just up to the first draw, as AlphaType 1 turns
        // lighting on for the sprites and off only behind them.
        EXPECT_EQ(frame.Count("SetLighting(0)") > 0, true) << "lighting off after the sprites";
        // One material for each of the three particles, because with AlphaType 1 the fade travels
        // in the material.
        EXPECT_EQ(frame.Count("SetMaterial("), std::string(c.alphaType) == "1" ? 3u : 0u);
    }
}

TEST_F(ParticlesTest, LayerLeavesItsCameraAndPopsItsTransforms)
{
    // Taken before the run and compared after it: a push without its pop would leave the stack one
    // deeper with each frame drawn.
    const size_t depth = device.transformStack.size();
    Run(Half::Layer, {{"NBParticle", "2"}}, {1});
    EXPECT_EQ(device.transformStack.size(), depth);
    // The layer is still alive here, as only TearDown releases it, so these are the values its
    // frame left on the device and not those of a clean-up.
    EXPECT_EQ(device.cameraPosition.z, 2.0f);
    EXPECT_EQ(device.cameraTarget.z, 0.0f);
    EXPECT_NEAR(device.fov, 1.4765486f, 1e-6f);
    EXPECT_EQ(device.nearPlane, 0.01f);
    EXPECT_EQ(device.farPlane, 30.0f);
}

TEST_F(ParticlesTest, ModifierInitFindsItsMeshesOrSaysSo)
{
    // No frames are asked for, so only Init runs. No target was named, which is why the warning
    // has two spaces where the name would stand; it is a warning only, and the modifier goes on.
    Run(Half::Modifier, {}, {});
    EXPECT_NE(std::find(LogLines().begin(), LogLines().end(), "Warning : Mesh  not found, ignoring"), LogLines().end());
    EXPECT_EQ(modifier->GetName().rfind("Particles [", 0), 0u) << modifier->GetName();

    // A missing source mesh, unlike a missing target, is an error.
    const std::string error = ErrorText([this] { Run(Half::Modifier, {{"ObjetName", "Nowhere"}}, {}); });
    EXPECT_EQ(error, "Cannot find object [Nowhere]");
    // Dropped without Release, since its Init did not succeed. TearDown then finds a null pointer
    // and leaves it alone.
    modifier.reset();
}

// Additive sprites drawn by the Direct3D 7 device on the OpenGL backend,
// without a display, over black: brighter where they are, black beyond.
class ParticlesOnOpenGLTest : public OpenGLEffectTest {
protected:
    void SetUp() override
    {
        OpenGLEffectTest::SetUp();
        // A skip or fatal failure in the base only ends the base's SetUp, so this one has to check
        // for it and return by itself.
        if (IsSkipped() || HasFatalFailure())
            return;
        // White in its middle half, black around it.
        PngPicture sprite;
        sprite.width = sprite.height = 8;
        for (u32 y = 0; y < 8; ++y)
            for (u32 x = 0; x < 8; ++x) {
                // Columns and rows 2 to 5 are white. The black border lets a test tell a sprite's
                // quad from its visible light, because adding black changes nothing.
                const u8 level = x >= 2 && x < 6 && y >= 2 && y < 6 ? 0xFF : 0x00;
                sprite.samples.insert(sprite.samples.end(), {level, level, level});
            }
        dir.WriteFile("sprite.png", EncodePng(sprite));
        // The model's face counter is written in the show's font.
        std::filesystem::copy_file(std::filesystem::path(SHOW_BUILD_DIR) / "font1.png", dir.Path() / "font1.png");
    }

    void ExpectLitInTheMiddleOnly()
    {
        // Two points three pixels off the centre, one sideways and one along y, so the sprite has
        // to cover an area and not a single pixel.
        for (const auto& [x, y] : {std::pair{SIZE / 2 + 3, SIZE / 2}, std::pair{SIZE / 2, SIZE / 2 - 3}}) {
            const u32 lit = Pixel(x, y);
            EXPECT_GT(lit & 0xFF, 0xB0u) << std::hex << lit;
            // Equal channels show that the light is untinted; fog or a coloured material would
            // pull them apart.
            EXPECT_EQ(lit & 0xFF, (lit >> 16) & 0xFF) << "white light";
            EXPECT_EQ(lit & 0xFF, (lit >> 8) & 0xFF) << "white light";
        }
        for (const auto& [x, y] : {std::pair{2u, 2u}, std::pair{SIZE - 3, SIZE - 3}, std::pair{2u, SIZE - 3}})
            ExpectColour(Pixel(x, y), 0x000000, 1);
    }

    void AddModel(const std::vector<std::pair<std::string, ParamList>>& modifiers);

    LayerOperations operations;              // the model layer's CREATE, alive while it is
};

TEST_F(ParticlesOnOpenGLTest, LayerSpritesAddLightWhereTheyAre)
{
    // At rest at the centre of the layer's view, fade 1 at its first frame.
    Add("ParticlesLayer", {{"Effect", "5"}, {"AlphaType", "1"}, {"NBParticle", "3"}, {"Texture", "sprite.png"},
                           {"Velocity", "0"}, {"Gravity", "0"}, {"Radius", "-1"}, {"MaxIntensity", "1"},
                           {"XScale", "0.8"}, {"YScale", "0.8"}, {"StableTime", "10"}});
    // Radius -1 keeps the floor below the particles, and without velocity or gravity all three
    // stay on one spot, so their light adds up there.
    DrawFrame(0, 0, 0, 0);
    ExpectLitInTheMiddleOnly();
}

// The ring's quads, in the x-y plane, show whatever cull mode the device had.
TEST_F(ParticlesOnOpenGLTest, LayerRingShowsUnderClockwiseCulling)
{
    // Set before the layer draws, so the ring has to show despite the state it finds. Sprites
    // turned to the camera would not test this as well as quads fixed in one plane.
    device->SetCullMode(CULL_CW);
    Add("ParticlesLayer", {{"Effect", "1"}, {"AlphaType", "1"}, {"NBParticle", "3"}, {"Texture", "sprite.png"},
                           {"Radius", "0"}, {"MaxIntensity", "1"}, {"XScale", "0.6"}, {"YScale", "0.6"},
                           {"LifeTimeParticules", "10"}, {"StableTime", "10"}});
    DrawFrame(8, 0, 0, 0);
    ExpectLitInTheMiddleOnly();
}

// The model layer on the test's model with the modifiers of these operations.
void ParticlesOnOpenGLTest::AddModel(const std::vector<std::pair<std::string, ParamList>>& modifiers)
{
    const std::vector<u8> bytes = ParticleModel();
    dir.WriteFile("particles.keldamdl4", std::string(bytes.begin(), bytes.end()));
    // The list is a member because the layer is given its address, so it must not be a local of
    // this function. It is emptied first and holds only the modifiers of this call.
    operations.clear();
    for (const auto& [type, params] : modifiers) {
        LayerOperation create;
        create.kind = OperationKind::Create;
        create.target = type;
        for (const auto& [name, value] : params)
            create.params.push_back({name, value});
        // The order of the list is kept, so in the fog test the fog stands before the particles.
        operations.push_back(create);
    }
    std::unique_ptr<CLayer> model(CLayerFactory::CreateLayer("MDLPlayer", device.get(), &operations));
    model->SetParameter("MDLFile", "particles.keldamdl4");
    model->Init();
    // Comes after Init, which follows the setting of the model file, because the modifiers look up
    // their meshes in the loaded model.
    model->ProcessChildOperations(&operations);
    // Starts the layer at the present time, so it is active from the next frame drawn.
    model->SetStartTime(f32(GetTime()));
    layers.push_back(std::move(model));
}

// Fixed sprites of half-size 16 at the mesh the camera looks at.
const ParamList FIXED_SPRITES = {{"ObjetName", "Source"}, {"Effect", "7"}, {"AlphaType", "1"}, {"NBParticle", "3"},
                                 {"Texture", "sprite.png"}, {"XScale", "4"}, {"YScale", "4"}, {"MaxIntensity", "1"},
                                 {"ForceVisible", "Yes"}};

TEST_F(ParticlesOnOpenGLTest, ModifierSpritesAddLightAroundTheirMesh)
{
    AddModel({{"Particles", FIXED_SPRITES}});
    DrawFrame(0, 0, 0, 0);
    ExpectLitInTheMiddleOnly();
}

// The fog of the model's frame stays off for the sprites.
TEST_F(ParticlesOnOpenGLTest, ModifierSpritesInAFoggedModelAreNotFogged)
{
    // The fog is complete at 20 units while the sprites are about 60 from the camera, so fogged
    // sprites would be magenta all over. The missing green would fail the test for white light,
    // and the black border of the picture would add magenta too.
    AddModel({{"Fog", {{"Effect", "1"}, {"NearPlane", "10"}, {"FarPlane", "20"}, {"Color", "255,0,255"},
                       {"StableTime", "10"}}},
              {"Particles", FIXED_SPRITES}});
    DrawFrame(1, 0, 0, 0);
    ExpectLitInTheMiddleOnly();
    // Inside the quad, in its picture's black corner: nothing added.
    ExpectColour(Pixel(SIZE / 2 + 16, SIZE / 2 + 16), 0x000000, 8);
}
