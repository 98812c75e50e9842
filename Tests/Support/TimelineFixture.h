#pragma once
// The timeline on a recording device and a recording audio table, under the
// fixed-step clock at 8 frames a second, with probe layer kinds that write
// what is done to them into one event list.
#include "Foundation/TimeBase.h"
#include "Render/Texture.h"
#include "Script/Demo.h"
#include "Script/Layer.h"
#include "Script/LayerFactory.h"
#include "Script/Part.h"
#include "Support/RecordingAudio.h"
#include "Support/RecordingFont.h"
#include "Support/RecordingRenderDevice.h"
#include "Support/ScriptFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

// Shared by all probes, whichever layer they belong to, so the order of events between layers is
// kept. SetUp empties it for each test.
inline std::vector<std::string> g_timelineEvents;

// Default stream formatting drops trailing zeros: 0.125 gives "0.125" and 1.0 gives "1". Expected
// strings must be written that way.
inline std::string TimeText(double value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

// "Probe": a plain layer. Its "Tag" names it in the events.
class CProbeLayer : public CLayer {
public:
    CProbeLayer(CRenderDevice* device, const LayerOperations* children) : CLayer(device, children)
    {
        AddStringParameter("Tag", &tag);
        // The tag is still empty at this point, so this event carries no name.
        g_timelineEvents.push_back("construct");
    }
    ~CProbeLayer() override { g_timelineEvents.push_back("delete " + tag); }

    void Init() override
    {
        CLayer::Init();
        g_timelineEvents.push_back("init " + tag);
    }
    void Release() override
    {
        CLayer::Release();
        g_timelineEvents.push_back("release " + tag);
    }
    // Does not pass the operations on to CLayer; it only records how many there are, with a null
    // list counted as 0. Two operations on tag A give "children A 2".
    void ProcessChildOperations(const LayerOperations* operations) override
    {
        g_timelineEvents.push_back("children " + tag + " " + std::to_string(operations ? operations->size() : 0));
    }
    void Render() override { g_timelineEvents.push_back("render " + tag + " " + TimeText(localTime)); }

    f32         GetStartTime() const { return startTime; }
    f32         GetLocalTime() const { return localTime; }

    std::string tag;
};

// "EnvelopeProbe": an envelope layer recording each phase render with its intensity.
class CEnvelopeProbe : public CEnvelopeLayer {
public:
    CEnvelopeProbe(CRenderDevice* device, const LayerOperations* children) : CEnvelopeLayer(device, children)
    {
        AddStringParameter("Tag", &tag);
    }
    ~CEnvelopeProbe() override { g_timelineEvents.push_back("delete " + tag); }

    // Calls CLayer directly, going past CEnvelopeLayer, and records no event, unlike CProbeLayer.
    void Release() override { CLayer::Release(); }
    void RenderRising() override { Record("rising"); }
    void RenderStable() override { Record("stable"); }
    void RenderFalling() override { Record("falling"); }

    // Gives phase, tag and intensity, for example "rising A 0.5".
    void Record(const char* phase)
    {
        g_timelineEvents.push_back(std::string(phase) + " " + tag + " " + TimeText(envelopeIntensity));
    }

    std::string tag;
};

// A texture whose picture is always in the device's cache, so loading it reads no file.
class CCachedTexture : public CTexture {
public:
    // Keeps the device under its recording type as well, because LoadTexture needs Record.
    explicit CCachedTexture(CRecordingRenderDevice* device) : CTexture(device), recorder(device) {}

    u8    CreateRenderTarget(u32, const char*, u8) override { return 1; }
    void* Lock(u32) override { return nullptr; }
    void  Unlock() override {}
    void  LoadTexture(u8**, u32**) override { recorder->Record("LoadTexture(" + name + ")"); }
    // Reports every name as cached.
    u8    FindCached(std::string) override { return 1; }
    void  DitherToDevice(u8**, u8) override {}

private:
    CRecordingRenderDevice* recorder;
};

class TimelineTest : public ScriptFileTest {
protected:
    static constexpr u32 FONT_HEIGHT = 12;

    void SetUp() override
    {
        ScriptFileTest::SetUp();
        g_timelineEvents.clear();
        // One frame is 0.125 s, which binary floating point holds exactly, so times print without
        // rounding noise.
        SetFixedStep(1, 8.0f);
        SetFrame(0);
        mode.width = 640;
        mode.height = 480;
        device.selectedMode = &mode;
        // The make hooks return objects from plain new, and the matching free hooks delete them.
        device.makeFont = [this](const char*) -> CFont* { return new CRecordingFont(&device, FONT_HEIGHT); };
        device.freeFont = [](CFont* font) { delete font; };
        device.makeTexture = [this]() -> CTexture* { return new CCachedTexture(&device); };
        device.freeTexture = [](CTexture* texture) { delete texture; };
        // Register names no factory, so the fixture's own is installed before the probe kinds are
        // registered.
        CLayerFactory::UseForTest(&layers);
        CLayerFactory::Register("Probe", std::make_unique<TLayerCreator<CProbeLayer>>());
        CLayerFactory::Register("EnvelopeProbe", std::make_unique<TLayerCreator<CEnvelopeProbe>>());
        device.sound = audio.Table();
        // This setting outlives the fixture; TearDown sets 100 ms again.
        CLoadingJingle::SetFadeStepForTest(std::chrono::milliseconds(1));
    }

    void TearDown() override
    {
        // The show goes first, while the device, its sound table and the layer factory it ran with
        // are still in place.
        demo.reset();
        device.sound = nullptr;
        CLoadingJingle::SetFadeStepForTest(std::chrono::milliseconds(100));
        CLayerFactory::UseForTest(nullptr);
        device.ReleaseFonts();
        ResetClockStateForTest();
        ScriptFileTest::TearDown();
    }

    // Loads the show (LF line ends become CR LF) and starts it at frame 0.
    void StartShow(const std::string& script)
    {
        Write("Script.txt", CrLf(script));
        demo = std::make_unique<CDemo>(&device);
        demo->LoadScript("Script.txt");
        SetFrame(0);
        demo->Start();
    }

    // Frames may be skipped: Frame(4) puts the clock at 0.5 s and makes a single step, whatever
    // frame came before. Needs StartShow first, as demo is null until then.
    bool Frame(i32 frame)
    {
        SetFrame(frame);
        return demo->Step();
    }

    // Events from here on only.
    void ClearEvents()
    {
        // Clears all three records together and leaves the show and its clock as they are.
        g_timelineEvents.clear();
        device.ClearCalls();
        audio.ClearCalls();
    }

    // Matches the bare prefix, in recorded order: "render A" also finds "render AB 0", so end the
    // prefix with a space to pick one tag.
    std::vector<std::string> EventsStartingWith(const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const std::string& event : g_timelineEvents)
            if (event.compare(0, prefix.size(), prefix) == 0)
                found.push_back(event);
        return found;
    }

    std::vector<std::string> DeviceCallsStartingWith(const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const std::string& call : device.calls)
            if (call.compare(0, prefix.size(), prefix) == 0)
                found.push_back(call);
        return found;
    }

    // Members are destroyed in reverse order, so demo, which holds a pointer to device, must stay
    // declared after it.
    CRecordingRenderDevice  device;
    DisplayMode             mode;
    CLayerFactory           layers;
    CRecordingAudio         audio;
    std::unique_ptr<CDemo>  demo;
};
