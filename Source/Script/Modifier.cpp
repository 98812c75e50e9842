/*
 * Runs a modifier's clock, window and envelope around the drawing of a model. The owner calls
 * BeforeDrawIfActive and AfterDrawIfActive, and each checks the window and refreshes the local
 * time before calling the virtual hook. In an envelope modifier that hook turns the local time
 * into an intensity and a phase, then calls the matching phase method. Init must come first, as it
 * starts the clock and fixes the phase ends.
 */
#include "Script/Modifier.h"

#include "Foundation/Log.h"
#include "Foundation/Random.h"
#include "Foundation/TextUtils.h"

#include <cstdio>

namespace {

constexpr u32 START_TIME_ID = 10200;
constexpr u32 LIFE_TIME_ID = 10201;

bool FloatFromText(const std::string& text, f32& field)
{
    // Starts from the current value, so "abc" changes nothing, while "2.5 sec" stores 2.5; the
    // result is true in both cases.
    float value = field;
    if (std::sscanf(text.c_str(), "%f", &value) == 1)
        field = value;
    return true;
}

} // namespace

CModifier::CModifier(CRenderDevice* device, CMDLScene* model)
    : startTime(f32(GetTime())),      // kinds whose Init skips the base body still count from here
      device(device),
      model(model)
{
    // The callbacks capture this, so the modifier must stay at its address for as long as they can
    // be called.
    RegisterParameter(START_TIME_ID, [this] { return StartTimeToText(); },
                      [this](const std::string& text) { return StartTimeFromText(text); }, "StartTime");
    RegisterParameter(LIFE_TIME_ID, [this] { return LifeTimeToText(); },
                      [this](const std::string& text) { return LifeTimeFromText(text); }, "LifeTime");
}

CModifier::~CModifier()
{
    Log("Destroying Modifier [%s]", name.c_str());
}

void CModifier::Init()
{
    // The name is made here and not in the constructor because GetTypeName is pure virtual there.
    // It is assigned directly, not through SetName, so automatic deletion stays on.
    if (name.empty()) {
        char text[LOG_TEXT_SIZE];
        std::snprintf(text, sizeof(text), "%s [%X]", GetTypeName(), unsigned(Rand()));
        name = text;
    }
    startTime = f32(GetTime());
    localTime = 0.0f;
}

void CModifier::Release()
{
}

void CModifier::SetStartTime(f32 t)
{
    startTime = StartTimeFor(t);
}

void CModifier::BeforeDraw()
{
}

void CModifier::BeforeDrawIfActive()
{
    if (EnterWindow(startTime, StartTime, LifeTime, localTime))
        BeforeDraw();
}

void CModifier::AfterDrawIfActive()
{
    if (EnterWindow(startTime, StartTime, LifeTime, localTime))
        AfterDraw();
}

void CModifier::AfterDrawSecondPass()
{
    // The modifier that asked for the pass has already drawn; the others run their AfterDraw
    // again, still subject to their window.
    if (!secondPass)
        AfterDrawIfActive();
}

bool CModifier::IsAlive()
{
    return !IsWindowLeft(startTime, StartTime, LifeTime, localTime);
}

void CModifier::SetName(const std::string& newName)
{
    name = newName;
    autoDelete = 0;
}

std::string CModifier::StartTimeToText()
{
    return FloatToText(StartTime);
}

bool CModifier::StartTimeFromText(const std::string& text)
{
    return FloatFromText(text, StartTime);
}

std::string CModifier::LifeTimeToText()
{
    return FloatToText(LifeTime);
}

bool CModifier::LifeTimeFromText(const std::string& text)
{
    return FloatFromText(text, LifeTime);
}

CEnvelopeModifier::CEnvelopeModifier(CRenderDevice* device, CMDLScene* model)
    : CModifier(device, model)
{
    AddFloatParameter("RisingTime", &RisingTime);
    AddFloatParameter("FallingTime", &FallingTime);
    AddFloatParameter("StableTime", &StableTime);
}

CEnvelopeModifier::~CEnvelopeModifier() = default;

void CEnvelopeModifier::Init()
{
    CModifier::Init();
    envelope = ComputeEnvelope(RisingTime, StableTime, FallingTime);
    // Overrides a LifeTime read from the script. Setting LifeTime after Init moves the end of the
    // window but not the phase ends.
    LifeTime = envelope.fallEnd;
}

void CEnvelopeModifier::Release()
{
}

EnvelopePhase CEnvelopeModifier::UpdateIntensity()
{
    // Stores the intensity as well as returning the phase, so the hooks can read envelopeIntensity
    // for the current local time.
    return EnvelopeAt(envelope, localTime, envelopeIntensity);
}

void CEnvelopeModifier::AfterDraw()
{
    switch (UpdateIntensity()) {
    case EnvelopePhase::Rising:  AfterRising(); break;
    case EnvelopePhase::Stable:  AfterStable(); break;
    case EnvelopePhase::Falling: AfterFalling(); break;
    }
}

void CEnvelopeModifier::BeforeDraw()
{
    switch (UpdateIntensity()) {
    case EnvelopePhase::Rising:  BeforeRising(); break;
    case EnvelopePhase::Stable:  BeforeStable(); break;
    case EnvelopePhase::Falling: BeforeFalling(); break;
    }
}

// Empty defaults let a kind override only the phases and sides of the draw it needs.
void CEnvelopeModifier::AfterRising() {}
void CEnvelopeModifier::AfterFalling() {}
void CEnvelopeModifier::AfterStable() {}
void CEnvelopeModifier::BeforeRising() {}
void CEnvelopeModifier::BeforeFalling() {}
void CEnvelopeModifier::BeforeStable() {}
