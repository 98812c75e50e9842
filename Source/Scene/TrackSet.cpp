/*
 * Stores animation keys and turns a frame number into a value. A track is first given its length,
 * then filled by index, and the getters find the two keys around the frame and blend from there.
 * All tracks share one key type, with slots of v set apart by use: 0 to 3 for position, scale or
 * rotation, 4 for field of view and 5 for roll. Nothing here sorts the keys, so they must be
 * written in rising frame order.
 */
#include "Scene/TrackSet.h"

#include <cmath>
#include <utility>

namespace {

constexpr f32 SIXTH = 1.0f / 6.0f;
constexpr f32 TWO_THIRDS = 2.0f / 3.0f;

void Resize(std::vector<AnimKey>& track, u32 n)
{
    if (n != 0)
        track.resize(n);
}

// The setters use the pointer at once; resizing the track afterwards could leave it dangling.
AnimKey* KeyAt(std::vector<AnimKey>& track, u32 index, u32 frame)
{
    if (index >= track.size())
        return nullptr;
    track[index].frame = frame;
    return &track[index];
}

}  // namespace

bool FindTrackSegment(const std::vector<AnimKey>& track, f32 x, u32& s, f32& t)
{
    const u32 n = u32(track.size());
    if (f32(track[n - 1].frame) < x)
        return false;
    // For keys at 0, 10 and 30, frame 15 gives s = 1 and t = 5 / 20 = 0.25, and frame 10 gives s =
    // 0 and t = 1. Frame -5 gives s = 0 and t = -0.5, before the first key. Stopping at n - 1
    // keeps s + 1 a valid index.
    u32 i = 1;
    while (i < n - 1 && f32(track[i].frame) < x)
        ++i;
    s = i - 1;
    const f32 start = f32(track[s].frame);
    const f32 span = f32(track[s + 1].frame) - start;
    // Two keys on one frame: the segment has no length, so it starts at its first key.
    t = span != 0.0f ? (x - start) / span : 0.0f;
    return true;
}

CTrackSet::~CTrackSet() = default;

void CTrackSet::SetName(std::string text) { name = std::move(text); }
std::string CTrackSet::GetName() const { return name; }

u32 CTrackSet::GetPositionKeyCount() const { return u32(positionTrack.size()); }
u32 CTrackSet::GetRotationKeyCount() const { return u32(rotationTrack.size()); }
u32 CTrackSet::GetScaleKeyCount() const { return u32(scaleTrack.size()); }
u32 CTrackSet::GetRollKeyCount() const { return u32(rollTrack.size()); }
u32 CTrackSet::GetFovKeyCount() const { return u32(fovTrack.size()); }

void CTrackSet::SetPositionKeyCount(u32 n) { Resize(positionTrack, n); }
void CTrackSet::SetRotationKeyCount(u32 n) { Resize(rotationTrack, n); }
void CTrackSet::SetScaleKeyCount(u32 n) { Resize(scaleTrack, n); }
void CTrackSet::SetRollKeyCount(u32 n) { Resize(rollTrack, n); }
void CTrackSet::SetFovKeyCount(u32 n) { Resize(fovTrack, n); }

void CTrackSet::SetPositionKey(u32 index, u32 frame, f32 x, f32 y, f32 z)
{
    if (AnimKey* key = KeyAt(positionTrack, index, frame)) {
        key->v[0] = x;
        key->v[1] = y;
        key->v[2] = z;
    }
}

void CTrackSet::SetRotationKey(u32 index, u32 frame, f32 q0, f32 q1, f32 q2, f32 q3, f32 e0, f32 e1)
{
    if (AnimKey* key = KeyAt(rotationTrack, index, frame)) {
        key->v[0] = q0;
        key->v[1] = q1;
        key->v[2] = q2;
        key->v[3] = q3;
        key->v[6] = e0;
        key->v[7] = e1;
    }
}

void CTrackSet::SetScaleKey(u32 index, u32 frame, f32 x, f32 y, f32 z)
{
    if (AnimKey* key = KeyAt(scaleTrack, index, frame)) {
        key->v[0] = x;
        key->v[1] = y;
        key->v[2] = z;
    }
}

void CTrackSet::SetRollKey(u32 index, u32 frame, f32 value)
{
    if (AnimKey* key = KeyAt(rollTrack, index, frame))
        key->v[5] = value;
}

void CTrackSet::SetFovKey(u32 index, u32 frame, f32 value)
{
    if (AnimKey* key = KeyAt(fovTrack, index, frame))
        key->v[4] = value;
}

