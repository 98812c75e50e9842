#pragma once
// "InfiniteZoom": an endless zoom into a list of pictures, each continuing the
// one before at half its size. Init stacks one quad per picture, each half
// the one before and set slightly further back; every frame all of them grow
// by one factor that rises with time, and only a window of four ("Effect" 0)
// or three (1) consecutive quads is drawn, moving one picture deeper whenever
// its outermost quad has grown beyond the view. The rising and falling
// renders set the window before the routine runs.
#include "Effects/Common/Quad.h"
#include "Render/DeviceOwner.h"
#include "Script/Layer.h"

#include <array>
#include <string>
#include <vector>

class CInfiniteZoom : public CEnvelopeLayer {
public:
                    CInfiniteZoom(CRenderDevice* device, const LayerOperations* childOperations);
                    ~CInfiniteZoom() override;

    void            Init() override;
    void            Release() override;
    // Rising holds the window at the first picture and times the zoom from
    // now; falling pins the window at the deepest; both then draw as stable.
    void            RenderRising() override;
    void            RenderFalling() override;

    static constexpr f32 WINDOW_EDGE = 26.0f;    // the outermost quad's half side that moves the window
    static constexpr f32 MAX_GROWTH = 1.0e20f;   // keeps a long zoom's corners finite

private:
    using Routine = void (CInfiniteZoom::*)();
    using Quad = std::array<Vertex, 4>;

    void            PhaseRender() override;
    void            BeginRender();
    void            EndRender();
    void            OnEffectChanged();
    void            SetZoomCamera(f32 fov);
    void            Grow(f32 factor);
    void            MoveWindow(i32 size);
    void            DrawQuad(i32 picture);
    void            DrawOpeningDissolve();

    void            RenderZoom();
    void            RenderSpinZoom();

    Routine         EffectRoutine = &CInfiniteZoom::RenderZoom;
    Vertex          quad[4];                     // corners +-10, placement baked in by Init
    std::vector<Quad> workingQuads;              // per picture, this frame's quad
    std::vector<Quad> nestedQuads;               // per picture, its quad at growth 1
    std::vector<CTextureOwner> textures;         // one per picture
    i32             pictureCount = 0;
    i32             Effect = 0;                  // at Init it also picks the nesting
    std::vector<std::string> alphaNames;
    std::vector<std::string> pictureNames;
    std::string     AlphaTexture;                // comma-separated, one per picture
    std::string     Texture;                     // comma-separated, outermost first
    PicturePlacement placement;                  // scale and offset baked in; the rest stored only
    f32             SpeedAnim = 1.0f;
    f32             zoomStart = 0.0f;            // local time the zoom is timed from
    i32             AlphaType = 0;
    i32             firstVisible = 0;            // first picture of the drawn window
    f32             Rotate = 0.0f;
    f32             Scintille = 0.0f;            // flicker of the material, routine 1 lit
};
