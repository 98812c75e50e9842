#pragma once
// A model layer ("MDLPlayer") driven as the part runtime drives it, on the
// effect device with the show's sample scene, under the fixed-step clock; and
// "Recorder", a modifier kind of the test's own that writes what its host
// makes it do into one event list. The layer's modifiers come from a factory
// of the test's own that holds "Recorder" and the kinds a test adds.
//
// A program that uses it links asset_maker_lib and defines SHOW_SOURCE_DIR.
#include "AssetMaker/Models.h"
#include "Effects/Layers/MDLPlayer.h"
#include "Foundation/Log.h"
#include "Foundation/Random.h"
#include "Foundation/TimeBase.h"
#include "Scene/MDLScene.h"
#include "Script/LayerFactory.h"
#include "Script/ModifiersFactory.h"
#include "Support/EffectDevice.h"
#include "Support/ShowDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using ParamList = std::vector<std::pair<std::string, std::string>>;

inline std::vector<std::string>& ModifierEvents()
{
    static std::vector<std::string> events;
    return events;
}

// "Recorder": writes "init", "before", "after", "release" and "destroy", each
// followed by its label (its "Tag", or its name without one). Parameters:
// "AskSecondPass" 1 asks for the second pass in every AfterDraw; "StartsClock"
// 0 skips the base Init, as the kinds do whose clock waits for the host;
// "StepsClock" n moves the fixed-step clock n frames on in each BeforeDraw,
// and "SlowInit" n at the end of Init, as slow drawing or loading would.
class CRecordingModifier : public CModifier {
public:
    static constexpr f32 FPS = 8.0f;

    CRecordingModifier(CRenderDevice* device, CMDLScene* model) : CModifier(device, model)
    {
        AddStringParameter("Tag", &tag);
        AddIntParameter("AskSecondPass", &askSecondPass);
        AddIntParameter("StartsClock", &startsClock);
        AddIntParameter("StepsClock", &stepsClock);
        AddIntParameter("SlowInit", &slowInit);
    }
    ~CRecordingModifier() override { Record("destroy"); }

    void        Init() override
    {
        if (startsClock)
            CModifier::Init();
        Record("init");
        StepClock(slowInit);
    }
    void        Release() override
    {
        CModifier::Release();
        Record("release");
        texturesAtRelease = 0;
        for (const auto& material : model->materials)
            for (CTexture* texture : material->textures)
                texturesAtRelease += texture != nullptr;
    }
    const char* GetTypeName() override { return "Recorder"; }
    void        BeforeDraw() override
    {
        Record("before");
        beforeTimes.push_back(localTime);
        sceneFrames.push_back(model->currentFrame);
        StepClock(stepsClock);
    }
    void        AfterDraw() override
    {
        Record("after");
        afterTimes.push_back(localTime);
        sceneFrames.push_back(model->currentFrame);
        if (askSecondPass)
            secondPass = 1;
    }

    std::string Label() const { return tag.empty() ? name : tag; }
    CMDLScene*  Model() const { return model; }

    std::vector<f32> beforeTimes;    // the local time of each BeforeDraw
    std::vector<f32> afterTimes;
    std::vector<f32> sceneFrames;    // the model's current frame in each BeforeDraw and AfterDraw
    u32         texturesAtRelease = 0;   // the model's material textures still loaded

private:
    void        Record(const char* what) { ModifierEvents().push_back(std::string(what) + " " + Label()); }
    static void StepClock(i32 frames)
    {
        if (frames)
            SetFrame(i32(std::lround(GetTime() * FPS)) + frames);
    }

    std::string tag;
    i32         askSecondPass = 0;
    i32         startsClock = 1;
    i32         stepsClock = 0;
    i32         slowInit = 0;
};

// The operations a script writes in a model layer's blocks.
inline LayerOperation Operation(OperationKind kind, const std::string& target, const ParamList& params = {})
{
    LayerOperation operation;
    operation.kind = kind;
    operation.target = target;
    for (const auto& [key, value] : params)
        operation.params.push_back({key, value});
    return operation;
}

inline LayerOperation CreateOperation(const std::string& type, const std::string& name = "",
                                      const ParamList& params = {}, bool insertBottom = false)
{
    LayerOperation operation = Operation(OperationKind::Create, type, params);
    operation.name = name;
    operation.insertBottom = insertBottom;
    return operation;
}

inline LayerOperation UpdateOperation(const std::string& target, const ParamList& params = {},
                                      MoveTarget move = MoveTarget::None, bool restart = false)
{
    LayerOperation operation = Operation(OperationKind::Update, target, params);
    operation.move = move;
    operation.restart = restart;
    return operation;
}

inline LayerOperation DeleteOperation(const std::string& target)
{
    return Operation(OperationKind::Delete, target);
}

