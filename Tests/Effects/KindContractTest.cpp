// What every kind the two factories know keeps, whatever it draws: made by
// name with no parameters and with each set the built-in show gives it,
// initialised late in the show, drawn at times across its window, released
// and destroyed. Every frame pops the transforms it pushed, Release gives
// back every device object and sample it made, nothing goes back twice, and
// a layer's clock starts at Init. Modifiers act on the show's sample scene
// and start their clock as their host starts it. A kind that needs a
// parameter may refuse to start without it, with an Error, and then gives
// back by its destructor what it made.
// A kind that registers is covered here without a line of its own.
#include "Foundation/Log.h"
#include "Foundation/Random.h"
#include "Foundation/TimeBase.h"
#include "Scene/MDLScene.h"
#include "Script/LayerFactory.h"
#include "Script/ModifiersFactory.h"
#include "Support/EffectDevice.h"
#include "Support/RecordingAudio.h"
#include "Support/ShowDir.h"
#include "Support/ShowKinds.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <ostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr f32 FPS = 8.0f;
constexpr i32 INIT_FRAME = 800;          // 100 s: a clock left at construction is far off
constexpr i32 SAMPLES = 8;               // drawn frames across the window

using Params = std::vector<ScriptParam>;

// The effect device that also knows which of its objects are alive, and
// counts a give-back of one it does not know instead of freeing it.
class CContractDevice : public CEffectDevice {
public:
    CContractDevice()
    {
        makeTexture = Tracked(makeTexture);
        freeTexture = Checked(freeTexture);
        makeVertexBuffer = Tracked(makeVertexBuffer);
        freeVertexBuffer = Checked(freeVertexBuffer);
    }

    std::set<const void*> alive;
    u32             unknownGiveBacks = 0;

private:
    template <class Object>
    std::function<Object*()> Tracked(std::function<Object*()> make)
    {
        return [this, make] {
            Object* object = make();
            alive.insert(object);
            return object;
        };
    }
    template <class Object>
    std::function<void(Object*)> Checked(std::function<void(Object*)> give)
    {
        return [this, give](Object* object) {
            if (!alive.erase(object)) {
                ++unknownGiveBacks;
                return;
            }
            give(object);
        };
    }
};

// One parameter set of a kind: none, or one of the show's.
struct KindCase {
    std::string     type;
    std::string     label;
    Params          params;
};

void PrintTo(const KindCase& kind, std::ostream* out)
{
    *out << kind.type << " (" << kind.label << ")";
}

std::string CaseName(const ::testing::TestParamInfo<KindCase>& info)
{
    std::string name = info.param.type + "_" + std::to_string(info.index);
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

std::vector<KindCase> CasesOf(const std::vector<std::string>& types, bool modifiers)
{
    std::vector<ShowKindOperation> show;
    {
        const CShowFolder folder(SHOW_BUILD_DIR);
        show = ReadShowKindOperations();
    }
    std::vector<KindCase> cases;
    for (const std::string& type : types) {
        cases.push_back({type, "no parameters", {}});
        for (const ShowKindOperation& op : show)
            if (op.type == type && op.modifier == modifiers && !op.update)
                cases.push_back({type, op.label, op.params});
    }
    return cases;
}

class KindContract : public ::testing::TestWithParam<KindCase> {
protected:
    void SetUp() override
    {
        SetFixedStep(1, FPS);
        SetFrame(0);
        SRand(1);
        ClearErrorForTest();
        device.sound = audio.Table();
        // An outer frame, so a render that pops more than it pushed shows too.
        device.PushTransforms();
    }
    void TearDown() override
    {
        device.PopTransforms();
        SetFixedStep(0, 0.0f);
        SetFrame(0);
        ClearErrorForTest();
    }

    void Apply(CParameterHolder& holder)
    {
        for (const ScriptParam& param : GetParam().params)
            holder.SetParameter(param.name, param.value);
    }

    // The frames after Init at which the window is sampled: SAMPLES + 1 times
    // from its opening to its end (ten seconds for one without end), and one
    // frame past the end.
    static std::vector<i32> WindowFrames(f32 startAt, f32 lifeTime)
    {
        const f32 length = IsMinusOne(lifeTime) ? 10.0f : lifeTime;
        std::vector<i32> frames;
        for (i32 k = 0; k <= SAMPLES; ++k)
            frames.push_back(INIT_FRAME + i32(std::floor((startAt + length * f32(k) / SAMPLES) * FPS)));
        if (!IsMinusOne(lifeTime))
            frames.push_back(INIT_FRAME + i32(std::ceil((startAt + length) * FPS)) + 1);
        return frames;
    }

    // Each drawn frame leaves the transform stack as it found it.
    template <class Effect, class Draw>
    void DrawAcrossWindow(const Effect& effect, Draw draw)
    {
        const std::vector<i32> frames = WindowFrames(effect.GetWindowStart(), effect.GetLifeTime());
        for (i32 frame : frames) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            const size_t depth = device.transformStack.size();
            SetFrame(frame);
            draw();
            EXPECT_EQ(device.transformStack.size(), depth) << "transforms pushed and popped";
        }
    }

    // Init, or the Error a kind without parameters may raise for one it needs;
    // false then.
    template <class Effect>
    bool Start(Effect& effect)
    {
        SetFrame(INIT_FRAME);
        if (!GetParam().params.empty()) {
            effect.Init();
            return true;
        }
        const std::string error = ErrorText([&effect] { effect.Init(); });
        return error.empty();
    }

    // Called after Release, and again once the kind is destroyed: what is
    // left is what was there before the kind came.
    void ExpectEverythingGivenBack()
    {
        EXPECT_EQ(device.alive, before) << "device objects not given back";
        EXPECT_EQ(device.unknownGiveBacks, 0u) << "objects given back twice or never made";
        const std::vector<std::string> calls = audio.Calls();
        auto count = [&calls](const char* prefix) {
            size_t n = 0;
            for (const std::string& call : calls)
                n += call.rfind(prefix, 0) == 0;
            return n;
        };
        EXPECT_EQ(count("BASS_SampleLoad"), count("BASS_SampleFree")) << "samples freed";
        EXPECT_EQ(count("BASS_StreamCreateFile"), count("BASS_StreamFree")) << "streams freed";
        EXPECT_EQ(count("BASS_MusicLoad"), count("BASS_MusicFree")) << "music freed";
    }

    CShowFolder     folder{SHOW_BUILD_DIR};   // the show's own files for the show's parameters
    CRecordingAudio audio;
    CContractDevice device;
    std::set<const void*> before;             // alive before the kind was made
};

