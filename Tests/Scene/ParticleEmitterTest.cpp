// Particle emitters on the recording device under the fixed-step clock: the
// seeded start, the motion under gravity, rebirth without a flash, and one
// camera-facing billboard per particle the device finds visible.
#include "Scene/ParticleEmitter.h"

#include "Foundation/Random.h"
#include "Scene/HaloPass.h"
#include "Scene/ParticleSystem.h"
#include "Support/EffectDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Drives emitters with a clock of 8 frames a second, so a frame number fixes the time: frame 4 is
// half a second, frame 48 is six. Tests add an emitter through the fixture, set the frame, call
// Update or Draw, and then read the particles or the list of calls the device kept. Clock and
// random generator are shared by the whole process, so the fixture sets both before a test, and
// SRand must come before Add, which draws the start values.
constexpr f32 FPS = 8.0f;                // frame times exact in binary

class ParticleEmitterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetFixedStep(1, FPS);
        SetFrame(0);
        SRand(1);
        device.SetCameraPosition(Vector4(50, 30, -200, 0));
        device.SetCameraTarget(Vector4(0, 0, 0, 0));
        device.ApplyCamera();
    }
    void TearDown() override
    {
        SetFixedStep(0, 0.0f);
        SetFrame(0);
    }

    CParticleEmitter* Add(i32 count, CTexture* texture = nullptr)
    {
        system.AddEmitter(&source, &destination, count, texture);
        return system.emitters.back().get();
    }

    // One particle with velocity (1, 2, 3), born at 0 for 5 seconds.
    CParticleEmitter* AddOneBornAtZero()
    {
        CParticleEmitter* emitter = Add(1);
        // Overwrites the random start so that results can be worked out by hand; p.start stays at
        // source.
        Scene::Particle& p = emitter->particles[0];
        p.velocity = Vector3(1, 2, 3);
        p.birthTime = 0;
        p.life = 5;
        return emitter;
    }

    // Declared before the system, so it is destroyed after it and can still take the calls of the
    // system's destructor.
    CEffectDevice   device;
    CParticleSystem system{&device};
    Vector3         source{1, 2, 3};
    // Less source this is (10, 20, 30), the velocity the random spreads are added to.
    Vector3         destination{11, 22, 33};
};

// Gives -5.0 to 4.9 in tenths: a draw of 137 leaves 37, so 3.7 - 5 = -1.3.
f32 Spread(i32 draw)
{
    return f32((draw % 100) * 0.1 - 5.0);
}

