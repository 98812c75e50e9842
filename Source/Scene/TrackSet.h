#pragma once
// The named animation of one scene node: five key tracks sampled at integer
// frames (30 per second) and evaluated at any real frame. Position, scale,
// roll and field of view follow a uniform cubic B-spline through the keys (it
// approaches them without passing through them); rotation is a slerp between
// neighbouring quaternion keys, not renormalised.
#include "Foundation/Math.h"
#include "Foundation/TimeBase.h"
#include "Foundation/Types.h"
#include "Scene/AnimKey.h"

#include <string>
#include <vector>

// Track numbers as the loaders and the older file format number them.
enum AnimTrack : u32 {
    TRACK_POSITION = 1, TRACK_ROTATION = 2, TRACK_SCALE = 3, TRACK_ROLL = 4, TRACK_FOV = 5,
};

class CTrackSet : public CTimedObject {
public:
                    ~CTrackSet() override;

    void            SetName(std::string name);
    std::string     GetName() const;

    u32             GetPositionKeyCount() const;
    u32             GetRotationKeyCount() const;
    u32             GetScaleKeyCount() const;
    u32             GetRollKeyCount() const;
    u32             GetFovKeyCount() const;

    // n keys long, kept keys kept; 0 leaves the track as it is.
    void            SetPositionKeyCount(u32 n);
    void            SetRotationKeyCount(u32 n);
    void            SetScaleKeyCount(u32 n);
    void            SetRollKeyCount(u32 n);
    void            SetFovKeyCount(u32 n);

    // Write the frame and the listed values only; an index past the count is ignored.
    void            SetPositionKey(u32 index, u32 frame, f32 x, f32 y, f32 z);
    void            SetRotationKey(u32 index, u32 frame, f32 q0, f32 q1, f32 q2, f32 q3, f32 e0, f32 e1);
    void            SetScaleKey(u32 index, u32 frame, f32 x, f32 y, f32 z);
    void            SetRollKey(u32 index, u32 frame, f32 value);
    void            SetFovKey(u32 index, u32 frame, f32 value);

    // An empty track gives a zero key (zero rotation, roll and field of view).
    AnimKey         GetPosition(f32 frame) const;    // v[0..2]
    AnimKey         GetScale(f32 frame) const;       // v[0..2]
    f32             GetFov(f32 frame) const;
    f32             GetRoll(f32 frame) const;
    Vector4         GetRotation(f32 frame) const;    // quaternion x, y, z, w

    const std::vector<AnimKey>& GetKeys(AnimTrack track) const;

private:
    // The B-spline of values [first, first + count) of track at frame.
    static AnimKey  Interpolate(const std::vector<AnimKey>& track, f32 frame, u32 first, u32 count);
    static f32      EvalBSpline(f32 t, f32 p0, f32 p1, f32 p2, f32 p3);

    std::vector<AnimKey> positionTrack;
    std::vector<AnimKey> rotationTrack;
    std::vector<AnimKey> scaleTrack;
    std::vector<AnimKey> rollTrack;
    std::vector<AnimKey> fovTrack;
    std::string     name;                // the node's; a camera target's ends in ".target" or ".cible"
};

// The segment of a track of n >= 2 keys that frame x falls in: s in 0..n-2 and
// t = (x - f[s]) / (f[s+1] - f[s]), unclamped (0 when both keys share a frame).
// False when x lies strictly after the last key, which is then the value.
bool    FindTrackSegment(const std::vector<AnimKey>& track, f32 x, u32& s, f32& t);