class LayerContract : public KindContract {};

class ModifierContract : public KindContract {
protected:
    void SetUp() override
    {
        KindContract::SetUp();
        device.width = 640;
        device.height = 480;
        model = std::make_unique<CMDLScene>(&device);
        model->Load("sample.keldamdl4");
        model->LoadHalos();
        model->Render(0.0f);
        before = device.alive;
    }
    void TearDown() override
    {
        model.reset();
        KindContract::TearDown();
    }

    std::unique_ptr<CMDLScene> model;
};

} // namespace

TEST_P(LayerContract, InitDrawReleaseGiveBackEverything)
{
    const KindCase& kind = GetParam();
    SCOPED_TRACE(kind.type + " " + kind.label);
    std::unique_ptr<CLayer> layer(CLayerFactory::CreateLayer(kind.type, &device, nullptr));
    ASSERT_NE(layer, nullptr);
    Apply(*layer);
    if (!Start(*layer)) {
        layer.reset();
        ExpectEverythingGivenBack();
        return;
    }
    EXPECT_EQ(layer->GetClockStart(), f32(GetTime())) << "the clock starts at Init";
    DrawAcrossWindow(*layer, [&layer] { layer->RenderIfActive(); });

    layer->Release();
    ExpectEverythingGivenBack();
    layer.reset();
    ExpectEverythingGivenBack();
}

TEST_P(ModifierContract, InitDrawReleaseGiveBackEverything)
{
    const KindCase& kind = GetParam();
    SCOPED_TRACE(kind.type + " " + kind.label);
    std::unique_ptr<CModifier> modifier(CModifiersFactory::CreateModifier(kind.type, &device, model.get(), nullptr));
    ASSERT_NE(modifier, nullptr);
    Apply(*modifier);
    if (!Start(*modifier)) {
        modifier.reset();
        ExpectEverythingGivenBack();
        return;
    }
    modifier->SetStartTime(-1.0f);
    DrawAcrossWindow(*modifier, [&modifier] {
        modifier->BeforeDrawIfActive();
        modifier->AfterDrawIfActive();
        modifier->AfterDrawSecondPass();
    });

    modifier->Release();
    ExpectEverythingGivenBack();
    modifier.reset();
    ExpectEverythingGivenBack();
}

INSTANTIATE_TEST_SUITE_P(EveryLayerKind, LayerContract,
                         ::testing::ValuesIn(CasesOf(CLayerFactory::RegisteredTypes(), false)), CaseName);
INSTANTIATE_TEST_SUITE_P(EveryModifierKind, ModifierContract,
                         ::testing::ValuesIn(CasesOf(CModifiersFactory::RegisteredTypes(), true)), CaseName);