void ExpectNear(const Vector3& actual, const Vector3& expected, const std::string& what, f32 tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

TEST_F(ParticleEmitterTest, SeededStartTowardsTheDestination)
{
    SRand(7);
    const CParticleEmitter* emitter = Add(4);
    ASSERT_EQ(emitter->particles.size(), 4u);
    EXPECT_EQ(emitter->points.size(), 4u);
    EXPECT_EQ(emitter->visible.size(), 4u);

    // The same seed again, drawn the way the first particle draws: three
    // spreads added in reverse order, then its birth and its life.
    SRand(7);
    // Declarators are evaluated left to right, so the draws keep their order; as arguments of one
    // call they could come in any order. a, drawn first, ends up in z.
    const f32 a = Spread(Rand()), b = Spread(Rand()), c = Spread(Rand());
    const f32 birth = f32((Rand() % 100) * 0.1 - 10.0), life = f32((Rand() % 50) * 0.1 + 5.0);
    const Scene::Particle& first = emitter->particles[0];
    ExpectNear(first.velocity, Vector3(10 + c, 20 + b, 30 + a), "first velocity");
    EXPECT_FLOAT_EQ(first.birthTime, birth);
    EXPECT_FLOAT_EQ(first.life, life);

    for (const Scene::Particle& p : emitter->particles) {
        ExpectNear(p.start, source, "start");
        ExpectNear(p.position, Vector3(), "position");
        EXPECT_EQ(p.brightness, 0.0f);
        for (f32 spread : {p.velocity.x - 10, p.velocity.y - 20, p.velocity.z - 30}) {
            EXPECT_GE(spread, -5.0f - 1e-4f);
            EXPECT_LE(spread, 4.9f + 1e-4f);
        }
        // Births lie 0.1 to 10 seconds before time 0, so an emitter starts with particles of mixed
        // ages.
        EXPECT_GE(p.birthTime, -10.0f);
        EXPECT_LT(p.birthTime, 0.0f);
        EXPECT_GE(p.life, 5.0f);
        EXPECT_LE(p.life, 9.9f + 1e-4f);
    }
}

TEST_F(ParticleEmitterTest, MovesUnderGravityOnTheEngineClock)
{
    CParticleEmitter* emitter = AddOneBornAtZero();
    Scene::Particle& p = emitter->particles[0];
    SetFrame(4);                         // half a second: s = 2
    emitter->Update();
    // start + 2 x velocity, falling 2.5 x s^2.
    ExpectNear(p.position, Vector3(1 + 2, 2 + 4 - 10, 3 + 6), "position");
    // Half a second of a five-second life is gone: 1 - 0.5 / 5.
    EXPECT_FLOAT_EQ(p.brightness, 0.9f);
    ExpectNear(Vector3(emitter->points[0].sx, emitter->points[0].sy, emitter->points[0].sz), p.position, "point");
}

TEST_F(ParticleEmitterTest, RebornWithoutResettingAndWithoutAFlash)
{
    CParticleEmitter* emitter = AddOneBornAtZero();
    Scene::Particle& p = emitter->particles[0];
    SetFrame(48);                        // six seconds: past its life
    emitter->Update();
    // s is four times the age, here 24, so the fall is 2.5 x 576 = 1440. The step that finds the
    // particle dead still moves it with the old values.
    ExpectNear(p.position, Vector3(1 + 24, 2 + 48 - 2.5f * 24 * 24, 3 + 72), "moved with the old velocity");
    EXPECT_EQ(p.birthTime, 6.0f);
    EXPECT_EQ(p.life, std::floor(p.life));
    EXPECT_GE(p.life, 5.0f);
    EXPECT_LE(p.life, 9.0f);
    // The old age of 6 is measured against the new life: a life of 8 gives 0.25, a life of 5 gives
    // -0.2, cut to 0. Age counted from the new birth would give 1, the flash.
    EXPECT_EQ(p.brightness, std::max(0.0f, 1.0f - 6.0f / p.life));
    // The spread is added to the old velocity (1, 2, 3), not to the path to the destination.
    for (f32 spread : {p.velocity.x - 1, p.velocity.y - 2, p.velocity.z - 3}) {
        EXPECT_GE(spread, -5.0f - 1e-4f);
        EXPECT_LE(spread, 4.9f + 1e-4f);
    }

    // Rebirth after rebirth, the brightness stays within 0..1.
    CParticleEmitter* many = Add(50);
    // Goes back to time 0 and runs 100 seconds, long enough for each particle to be reborn many
    // times.
    for (i32 frame = 0; frame < 800; frame += 3) {
        SetFrame(frame);
        many->Update();
        for (const Scene::Particle& q : many->particles) {
            ASSERT_GE(q.brightness, 0.0f) << "frame " << frame;
            ASSERT_LE(q.brightness, 1.0f) << "frame " << frame;
        }
    }
}

TEST_F(ParticleEmitterTest, OneBillboardPerVisibleParticle)
{
    CTexture* spark = device.CreateTexture();
    spark->Load("spark.png", 0, false);
    CParticleEmitter* emitter = Add(3, spark);
    SetFrame(2);
    device.ClearCalls();
    emitter->Draw();

    EXPECT_EQ(device.Count("ArePointsVisible(3)"), 1u);
    EXPECT_EQ(device.Count("SetTexture(0,spark.png)"), 3u);
    ASSERT_EQ(device.Count("Draw(4,4)"), 3u);
    const std::vector<std::string> tail(device.calls.end() - 4, device.calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"SetAlphaBlendEnable(0)", "SetZEnable(1)", "SetCullMode(1)",
                                              "SetZWriteEnable(1)"}));
    const auto& m = device.view.m;
    for (size_t i = 0; i < 3; ++i) {
        const std::vector<Vertex>& quad = device.drawnVertices[i];
        const Scene::Particle& p = emitter->particles[i];
        const std::string which = "particle " + std::to_string(i);
        // Corners 0 and 2 are 0.2 apart, made 15 units wide.
        EXPECT_NEAR(std::hypot(quad[0].x - quad[2].x, quad[0].y - quad[2].y, quad[0].z - quad[2].z), 15, 1e-3f)
            << which;
        Vector3 centre;
        for (const Vertex& v : quad) {
            centre = Vector3(centre.x + v.x / 4, centre.y + v.y / 4, centre.z + v.z / 4);
            EXPECT_EQ(v.diffuse, GreyColour(p.brightness)) << which;
        }
        ExpectNear(centre, p.position, which, 1e-3f);
        // Square to the view: every corner at the centre's depth.
        const auto depth = [&](const Vector3& q) { return q.x * m[0][2] + q.y * m[1][2] + q.z * m[2][2]; };
        for (const Vertex& v : quad)
            EXPECT_NEAR(depth(Vector3(v.x, v.y, v.z)), depth(centre), 1e-3f) << which;
    }

    // Hidden particles are not drawn.
    device.visible = false;
    device.ClearCalls();
    emitter->Draw();
    EXPECT_FALSE(device.Called("Draw("));
}

TEST_F(ParticleEmitterTest, EmptyEmitters)
{
    // A negative count gives no particles, like zero, and Draw still asks the device about an
    // empty list.
    for (i32 count : {0, -5}) {
        CParticleEmitter* emitter = Add(count);
        EXPECT_TRUE(emitter->particles.empty()) << count;
        device.ClearCalls();
        emitter->Draw();
        EXPECT_TRUE(device.Called("ArePointsVisible(0)")) << count;
        EXPECT_FALSE(device.Called("Draw(")) << count;
    }
}

TEST_F(ParticleEmitterTest, SystemDrawsInCreationOrderAndGivesTheTexturesBack)
{
    {
        // In a scope of its own, so that the destructor's calls can be checked after it.
        CParticleSystem own(&device);
        own.AddEmitter(&source, &destination, 2, device.CreateTexture());
        own.AddEmitter(&source, &destination, 5, device.CreateTexture());
        device.ClearCalls();
        own.DrawAll();
        const size_t first = std::find(device.calls.begin(), device.calls.end(), "ArePointsVisible(2)") -
                             device.calls.begin();
        const size_t second = std::find(device.calls.begin(), device.calls.end(), "ArePointsVisible(5)") -
                              device.calls.begin();
        // A call not found gives calls.size(), so with the next check this also proves that both
        // were made.
        EXPECT_LT(first, second);
        EXPECT_LT(second, device.calls.size());
        device.ClearCalls();
    }
    EXPECT_EQ(device.Count("DeleteTexture(1)"), 2u);
}

}  // namespace
