/*
 * Holds the steps that picture layers repeat: building a quad, moving and colouring it, setting
 * blend states and making random values. A quad is made once by MakeStripQuad and may have a fixed
 * placement baked in. Per frame, EnvelopePlacement turns the intensity into factors, and
 * PlaceCorners applies them to a copy. The functions keep no state of their own; the device keeps
 * what the state setters give it until something sets it again.
 */
#include "Effects/Layers/EffectCommon.h"

#include "Foundation/Random.h"
#include "Foundation/TextUtils.h"
#include "Render/RenderDevice.h"
#include "Render/Texture.h"
#include "Script/ParameterHolder.h"

#include <cmath>
#include <cstdio>
#include <limits>

void MakeStripQuad(Vertex quad[4], f32 h, u32 colour, const QuadMapping& mapping)
{
    // The four arrays share the corner index, so column 0 is the right bottom corner with uRight
    // and vBottom.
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

void BakePlacement(Vertex quad[4], f32 xScale, f32 xOffset, f32 yScale, f32 yOffset)
{
    // Works in place, so a second call scales and shifts the already placed corners again.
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

QuadPlacement EnvelopePlacement(const PicturePlacement& p, f32 intensity, bool falling, f32 offsetWeight)
{
    QuadPlacement q;
    if (falling) {
        // d runs from 0 at full intensity to -1 at none, so the end values are subtracted. With
        // XScale 1, XScaleEnd 0.5 and intensity 0.25, d is -0.75 and sx is 0.625.
        const f32 d = intensity - 1.0f;
        q.sx = p.XScale + d * p.XScaleEnd;
        q.sy = p.YScale + d * p.YScaleEnd;
        q.ox = d * p.XOffsetEnd * offsetWeight;
        q.oy = d * p.YOffsetEnd * offsetWeight;
    } else {
        // Here d runs from 1 down to 0, so the start values are added. Both branches give plain
        // XScale and YScale at intensity 1, so the picture does not jump when the fall begins.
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
    // Reads the stored corners and writes to out, so one frame's placement does not build up on
    // the last.
    for (int i = 0; i < 4; ++i) {
        out[i] = stored[i];
        out[i].x = placement.sx * stored[i].x + placement.ox;
        out[i].y = placement.sy * stored[i].y + placement.oy;
        out[i].diffuse = colour;
    }
}

u32 AlphaByte(f32 level)
{
    // NaN fails both range tests below and would reach the cast, which has no defined result for
    // it.
    if (std::isnan(level))
        return 0;
    i32 whole;
    // 2147483648 is 2^31, the first float above the i32 range; casting it would be undefined. Held
    // at the maximum, the low byte is 255; held at the minimum, it is 0.
    if (level >= 2147483648.0f)
        whole = std::numeric_limits<i32>::max();
    else if (level <= -2147483648.0f)
        whole = std::numeric_limits<i32>::min();
    else
        whole = i32(level);
    return u32(whole) & 0xFFu;
}

u32 WithAlpha(u32 colour, f32 level)
{
    return (colour & 0x00FFFFFFu) | (AlphaByte(level) << 24);
}

void SetGreyMaterial(CRenderDevice* device, f32 m)
{
    const f32 material[12] = {m, m, m, m, m, m, m, m, m, 0.0f, 0.0f, 0.0f};
    device->SetMaterial(material);
}

void SetOrtho2D(CRenderDevice* device)
{
    device->SetOrtho(1.0f, 1.0f, 1.0f, -1.0f);
}

void SetTextureTimesDiffuse(CRenderDevice* device)
{
    device->SetColorOp(0, COLOROP_MODULATE);
    device->SetColorArg1(0, COLORARG_DIFFUSE);
    device->SetColorArg2(0, COLORARG_TEXTURE);
}

void SetAlphaTypeStates(CRenderDevice* device, i32 alphaType)
{
    // Type 0 needs the corner alpha, so the stage multiplies it with the texture's. Type 1 adds
    // source and destination at full weight, so alpha does not affect the blended colour and
    // brightness has to come from the lit material.
    if (alphaType == 0) {
        device->SetLighting(false);
        device->SetAlphaBlendEnable(true);
        device->SetZEnable(false);
        device->SetAlphaOp(0, ALPHAOP_MODULATE);
        device->SetAlphaArg1(0, ALPHAARG_TEXTURE);
        device->SetAlphaArg2(0, ALPHAARG_DIFFUSE);
        device->SetSrcBlend(BLEND_SRCALPHA);
        device->SetDestBlend(BLEND_INVSRCALPHA);
    } else if (alphaType == 1) {
        device->SetLighting(true);
        device->SetAlphaBlendEnable(true);
        device->SetZEnable(false);
        device->SetSrcBlend(BLEND_ONE);
        device->SetDestBlend(BLEND_ONE);
    }
}

void ResetPictureStates(CRenderDevice* device)
{
    device->SetAlphaOp(0, ALPHAOP_DISABLE);
    device->SetLighting(false);
    device->SetAlphaBlendEnable(false);
}

CTexture* LoadPicture(CRenderDevice* device, const std::string& texture, const std::string& alphaTexture)
{
    CTexture* picture = device->CreateTexture();
    if (!picture)
        return nullptr;
    if (!alphaTexture.empty())
        picture->SetAlphaMap(alphaTexture.c_str(), 255);
    picture->Load(texture, 0, false);
    return picture;
}

f32 UnitRandom()
{
    // The factor is 1/32768: 16384 gives 0.5 and 32767 stays just under 1.
    return f32(Rand()) * 3.0517578125e-05f;
}

f32 CentredJitter()
{
    return UnitRandom() - 0.5f;
}

f32 Flicker()
{
    return f32(Rand() % 1000) * 0.001f;
}

std::string DefaultName(const char* format)
{
    char text[64];
    // Text longer than 63 characters is cut to fit the buffer.
    std::snprintf(text, sizeof(text), format, unsigned(Rand()));
    return text;
}

void RegisterEffectParameter(CParameterHolder& holder, u32 id, i32* effect, std::function<void()> picked)
{
    // The closures keep the effect pointer, so the integer must live as long as the holder may use
    // them. "%i" also takes prefixes: "0x10" reads as 16 and "010" as 8.
    holder.RegisterParameter(
        id, [effect] { return std::string(IntToText(*effect, 10)); },
        [effect, picked](const std::string& value) {
            std::sscanf(value.c_str(), "%i", effect);
            picked();
            return true;
        },
        "Effect");
}
