/*
 * Paints the set-up window's pictures and the splash pixel by pixel. One button table gives the
 * mapping picture its boxes and the button pictures their sizes and places, so the two agree on
 * position. PanelColor works in panel coordinates and is used for both the main picture and the
 * area behind a button. Text is first drawn into a coverage mask and then mixed over the colours,
 * and AvoidKey comes last because an earlier mix could still land on the key colour.
 */
#include "AssetMaker/Skin.h"
#include "AssetMaker/Pictures.h"
#include "AssetMaker/TypeFace.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

const char* const TITLE_FONT = "DejaVuSans-Bold.ttf";
const char* const LABEL_FONT = "DejaVuSans.ttf";

Rgb FromKey(u32 key)
{
    return {f32((key >> 16) & 0xFF) / 255.0f, f32((key >> 8) & 0xFF) / 255.0f, f32(key & 0xFF) / 255.0f};
}

u32 ToKey(const Rgb& c)
{
    return u32(ToByte(c.r)) << 16 | u32(ToByte(c.g)) << 8 | ToByte(c.b);
}

// A picture pixel that happened to round to the key colour would punch a hole.
Rgb AvoidKey(const Rgb& c)
{
    // Raises green by one step of 255, so 0xFF00FF becomes 0xFF01FF, which the eye can't tell
    // apart but a key comparison can.
    return ToKey(c) == KEY_MAGENTA ? Rgb{c.r, 1.0f / 255.0f, c.b} : c;
}

// Signed distance to a rounded rectangle, negative inside.
f32 RoundedBox(f32 x, f32 y, f32 left, f32 top, f32 right, f32 bottom, f32 radius)
{
    // Clamps the point to the rectangle shrunk by the radius, then measures from there. For a box
    // from 2 to 126 by 2 to 30 with radius 13, the point (64, 2.5) clamps to (64, 15) and gives
    // 12.5 - 13 = -0.5. Each side must be at least twice the radius, or the clamp limits cross.
    const f32 cx = std::clamp(x, left + radius, right - radius), cy = std::clamp(y, top + radius, bottom - radius);
    const f32 dx = x - cx, dy = y - cy;
    return std::sqrt(dx * dx + dy * dy) - radius;
}

// The panel under everything, shared by "Main.png" and the buttons' backgrounds,
// so that a button picture sits on the panel without a seam.
Rgb PanelColor(u32 x, u32 y)
{
    // Samples at pixel centres, hence the half. The wave stays within 0 to 1, so the palette
    // position runs from about 0.12 at the bottom to at most 0.42 at the top.
    const f32 u = (f32(x) + 0.5f) / f32(SKIN_WIDTH), v = (f32(y) + 0.5f) / f32(SKIN_HEIGHT);
    const f32 wave = 0.5f + 0.5f * std::sin(u * 9.0f + std::sin(v * 5.0f) * 1.5f) * std::cos(v * 4.0f - u * 2.0f);
    Rgb base = PaletteColor("dusk", 0.12f + 0.22f * (1.0f - v) + 0.08f * wave);
    const f32 rim = RoundedBox(f32(x) + 0.5f, f32(y) + 0.5f, 8, 8, f32(SKIN_WIDTH) - 8, f32(SKIN_HEIGHT) - 8, 36);
    // The rim colour fades in from 4 pixels inside the edge and is full from 1 pixel inside: a
    // distance of -2.5 gives a half mix.
    if (rim > -4.0f)
        base = Mix(base, PaletteColor("zinnia", 0.75f), std::clamp((rim + 4.0f) / 3.0f, 0.0f, 1.0f));
    return base;
}

bool InsidePanel(u32 x, u32 y)
{
    // Must use the same box and radius as the rim in PanelColor, or the rim would no longer follow
    // the cut-out shape.
    return RoundedBox(f32(x) + 0.5f, f32(y) + 0.5f, 8, 8, f32(SKIN_WIDTH) - 8, f32(SKIN_HEIGHT) - 8, 36) <= 0.0f;
}

}   // namespace

const std::vector<SkinButton>& SkinButtons()
{
    // Built on the first call and kept until exit, so references handed out by FindSkinButton stay
    // valid. Boxes must lie within the skin's size and not overlap, since MakeSkinMapping writes
    // them without a bounds check and a later box would overwrite an earlier one.
    static const std::vector<SkinButton> buttons = {
        {"Res640",     0x0000FF,  32,  96, 128, 32, "640 x 480"},
        {"Res800",     0x00FF00, 192,  96, 128, 32, "800 x 600"},
        {"Res1024",    0x00FFFF, 352,  96, 128, 32, "1024 x 768"},
        {"Depth16",    0xFF0000,  32, 144, 128, 32, "16 bits"},
        {"Depth32",    0xFF00FF, 192, 144, 128, 32, "32 bits"},
        {"FullScreen", 0xFFFF00, 352, 144, 128, 32, "Full screen"},
        {"Start",      0x7F0000,  32, 200, 128, 32, "Start"},
        {"Quit",       0x007F00, 352, 200, 128, 32, "Quit"},
        {"KeldaWS",    0x00007F, 224, 200,  64, 32, "Web"},
    };
    return buttons;
}

const SkinButton& FindSkinButton(const std::string& name)
{
    for (const SkinButton& button : SkinButtons())
        if (name == button.name)
            return button;
    throw std::runtime_error("unknown skin button [" + name + "]");
}

