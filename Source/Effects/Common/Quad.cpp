/*
 * Builds a textured four-corner quad and works out where it sits at a given envelope level. A
 * layer makes the corners once and bakes its start placement into them; for each frame it then
 * asks for factors from the intensity and applies them to a copy. The stored corners are only read
 * in that last step, so movement does not add up from frame to frame.
 */
#include "Effects/Common/Quad.h"

#include "Script/ParameterHolder.h"

#include <cmath>

// The four arrays run in step: u follows the sign of x and v the sign of y. With h 0.5 and
// PICTURE_MAPPING the first corner is (0.5, -0.5) with texture coordinates (1, 1).
void MakeStripQuad(Vertex quad[4], f32 h, u32 colour, const QuadMapping& mapping)
{
    const f32 x[4] = {+h, +h, -h, -h};
    const f32 y[4] = {-h, +h, -h, +h};
    const f32 u[4] = {mapping.uRight, mapping.uRight, mapping.uLeft, mapping.uLeft};
    const f32 v[4] = {mapping.vBottom, mapping.vTop, mapping.vBottom, mapping.vTop};
    for (int i = 0; i < 4; ++i) {
        quad[i] = Vertex();
        quad[i].x = x[i];
        quad[i].y = y[i];
        quad[i].diffuse = colour;
        quad[i].tu = u[i];
        quad[i].tv = v[i];
    }
}

// Works in place, scale before offset: a corner at 0.5 with scale 2 and offset 0.1 lands on 1.1,
// and the old position is lost.
void BakePlacement(Vertex quad[4], f32 xScale, f32 xOffset, f32 yScale, f32 yOffset)
{
    for (int i = 0; i < 4; ++i) {
        quad[i].x = quad[i].x * xScale + xOffset;
        quad[i].y = quad[i].y * yScale + yOffset;
    }
}

void DeclarePlacementParameters(CParameterHolder& holder, PicturePlacement& placement)
{
    holder.AddFloatParameter("XOffset", &placement.XOffset);
    holder.AddFloatParameter("YOffset", &placement.YOffset);
    holder.AddFloatParameter("XOffsetStart", &placement.XOffsetStart);
    holder.AddFloatParameter("YOffsetStart", &placement.YOffsetStart);
    holder.AddFloatParameter("XOffsetEnd", &placement.XOffsetEnd);
    holder.AddFloatParameter("YOffsetEnd", &placement.YOffsetEnd);
    holder.AddFloatParameter("XScaleStart", &placement.XScaleStart);
    holder.AddFloatParameter("YScaleStart", &placement.YScaleStart);
    holder.AddFloatParameter("XScaleEnd", &placement.XScaleEnd);
    holder.AddFloatParameter("YScaleEnd", &placement.YScaleEnd);
    holder.AddFloatParameter("XScale", &placement.XScale);
    holder.AddFloatParameter("YScale", &placement.YScale);
}

// Both branches give d = 0 at intensity 1, so the picture passes from rising to falling without a
// jump. At 0.25 while rising, d is 0.75 and an XOffsetStart of 2 gives 1.5.
QuadPlacement EnvelopePlacement(const PicturePlacement& p, f32 intensity, bool falling, f32 offsetWeight)
{
    QuadPlacement q;
    if (falling) {
        // d is zero or negative up to full intensity, so positive end values shrink the picture:
        // at 0.25, XScale 1 and XScaleEnd 0.4 give 0.7. offsetWeight touches the end offsets, not
        // the scales.
        const f32 d = intensity - 1.0f;
        q.sx = p.XScale + d * p.XScaleEnd;
        q.sy = p.YScale + d * p.YScaleEnd;
        q.ox = d * p.XOffsetEnd * offsetWeight;
        q.oy = d * p.YOffsetEnd * offsetWeight;
    } else {
        const f32 d = 1.0f - intensity;
        q.sx = p.XScale + d * p.XScaleStart;
        q.sy = p.YScale + d * p.YScaleStart;
        q.ox = d * p.XOffsetStart;
        q.oy = d * p.YOffsetStart;
    }
    q.ox += p.XOffset;
    q.oy += p.YOffset;
    return q;
}

void PlaceCorners(const Vertex stored[4], Vertex out[4], const QuadPlacement& placement, u32 colour)
{
    for (int i = 0; i < 4; ++i) {
        out[i] = stored[i];
        out[i].x = placement.sx * stored[i].x + placement.ox;
        out[i].y = placement.sy * stored[i].y + placement.oy;
        out[i].diffuse = colour;
    }
}

// For points taken as row vectors, (1, 0) goes to (cos, sin), so a positive quarter turn carries
// +x to +y.
Matrix4 RotationAboutZ(f32 angle)
{
    Matrix4 m = Matrix4::Identity();
    const f32 c = std::cos(angle), s = std::sin(angle);
    m.m[0][0] = c;
    m.m[0][1] = s;
    m.m[1][0] = -s;
    m.m[1][1] = c;
    return m;
}
