// Track evaluation with the numbers a reader can check by hand: the cubic
// B-spline's control points and ends, and the slerp's shorter arc.
#include "Scene/TrackSet.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Keys x = 0, 10, 20, 30 at frames 0, 10, 20, 30; y and z twice and three times x.
CTrackSet Ramp(void (CTrackSet::*setCount)(u32), void (CTrackSet::*setKey)(u32, u32, f32, f32, f32))
{
    CTrackSet t;
    (t.*setCount)(4);
    for (u32 i = 0; i < 4; ++i)
        (t.*setKey)(i, i * 10, f32(i * 10), f32(i * 20), f32(i * 30));
    return t;
}

}  // namespace

TEST(TrackSet, PositionAndScaleFollowTheBSpline)
{
    const struct {
        f32 frame;
        f32 x;
    } cases[] = {
        {0.0f, 10.0f / 6.0f},      // the first key is its own neighbour
        {5.0f, 125.0f / 24.0f},    // pulled up towards key 2 by the repeated first key
        {15.0f, 15.0f},
        {30.0f, 85.0f / 3.0f},     // key[2]/6 + 5 key[3]/6: the curve misses the last key
        {30.5f, 30.0f},            // strictly after the last key: the key itself
        {1000.0f, 30.0f},
        {-5.0f, 0.625f},           // before the first key: extrapolated, not clamped
    };
    const CTrackSet position = Ramp(&CTrackSet::SetPositionKeyCount, &CTrackSet::SetPositionKey);
    const CTrackSet scale = Ramp(&CTrackSet::SetScaleKeyCount, &CTrackSet::SetScaleKey);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        const AnimKey p = position.GetPosition(c.frame);
        EXPECT_NEAR(p.v[0], c.x, 1e-4);
        EXPECT_NEAR(p.v[1], 2 * c.x, 2e-4);
        EXPECT_NEAR(p.v[2], 3 * c.x, 3e-4);
        EXPECT_NEAR(scale.GetScale(c.frame).v[1], 2 * c.x, 2e-4);
    }
}

TEST(TrackSet, FovAndRollUseTheirOwnValueSlots)
{
    CTrackSet t;
    t.SetFovKeyCount(2);
    t.SetFovKey(0, 0, 1.0f);
    t.SetFovKey(1, 10, 2.0f);
    t.SetRollKeyCount(2);
    t.SetRollKey(0, 0, -1.0f);
    t.SetRollKey(1, 10, 1.0f);
    EXPECT_EQ(t.GetKeys(TRACK_FOV)[1].v[4], 2.0f);
    EXPECT_EQ(t.GetKeys(TRACK_ROLL)[1].v[5], 1.0f);
    EXPECT_EQ(t.GetKeys(TRACK_FOV)[1].v[0], 0.0f);
    // Two keys: both ends repeated, so the midpoint is the mean and frame 10 is 1/6 + 5/6 of the way.
    EXPECT_NEAR(t.GetFov(5), 1.5f, 1e-6);
    EXPECT_NEAR(t.GetFov(10), 1.0f + 5.0f / 6.0f, 1e-6);
    EXPECT_NEAR(t.GetRoll(5), 0.0f, 1e-6);
    EXPECT_NEAR(t.GetRoll(10), 2.0f / 3.0f, 1e-6);
}

TEST(TrackSet, OneKeyEmptyTracksAndSharedFramesNeedNoDivision)
{
    CTrackSet t;
    EXPECT_EQ(t.GetRoll(3), 0.0f);
    EXPECT_EQ(t.GetFov(3), 0.0f);
    EXPECT_EQ(t.GetPosition(3).v[0], 0.0f);
    const Vector4 none = t.GetRotation(3);
    EXPECT_EQ(none.x + none.y + none.z + none.w, 0.0f);

    t.SetPositionKeyCount(1);
    t.SetPositionKey(0, 20, 4, 5, 6);
    for (f32 frame : {0.0f, 20.0f, 99.0f})
        EXPECT_EQ(t.GetPosition(frame).v[2], 6.0f) << frame;

    t.SetScaleKeyCount(2);
    t.SetScaleKey(0, 10, 0, 0, 0);
    t.SetScaleKey(1, 10, 6, 6, 6);
    for (f32 frame : {5.0f, 10.0f}) {
        const f32 x = t.GetScale(frame).v[0];
        EXPECT_TRUE(std::isfinite(x)) << frame;
        EXPECT_NEAR(x, 1.0f, 1e-6) << frame;   // t = 0: 1/6 of the second key
    }
}

TEST(TrackSet, CountsAndSettersKeepWhatTheyDoNotName)
{
    CTrackSet t;
    t.SetName("Box01");
    EXPECT_EQ(t.GetName(), "Box01");
    t.SetRotationKeyCount(2);
    t.SetRotationKey(0, 0, 1, 2, 3, 4, 5, 6);
    t.SetRotationKey(2, 9, 9, 9, 9, 9, 9, 9);   // past the count: ignored
    t.SetRotationKeyCount(0);                   // 0 keeps the track
    t.SetRotationKeyCount(3);                   // growing keeps the keys
    ASSERT_EQ(t.GetRotationKeyCount(), 3u);
    const AnimKey& key = t.GetKeys(TRACK_ROTATION)[0];
    EXPECT_EQ(key.v[3], 4.0f);
    EXPECT_EQ(key.v[4], 0.0f);
    EXPECT_EQ(key.v[5], 0.0f);
    EXPECT_EQ(key.v[6], 5.0f);
    EXPECT_EQ(key.v[7], 6.0f);
    EXPECT_EQ(t.GetKeys(TRACK_ROTATION)[2].frame, 0u);
    EXPECT_EQ(t.GetPositionKeyCount() + t.GetScaleKeyCount() + t.GetRollKeyCount() + t.GetFovKeyCount(), 0u);
}

TEST(TrackSet, RotationSlerpsTheShorterArcWithoutRenormalising)
{
    const f32 h = std::sqrt(0.5f);
    const struct {
        const char* what;
        Vector4 a, b;
        f32 frame;
        Vector4 expected;
    } cases[] = {
        {"90 degrees about z, halfway", {0, 0, 0, 1}, {0, 0, h, h}, 5, {0, 0, 0.382683f, 0.923880f}},
        {"q against -q: the sign flip makes them one", {0, 0, h, h}, {0, 0, -h, -h}, 3, {0, 0, h, h}},
        {"q against -q near the end", {0, 0, h, h}, {0, 0, -h, -h}, 9, {0, 0, h, h}},
        {"after the last key: that key", {0, 0, 0, 1}, {0, 0, h, h}, 10.5f, {0, 0, h, h}},
        {"equal, not unit: kept as they are", {0, 0, 0, 2}, {0, 0, 0, 2}, 5, {0, 0, 0, 2}},
        {"before the first key: extrapolated", {0, 0, 0, 1}, {0, 0, h, h}, -10, {0, 0, -h, h}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CTrackSet t;
        t.SetRotationKeyCount(2);
        t.SetRotationKey(0, 0, c.a.x, c.a.y, c.a.z, c.a.w, 0, 0);
        t.SetRotationKey(1, 10, c.b.x, c.b.y, c.b.z, c.b.w, 0, 0);
        const Vector4 q = t.GetRotation(c.frame);
        EXPECT_NEAR(q.x, c.expected.x, 1e-5);
        EXPECT_NEAR(q.y, c.expected.y, 1e-5);
        EXPECT_NEAR(q.z, c.expected.z, 1e-5);
        EXPECT_NEAR(q.w, c.expected.w, 1e-5);
    }
}
