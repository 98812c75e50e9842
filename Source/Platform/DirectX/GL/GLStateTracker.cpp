/*
 * Turns the state of a Direct3D 7 device into fixed-function OpenGL state, as late as possible.
 * Changed only marks groups of state as dirty, and Flush, called before a draw, applies the marked
 * groups. SetPointers must follow Flush, because it relies on the stage count and the fog source
 * that Flush's steps work out. Forget marks everything, for when GL's real state is no longer
 * known. The GL context has to be current for Flush and SetPointers.
 */
#include "Platform/DirectX/GL/GLStateTracker.h"

#include "Platform/DirectX/Common/DxVertexLayout.h"

#include "Platform/DirectX/GL/GLContext.h"
#include "Platform/DirectX/GL/GLSurface.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

constexpr DWORD MaterialFromColor1 = 1;     // D3DMCS_COLOR1

// Render states are DWORDs, and those with a float meaning carry its bit pattern: 0x3F800000 is
// 1.0, not a large integer.
float FloatOf(DWORD bits)
{
    return std::bit_cast<float>(bits);
}

// Relies on r, g, b and a lying one after another as four floats. The pointer leads into the
// argument, so it is good only as long as that colour lives.
const GLfloat* ColorOf(const D3DCOLORVALUE& color)
{
    return &color.r;
}

GLenum CompareOf(DWORD function)
{
    switch (function) {
    case D3DCMP_NEVER:        return GL_NEVER;
    case D3DCMP_LESS:         return GL_LESS;
    case D3DCMP_EQUAL:        return GL_EQUAL;
    case D3DCMP_LESSEQUAL:    return GL_LEQUAL;
    case D3DCMP_GREATER:      return GL_GREATER;
    case D3DCMP_NOTEQUAL:     return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    // D3DCMP_ALWAYS, and also any value outside the enumeration such as 0, lets everything pass.
    default:                  return GL_ALWAYS;
    }
}

// D3DBLEND_ONE takes the default. The two BOTH factors would end there as well, so ApplyRaster
// replaces them before it calls this.
GLenum BlendOf(DWORD factor, bool destination)
{
    switch (factor) {
    case D3DBLEND_ZERO:         return GL_ZERO;
    case D3DBLEND_SRCCOLOR:     return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:  return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:     return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:  return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:    return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR:    return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT:  return destination ? GL_ONE : GL_SRC_ALPHA_SATURATE;   // source only in GL
    default:                    return GL_ONE;
    }
}

// The names cross over: Direct3D's plain INCR and DECR wrap around, while GL_INCR and GL_DECR stop
// at the ends of the range.
GLenum StencilOpOf(DWORD op)
{
    switch (op) {
    case D3DSTENCILOP_ZERO:    return GL_ZERO;
    case D3DSTENCILOP_REPLACE: return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT: return GL_INCR;
    case D3DSTENCILOP_DECRSAT: return GL_DECR;
    case D3DSTENCILOP_INVERT:  return GL_INVERT;
    case D3DSTENCILOP_INCR:    return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR:    return GL_DECR_WRAP;
    default:                   return GL_KEEP;
    }
}

GLint AddressOf(DWORD mode)
{
    switch (mode) {
    case 2:  return GL_MIRRORED_REPEAT;     // D3DTADDRESS_MIRROR
    // The edge variant repeats the outermost texel; plain GL_CLAMP could blend the border colour
    // in under linear filtering.
    case 3:  return GL_CLAMP_TO_EDGE;       // D3DTADDRESS_CLAMP
    case 4:  return GL_CLAMP_TO_BORDER;     // D3DTADDRESS_BORDER
    default: return GL_REPEAT;              // D3DTADDRESS_WRAP
    }
}

// One argument of a stage as a combiner source and operand.
struct CombineArg {
    GLint source;
    GLint operand;
};

// A stage without a texture reads its texture argument as the diffuse colour and alpha.
CombineArg ArgOf(DWORD arg, bool alpha, bool textured)
{
    GLint source = GL_PRIMARY_COLOR;    // the diffuse colour (and the specular, which GL adds after the stages)
    switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_CURRENT: source = GL_PREVIOUS; break;
    case D3DTA_TEXTURE: source = textured ? GL_TEXTURE : GL_PRIMARY_COLOR; break;
    case D3DTA_TFACTOR: source = GL_CONSTANT; break;
    default:            break;
    }
    const bool complement = arg & D3DTA_COMPLEMENT;
    // The alpha half of a combiner accepts only alpha operands. In the colour half the same
    // operand spreads alpha over red, green and blue, which is what ALPHAREPLICATE asks for.
    // D3DTA_TEXTURE with COMPLEMENT in the colour half of a textured stage gives GL_TEXTURE with
    // GL_ONE_MINUS_SRC_COLOR.
    if (alpha || (arg & D3DTA_ALPHAREPLICATE))
        return {source, complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA};
    return {source, complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR};
}

