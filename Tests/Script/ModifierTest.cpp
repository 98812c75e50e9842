/*
 * Drives modifiers through their before and after calls on a fixed clock and compares the texts
 * they append to one shared event list. The list shows the order of calls across several modifiers
 * as well as the local time or envelope intensity of each. The tests also cover text parameters,
 * the name and start time given by the base Init, and the log line on destruction. The fixture
 * empties the shared lists and rewinds the clock to frame 0 before each test, so the event lists
 * can be compared whole.
 */
#include "Foundation/Log.h"
#include "Foundation/TimeBase.h"
#include "Script/Modifier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_events;
std::vector<std::string> g_logLines;

void RecordLog(const char* text)
{
    g_logLines.push_back(text);
}

class CProbeModifier : public CModifier {
public:
    CProbeModifier(const char* tag, bool baseInit) : CModifier(nullptr, nullptr), tag(tag), baseInit(baseInit)
    {
        // A typed binding, unlike StartTime and LifeTime, which are text pairs. The error text
        // lists it after them for that reason.
        AddIntParameter("AskSecondPass", &askSecondPass);
    }
    void Init() override
    {
        // With false the object imitates a kind of modifier whose Init does not call the base
        // class: it gets no name and keeps the start time from its construction.
        if (baseInit)
            CModifier::Init();
    }
    void Release() override { CModifier::Release(); }
    const char* GetTypeName() override { return "ProbeMod"; }
    void BeforeDraw() override { g_events.push_back("before " + tag); }
    void AfterDraw() override
    {
        // std::to_string writes six decimals, so a local time of 1 appears as "1.000000" in the
        // expected events.
        g_events.push_back("after " + tag + " " + std::to_string(localTime));
        // The request is made while drawing, so it can be seen only after AfterDraw has run.
        if (askSecondPass)
            secondPass = 1;
    }

    f32 StartValue() const { return StartTime; }
    f32 Local() const { return localTime; }

    std::string tag;
    bool        baseInit;
    i32         askSecondPass = 0;
};

class CPhaseModifier : public CEnvelopeModifier {
public:
    CPhaseModifier() : CEnvelopeModifier(nullptr, nullptr) {}
    const char* GetTypeName() override { return "Fog"; }
    void AfterRising() override { Record("after rising"); }
    void AfterStable() override { Record("after stable"); }
    void AfterFalling() override { Record("after falling"); }
    void BeforeRising() override { Record("before rising"); }
    void BeforeStable() override { Record("before stable"); }
    void BeforeFalling() override { Record("before falling"); }
    void Record(const char* phase)
    {
        char text[64];
        // Three decimals keep the texts comparable; the longest phase name and its number fit well
        // within the 64 bytes.
        std::snprintf(text, sizeof(text), "%s %.3f", phase, envelopeIntensity);
        g_events.push_back(text);
    }
};

class ModifierTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Frame n stands at n/8 s, as in the layer tests.
        SetFixedStep(1, 8.0f);
        SetFrame(0);
        g_events.clear();
        g_logLines.clear();
    }
    void TearDown() override
    {
        SetLogCallback(nullptr);
        ResetClockStateForTest();
        ClearErrorForTest();
    }
};

TEST_F(ModifierTest, TimesAreTextPairsThatIgnoreTextWithoutANumber)
{
    CProbeModifier modifier("m", true);
    modifier.SetParameter("StartTime", "2.257");
    // The getter rounds to two decimals, but the field keeps the full 2.257, as the check after
    // the next call shows. That call passes a text without a number: it reports success and leaves
    // the field alone.
    EXPECT_EQ(modifier.GetParameter("StartTime"), "2.26");
    EXPECT_TRUE(modifier.SetParameter("StartTime", "soon"));
    EXPECT_FLOAT_EQ(modifier.StartValue(), 2.257f);
    EXPECT_EQ(modifier.GetParameter("LifeTime"), "-1.00");
}

TEST_F(ModifierTest, UnknownParameterListsTheTextPairsFirst)
{
    CProbeModifier modifier("m", true);
    std::string text;
    // If nothing is thrown, text stays empty and the comparison below fails.
    try {
        modifier.SetParameter("Colour", "1");
    } catch (const CUserException& error) {
        text = error.text;
    }
    EXPECT_EQ(text, "Could not find Parameter [Colour]\r\n Available are : \r\n"
                    " - LifeTime\r\n - StartTime\r\n - AskSecondPass\r\n");
}

