#pragma once
// The picture quad every picture effect draws: four corners in strip order,
// the placement baked in when a layer starts, and the per-frame placement
// that moves it in while rising and out while falling.
#include "Foundation/Math.h"
#include "Foundation/Types.h"

class CParameterHolder;

// Texture coordinates of the four corners: u on the right (+x) and left (-x)
// side, v on the bottom (-y) and top (+y) side.
struct QuadMapping {
    f32 uRight, uLeft, vBottom, vTop;
};

constexpr QuadMapping PICTURE_MAPPING = {1.0f, 0.0f, 1.0f, 0.0f};

// Corners in triangle-strip order (+h,-h), (+h,+h), (-h,-h), (-h,+h); z 0,
// normal and second coordinates 0.
void    MakeStripQuad(Vertex quad[4], f32 h, u32 colour, const QuadMapping& mapping);

// Scale and offset baked into stored corners when a layer starts.
void    BakePlacement(Vertex quad[4], f32 xScale, f32 xOffset, f32 yScale, f32 yOffset);

// The per-frame factors: corner x becomes sx * x + ox, y becomes sy * y + oy.
struct QuadPlacement {
    f32 sx = 1.0f, sy = 1.0f, ox = 0.0f, oy = 0.0f;
};

// The script values that move a picture in while rising and out while falling.
struct PicturePlacement {
    f32 XOffset = 0.0f, YOffset = 0.0f;
    f32 XScale = 1.0f, YScale = 1.0f;
    f32 XOffsetStart = 0.0f, YOffsetStart = 0.0f, XOffsetEnd = 0.0f, YOffsetEnd = 0.0f;
    f32 XScaleStart = 0.0f, YScaleStart = 0.0f, XScaleEnd = 0.0f, YScaleEnd = 0.0f;
};

// "XOffset" ... "YScale" in the order the picture layers declare them.
void    DeclarePlacementParameters(CParameterHolder& holder, PicturePlacement& placement);

// Start values scaled by 1 - I while rising or stable, end values by I - 1
// while falling; "XOffset"/"YOffset" are added on top. offsetWeight eases the
// end offsets in (1 for no easing).
QuadPlacement EnvelopePlacement(const PicturePlacement& placement, f32 intensity, bool falling,
                                f32 offsetWeight = 1.0f);

// Copies of the stored corners, placed and coloured; the stored ones stay.
void    PlaceCorners(const Vertex stored[4], Vertex out[4], const QuadPlacement& placement, u32 colour);

// The world transform that turns a picture by angle radians about the line
// of sight (z).
Matrix4 RotationAboutZ(f32 angle);