// One half (colour or alpha) of a stage on the active unit.
void SetCombiner(DWORD op, DWORD arg1, DWORD arg2, bool alpha, bool textured)
{
    const GLenum combine = alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB;
    const GLenum sources[3] = {GLenum(alpha ? GL_SOURCE0_ALPHA : GL_SOURCE0_RGB), GLenum(alpha ? GL_SOURCE1_ALPHA : GL_SOURCE1_RGB),
                               GLenum(alpha ? GL_SOURCE2_ALPHA : GL_SOURCE2_RGB)};
    const GLenum operands[3] = {GLenum(alpha ? GL_OPERAND0_ALPHA : GL_OPERAND0_RGB), GLenum(alpha ? GL_OPERAND1_ALPHA : GL_OPERAND1_RGB),
                                GLenum(alpha ? GL_OPERAND2_ALPHA : GL_OPERAND2_RGB)};
    const GLenum scale = alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE;
    // Direct3D's arguments 1 and 2 become GL's 0 and 1. The third matters only to GL_INTERPOLATE,
    // but is written for every mode, so it needs valid values.
    CombineArg args[3] = {ArgOf(arg1, alpha, textured), ArgOf(arg2, alpha, textured), {GL_PREVIOUS, GL_SRC_ALPHA}};
    GLint mode = GL_MODULATE;
    GLfloat factor = 1.0f;
    // GL computes arg0 * arg2 + arg1 * (1 - arg2), so the third argument is the alpha that weighs
    // the first against the second. With an alpha of 0.25 the result is a quarter of argument 1
    // and three quarters of argument 2.
    auto blendBy = [&](GLint source) { mode = GL_INTERPOLATE; args[2] = {source, GL_SRC_ALPHA}; };
    switch (op) {
    // From ApplyStages only the alpha half gets here, since a disabled colour operation ends the
    // stages. The alpha of the stage before then passes through unchanged.
    case D3DTOP_DISABLE:     mode = GL_REPLACE; args[0] = {GL_PREVIOUS, alpha ? GL_SRC_ALPHA : GL_SRC_COLOR}; break;
    case D3DTOP_SELECTARG1:  mode = GL_REPLACE; break;
    // GL_REPLACE reads argument 0 alone, so the second has to be moved there.
    case D3DTOP_SELECTARG2:  mode = GL_REPLACE; args[0] = args[1]; break;
    case D3DTOP_MODULATE2X:  factor = 2.0f; break;
    case D3DTOP_MODULATE4X:  factor = 4.0f; break;
    case D3DTOP_ADD:         mode = GL_ADD; break;
    case D3DTOP_ADDSMOOTH:   mode = GL_ADD; break;       // no combiner for a + b - ab: the plain sum
    case D3DTOP_ADDSIGNED:   mode = GL_ADD_SIGNED; break;
    case D3DTOP_ADDSIGNED2X: mode = GL_ADD_SIGNED; factor = 2.0f; break;
    case D3DTOP_SUBTRACT:    mode = GL_SUBTRACT; break;
    case D3DTOP_BLENDDIFFUSEALPHA:   blendBy(GL_PRIMARY_COLOR); break;
    case D3DTOP_BLENDTEXTUREALPHA:
    case D3DTOP_BLENDTEXTUREALPHAPM: blendBy(textured ? GL_TEXTURE : GL_PRIMARY_COLOR); break;
    case D3DTOP_BLENDFACTORALPHA:    blendBy(GL_CONSTANT); break;
    case D3DTOP_BLENDCURRENTALPHA:   blendBy(GL_PREVIOUS); break;
    // GL_DOT3_RGBA writes the dot product to alpha too and overrides the alpha combiner. GL has no
    // dot product mode for the alpha half, so that half gets a valid mode instead.
    case D3DTOP_DOTPRODUCT3:         mode = alpha ? GL_MODULATE : GL_DOT3_RGBA; break;
    default:                 break;     // MODULATE, PREMODULATE
    }
    glTexEnvi(GL_TEXTURE_ENV, combine, mode);
    for (int i = 0; i < 3; ++i) {
        glTexEnvi(GL_TEXTURE_ENV, sources[i], args[i].source);
        glTexEnvi(GL_TEXTURE_ENV, operands[i], args[i].operand);
    }
    // Written even at 1, or a unit would keep the factor 2 or 4 of an earlier operation.
    glTexEnvf(GL_TEXTURE_ENV, scale, factor);
}

bool IsRenderGroup(DWORD state, std::initializer_list<DWORD> group)
{
    return std::find(group.begin(), group.end(), state) != group.end();
}

// Client arrays, as bits of CGLStateTracker::clientArrays.
constexpr DWORD ArrayNormal = 1, ArrayColor = 2, ArraySpecular = 4, ArrayFog = 8, ArrayTexture0 = 16;

} // namespace

// The smaller of GL's unit count and D3DDP_MAXTEXCOORD bounds the loops over stages: with four GL
// units, stages from 4 up are not applied.
CGLStateTracker::CGLStateTracker(const CDxDevice& device, const CGLContext& context)
    : device(device), context(context), units(std::min<GLint>(context.Caps().textureUnits, D3DDP_MAXTEXCOORD))
{
}

