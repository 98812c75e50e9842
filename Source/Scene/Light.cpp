/*
 * Sets a light's role flags from its name and fades its halo linearly in engine time. StartFade
 * fixes the starting value and time, and UpdateFade recomputes the value from those, so the fade
 * does not depend on the frame rate.
 */
#include "Scene/Light.h"

#include "Foundation/TimeBase.h"

#include <utility>

namespace {

u8 Contains(const std::string& text, const char* word)
{
    return text.find(word) != std::string::npos ? 1 : 0;
}

}  // namespace

CLight::CLight() : fadeStartTime(f32(GetTime())) {}

CLight::~CLight() = default;

void CLight::SetName(std::string text)
{
    CNamedObject::SetName(std::move(text));
    const std::string lower = LowerCaseName(name);
    halo = Contains(lower, LIGHT_HALO_WORD);
    dyna = Contains(lower, LIGHT_DYNA_WORD);
    particleSource = Contains(lower, LIGHT_SOURCE_WORD);
    particleDestination = Contains(lower, LIGHT_DESTINATION_WORD);
}

void CLight::StartFade(f32 time)
{
    fadeStartValue = fadeValue;
    fadeStartTime = time;
}

void CLight::UpdateFade()
{
    const f32 dt = f32(GetTime()) - fadeStartTime;
    // At the default speed of 9, a rise from 0 reaches 0.45 after 0.05 seconds.
    f32 v = fadeTarget == 1 ? fadeStartValue + dt * fadeSpeed : fadeStartValue - dt * fadeSpeed;
    if (v > 1.0f)
        v = 1.0f;
    if (double(v) < 0.000001)
        v = 0.0f;
    fadeValue = v;
}

bool CLight::IsFadeVisible() const
{
    return fadeValue > 0.000001f;
}
