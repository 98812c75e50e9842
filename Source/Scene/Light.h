#pragma once
// A light of a scene. Words in its lower-cased name make it a halo, a dynamic
// device light, or a particle source or destination; a halo fades in and out
// on the engine clock as its point becomes visible or hidden.
#include "Foundation/Types.h"
#include "Scene/SceneNode.h"

#include <string>

class CTexture;

class CLight : public CSceneNode {
public:
                    CLight();
                    ~CLight() override;

    void            SetName(std::string name) override;   // keeps the name, sets the four flags
    void            StartFade(f32 time);
    void            UpdateFade();                           // fadeValue from the engine clock
    bool            IsFadeVisible() const;                  // fadeValue > 0.000001

    f32             size = 0;            // device range is size x 800; halos scale by it
    f32             color[3] = {};       // red, green, blue in 0..1
    u8              halo = 0;            // "halo"
    u8              dyna = 0;            // "dyna": a dynamic device light
    u8              particleSource = 0;       // "particlegensrc"
    u8              particleDestination = 0;  // "particlegendest"
    CTexture*       haloTexture = nullptr;    // the scene's; the light never releases it
    u8              fadeTarget = 0;      // 1 while the halo point was visible at the last pass
    f32             fadeValue = 0;       // 0..1
    f32             fadeSpeed = 9;       // per second
    f32             fadeStartValue = 0;
    f32             fadeStartTime;       // engine seconds of the last restart of the fade
};

// The flag words of light names, looked for in the lower-cased name.
inline constexpr const char* LIGHT_HALO_WORD = "halo";
inline constexpr const char* LIGHT_DYNA_WORD = "dyna";
inline constexpr const char* LIGHT_SOURCE_WORD = "particlegensrc";
inline constexpr const char* LIGHT_DESTINATION_WORD = "particlegendest";