// The sample scene's bytes, made once per program.
inline const std::vector<u8>& SampleModelBytes()
{
    static const std::vector<u8> bytes = WriteModel(MakeModel("sample"));
    return bytes;
}

class ModelLayerTest : public ::testing::Test {
protected:
    static constexpr f32 FPS = CRecordingModifier::FPS;   // frame times exact in binary

    void SetUp() override
    {
        SetFixedStep(1, FPS);
        SetFrame(0);
        SRand(1);
        ClearErrorForTest();
        ModifierEvents().clear();
        device.width = 640;
        device.height = 480;
        const std::vector<u8>& model = SampleModelBytes();
        dir.WriteFile("sample.keldamdl4", std::string(model.begin(), model.end()));
        CModifiersFactory::UseForTest(&factory);
        AddKind<CRecordingModifier>("Recorder");
    }
    void TearDown() override
    {
        if (layer) {
            layer->Release();
            layer.reset();
        }
        CModifiersFactory::UseForTest(nullptr);
        SetFixedStep(0, 0.0f);
        SetFrame(0);
        ClearErrorForTest();
    }

    template <class Kind>
    void AddKind(const char* type)
    {
        CModifiersFactory::Register(type, std::make_unique<TModifierCreator<Kind>>());
    }

    // Made, its parameters set, Init, the nested operations, then the clock
    // started at this frame: as a CREATE in a part's TIME block. A layer
    // started before is released and goes first.
    CMDLPlayer* Start(const LayerOperations& nested, const ParamList& params = {}, i32 frame = 0)
    {
        if (layer) {
            layer->Release();
            layer.reset();
        }
        operations = nested;
        layer.reset(static_cast<CMDLPlayer*>(CLayerFactory::CreateLayer("MDLPlayer", &device, &operations)));
        layer->SetParameter("MDLFile", "sample.keldamdl4");
        for (const auto& [name, value] : params)
            layer->SetParameter(name, value);
        SetFrame(frame);
        const f32 blockTime = f32(GetTime());
        layer->Init();
        layer->ProcessChildOperations(&operations);
        layer->SetStartTime(blockTime);
        return layer.get();
    }
    // As an UPDATE of the layer in a part at this frame.
    void Update(const ParamList& params, const LayerOperations& nested, i32 frame, bool restart = false)
    {
        SetFrame(frame);
        for (const auto& [name, value] : params)
            layer->SetParameter(name, value);
        if (restart)
            layer->SetStartTime(-1.0f);
        const LayerOperations held = nested;
        layer->ProcessChildOperations(&held);
    }
    // One frame of the part; the modifier events it wrote.
    std::vector<std::string> DrawFrame(i32 frame)
    {
        ModifierEvents().clear();
        device.ClearCalls();
        SetFrame(frame);
        layer->RenderIfActive();
        return ModifierEvents();
    }

    // The labels of the hosted modifiers in list order.
    std::vector<std::string> ListOrder() const
    {
        std::vector<std::string> labels;
        for (CModifier* modifier : layer->GetModifiers()) {
            const auto* recorder = dynamic_cast<const CRecordingModifier*>(modifier);
            labels.push_back(recorder ? recorder->Label() : modifier->GetName());
        }
        return labels;
    }
    CRecordingModifier* Recorder(const std::string& label) const
    {
        for (CModifier* modifier : layer->GetModifiers())
            if (auto* recorder = dynamic_cast<CRecordingModifier*>(modifier); recorder && recorder->Label() == label)
                return recorder;
        return nullptr;
    }
    CMDLScene* Scene() const { return layer->GetScene(); }

    // The first or the last recorded call of that name, or "".
    std::string FirstCall(const std::string& name) const
    {
        for (const std::string& call : device.calls)
            if (call.rfind(name + "(", 0) == 0)
                return call;
        return "";
    }
    std::string LastCall(const std::string& name) const
    {
        for (auto it = device.calls.rbegin(); it != device.calls.rend(); ++it)
            if (it->rfind(name + "(", 0) == 0)
                return *it;
        return "";
    }
    // The numbers between the parentheses of a recorded call.
    static std::vector<f32> Arguments(const std::string& call)
    {
        std::vector<f32> values;
        const size_t open = call.find('(');
        if (open == std::string::npos)
            return values;
        std::istringstream list(call.substr(open + 1, call.size() - open - 2));
        for (std::string item; std::getline(list, item, ',');)
            values.push_back(std::stof(item));
        return values;
    }

    CShowDir                    dir;
    CEffectDevice               device;
    CModifiersFactory           factory;
    LayerOperations             operations;      // the CREATE's, alive while the layer is
    std::unique_ptr<CMDLPlayer> layer;
};