CImage MakeSkinMain(const std::string& fontFolder)
{
    // Starts out as key colour all over; pixels outside the panel are skipped by both loops and
    // keep it exactly.
    CImage image(SKIN_WIDTH, SKIN_HEIGHT, FromKey(KEY_MAGENTA));
    for (u32 y = 0; y < SKIN_HEIGHT; ++y)
        for (u32 x = 0; x < SKIN_WIDTH; ++x)
            if (InsidePanel(x, y))
                image.At(x, y) = PanelColor(x, y);
    CTypeFace title(FontPath(fontFolder, TITLE_FONT), 44);
    CMask ink(SKIN_WIDTH, SKIN_HEIGHT);
    title.DrawText(ink, 40, 70, "ZINNIA");
    // Blurs a copy, so the title's own mask stays sharp for the mix over the shadow.
    CMask shadow = ink;
    shadow.Blur(3);
    CTypeFace small(FontPath(fontFolder, LABEL_FONT), 14);
    CMask caption(SKIN_WIDTH, SKIN_HEIGHT);
    small.DrawText(caption, 250, 66, "display set-up");
    for (u32 y = 0; y < SKIN_HEIGHT; ++y)
        for (u32 x = 0; x < SKIN_WIDTH; ++x) {
            if (!InsidePanel(x, y))
                continue;
            Rgb& p = image.At(x, y);
            // The shadow goes on first, so that the title and caption cover it.
            p = Mix(p, {0, 0, 0}, shadow.At(x, y) * 0.7f);
            p = Mix(p, PaletteColor("zinnia", 0.55f + 0.4f * f32(y - 20) / 60.0f), ink.At(x, y));
            p = Mix(p, {0.85f, 0.8f, 0.9f}, caption.At(x, y));
            p = AvoidKey(p);
        }
    return image;
}

CImage MakeSkinMapping()
{
    CImage image(SKIN_WIDTH, SKIN_HEIGHT, {0, 0, 0});
    for (const SkinButton& b : SkinButtons())
        for (u32 y = b.top; y < b.top + b.height; ++y)
            for (u32 x = b.left; x < b.left + b.width; ++x)
                image.At(x, y) = FromKey(b.keyColor);
    return image;
}

CImage MakeSkinButton(const std::string& fontFolder, const std::string& name, const std::string& state)
{
    const SkinButton& b = FindSkinButton(name);
    f32 fill, label, glow;
    if (state == "Enabled") {
        fill = 0.78f, label = 0.02f, glow = 0.0f;
    } else if (state == "Disabled") {
        fill = 0.30f, label = 0.85f, glow = 0.0f;
    } else if (state == "Hover") {
        fill = 0.45f, label = 1.0f, glow = 1.0f;
    } else {
        throw std::runtime_error("unknown button state [" + state + "]");
    }
    CTypeFace face(FontPath(fontFolder, LABEL_FONT), 15);
    CMask text(b.width, b.height);
    // The baseline sits 5 pixels below the middle, at 21 in a 32 pixel high button, so that the
    // letters look centred.
    face.DrawCentred(text, i32(b.width) / 2, i32(b.height) / 2 + 5, b.label);
    CImage image(b.width, b.height);
    for (u32 y = 0; y < b.height; ++y)
        for (u32 x = 0; x < b.width; ++x) {
            const f32 px = f32(x) + 0.5f, py = f32(y) + 0.5f;
            const f32 d = RoundedBox(px, py, 2, 2, f32(b.width) - 2, f32(b.height) - 2, 13);
            // Softens the edge over one pixel: full cover at a distance of -0.5, none at 0.5.
            const f32 inside = std::clamp(0.5f - d, 0.0f, 1.0f);
            // The ring is centred 1 pixel inside the edge, full from -1.5 to -0.5 and gone at -2.5
            // and 0.5. A glow of 0 removes it.
            const f32 ring = std::clamp(1.5f - std::fabs(d + 1.0f), 0.0f, 1.0f) * glow;
            Rgb body = PaletteColor("zinnia", fill + 0.12f * (1.0f - py / f32(b.height)));
            body = Mix(body, {label, label, label}, text.At(x, y));
            // Adding the button's place turns its own coordinates into panel coordinates, so the
            // soft edge blends into what the main picture shows there.
            Rgb p = Mix(PanelColor(b.left + x, b.top + y), body, inside);
            p = Mix(p, {1.0f, 0.95f, 0.7f}, ring);
            image.At(x, y) = AvoidKey(p);
        }
    return image;
}

CImage MakeSplash(const std::string& fontFolder, u32 size)
{
    const Shaped flower = MakeFlower(size, 14, "zinnia");
    CTypeFace face(FontPath(fontFolder, TITLE_FONT), size / 6);
    // The text is laid over the flower; its baseline is a third of the ascender below the centre.
    CMask ink(size, size);
    face.DrawCentred(ink, i32(size) / 2, i32(size) / 2 + face.Ascender() / 3, "ZINNIA");
    CMask outline = ink;
    outline.Blur(2);
    CImage image(size, size, FromKey(KEY_MAGENTA));
    for (u32 y = 0; y < size; ++y)
        for (u32 x = 0; x < size; ++x) {
            // Hard edge against the key: blended edge pixels would show a magenta fringe.
            const f32 halo = std::min(1.0f, outline.At(x, y) * 3.0f);
            // Tripling the blurred text widens the dark halo, and a blurred cover of about 0.17 is
            // enough to keep a pixel. Letters reaching past the petals therefore still get a
            // backing.
            if (flower.alpha.At(x, y) < 0.5f && halo < 0.5f)
                continue;
            Rgb p = flower.color.At(x, y);
            p = Mix(p, {0.05f, 0.0f, 0.08f}, halo * 0.9f);
            p = Mix(p, {1.0f, 0.97f, 0.85f}, ink.At(x, y));
            image.At(x, y) = AvoidKey(p);
        }
    return image;
}