// Needed after GL state was set behind the tracker's back; the next Flush and SetPointers then
// take nothing for granted.
void CGLStateTracker::Forget()
{
    dirty = DirtyAll;
    clientArrays = ~0u;     // unknown: every array is set again
}

// Makes no GL call, so many changes between two draws cost one application. The meaning of which
// depends on the kind: a render state number for RenderState, a transform number for Transform.
void CGLStateTracker::Changed(DxDeviceState state, DWORD which)
{
    switch (state) {
    case DxDeviceState::RenderState:
        dirty |= RenderStateGroup(which);
        break;
    case DxDeviceState::StageState:
    case DxDeviceState::Texture:
        dirty |= DirtyStages;
        break;
    case DxDeviceState::Transform:
        // GL multiplies a light's position by the modelview matrix at the moment it is given, so a
        // new view means giving the lights again.
        dirty |= DirtyTransforms | (which == D3DTRANSFORMSTATE_VIEW ? DWORD(DirtyLights) : 0u);
        break;
    case DxDeviceState::Material:
        dirty |= DirtyLighting;
        break;
    case DxDeviceState::Lights:
        dirty |= DirtyLights;
        break;
    case DxDeviceState::Viewport:
        // The projection holds a half-pixel shift that depends on the viewport's size, so the
        // matrices go stale with it.
        dirty |= DirtyViewport | DirtyTransforms;
        break;
    case DxDeviceState::Target:
        dirty |= DirtyTarget | DirtyViewport | DirtyTransforms;
        break;
    }
}

// Maps a render state to the Apply methods that read it. A state that one of them newly reads must
// be listed here, or a change to it would run ApplyRaster alone.
DWORD CGLStateTracker::RenderStateGroup(DWORD state)
{
    if (IsRenderGroup(state, {D3DRENDERSTATE_FOGENABLE, D3DRENDERSTATE_FOGCOLOR, D3DRENDERSTATE_FOGTABLEMODE,
                              D3DRENDERSTATE_FOGSTART, D3DRENDERSTATE_FOGEND, D3DRENDERSTATE_FOGDENSITY,
                              D3DRENDERSTATE_FOGVERTEXMODE, D3DRENDERSTATE_RANGEFOGENABLE}))
        return DirtyFog;
    if (IsRenderGroup(state, {D3DRENDERSTATE_LIGHTING, D3DRENDERSTATE_AMBIENT, D3DRENDERSTATE_COLORVERTEX,
                              D3DRENDERSTATE_DIFFUSEMATERIALSOURCE, D3DRENDERSTATE_AMBIENTMATERIALSOURCE,
                              D3DRENDERSTATE_LOCALVIEWER}))
        return DirtyLighting;
    if (state == D3DRENDERSTATE_SPECULARENABLE)
        return DirtyLighting | DirtyLights;
    // The factor is one value for the Direct3D device but a constant of each texture unit in GL,
    // so the stages have to be set again.
    if (state == D3DRENDERSTATE_TEXTUREFACTOR)
        return DirtyStages;
    return DirtyRaster;
}

// Brings GL in line with the device for one kind of vertex. Besides what Changed marked, it
// compares the vertex kind, the format and the surfaces' change count with those of the last call,
// as these also decide what the Apply methods set.
void CGLStateTracker::Flush(const CGLSurface& target, bool transformed, DWORD fvf)
{
    if (transformed != lastTransformed) {
        // Marks the lights even though ApplyTransforms skips them for pre-transformed vertices. A
        // light change that was cleared unapplied in that mode is thereby picked up on the way
        // back.
        dirty |= DirtyViewport | DirtyTransforms | DirtyLights | DirtyLighting | DirtyFog;
        lastTransformed = transformed;
    }
    if (fvf != lastFvf) {
        // The format decides the default colour and normal, whether vertex colours feed the
        // material, and whether specular alpha can carry fog.
        dirty |= DirtyLighting | DirtyFog;
        lastFvf = fvf;
    }
    if (seenTextureChanges != CGLSurface::ChangeCount()) {
        seenTextureChanges = CGLSurface::ChangeCount();
        dirty |= DirtyStages;
    }
    if (!dirty)
        return;
    if (dirty & DirtyViewport)
        ApplyViewport(target, transformed);
    // Dirty lights alone also go through here, since ApplyLights needs the view matrix loaded
    // without the world matrix, which happens only in the middle of ApplyTransforms.
    if (dirty & (DirtyTransforms | DirtyLights))
        ApplyTransforms(target, transformed);
    if (dirty & DirtyLighting)
        ApplyLighting(transformed, fvf);
    if (dirty & DirtyRaster)
        ApplyRaster();
    if (dirty & DirtyFog)
        ApplyFog(transformed, fvf);
    if (dirty & DirtyStages)
        ApplyStages();
    dirty = 0;
}