// The four weights add up to 1. At t = 0 they are 1/6, 2/3, 1/6 and 0, so the values 0, 6, 0, 0
// give 4, not 6. At t = 1 they are 0, 1/6, 2/3 and 1/6, which is where the next segment begins, so
// the curve has no jump between segments.
f32 CTrackSet::EvalBSpline(f32 t, f32 p0, f32 p1, f32 p2, f32 p3)
{
    const f32 t2 = t * t;
    const f32 t3 = t2 * t;
    const f32 b0 = t2 * 0.5f - t3 * SIXTH - t * 0.5f + SIXTH;
    const f32 b1 = t3 * 0.5f - t2 + TWO_THIRDS;
    const f32 b2 = (t2 - t3 + t) * 0.5f + SIXTH;
    const f32 b3 = t3 * SIXTH;
    return b0 * p0 + b1 * p1 + b2 * p2 + b3 * p3;
}

AnimKey CTrackSet::Interpolate(const std::vector<AnimKey>& track, f32 frame, u32 first, u32 count)
{
    if (track.empty())
        return AnimKey();
    if (track.size() == 1)
        return track[0];
    u32 s = 0;
    f32 t = 0;
    if (!FindTrackSegment(track, frame, s, t))
        return track.back();
    const u32 n = u32(track.size());
    // The end keys stand in for the control points beyond them.
    const AnimKey& p0 = track[s == 0 ? 0 : s - 1];
    const AnimKey& p1 = track[s];
    const AnimKey& p2 = track[s + 1];
    // In the last segment p3 repeats p2, so t = 1 gives p1 / 6 + p2 * 5 / 6: with keys of 0 and 6,
    // that is 5.
    const AnimKey& p3 = track[s == n - 2 ? s + 1 : s + 2];
    AnimKey result;
    // Only the requested slots are blended; the frame and the other values of the result keep
    // their defaults.
    for (u32 i = first; i < first + count; ++i)
        result.v[i] = EvalBSpline(t, p0.v[i], p1.v[i], p2.v[i], p3.v[i]);
    return result;
}

AnimKey CTrackSet::GetPosition(f32 frame) const { return Interpolate(positionTrack, frame, 0, 3); }
AnimKey CTrackSet::GetScale(f32 frame) const { return Interpolate(scaleTrack, frame, 0, 3); }
f32 CTrackSet::GetFov(f32 frame) const { return Interpolate(fovTrack, frame, 4, 1).v[4]; }
f32 CTrackSet::GetRoll(f32 frame) const { return Interpolate(rollTrack, frame, 5, 1).v[5]; }

Vector4 CTrackSet::GetRotation(f32 frame) const
{
    const auto quaternion = [](const AnimKey& key) { return Vector4(key.v[0], key.v[1], key.v[2], key.v[3]); };
    if (rotationTrack.empty())
        return Vector4();
    if (rotationTrack.size() == 1)
        return quaternion(rotationTrack[0]);
    u32 s = 0;
    f32 t = 0;
    if (!FindTrackSegment(rotationTrack, frame, s, t))
        return quaternion(rotationTrack.back());
    const Vector4 q0 = quaternion(rotationTrack[s]);
    Vector4 q1 = quaternion(rotationTrack[s + 1]);
    // The dot product is the cosine of the angle between the keys. A quaternion and its negative
    // describe the same rotation, so flipping q1 when d is negative changes the path but not the
    // end pose.
    f32 d = q0.x * q1.x + q0.y * q1.y + q0.z * q1.z + q0.w * q1.w;
    if (d < 0) {
        // The shorter way round.
        d = -d;
        q1 = Vector4(-q1.x, -q1.y, -q1.z, -q1.w);
    }
    f32 w0 = 1.0f - t;
    f32 w1 = t;
    // Nearly equal keys keep the linear weights, since sinOmega would be close to 0 and the
    // division unstable. The test also keeps a d rounded to just above 1 away from acos, which
    // would return NaN.
    if (double(1.0f - d) > 0.000001) {
        const f32 omega = std::acos(d);
        const f32 sinOmega = std::sin(omega);
        w0 = std::sin((1.0f - t) * omega) / sinOmega;
        w1 = std::sin(t * omega) / sinOmega;
    }
    return Vector4(w0 * q0.x + w1 * q1.x, w0 * q0.y + w1 * q1.y, w0 * q0.z + w1 * q1.z, w0 * q0.w + w1 * q1.w);
}

// Returns the track itself, not a copy, so the reference lasts only as long as this object. Any
// number without a case of its own gives the position track.
const std::vector<AnimKey>& CTrackSet::GetKeys(AnimTrack track) const
{
    switch (track) {
    case TRACK_ROTATION: return rotationTrack;
    case TRACK_SCALE: return scaleTrack;
    case TRACK_ROLL: return rollTrack;
    case TRACK_FOV: return fovTrack;
    default: return positionTrack;
    }
}
