/*
 * Keeps a layer's clock and draws the layer only while its time window is open. RenderIfActive
 * refreshes the local time and then calls Render, which in an envelope layer picks one of three
 * phase renders. Init must run before the first envelope render, because it computes the phase
 * ends.
 */
#include "Script/Layer.h"

#include "Foundation/Log.h"

CLayer::CLayer(CRenderDevice* device, const LayerOperations* childOperations)
    : startTime(f32(GetTime())),
      device(device),
      childOperations(childOperations)
{
    AddFloatParameter("StartTime", &StartTime);
    AddFloatParameter("LifeTime", &LifeTime);
}

CLayer::~CLayer()
{
    Log("Destroying Layer [%s]", name.c_str());
}

void CLayer::Init()
{
    // Time between construction and Init does not count: built at 12 s and initialised at 15 s
    // with a StartTime of 2, the window opens at 17 s, not 14 s.
    startTime = f32(GetTime());
}

void CLayer::Release()
{
}

void CLayer::ProcessChildOperations(const LayerOperations*)
{
}

void CLayer::SetStartTime(f32 t)
{
    startTime = StartTimeFor(t);
}

void CLayer::RenderIfActive()
{
    if (EnterWindow(startTime, StartTime, LifeTime, localTime))
        Render();
}

bool CLayer::IsAlive()
{
    return !IsWindowLeft(startTime, StartTime, LifeTime, localTime);
}

void CLayer::SetName(const std::string& newName)
{
    name = newName;
    autoDelete = 0;
}

CEnvelopeLayer::CEnvelopeLayer(CRenderDevice* device, const LayerOperations* childOperations)
    : CLayer(device, childOperations)
{
    AddFloatParameter("RisingTime", &RisingTime);
    AddFloatParameter("FallingTime", &FallingTime);
    AddFloatParameter("StableTime", &StableTime);
}

CEnvelopeLayer::~CEnvelopeLayer() = default;

void CEnvelopeLayer::Init()
{
    CLayer::Init();
    envelope = ComputeEnvelope(RisingTime, StableTime, FallingTime);
    // Replaces any LifeTime set as a parameter, so the window closes when the fall ends.
    LifeTime = envelope.fallEnd;
}

void CEnvelopeLayer::Render()
{
    switch (EnvelopeAt(envelope, localTime, envelopeIntensity)) {
    case EnvelopePhase::Rising:
        RenderRising();
        break;
    case EnvelopePhase::Stable:
        RenderStable();
        break;
    case EnvelopePhase::Falling:
        RenderFalling();
        break;
    }
}

void CEnvelopeLayer::RenderRising()
{
    PhaseRender();
}

void CEnvelopeLayer::RenderFalling()
{
    PhaseRender();
}

void CEnvelopeLayer::RenderStable()
{
    PhaseRender();
}

void CEnvelopeLayer::PhaseRender()
{
}