void CGLStateTracker::ApplyViewport(const CGLSurface& target, bool transformed)
{
    const D3DVIEWPORT7& viewport = device.Viewport();
    if (transformed) {
        // Pre-transformed vertices are in target pixels, cut to the viewport;
        // their z is clamped for the depth buffer, never used to clip.
        glViewport(0, 0, GLsizei(target.Width()), GLsizei(target.Height()));
        glDepthRange(0.0, 1.0);
        glEnable(GL_SCISSOR_TEST);
        // No flip of y is needed, because the target's top row is GL's row 0.
        glScissor(GLint(viewport.dwX), GLint(viewport.dwY), GLsizei(viewport.dwWidth), GLsizei(viewport.dwHeight));
        if (context.Caps().depthClamp)
            glEnable(GL_DEPTH_CLAMP);
    } else {
        glViewport(GLint(viewport.dwX), GLint(viewport.dwY), GLsizei(viewport.dwWidth), GLsizei(viewport.dwHeight));
        // Untransformed vertices get the viewport's depth range here; the other branch resets it
        // to 0..1, since those vertices carry their final depth.
        glDepthRange(viewport.dvMinZ, viewport.dvMaxZ);
        glDisable(GL_SCISSOR_TEST);
        if (context.Caps().depthClamp)
            glDisable(GL_DEPTH_CLAMP);
    }
}

void CGLStateTracker::ApplyTransforms(const CGLSurface& target, bool transformed)
{
    glMatrixMode(GL_PROJECTION);
    if (transformed) {
        const float w = float(target.Width()), h = float(target.Height());
        // Maps pixels to clip space, column by column: x' = 2x/w + 1/w - 1. On a target 640 wide,
        // x = 0 gives -1 + 1/640, which lands on window position 0.5, the centre of the first
        // pixel, and x = 639 lands on 639.5. Depth 0..1 becomes -1..1. There is no minus on y, as
        // row 0 is the top in both.
        const GLfloat pixels[16] = {2.0f / w, 0, 0, 0, 0, 2.0f / h, 0, 0, 0, 0, 2.0f, 0,
                                    1.0f / w - 1.0f, 1.0f / h - 1.0f, -1.0f, 1.0f};
        glLoadMatrixf(pixels);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        return;
    }
    // After the projection: y' = -y (top row first), z' = 2z - w (Direct3D's 0..w depth), and half a
    // pixel onwards in x and y (Direct3D's pixel centres are on integer coordinates).
    const float w = float(device.Viewport().dwWidth), h = float(device.Viewport().dwHeight);
    // 1/w is half a pixel because the -1..1 range spans the whole width: at 640 pixels, 1/640
    // times 320 is 0.5. The shift sits in the fourth column, so it is scaled by the vertex's w and
    // survives the perspective divide.
    const GLfloat toGL[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 2, 0, 1.0f / w, 1.0f / h, -1, 1};
    glLoadMatrixf(toGL);
    const D3DMATRIX projection = device.Transform(D3DTRANSFORMSTATE_PROJECTION);
    const D3DMATRIX view = device.Transform(D3DTRANSFORMSTATE_VIEW);
    const D3DMATRIX world = device.Transform(D3DTRANSFORMSTATE_WORLD);
    // Direct3D stores rows for row vectors and GL columns for column vectors, so the sixteen
    // floats lie in the same order and need no transpose. Multiplying onto toGL makes the
    // projection act first and the correction last.
    glMultMatrixf(&projection._11);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(&view._11);
    if (dirty & DirtyLights)
        ApplyLights();      // light positions are in world space: given with only the view loaded
    // Multiplied last, so it acts on the vertex first: world, then view.
    glMultMatrixf(&world._11);
}

