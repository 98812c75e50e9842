#pragma once
// "TextLayer": one line of text, one quad per byte, each showing a cell of a
// 16 x 16 glyph-grid picture (cell k holds the character 33 + k). The line
// stands in a fixed perspective view of its own, moves in from the Start set
// while the envelope rises and out to the End set while it falls. "Effect"
// picks the routine: steady, shaking or a typewriter with a typing sample;
// with a "BlurryMap" the steady and shaking ones cross-fade from blurred
// glyphs into sharp ones instead.
#include "Foundation/Math.h"
#include "Foundation/SoundSample.h"
#include "Foundation/Types.h"
#include "Render/DeviceOwner.h"
#include "Script/Layer.h"

#include <string>
#include <vector>

class CTextLayer : public CEnvelopeLayer {
public:
    using Routine = void (CTextLayer::*)(const std::string& text, u32 color);

                    CTextLayer(CRenderDevice* device, const LayerOperations* childOperations);
                    ~CTextLayer() override;

    void            Init() override;
    void            Release() override;

    // The routines; color carries the intensity in its alpha byte (0 when lit).
    void            RenderPlain(const std::string& text, u32 color);
    void            RenderShake(const std::string& text, u32 color);
    void            RenderBlurred(const std::string& text, u32 color);
    void            RenderTypewriter(const std::string& text, u32 color);

    Routine         GetRoutine() const { return EffectRoutine; }

private:
    void            BeginRender();
    void            EndRender();
    void            PhaseRender() override;
    void            PickRoutine();
    void            LoadSample();

    // The line's first quad for this frame: the Start or End set by the
    // intensity's direction, centred when asked, pen before the first byte.
    void            BuildBaseQuad(Vertex quad[4], const std::string& text, u32 color) const;
    // One byte: the pen advances; anything but a space or a line feed is drawn.
    void            GlyphStep(Vertex quad[4], char c);
    void            GlyphPass(Vertex quad[4], const std::string& text);
    void            SetCell(Vertex quad[4], i32 cell) const;
    f32             Step() const { return Tracking + XScale; }

    Routine         EffectRoutine = &CTextLayer::RenderPlain;
    Vertex          quad[4];                     // the template every routine copies
    CTextureOwner   fontTexture;
    CTextureOwner   blurTexture;                 // only when Init saw a BlurryMap
    std::string     BlurryMap;
    std::string     AlphaBlurMap;
    std::string     AlphaTexture;
    std::string     Texture;
    std::string     Text;
    f32             XOffset = 0.0f;
    f32             YOffset = 0.0f;
    f32             ZOffset = 0.0f;
    f32             XOffsetStart = 0.0f;
    f32             YOffsetStart = 0.0f;
    f32             ZOffsetStart = 0.0f;
    f32             XOffsetEnd = 0.0f;
    f32             YOffsetEnd = 0.0f;
    f32             ZOffsetEnd = 0.0f;
    f32             XScaleStart = 0.0f;
    f32             YScaleStart = 0.0f;
    f32             XScaleEnd = 0.0f;
    f32             YScaleEnd = 0.0f;
    f32             XScale = 1.0f;               // glyph half width and pen advance
    f32             YScale = 1.0f;               // glyph half height
    f32             cellHeight = 32.0f;          // texels of a 512-texel picture
    f32             cellWidth = 32.0f;
    f32             Tracking = 0.0f;             // extra advance per byte
    i32             gridColumns = 16;
    i32             Effect = 0;
    i32             AlphaType = 0;
    f32             previousIntensity = 0.0f;    // of the last frame drawn: tells falling
    u8              Center = 1;
    std::vector<u8> soundData;                   // the whole File; the sample plays from it
    CSoundSample    sample;                      // after soundData: freed before it
    u32             channel = 0;
    bool            soundStarted = false;
    u8              Loop = 1;
    std::string     File;
};
