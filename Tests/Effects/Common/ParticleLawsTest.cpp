// The laws the particle effects share: the float-to-integer step, the corner
// shapes and the camera-facing sprite, the bounce law, the colour rule.
#include "Effects/Common/Levels.h"
#include "Effects/Common/ParticleLaws.h"

#include "Foundation/Random.h"
#include "Render/RenderDevice.h"
#include "Support/EffectDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

f32 Length(const Vector3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

Vector3 Corner(const Vertex& v)
{
    return Vector3(v.x, v.y, v.z);
}

Vector3 Minus(const Vector3& a, const Vector3& b)
{
    return Vector3(a.x - b.x, a.y - b.y, a.z - b.z);
}

f32 Dot(const Vector3& a, const Vector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

} // namespace

TEST(TruncI32, TowardZeroWithDefinedEnds)
{
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    const f32 inf = std::numeric_limits<f32>::infinity();
    // Values beyond the integer range are held at its ends and NaN becomes 0, because a plain C++
    // conversion of these is undefined. 2147483520 is the largest float below 2^31 and must come
    // through exactly.
    const struct {
        f32 value;
        i32 whole;
    } cases[] = {
        {0.0f, 0},           {0.99f, 0},          {-0.99f, 0},          {254.9f, 254},
        {-1.5f, -1},         {65025.0f, 65025},   {nan, 0},             {inf, INT32_MAX},
        {-inf, INT32_MIN},   {3e9f, INT32_MAX},   {-3e9f, INT32_MIN},   {2147483520.0f, 2147483520},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(TruncI32(c.value), c.whole);
    }
}

TEST(CornerShapes, SpinJitterAndSizeActInTheirOrder)
{
    // A quarter turn about z takes x to -y.
    const Vector3 spun = SpinShape(1.5707964f).Apply(Vector3(1, 0, 0));
    EXPECT_NEAR(spun.x, 0.0f, 1e-6f);
    EXPECT_NEAR(spun.y, -1.0f, 1e-6f);
    // Ry acts first: a quarter turn about y, then one about z.
    const Vector3 jittered = JitterShape(1.5707964f, 0.0f, 1.5707964f).Apply(Vector3(1, 0, 0));
    // The turn about y takes x to z, and the turn about z leaves it there. In the other order x
    // would go to -y and stay, so a z of 1 proves which acts first.
    EXPECT_NEAR(jittered.x, 0.0f, 1e-6f);
    EXPECT_NEAR(jittered.y, 0.0f, 1e-6f);
    EXPECT_NEAR(jittered.z, 1.0f, 1e-6f);
    // Sized after the spin: the size scales the turned corner's axes.
    const Vector3 sized = (SizeShape(2, 3) * SpinShape(1.5707964f)).Apply(Vector3(1, 0, 0));
    // The spin takes (1, 0, 0) to (0, -1, 0), and the height 3 makes that -3. Sizing first would
    // have given -2, from the width.
    EXPECT_NEAR(sized.x, 0.0f, 1e-6f);
    EXPECT_NEAR(sized.y, -3.0f, 1e-5f);
}

TEST(FacingSprite, SquareToTheViewAroundItsPlace)
{
    // The corners lie at plus and minus 1, so a size of 2 by 3 gives a sprite 4 wide and 6 high.
    Vertex quad[4];
    MakeSpriteQuad(quad);
    EXPECT_EQ(quad[0].tu, 0.002f) << "mirrored: u 0.002 at x = +1";
    EXPECT_EQ(quad[2].tu, 0.998f);
    // An eye off every axis keeps a sprite that merely lies along the axes from passing.
    const Vector4 eye(30, 20, -40, 0), target(0, 5, 0, 0);
    const Matrix4 view = ComputeViewMatrix(eye, target, 0.3f);
    const Vector3 at(1, 2, 3);
    Vertex out[4];
    FacingSprite(quad, SizeShape(2, 3), view, at, 0x12345678, out);
    const Vector3 forward = Minus(Vector3(target.x, target.y, target.z), Vector3(eye.x, eye.y, eye.z));
    // Sums a quarter of each corner, which relies on a default Vector3 being zero.
    Vector3 centre;
    for (const Vertex& v : out) {
        EXPECT_EQ(v.diffuse, 0x12345678u);
        // Divided by the length of forward, the dot product is the corner's distance from the
        // sprite's place along the line of sight.
        EXPECT_NEAR(Dot(Minus(Corner(v), at), forward) / Length(forward), 0.0f, 1e-4f) << "in the view plane";
        centre = Vector3(centre.x + v.x / 4, centre.y + v.y / 4, centre.z + v.z / 4);
    }
    EXPECT_NEAR(Length(Minus(centre, at)), 0.0f, 1e-5f);
    EXPECT_NEAR(Length(Minus(Corner(out[1]), Corner(out[0]))), 6.0f, 1e-4f) << "height 2 x 3";
    EXPECT_NEAR(Length(Minus(Corner(out[0]), Corner(out[2]))), 4.0f, 1e-4f) << "width 2 x 2";
    EXPECT_EQ(out[1].tv, quad[1].tv);

    // Takes no view, so the quad stays along the axes: corner 3 at (-1, 1) becomes 2 to the left
    // and 3 up.
    PlacedSprite(quad, SizeShape(2, 3), at, 0, out);
    EXPECT_EQ(out[3].x, at.x - 2.0f);
    EXPECT_EQ(out[3].y, at.y + 3.0f);
    EXPECT_EQ(out[3].z, at.z);
}

TEST(BounceLaw, LaunchFlightAndBounces)
{
    SRand(7);
    const BounceSpread spread{2.0f, 3.0f, 10.0f};
    for (int k = 0; k < 200; ++k) {
        BounceParticle p;
        LaunchBounceParticle(p, Vector3(1, 5, 1), spread, Vector3(0.5f, 9.0f, -0.5f), 2.0f, 4.0f);
        EXPECT_EQ(p.bounced, 0);
        EXPECT_EQ(p.fade, 1.0f);
        EXPECT_EQ(p.emissionTime, 4.0f);
        EXPECT_EQ(p.flightStart, 4.0f);
        EXPECT_GT(p.life, 1.0f);
        EXPECT_LE(p.life, 2.0f);
        // Up into the cone of pi/4 around +y; the push moves only x and z.
        const f32 sideways = std::hypot((p.launchVelocity.x - 0.5f) / 2.0f, (p.launchVelocity.z + 0.5f) / 3.0f);
        // Taking off the push of 0.5 and -0.5 and dividing by the spreads 2 and 3 gives back the
        // sideways part of the unit direction, which a cone of pi/4 limits to sin(pi/4).
        EXPECT_LE(sideways, std::sin(QUARTER_PI) + 1e-6f);
        EXPECT_GE(p.launchVelocity.y, 0.0f);
        // The push carries 9 upward; had it been added, launches could pass the spread's 10.
        EXPECT_LE(p.launchVelocity.y, 10.0f);
    }

    BounceParticle p;
    p.start = Vector3(0, 10, 0);
    p.launchVelocity = Vector3(1, 2, 0);
    p.life = 2.0f;
    // One second into a life of two: y = 10 + 2 x 1 - 10 / 2 = 7 and the fade is 1 - 1/2. This
    // needs a new particle's flight and emission times to be 0.
    FlyBounceParticle(p, -10.0f, 1.0f);
    EXPECT_FLOAT_EQ(p.position.y, 10 + 2 - 5);
    EXPECT_FLOAT_EQ(p.position.x, 1.0f);
    EXPECT_FLOAT_EQ(p.fade, 0.5f);
    p.bounced = 1;
    FlyBounceParticle(p, -10.0f, 1.0f);
    EXPECT_FLOAT_EQ(p.position.y, 10 + 2 - 6) << "1.2 times the gravity after the first contact";
    // 1 - 3/2 would be -0.5.
    FlyBounceParticle(p, -10.0f, 3.0f);
    EXPECT_EQ(p.fade, 0.0f) << "held at 0";
    // Age and life are both 0 here, so a plain division would give NaN.
    p.life = 0.0f;
    FlyBounceParticle(p, -10.0f, 0.0f);
    EXPECT_EQ(p.fade, 0.0f) << "a life of 0 has faded";
}

TEST(BounceLaw, ContactsRelaunchLowerAndAFadedOneStartsAgain)
{
    // Without a sideways spread only the upward speed is left to compare.
    const BounceSpread spread{0.0f, 0.0f, 10.0f};
    const BounceLaunch launch{Vector3(0, 5, 0), Vector3(), 1.0f};
    // The same draws give the same upward share: 0.9 on the first contact,
    // 0.8 later, both times the fade.
    BounceParticle first, later;
    first.position = later.position = Vector3(0, -1, 0);
    first.fade = later.fade = 0.5f;
    later.bounced = 1;
    SRand(3);
    TouchFloor(first, 0.0f, spread, launch, 2.0f);
    SRand(3);
    TouchFloor(later, 0.0f, spread, launch, 2.0f);
    EXPECT_EQ(first.bounced, 1);
    EXPECT_EQ(first.flightStart, 2.0f);
    // The new flight starts where the particle was found, below the floor, and is not lifted to
    // floor height.
    EXPECT_EQ(first.start.y, -1.0f);
    EXPECT_GT(first.launchVelocity.y, 0.0f);
    // Both got the same random share and the same fade, so these cancel and the two factors
    // remain.
    EXPECT_NEAR(later.launchVelocity.y / first.launchVelocity.y, 0.8f / 0.9f, 1e-5f);

    // Below the floor with nothing left of its fade, it does not bounce but is launched afresh:
    // from the launch place at height 5, at time 3, with the bounces back at 0.
    BounceParticle faded = later;
    faded.fade = 0.0f;
    TouchFloor(faded, 0.0f, spread, launch, 3.0f);
    EXPECT_EQ(faded.bounced, 0);
    EXPECT_EQ(faded.start.y, 5.0f);
    EXPECT_EQ(faded.emissionTime, 3.0f);
    EXPECT_EQ(faded.fade, 1.0f);

    BounceParticle above = later;
    above.position.y = 0.5f;
    TouchFloor(above, 0.0f, spread, launch, 3.0f);
    EXPECT_EQ(above.flightStart, later.flightStart) << "above the floor nothing happens";
}

TEST(SpriteColour, BlendedLitOrBlack)
{
    CEffectDevice device;
    // 127.5 truncates to 127, which is 0x7F. Type 0 hands the given colour through and ignores the
    // level.
    EXPECT_EQ(SpriteColour(&device, 0, WithAlpha(WHITE_NO_ALPHA, 127.5f), 0.5f), 0x7FFFFFFFu);
    EXPECT_TRUE(device.calls.empty());
    // For type 1 the level goes into the material instead, and the given colour is dropped.
    EXPECT_EQ(SpriteColour(&device, 1, 0x12345678, 0.5f), WHITE_NO_ALPHA);
    ASSERT_EQ(device.calls.size(), 1u);
    // Only the start of the call is compared; the arguments after the twelfth are left open.
    EXPECT_EQ(device.calls[0].rfind("SetMaterial(0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0,0,0", 0), 0u) << device.calls[0];
    device.ClearCalls();
    EXPECT_EQ(SpriteColour(&device, 2, 0x12345678, 0.5f), 0u);
    EXPECT_TRUE(device.calls.empty());
}