// Gives the enabled lights consecutive GL slots in the order the device lists them, whatever their
// Direct3D index: lights 3 and 10 become GL_LIGHT0 and GL_LIGHT1. The modelview matrix must hold
// the view alone when this runs. Each enabled index needs an entry in Lights(), as at() throws
// otherwise.
void CGLStateTracker::ApplyLights()
{
    const auto& rs = device.RenderStates();
    const bool specular = rs[D3DRENDERSTATE_SPECULARENABLE] != FALSE;
    const GLfloat none[4] = {0, 0, 0, 0};
    GLenum slot = GL_LIGHT0;
    for (const auto& [index, on] : device.EnabledLights()) {
        const D3DLIGHT7& light = device.Lights().at(index);
        GLfloat position[4] = {light.dvPosition.x, light.dvPosition.y, light.dvPosition.z, 1.0f};
        if (light.dltType == D3DLIGHT_DIRECTIONAL) {
            // GL's direction points towards the light.
            position[0] = -light.dvDirection.x;
            position[1] = -light.dvDirection.y;
            position[2] = -light.dvDirection.z;
            // A w of 0 makes GL take the vector as a direction instead of a place.
            position[3] = 0.0f;
        }
        glEnable(slot);
        glLightfv(slot, GL_POSITION, position);
        glLightfv(slot, GL_DIFFUSE, ColorOf(light.dcvDiffuse));
        glLightfv(slot, GL_AMBIENT, ColorOf(light.dcvAmbient));
        glLightfv(slot, GL_SPECULAR, specular ? ColorOf(light.dcvSpecular) : none);
        // With all three factors 0, GL would divide by zero. Such a light, like a directional one,
        // gets 1, 0, 0 and does not fade with distance.
        const bool attenuated = light.dltType != D3DLIGHT_DIRECTIONAL &&
                                (light.dvAttenuation0 != 0 || light.dvAttenuation1 != 0 || light.dvAttenuation2 != 0);
        glLightf(slot, GL_CONSTANT_ATTENUATION, attenuated ? light.dvAttenuation0 : 1.0f);
        glLightf(slot, GL_LINEAR_ATTENUATION, attenuated ? light.dvAttenuation1 : 0.0f);
        glLightf(slot, GL_QUADRATIC_ATTENUATION, attenuated ? light.dvAttenuation2 : 0.0f);
        if (light.dltType == D3DLIGHT_SPOT) {
            const GLfloat direction[3] = {light.dvDirection.x, light.dvDirection.y, light.dvDirection.z};
            glLightfv(slot, GL_SPOT_DIRECTION, direction);
            // dvPhi is the whole cone in radians, GL's cutoff half of it in degrees: a phi of
            // 1.5708 gives 45. GL accepts 0 to 90 here, or exactly 180.
            glLightf(slot, GL_SPOT_CUTOFF, std::clamp(light.dvPhi * 0.5f * 57.29578f, 0.0f, 90.0f));
            glLightf(slot, GL_SPOT_EXPONENT, std::clamp(light.dvFalloff, 0.0f, 128.0f));
        } else {
            // 180 means no cone. It must be set each time, as the slot may have held a spot light
            // before.
            glLightf(slot, GL_SPOT_CUTOFF, 180.0f);
        }
        ++slot;
    }
    // Slots left from a longer list of lights would otherwise keep shining.
    for (; slot < GL_LIGHT0 + 8; ++slot)
        glDisable(slot);
}

void CGLStateTracker::ApplyLighting(bool transformed, DWORD fvf)
{
    const auto& rs = device.RenderStates();
    // Pre-transformed vertices already carry their final colours, so they are never lit.
    const bool lit = rs[D3DRENDERSTATE_LIGHTING] && !transformed;
    const bool specular = rs[D3DRENDERSTATE_SPECULARENABLE] != FALSE;
    if (specular) {
        // The colour sum adds the vertices' secondary colour when lighting is off; the separate
        // specular setting keeps lit highlights apart, so that they too are added after texturing.
        glEnable(GL_COLOR_SUM);
        glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    } else {
        glDisable(GL_COLOR_SUM);
    }
    if (!(fvf & D3DFVF_DIFFUSE))
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);  // Direct3D's colour of a vertex without one
    // GL uses the current normal when no array is given. A zero normal gets no diffuse or specular
    // light, leaving ambient and emission.
    if (!(fvf & D3DFVF_NORMAL))
        glNormal3f(0.0f, 0.0f, 0.0f);
    if (!lit) {
        glDisable(GL_LIGHTING);
        glDisable(GL_COLOR_MATERIAL);
        return;
    }
    glEnable(GL_LIGHTING);
    // While colour material is on, glMaterialfv has no effect on the tracked properties, so it
    // goes off before the material is set.
    glDisable(GL_COLOR_MATERIAL);
    GLfloat ambient[4];
    GLColorOf(rs[D3DRENDERSTATE_AMBIENT], ambient);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, rs[D3DRENDERSTATE_LOCALVIEWER] ? GL_TRUE : GL_FALSE);
    const GLfloat none[4] = {0, 0, 0, 0};
    const D3DMATERIAL7& material = device.Material();
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, ColorOf(material.diffuse));
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ColorOf(material.ambient));
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, ColorOf(material.emissive));
    // Black when specular is off, so lighting computes no highlight whatever the material says.
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular ? ColorOf(material.specular) : none);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(material.power, 0.0f, 128.0f));
    // Without a diffuse colour in the vertex, tracking would put the white set above in place of
    // the material's own colours.
    if (rs[D3DRENDERSTATE_COLORVERTEX] && (fvf & D3DFVF_DIFFUSE)) {
        const bool diffuse = rs[D3DRENDERSTATE_DIFFUSEMATERIALSOURCE] == MaterialFromColor1;
        const bool ambientToo = rs[D3DRENDERSTATE_AMBIENTMATERIALSOURCE] == MaterialFromColor1;
        if (diffuse || ambientToo) {
            // Chosen before enabling, because enabling copies the current colour at once into
            // whatever property is then selected. With only the diffuse source on colour 1,
            // GL_DIFFUSE is tracked and ambient stays the material's.
            glColorMaterial(GL_FRONT_AND_BACK, diffuse && ambientToo ? GL_AMBIENT_AND_DIFFUSE
                                               : diffuse             ? GL_DIFFUSE
                                                                     : GL_AMBIENT);
            glEnable(GL_COLOR_MATERIAL);
        }
    }
}