TEST_F(ModifierTest, BaseInitNamesAnUnnamedModifierAndStartsItsClock)
{
    // Construction happens at 1 s and Init at 2 s, so the two possible start times can be told
    // apart. At frame 24, which is 3 s, the modifier with the base Init has run 1 s and the one
    // without it 2 s.
    SetFrame(8);
    CProbeModifier named("n", true);
    named.SetName("Mist");
    CProbeModifier unnamed("u", true);
    CProbeModifier own("o", false);
    SetFrame(16);
    named.Init();
    unnamed.Init();
    own.Init();
    EXPECT_EQ(named.GetName(), "Mist");
    EXPECT_EQ(named.GetAutoDelete(), 0);
    // The part in brackets is matched only as upper-case hexadecimal digits, since its value is
    // not fixed.
    EXPECT_TRUE(std::regex_match(unnamed.GetName(), std::regex(R"(ProbeMod \[[0-9A-F]+\])"))) << unnamed.GetName();
    // A generated name leaves automatic deletion on; a name given through SetName turns it off.
    EXPECT_EQ(unnamed.GetAutoDelete(), 1);
    EXPECT_EQ(own.GetName(), "");
    EXPECT_FLOAT_EQ(unnamed.Local(), 0.0f);

    // A kind that skips the base Init counts from its construction.
    SetFrame(24);
    unnamed.AfterDrawIfActive();
    own.AfterDrawIfActive();
    EXPECT_EQ(g_events, (std::vector<std::string>{"after u 1.000000", "after o 2.000000"}));
}

TEST_F(ModifierTest, SecondPassSkipsTheModifierThatAskedForIt)
{
    std::vector<std::unique_ptr<CProbeModifier>> list;
    for (const char* tag : {"a", "b", "c"})
        list.push_back(std::make_unique<CProbeModifier>(tag, true));
    list[1]->SetParameter("AskSecondPass", "1");
    // At frame 0 this modifier stays silent in all three loops, so the second pass respects the
    // time window too.
    list[2]->SetParameter("StartTime", "5");     // its window is not open yet
    for (auto& modifier : list)
        modifier->Init();

    // The model layer's order: before in list order, after in reverse, then
    // the second pass in list order once one has asked.
    for (auto& modifier : list)
        modifier->BeforeDrawIfActive();
    bool asked = false;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        (*it)->AfterDrawIfActive();
        asked = asked || (*it)->NeedsSecondPass();
    }
    ASSERT_TRUE(asked);
    for (auto& modifier : list)
        modifier->AfterDrawSecondPass();

    // In reverse order "b" draws and asks, then "a" draws. The second pass leaves out "b" as the
    // one that asked and "c" as not yet open, so only "a" appears again.
    EXPECT_EQ(g_events, (std::vector<std::string>{"before a", "before b", "after b 0.000000", "after a 0.000000",
                                                  "after a 0.000000"}));
}

TEST_F(ModifierTest, EnvelopeLivesItsLengthWhateverLifeTimeWasGiven)
{
    CPhaseModifier fog;
    fog.SetParameter("RisingTime", "1");
    fog.SetParameter("StableTime", "2");
    fog.SetParameter("FallingTime", "1");
    fog.SetParameter("StartTime", "1");
    fog.SetParameter("LifeTime", "10");
    fog.Init();
    // With the start at 1 s and phases of 1, 2 and 1 s, these frames have local times 0, 0.5, 1,
    // 3, 3.5, 4 and 4.125. The last lies past the length of 4 s and adds no event, although
    // LifeTime was given as 10.
    for (i32 frame : {8, 12, 16, 32, 36, 40, 41}) {
        SetFrame(frame);
        fog.BeforeDrawIfActive();
        fog.AfterDrawIfActive();
    }
    EXPECT_TRUE(std::regex_match(fog.GetName(), std::regex(R"(Fog \[[0-9A-F]+\])")));
    EXPECT_FALSE(fog.IsAlive());
    EXPECT_EQ(g_events, (std::vector<std::string>{
                            "before rising 0.000", "after rising 0.000", "before rising 0.500", "after rising 0.500",
                            "before stable 1.000", "after stable 1.000", "before falling 1.000", "after falling 1.000",
                            "before falling 0.500", "after falling 0.500", "before falling 0.000",
                            "after falling 0.000"}));
}

TEST_F(ModifierTest, EnvelopeWithoutFallingTimeEndsAtZero)
{
    CPhaseModifier fog;
    fog.SetParameter("StableTime", "1");
    fog.Init();
    // Frame 8 is the end of the single stable second. That instant already counts as falling, and
    // a falling phase without length has intensity 0.
    SetFrame(8);
    fog.AfterDrawIfActive();
    EXPECT_EQ(g_events, (std::vector<std::string>{"after falling 0.000"}));
}

TEST_F(ModifierTest, DestructionIsLogged)
{
    SetLogCallback(RecordLog);
    {
        // The scope ends before the check, because the line is logged by the destructor.
        CProbeModifier modifier("m", false);
        modifier.SetName("Glow");
    }
    EXPECT_EQ(g_logLines, (std::vector<std::string>{"Destroying Modifier [Glow]"}));
}

} // namespace
