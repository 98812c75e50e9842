#pragma once
// The base of every MDL modifier: an effect that a model layer runs before and
// after it draws its model. It has a layer's name, clock, time window and
// automatic deletion, and can ask its owner for a second after-draw pass.
// CEnvelopeModifier adds the envelope of CEnvelopeLayer.
//
// A kind derives from CEnvelopeModifier when it fades in and out, else from
// CModifier; its constructor takes (device, model) as the base does, and it
// registers with one TModifierRegistration line (ModifiersFactory.h). What it
// must call of its base:
//   constructor  the base constructor (its parameters are declared first),
//                then its own parameters with their defaults; no device object;
//   Init         the base Init first (the default name, the clock starts; for
//                CEnvelopeModifier also the phase ends), then its device objects;
//   Release      the base Release first, then its device objects go back;
//   destructor   touches no device object (owners give back what is left).
// A CEnvelopeModifier kind overrides the After and Before phase hooks, not
// AfterDraw or BeforeDraw, which pick the hook by the envelope.
#include "Foundation/Types.h"
#include "Script/ParameterHolder.h"
#include "Script/TimeWindow.h"

#include <string>

class CRenderDevice;
class CMDLScene;

class CModifier : public CParameterHolder {
public:
                    CModifier(CRenderDevice* device, CMDLScene* model);
                    ~CModifier() override;       // logs "Destroying Modifier [%s]"

    // Base body: an unnamed modifier takes "<type> [<hex random>]"; the
    // clock starts now. Kinds that skip it keep the clock of construction.
    virtual void    Init() = 0;
    virtual void    Release() = 0;               // the base body does nothing
    virtual const char* GetTypeName() = 0;       // the script type name
    virtual void    SetStartTime(f32 t);         // exactly -1.0 means now
    virtual void    AfterDraw() = 0;             // after the model is drawn
    virtual void    BeforeDraw();

    void            BeforeDrawIfActive();
    void            AfterDrawIfActive();
    void            AfterDrawSecondPass();       // skipped by the modifier that asked for it
    u8              NeedsSecondPass() const { return secondPass; }
    bool            IsAlive();
    void            SetName(const std::string& name);   // and no automatic deletion

    // "StartTime" and "LifeTime" as text: "%.2f" out, "%f" in; a text
    // without a number leaves the value as it was.
    std::string     StartTimeToText();
    bool            StartTimeFromText(const std::string& text);
    std::string     LifeTimeToText();
    bool            LifeTimeFromText(const std::string& text);

    const std::string& GetName() const { return name; }
    u8              GetAutoDelete() const { return autoDelete; }
    f32             GetClockStart() const { return startTime; }   // engine seconds
    f32             GetWindowStart() const { return StartTime; }
    f32             GetLifeTime() const { return LifeTime; }

protected:
    f32             StartTime = 0.0f;
    f32             localTime = 0.0f;
    f32             startTime = 0.0f;            // engine time at which the clock started
    f32             LifeTime = -1.0f;            // exactly -1.0: no end
    CRenderDevice*  device = nullptr;            // not owned
    CMDLScene*      model = nullptr;             // owned by the model layer
    std::string     name;
    u8              secondPass = 0;              // set by a kind in its AfterDraw; never cleared here
    u8              autoDelete = 1;
};

class CEnvelopeModifier : public CModifier {
public:
                    CEnvelopeModifier(CRenderDevice* device, CMDLScene* model);
                    ~CEnvelopeModifier() override;

    void            Init() override;             // base Init, then the envelope
    void            Release() override;
    void            AfterDraw() override;
    void            BeforeDraw() override;
    virtual void    AfterRising();
    virtual void    AfterFalling();
    virtual void    AfterStable();
    virtual void    BeforeRising();
    virtual void    BeforeFalling();
    virtual void    BeforeStable();

protected:
    EnvelopePhase   UpdateIntensity();

    Envelope        envelope;
    f32             envelopeIntensity = 0.0f;
    f32             RisingTime = 0.0f;
    f32             FallingTime = 0.0f;
    f32             StableTime = 0.0f;
};