void CGLStateTracker::ApplyRaster()
{
    const auto& rs = device.RenderStates();
    // Any value but D3DZB_FALSE turns the test on, so D3DZB_USEW gets an ordinary depth test as
    // well.
    if (rs[D3DRENDERSTATE_ZENABLE] != D3DZB_FALSE)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    glDepthMask(rs[D3DRENDERSTATE_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    glDepthFunc(CompareOf(rs[D3DRENDERSTATE_ZFUNC]));

    if (rs[D3DRENDERSTATE_ALPHABLENDENABLE])
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
    DWORD source = rs[D3DRENDERSTATE_SRCBLEND], dest = rs[D3DRENDERSTATE_DESTBLEND];
    // These two source values stand for a pair of factors, so the destination state is ignored:
    // BOTHSRCALPHA blends as SRCALPHA with INVSRCALPHA whatever DESTBLEND holds.
    if (source == D3DBLEND_BOTHSRCALPHA) {
        source = D3DBLEND_SRCALPHA;
        dest = D3DBLEND_INVSRCALPHA;
    } else if (source == D3DBLEND_BOTHINVSRCALPHA) {
        source = D3DBLEND_INVSRCALPHA;
        dest = D3DBLEND_SRCALPHA;
    }
    glBlendFunc(BlendOf(source, false), BlendOf(dest, true));

    if (rs[D3DRENDERSTATE_ALPHATESTENABLE])
        glEnable(GL_ALPHA_TEST);
    else
        glDisable(GL_ALPHA_TEST);
    // Only the low byte of the reference counts, scaled to GL's 0..1: 128 becomes about 0.502.
    glAlphaFunc(CompareOf(rs[D3DRENDERSTATE_ALPHAFUNC]), float(rs[D3DRENDERSTATE_ALPHAREF] & 0xFF) / 255.0f);

    // The target is stored top row first, so a triangle clockwise on the screen is counter-clockwise to GL.
    glFrontFace(GL_CCW);
    if (rs[D3DRENDERSTATE_CULLMODE] == D3DCULL_NONE) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
        // Clockwise triangles are GL's front faces here, so culling CW drops the front and any
        // other culling value the back.
        glCullFace(rs[D3DRENDERSTATE_CULLMODE] == D3DCULL_CW ? GL_FRONT : GL_BACK);
    }
    if (rs[D3DRENDERSTATE_DITHERENABLE])
        glEnable(GL_DITHER);
    else
        glDisable(GL_DITHER);
    glShadeModel(rs[D3DRENDERSTATE_SHADEMODE] == D3DSHADE_FLAT ? GL_FLAT : GL_SMOOTH);
    // The pointer is optional; without the capability GL keeps its own convention, the last vertex
    // for most primitives.
    if (context.Caps().provokingVertex)
        gl.ProvokingVertex(GL_FIRST_VERTEX_CONVENTION);     // Direct3D's flat colour comes from the first vertex
    const DWORD fill = rs[D3DRENDERSTATE_FILLMODE];
    glPolygonMode(GL_FRONT_AND_BACK, fill == D3DFILL_POINT ? GL_POINT : fill == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL);

    if (rs[D3DRENDERSTATE_STENCILENABLE])
        glEnable(GL_STENCIL_TEST);
    else
        glDisable(GL_STENCIL_TEST);
    glStencilFunc(CompareOf(rs[D3DRENDERSTATE_STENCILFUNC]), GLint(rs[D3DRENDERSTATE_STENCILREF]),
                  rs[D3DRENDERSTATE_STENCILMASK]);
    glStencilMask(rs[D3DRENDERSTATE_STENCILWRITEMASK]);
    glStencilOp(StencilOpOf(rs[D3DRENDERSTATE_STENCILFAIL]), StencilOpOf(rs[D3DRENDERSTATE_STENCILZFAIL]),
                StencilOpOf(rs[D3DRENDERSTATE_STENCILPASS]));
    // None of the render states read here masks colour channels, so all four are opened again.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// Picks one of three outcomes: no fog, a factor per vertex, or fog computed from depth. It also
// sets fogFromSpecular, which SetPointers reads, so it must run before the pointers are set.
void CGLStateTracker::ApplyFog(bool transformed, DWORD fvf)
{
    const auto& rs = device.RenderStates();
    const DWORD table = rs[D3DRENDERSTATE_FOGTABLEMODE];
    // Table fog wins over vertex fog when both are set.
    const DWORD mode = table != D3DFOG_NONE ? table : rs[D3DRENDERSTATE_FOGVERTEXMODE];
    // With no fog mode at all the vertices bring their own fog factor in their specular alpha.
    fogFromSpecular = rs[D3DRENDERSTATE_FOGENABLE] && !transformed && mode == D3DFOG_NONE &&
                      (fvf & D3DFVF_SPECULAR) && gl.FogCoordPointer;
    if (!rs[D3DRENDERSTATE_FOGENABLE] || transformed || (mode == D3DFOG_NONE && !fogFromSpecular)) {
        glDisable(GL_FOG);
        return;
    }
    glEnable(GL_FOG);
    GLfloat color[4];
    GLColorOf(rs[D3DRENDERSTATE_FOGCOLOR], color);
    glFogfv(GL_FOG_COLOR, color);
    if (fogFromSpecular) {
        // Linear from 1 to 0: the factor is the coordinate itself.
        glFogi(GL_FOG_MODE, GL_LINEAR);
        // GL computes (end - c) / (end - start), here (0 - c) / (0 - 1) = c, so a coordinate of
        // 0.25 gives a factor of 0.25.
        glFogf(GL_FOG_START, 1.0f);
        glFogf(GL_FOG_END, 0.0f);
        glFogi(GL_FOG_COORD_SRC, GL_FOG_COORD);
        return;
    }
    float start = FloatOf(rs[D3DRENDERSTATE_FOGSTART]), end = FloatOf(rs[D3DRENDERSTATE_FOGEND]);
    // The offset grows with the depth so that it is not lost in float rounding: 100 gives an end
    // of about 100.001. The floor of 1 keeps it above zero when start is 0.
    if (mode == D3DFOG_LINEAR && start == end)
        end = start + std::max(std::abs(start), 1.0f) * 1.0e-5f;   // a step at that depth, not GL's 0 / 0
    glFogi(GL_FOG_MODE, mode == D3DFOG_EXP ? GL_EXP : mode == D3DFOG_EXP2 ? GL_EXP2 : GL_LINEAR);
    glFogf(GL_FOG_START, start);
    glFogf(GL_FOG_END, end);
    glFogf(GL_FOG_DENSITY, FloatOf(rs[D3DRENDERSTATE_FOGDENSITY]));
    // Has to be set back, since fog from specular alpha leaves the source on the fog coordinate.
    glFogi(GL_FOG_COORD_SRC, GL_FRAGMENT_DEPTH);
    glHint(GL_FOG_HINT, table != D3DFOG_NONE ? GL_NICEST : GL_FASTEST);   // table fog per pixel
}

// Needs the texture bound on the active unit, as glTexParameter acts on that binding. GL keeps
// these settings in the texture object, so the last values are remembered with the surface and
// only differences are sent.
void CGLStateTracker::ApplySampler(CGLSurface& texture, const std::array<DWORD, D3DTSS_COUNT>& stage)
{
    const bool mipmapped = texture.MipLevels() > 1;
    // A texture with one level drops its mip filter. A mipmapping filter without a full chain
    // makes the texture incomplete, and GL would then treat the unit as untextured.
    const DWORD minFilter = stage[D3DTSS_MINFILTER], mipFilter = mipmapped ? stage[D3DTSS_MIPFILTER] : D3DTFP_NONE;
    // Anisotropic filtering counts as linear too. Linear minification with a point mip filter, for
    // example, ends as GL_LINEAR_MIPMAP_NEAREST.
    const bool linear = minFilter != D3DTFN_POINT;
    GLint minifying = linear ? GL_LINEAR : GL_NEAREST;
    if (mipFilter == D3DTFP_POINT)
        minifying = linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    else if (mipFilter == D3DTFP_LINEAR)
        minifying = linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    const GLint magnifying = stage[D3DTSS_MAGFILTER] == D3DTFG_POINT ? GL_NEAREST : GL_LINEAR;
    const bool anisotropic = minFilter == D3DTFN_ANISOTROPIC || stage[D3DTSS_MAGFILTER] == D3DTFG_ANISOTROPIC;
    // A request for 16 on hardware that allows 8 gives 8, and 0 gives 1. The upper bound must be
    // at least 1 for std::clamp to be defined.
    const GLfloat anisotropy = anisotropic ? std::clamp(float(stage[D3DTSS_MAXANISOTROPY]), 1.0f, context.Caps().maxAnisotropy)
                                           : 1.0f;
    GLSampler& set = texture.Sampler();
    if (set.minFilter != minifying)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, set.minFilter = minifying);
    if (set.magFilter != magnifying)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, set.magFilter = magnifying);
    // Where the limit is 1 the parameter may not exist in GL, so it is not sent.
    if (set.anisotropy != anisotropy && context.Caps().maxAnisotropy > 1.0f)
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, set.anisotropy = anisotropy);
    const GLint wrapS = AddressOf(stage[D3DTSS_ADDRESSU]), wrapT = AddressOf(stage[D3DTSS_ADDRESSV]);
    if (set.wrapS != wrapS)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, set.wrapS = wrapS);
    if (set.wrapT != wrapT)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, set.wrapT = wrapT);
}

