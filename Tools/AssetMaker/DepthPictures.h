#pragma once
// The pictures of the show's depths: the levels of an endless zoom, each the
// centre of the one before at twice the size, and the water text's bed and
// environment map.
#include "AssetMaker/Image.h"

#include <string>

// Level k of one picture that goes on at every scale: it shows the square
// of half side 2^-k around the centre, so level k + 1 is level k's centre
// half at twice the size. Rings of petals turn in a spiral, three an octave,
// their colours drifting from the first palette to the second and back every
// six octaves.
CImage MakeZoomLevel(u32 size, u32 level, const std::string& palette, const std::string& depthPalette);

// The bed seen through the water: a plasma of the palette, dimmed so the
// environment map added over it has room.
CImage MakeWaterBed(u32 size, const std::string& palette, u32 seed, f32 level);

// Dark, with soft lights that tile seamlessly (the water shifts its
// coordinates past the edges).
CImage MakeEnvironmentMap(u32 size, const std::string& palette, u32 seed, u32 lights);
