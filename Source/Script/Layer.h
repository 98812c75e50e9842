#pragma once
// The base of every layer: its instance name, its clock and the time window
// in which it draws ("StartTime", "LifeTime"), and whether the part may
// delete it once the window has passed. CEnvelopeLayer adds the rising,
// stable and falling phases with an intensity from 0 to 1 and back.
//
// A kind derives from CEnvelopeLayer when it fades in and out, else from
// CLayer, and registers with one TLayerRegistration line (LayerFactory.h).
// What it must call of its base:
//   constructor  the base constructor (its parameters are declared first),
//                then its own parameters with their defaults; no device object;
//   Init         the base Init first (CEnvelopeLayer::Init: the clock starts,
//                the phase ends are fixed), then its device objects;
//   Release      CLayer::Release first, then its device objects go back;
//   destructor   touches no device object (owners give back what is left).
// An envelope kind whose three phase renders are one procedure overrides
// PhaseRender only.
#include "Foundation/Types.h"
#include "Script/ParameterHolder.h"
#include "Script/ScriptRecords.h"
#include "Script/TimeWindow.h"

#include <string>
#include <vector>

class CRenderDevice;

// The operations nested in a CREATE or UPDATE. They belong to the time block:
// a layer may read them only during the call that hands them over.
using LayerOperations = std::vector<LayerOperation>;

class CLayer : public CParameterHolder {
public:
                    CLayer(CRenderDevice* device, const LayerOperations* childOperations);
                    ~CLayer() override;          // logs "Destroying Layer [%s]"

    // Every kind's Init calls this body first: the clock starts now.
    virtual void    Init() = 0;
    // Frees what Init made; every kind's Release calls this (empty) body.
    virtual void    Release() = 0;
    virtual void    ProcessChildOperations(const LayerOperations* operations);
    // Exactly -1.0 means now; any other value is an engine time.
    virtual void    SetStartTime(f32 t);
    // One frame; reached only through RenderIfActive, with the local time set.
    virtual void    Render() = 0;

    void            RenderIfActive();
    bool            IsAlive();                   // false once the window has closed
    void            SetName(const std::string& name);   // and no automatic deletion

    const std::string& GetName() const { return name; }
    u8              GetAutoDelete() const { return autoDelete; }
    f32             GetClockStart() const { return startTime; }   // engine seconds
    f32             GetWindowStart() const { return StartTime; }
    f32             GetLifeTime() const { return LifeTime; }

protected:
    f32             StartTime = 0.0f;            // window opens this long after the start time
    f32             localTime = 0.0f;            // inside the window: seconds since it opened
    f32             startTime = 0.0f;            // engine time at which the clock started
    f32             LifeTime = -1.0f;            // window length; exactly -1.0: no end
    CRenderDevice*  device = nullptr;            // not owned
    const LayerOperations* childOperations = nullptr;   // only valid during construction
    std::string     name;
    u8              autoDelete = 1;
};

class CEnvelopeLayer : public CLayer {
public:
                    CEnvelopeLayer(CRenderDevice* device, const LayerOperations* childOperations);
                    ~CEnvelopeLayer() override;

    // The phase ends are fixed here: LifeTime becomes the envelope's length,
    // and later changes of the three times do not move them.
    void            Init() override;
    void            Render() override;
    // Each of the three runs PhaseRender unless the kind overrides it.
    virtual void    RenderRising();
    virtual void    RenderFalling();
    virtual void    RenderStable();
    // The drawing of every phase; the base draws nothing.
    virtual void    PhaseRender();

protected:
    Envelope        envelope;                    // phase ends and factors
    f32             envelopeIntensity = 0.0f;    // 0..1, set before each phase render
    f32             RisingTime = 0.0f;
    f32             FallingTime = 0.0f;
    f32             StableTime = 0.0f;
};