// Sets up each texture unit from its stage and counts the active ones into stageCount, which
// bounds the texture coordinate loop in SetPointers.
void CGLStateTracker::ApplyStages()
{
    const auto& rs = device.RenderStates();
    GLfloat factor[4];
    GLColorOf(rs[D3DRENDERSTATE_TEXTUREFACTOR], factor);
    bool ended = false;
    stageCount = 0;
    for (GLint unit = 0; unit < units; ++unit) {
        const auto& stage = device.StageStates(DWORD(unit));
        gl.ActiveTexture(GL_TEXTURE0 + unit);
        // Once a stage is disabled, all after it are off, whatever they hold: MODULATE, DISABLE,
        // MODULATE leaves one active stage. The loop still visits the rest to switch their
        // texturing off.
        ended = ended || stage[D3DTSS_COLOROP] == D3DTOP_DISABLE;
        if (ended) {
            glDisable(GL_TEXTURE_2D);
            continue;
        }
        ++stageCount;
        glEnable(GL_TEXTURE_2D);
        // The cast relies on every texture given to the device being a surface of this backend.
        auto texture = static_cast<CGLSurface*>(device.StageTexture(DWORD(unit)));
        if (texture) {
            texture->BindTexture();
            ApplySampler(*texture, stage);
        } else {
            // GL skips the combiner of a unit that has no complete texture enabled. The white
            // texture keeps the stage working, while ArgOf sends its texture arguments to the
            // diffuse colour.
            glBindTexture(GL_TEXTURE_2D, context.WhiteTexture());
        }
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, factor);
        SetCombiner(stage[D3DTSS_COLOROP], stage[D3DTSS_COLORARG1], stage[D3DTSS_COLORARG2], false, texture);
        SetCombiner(stage[D3DTSS_ALPHAOP], stage[D3DTSS_ALPHAARG1], stage[D3DTSS_ALPHAARG2], true, texture);
    }
    gl.ActiveTexture(GL_TEXTURE0);
}

