/*
 * Runs short scripts through CDemo and checks how a show moves from part to part and how it ends.
 * The fixture supplies the device, the recorded audio calls and the event log, and Frame(n) steps
 * the show at time n/8, so frame 8 reaches a TIME 1 block. Part time counts from the frame in
 * which the part began.
 */
#include "Support/TimelineFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Events = std::vector<std::string>;

class DemoTest : public TimelineTest {};

TEST_F(DemoTest, ShowWithoutPartsCannotStart)
{
    Write("Script.txt", CrLf("SHOWFPS Yes;\n"));
    demo = std::make_unique<CDemo>(&device);
    demo->LoadScript("Script.txt");
    std::string text;
    try {
        demo->Start();
    } catch (const CUserException& error) {
        text = error.text;
    }
    // Text stays empty if Start() does not throw, so this also fails when the error is missing.
    EXPECT_EQ(text, "Nothing to be done... check for some missing PART block.");
    EXPECT_FALSE(demo->Step());
    EXPECT_EQ(demo->GetPartTime(), 0.0);
}

TEST_F(DemoTest, LastPartEndingEndsTheShowAndCountsOnePastIt)
{
    StartShow("PART {\n"
              "  TIME 1 {\n"
              "    PARTEND;\n"
              "  }\n"
              "}\n");
    EXPECT_EQ(demo->GetPartNumber(), 1u);
    EXPECT_TRUE(Frame(4));
    EXPECT_EQ(demo->GetPartTime(), 0.5);
    EXPECT_FALSE(Frame(8));
    // Part numbers start at 1. Ending the only part moves the number to 2, and the further step
    // below does not raise it again.
    EXPECT_EQ(demo->GetPartNumber(), 2u);
    EXPECT_FALSE(Frame(9));
    EXPECT_EQ(demo->GetPartNumber(), 2u);
    EXPECT_EQ(demo->GetPartTime(), 0.0);
}

TEST_F(DemoTest, PartEndStartsTheNextPartWithinTheSameFrame)
{
    Write("tune.xm", "123");
    StartShow("PART {\n"
              "  TIME 1 {\n"
              "    PARTEND;\n"
              "  }\n"
              "}\n"
              "PART {\n"
              "  MODSTREAM \"tune.xm\";\n"
              "  TIME -1 {\n"
              "    CREATE Probe {\n"
              "      Tag second;\n"
              "    }\n"
              "  }\n"
              "}\n");
    // Drops what starting the show logged, so the list below holds only what frame 8 causes.
    ClearEvents();
    EXPECT_TRUE(Frame(8));
    EXPECT_EQ(demo->GetPartNumber(), 2u);
    EXPECT_EQ(g_timelineEvents, (Events{"construct", "init second", "children second 0"}));
    EXPECT_EQ(audio.Calls(), (Events{"BASS_MusicLoad(1,0,3,0)", "BASS_MusicPlay(12)"}));
    EXPECT_EQ(demo->GetPartTime(), 0.0);
    EXPECT_TRUE(Frame(12));
    // The second part began at frame 8, so frame 12 is 4/8 into it.
    EXPECT_EQ(demo->GetPartTime(), 0.5);
}

TEST_F(DemoTest, EndStopsTheShowBeforeTheNextPart)
{
    Write("tune.xm", "123");
    StartShow("PART {\n"
              "  TIME 1 {\n"
              "    CREATE Probe {\n"
              "      Tag late;\n"
              "    }\n"
              "    END;\n"
              "    CREATE Probe {\n"
              "      Tag never;\n"
              "    }\n"
              "  }\n"
              "}\n"
              "PART {\n"
              "  MODSTREAM \"tune.xm\";\n"
              "  TIME -1 {\n"
              "    CREATE Probe {\n"
              "      Tag second;\n"
              "    }\n"
              "  }\n"
              "}\n");
    ClearEvents();
    EXPECT_FALSE(Frame(8));
    // Commands before END in the block still run, and the layer they made is released and deleted
    // in the same step. The one after END is not even constructed.
    EXPECT_EQ(g_timelineEvents, (Events{"construct", "init late", "children late 0", "release late", "delete late"}));
    EXPECT_FALSE(Frame(9));
    EXPECT_EQ(demo->GetPartNumber(), 1u);
    EXPECT_EQ(audio.Calls(), Events{});
    // Destroyed by hand so that the audio call made on destruction can be checked.
    demo.reset();
    EXPECT_EQ(audio.Calls(), (Events{"BASS_Stop()"}));
}

} // namespace