// Points GL at the vertices of the next draw. With a buffer, base and fog are offsets into it;
// with buffer 0 they are addresses in memory. The fog array holds one float per vertex, tightly
// packed, and is read only when fogFromSpecular is set.
void CGLStateTracker::SetPointers(DWORD fvf, GLuint buffer, const BYTE* base, GLuint fogBuffer, const GLfloat* fog)
{
    const DxVertexLayout layout = DxLayoutOf(fvf);
    const GLsizei stride = GLsizei(layout.stride);
    // Each pointer call records the buffer bound at that moment, so the binding can move on to the
    // fog buffer and then to 0 without disturbing the arrays already set.
    gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
    glVertexPointer(3, GL_FLOAT, stride, base);
    DWORD wanted = 0;
    if (fvf & D3DFVF_NORMAL) {
        glNormalPointer(GL_FLOAT, stride, base + layout.normal);
        wanted |= ArrayNormal;
    }
    if (fvf & D3DFVF_DIFFUSE) {
        // A D3DCOLOR is 0xAARRGGBB, which lies in little-endian memory as blue, green, red, alpha;
        // GL_BGRA reads it in that order.
        glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, stride, base + layout.diffuse);
        wanted |= ArrayColor;
    }
    if (fvf & D3DFVF_SPECULAR) {
        gl.SecondaryColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, stride, base + layout.specular);
        wanted |= ArraySpecular;
    }
    const DWORD sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    for (DWORD unit = 0; unit < stageCount; ++unit) {
        // The low half is the coordinate set; the high half holds flags for generated coordinates
        // and must not reach the index.
        const DWORD set = device.StageStates(unit)[D3DTSS_TEXCOORDINDEX] & 0xFFFF;
        // A set the vertex does not have would be read from beyond it. The array stays off
        // instead, and the unit uses its current coordinate.
        if (set >= sets)
            continue;
        gl.ClientActiveTexture(GL_TEXTURE0 + unit);
        // Every set is taken as two floats, 8 bytes, so set 2 starts 16 bytes after the first.
        glTexCoordPointer(2, GL_FLOAT, stride, base + layout.texture + 8 * set);
        wanted |= ArrayTexture0 << unit;
    }
    if (fogFromSpecular) {
        gl.BindBuffer(GL_ARRAY_BUFFER, fogBuffer);
        gl.FogCoordPointer(GL_FLOAT, 0, fog);
        wanted |= ArrayFog;
    }
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);

    if (clientArrays == ~0u) {
        // The position array has no bit in the mask, since every draw needs it; it is switched on
        // here and left on.
        glEnableClientState(GL_VERTEX_ARRAY);
        clientArrays = ~wanted;     // every array differs: each is switched below
    }
    // Only the differing bits are switched. From normal and colour (3) to colour and texture 0
    // (18) the difference is 17: normals go off, texture 0 goes on, colour is left alone.
    const DWORD changed = clientArrays ^ wanted;
    if (changed) {
        auto toggle = [&](DWORD bit, GLenum array) {
            if (!(changed & bit))
                return;
            if (wanted & bit)
                glEnableClientState(array);
            else
                glDisableClientState(array);
        };
        toggle(ArrayNormal, GL_NORMAL_ARRAY);
        toggle(ArrayColor, GL_COLOR_ARRAY);
        toggle(ArraySpecular, GL_SECONDARY_COLOR_ARRAY);
        toggle(ArrayFog, GL_FOG_COORD_ARRAY);
        // Covers all units, not just the active stages, so that coordinate arrays of stages no
        // longer in use are switched off too.
        for (GLint unit = 0; unit < units; ++unit) {
            if (!(changed & (ArrayTexture0 << unit)))
                continue;
            // The texture coordinate array is switched per client unit, so the unit must be
            // selected first.
            gl.ClientActiveTexture(GL_TEXTURE0 + unit);
            toggle(ArrayTexture0 << unit, GL_TEXTURE_COORD_ARRAY);
        }
        clientArrays = wanted;
    }
}
