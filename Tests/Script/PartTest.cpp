/*
 * Runs whole shows from script text and checks what a part does with its time blocks, layers,
 * descriptions, loading picture, music and jingle. StartShow loads and starts a script, Frame(n)
 * advances it to n/8 s, and layers, device and audio record the calls they receive for comparison.
 * Most tests clear the records between steps, so each expected list covers just one step. The
 * jingle makes its audio calls from its own thread, so those tests wait for a call to appear
 * before they compare.
 */
#include "Support/TimelineFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Events = std::vector<std::string>;

// The marker for "nothing thrown" differs from every message expected below, so a missing error
// shows up as a mismatch.
std::string ErrorTextOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const CUserException& error) {
        return error.text;
    }
    return "(no error)";
}

class PartTest : public TimelineTest {
protected:
    // at() throws for a part that does not exist. The part belongs to demo, so the reference ends
    // with demo.reset().
    CPart& Part(size_t index = 0) { return *demo->GetParts().at(index); }

    // Lists the layers in the order in which the part holds them.
    std::vector<std::string> LayerTags(size_t part = 0)
    {
        std::vector<std::string> tags;
        for (const auto& layer : Part(part).GetLayers()) {
            // Layers are either CProbeLayer or CEnvelopeProbe. The cast to a reference in the
            // other branch throws for any third type instead of reading a wrong object.
            if (auto* probe = dynamic_cast<CProbeLayer*>(layer.get()))
                tags.push_back(probe->tag);
            else
                tags.push_back(dynamic_cast<CEnvelopeProbe&>(*layer).tag);
        }
        return tags;
    }

    // Waits for the jingle's thread to make a call starting with prefix.
    bool WaitForAudio(const std::string& prefix)
    {
        // Gives up after 5000 tries with at least 1 ms between them, so a call that never comes
        // fails the test and does not hang it.
        for (int i = 0; i < 5000; ++i) {
            for (const std::string& call : audio.Calls())
                if (call.compare(0, prefix.size(), prefix) == 0)
                    return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    size_t AudioCount(const std::string& prefix)
    {
        // One copy is taken so that begin and end belong to the same list while the jingle's
        // thread may still be adding calls.
        const auto calls = audio.Calls();
        return size_t(std::count_if(calls.begin(), calls.end(), [&](const std::string& call) {
            return call.compare(0, prefix.size(), prefix) == 0;
        }));
    }
};

TEST_F(PartTest, FirstNegativeBlockRunsItsCreatesAtStartAndTheSecondOnTheFirstFrame)
{
    // In the first negative block only the CREATE takes effect at the start. The UPDATE names a
    // layer that does not exist, which is an error in an ordinary block, but here it passes
    // without one, and the show goes on despite END.
    StartShow("PART {\n"
              "  TIME -2 {\n"
              "    CREATE Probe {\n"
              "      Tag first;\n"
              "    }\n"
              "    UPDATE \"Nobody\" {\n"
              "    }\n"
              "    END;\n"
              "  }\n"
              "  TIME -1 {\n"
              "    CREATE Probe {\n"
              "      Tag second;\n"
              "    }\n"
              "  }\n"
              "}\n");
    EXPECT_EQ(g_timelineEvents, (Events{"construct", "init first", "children first 0"}));
    ClearEvents();

    EXPECT_TRUE(Frame(3));
    // The second layer is created within frame 3, at 0.375 s, and is drawn in that same frame at
    // local time 0. The first has counted since the start and is already at 0.375.
    EXPECT_EQ(g_timelineEvents,
              (Events{"construct", "init second", "children second 0", "render first 0.375", "render second 0"}));
    // The new layer was added at the end of the list. The exact comparison holds because 3/8 has
    // no rounding error.
    EXPECT_EQ(static_cast<CProbeLayer*>(Part().GetLayers().back().get())->GetStartTime(), 0.375f);
    ClearEvents();

    EXPECT_TRUE(Frame(4));
    EXPECT_EQ(g_timelineEvents, (Events{"render first 0.5", "render second 0.125"}));
}

TEST_F(PartTest, InsertBottomDrawsFirstAndMoveTopWithRestartDrawsLast)
{
    // Drawing follows the list order, so the last entry lies on top. INSERT Bottom puts "c" before
    // the others; MOVE Top takes "A" from its place to the end.
    StartShow("PART {\n"
              "  TIME 0 {\n"
              "    CREATE Probe {\n"
              "      NAME \"A\";\n"
              "      Tag a;\n"
              "    }\n"
              "    CREATE Probe {\n"
              "      Tag b;\n"
              "    }\n"
              "  }\n"
              "  TIME 1 {\n"
              "    CREATE Probe {\n"
              "      INSERT Bottom;\n"
              "      Tag c;\n"
              "    }\n"
              "  }\n"
              "  TIME 2 {\n"
              "    UPDATE \"A\" {\n"
              "      MOVE Top;\n"
              "      RESTART Yes;\n"
              "      Tag a2;\n"
              "    }\n"
              "  }\n"
              "  TIME 3 {\n"
              "    UPDATE \"A\" {\n"
              "      Tag a3;\n"
              "    }\n"
              "  }\n"
              "}\n");
    Frame(0);
    EXPECT_EQ(EventsStartingWith("render"), (Events{"render a 0", "render b 0"}));
    ClearEvents();
    Frame(8);
    EXPECT_EQ(EventsStartingWith("render"), (Events{"render c 0", "render a 1", "render b 1"}));
    ClearEvents();
    Frame(16);
    // The update works on the existing object: no construct or init event appears. RESTART sets
    // its local time back to 0, so one second later it draws at 1 while the others have gone on
    // counting.
    EXPECT_EQ(g_timelineEvents, (Events{"children a2 0", "render c 1", "render b 2", "render a2 0"}));
    ClearEvents();
    Frame(24);      // without RESTART only the parameters change
    EXPECT_EQ(g_timelineEvents, (Events{"children a3 0", "render c 2", "render b 3", "render a3 1"}));
}

TEST_F(PartTest, UpdateOfAnUnknownNameFails)
{
    StartShow("PART {\n"
              "  TIME 1 {\n"
              "    UPDATE \"Ghost\" {\n"
              "      Tag x;\n"
              "    }\n"
              "  }\n"
              "}\n");
    // Frame 7 is 0.875 s, just before the block at 1 s, so the error belongs to running the UPDATE
    // and not to loading the script.
    EXPECT_TRUE(Frame(7));
    EXPECT_EQ(ErrorTextOf([&] { Frame(8); }), "Could not find any layer named [Ghost].");
}

TEST_F(PartTest, LayerDeletedInTheBlockThatCreatedItIsGoneAtOnce)
{
    // The commands of a block run one after another in script order. "X" is released and deleted
    // before "y" is even constructed, so it never draws. Deleting an unknown name is no error,
    // unlike updating one.
    StartShow("PART {\n"
              "  TIME 0 {\n"
              "    CREATE Probe {\n"
              "      NAME \"X\";\n"
              "      Tag x;\n"
              "    }\n"
              "    DELETE \"X\" {\n"
              "    }\n"
              "    DELETE \"Nobody\" {\n"
              "    }\n"
              "    CREATE Probe {\n"
              "      Tag y;\n"
              "    }\n"
              "  }\n"
              "}\n");
    Frame(0);
    EXPECT_EQ(g_timelineEvents, (Events{"construct", "init x", "children x 0", "release x", "delete x", "construct",
                                        "init y", "children y 0", "render y 0"}));
    EXPECT_EQ(LayerTags(), (std::vector<std::string>{"y"}));
}

TEST_F(PartTest, ExpiredUnnamedLayersGoOnePerFrameAndNamedOnesStay)
{
    StartShow("PART {\n"
              "  TIME 0 {\n"
              "    CREATE Probe {\n"
              "      NAME \"N\";\n"
              "      Tag n;\n"
              "      LifeTime 1;\n"
              "    }\n"
              "    CREATE Probe {\n"
              "      Tag a;\n"
              "      LifeTime 1;\n"
              "    }\n"
              "    CREATE EnvelopeProbe {\n"
              "      StableTime 1;\n"
              "      Tag e;\n"
              "    }\n"
              "  }\n"
              "}\n");
    Frame(0);
    // Frame 8 is exactly 1 s, the last instant of the window, so all three layers are still alive.
    // They are past their life from frame 9 on.
    Frame(8);
    EXPECT_EQ(LayerTags().size(), 3u);
    ClearEvents();
    Frame(9);
    // Although "a" and "e" expired together, only one goes per frame: "a" in frame 9 and "e" in
    // frame 10.
    EXPECT_EQ(g_timelineEvents, (Events{"release a", "delete a"}));
    ClearEvents();
    Frame(10);
    // The envelope probe records no release event, so its deletion is the only trace.
    EXPECT_EQ(g_timelineEvents, (Events{"delete e"}));
    ClearEvents();
    // Many more frames show that the named layer stays in the list after it expired, without
    // drawing.
    for (i32 frame = 11; frame < 100; ++frame)
        Frame(frame);
    EXPECT_EQ(g_timelineEvents, Events{});
    EXPECT_EQ(LayerTags(), (std::vector<std::string>{"n"}));
}

TEST_F(PartTest, DescriptionsStackAndAreDrawnAsWritten)
{
    // The percent signs show that a description reaches the screen as plain text and is not taken
    // as a format. Each newer line is placed 16 units above the older one.
    StartShow("PART {\n"
              "  SHOWDESC Yes;\n"
              "  TIME 0 {\n"
              "    DESC \"100% sure %s%n\";\n"
              "  }\n"
              "  TIME 5 {\n"
              "    DESC \"second\";\n"
              "  }\n"
              "}\n");
    const std::string older = "Printf(10,464,100% sure %s%n)";
    const std::string newer = "Printf(10,448,second)";
    struct Step {
        i32 frame;
        std::vector<std::string> drawn;
    };
    // The steps share one show and must run in this order. Only the newest description can leave,
    // one per frame. Frame 40 is skipped, so the block at 5 s runs in frame 41, at 5.125 s. The
    // older one, long expired, becomes the newest after frame 82, is drawn once more in frame 83
    // and then leaves.
    const Step steps[] = {
        {0, {older}},
        {41, {older, newer}},      // the older has expired but stays under the newer
        {81, {older, newer}},      // the newer came at 5.125 and lasts until 10.125
        {82, {older, newer}},      // the newer goes after this frame
        {83, {older}},
        {84, {}},
    };
    for (const Step& step : steps) {
        device.ClearCalls();
        Frame(step.frame);
        EXPECT_EQ(DeviceCallsStartingWith("Printf"), step.drawn) << "frame " << step.frame;
    }
}

TEST_F(PartTest, DescriptionsNeedShowDesc)
{
    StartShow("PART {\n"
              "  TIME -1 {\n"
              "    DESC \"hidden\";\n"
              "  }\n"
              "}\n");
    Frame(0);
    EXPECT_EQ(DeviceCallsStartingWith("Printf"), Events{});
    // Without SHOWDESC the description is still stored; only its drawing is left out.
    EXPECT_EQ(Part().GetDescriptions().size(), 1u);
}

TEST_F(PartTest, LoadingPictureIsShownAtOnce)
{
    ClearEvents();
    StartShow("PART {\n"
              "  LOADINGIMG \"loading.jpg\";\n"
              "}\n");
    // Calls recorded before the picture are skipped by searching for the first one that belongs to
    // it.
    const auto first = std::find(device.calls.begin(), device.calls.end(), "EvictManagedTextures()");
    ASSERT_NE(first, device.calls.end());
    // The whole sequence runs within StartShow, before any Frame. The picture needs its own scene
    // and flip to become visible, and its texture is deleted again right afterwards.
    EXPECT_EQ(std::vector<std::string>(first, device.calls.end()),
              (Events{"EvictManagedTextures()", "CreateTexture()", "LoadTexture(loading.jpg)", "SetOrtho(1,1,1,-1)",
                      "SetLighting(0)", "SetAlphaBlendEnable(0)", "SetZEnable(0)", "BeginScene()", "SetTexture(0,1)",
                      "Draw(4,4)", "EndScene()", "Flip()", "Clear(0)", "DeleteTexture(1)"}));
    ASSERT_EQ(device.drawnVertices.size(), 1u);
    const std::vector<Vertex>& quad = device.drawnVertices[0];
    // The columns are x, y, tu and tv. The quad spans one unit around the origin, and its texture
    // coordinates stay 0.002 inside the edges of the picture.
    const f32 expected[4][4] = {
        {0.5f, -0.5f, 0.998f, 0.998f}, {0.5f, 0.5f, 0.998f, 0.002f},
        {-0.5f, -0.5f, 0.002f, 0.998f}, {-0.5f, 0.5f, 0.002f, 0.002f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(quad[i].x, expected[i][0]);
        EXPECT_EQ(quad[i].y, expected[i][1]);
        EXPECT_EQ(quad[i].tu, expected[i][2]);
        EXPECT_EQ(quad[i].tv, expected[i][3]);
        EXPECT_EQ(quad[i].diffuse, 0xFFFFFFFFu);
        EXPECT_EQ(quad[i].z, 0.0f);
    }
}

TEST_F(PartTest, MusicPlaysFromTheFilesMemoryUntilStop)
{
    Write("music.mp3", "12345");
    Write("tune.xm", "123");
    StartShow("PART {\n"
              "  MUSICSTREAM \"music.mp3\";\n"
              "  MODSTREAM \"tune.xm\";\n"
              "}\n");
    // The 5 and the 3 are the sizes of the two files written above. Each sound is played through
    // the handle that its load call returned, 11 for the stream and 12 for the module.
    EXPECT_EQ(audio.Calls(), (Events{"BASS_StreamCreateFile(1,0,5,131072)", "BASS_StreamPlay(11,1,0)",
                                     "BASS_MusicLoad(1,0,3,0)", "BASS_MusicPlay(12)"}));
}

TEST_F(PartTest, StopTwiceFreesEverythingOnce)
{
    Write("music.mp3", "12345");
    Write("tune.xm", "123");
    StartShow("PART {\n"
              "  MUSICSTREAM \"music.mp3\";\n"
              "  MODSTREAM \"tune.xm\";\n"
              "  TIME -1 {\n"
              "    CREATE Probe {\n"
              "      Tag a;\n"
              "    }\n"
              "  }\n"
              "}\n");
    // Also drops the audio calls made by the start, so the lists below hold only what stopping
    // does.
    ClearEvents();
    Part().Stop();
    Part().Stop();
    demo.reset();       // the part's destructor stops it a third time
    // Each layer and handle appears once although the part is stopped three times. A handle is
    // stopped before it is freed, and BASS_Stop comes after both.
    EXPECT_EQ(g_timelineEvents, (Events{"release a", "delete a"}));
    EXPECT_EQ(audio.Calls(), (Events{"BASS_ChannelStop(11)", "BASS_StreamFree(11)", "BASS_ChannelStop(12)",
                                     "BASS_MusicFree(12)", "BASS_Stop()"}));
}

TEST_F(PartTest, StartFailsOnMissingFilesAndRefusedMusic)
{
    Write("music.mp3", "12345");
    struct Case {
        const char* line;
        u32         streamHandle;
        const char* message;
    };
    // The jingle's file is opened at the start as well, although it is played much later, so a
    // missing one is noticed at once. In the last case the file exists and a stream handle of 0
    // stands for a refusal by the sound library.
    const Case cases[] = {
        {"MUSICSTREAM \"absent.mp3\";", 11, "Cannot open [absent.mp3]"},
        {"MODSTREAM \"absent.xm\";", 11, "Cannot open [absent.xm]"},
        {"NEXTLOAD_SAMPLE \"absent.wav\";", 11, "Cannot open [absent.wav]"},
        {"MUSICSTREAM \"music.mp3\";", 0, "Unknown SoundSystem error."},
    };
    for (const Case& c : cases) {
        audio.streamHandle = c.streamHandle;
        EXPECT_EQ(ErrorTextOf([&] { StartShow(std::string("PART {\n  ") + c.line + "\n}\n"); }), c.message);
        // Clears the error so that the next case starts without it.
        ClearErrorForTest();
    }
}

TEST_F(PartTest, JingleFadesInBeforePartEndAndOutWhenTheNextPartHasStarted)
{
    Write("jingle.wav", "RIFFdata");
    StartShow("PART {\n"
              "  NEXTLOAD_SAMPLE \"jingle.wav\";\n"
              "  TIME 72 {\n"
              "    PARTEND;\n"
              "  }\n"
              "}\n"
              "PART {\n"
              "  NEXTLOAD_SAMPLE \"jingle.wav\";\n"
              "  TIME 3 {\n"
              "    PARTEND;\n"
              "  }\n"
              "}\n");
    // The jingle is due once less than two seconds remain before PARTEND. With the end at 72 s,
    // frame 560 is exactly 70.0 and still too early; frame 561 is 70.125 and starts it.
    EXPECT_TRUE(Frame(560));        // part time 70.0: not yet
    EXPECT_EQ(Part().GetLoadingJingle(), nullptr);
    EXPECT_TRUE(Frame(561));
    ASSERT_NE(Part().GetLoadingJingle(), nullptr);
    ASSERT_TRUE(WaitForAudio("BASS_ChannelSetAttributes(14,-1,100,-101)"));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // The fade-in takes 20 steps of 5 up to volume 100. The pause gives the thread time to go on,
    // so an unchanged count shows that it waits for the next part.
    EXPECT_EQ(AudioCount("BASS_ChannelSetAttributes"), 20u);     // held until the next part signals

    EXPECT_TRUE(Frame(576));        // PARTEND: the second part starts in this frame
    EXPECT_EQ(demo->GetPartNumber(), 2u);
    // Freeing the sample is the last call of the thread. Waiting for it makes sure that the list
    // is complete before it is compared.
    ASSERT_TRUE(WaitForAudio("BASS_SampleFree"));
    Events expected = {"BASS_SampleLoad(1,0,8,1,68)", "BASS_SamplePlay(13)"};
    for (int volume = 5; volume <= 100; volume += 5)
        expected.push_back("BASS_ChannelSetAttributes(14,-1," + std::to_string(volume) + ",-101)");
    // The fade-out goes in steps of 10 from 90 down to 0, which makes 11 calls.
    for (int volume = 90; volume >= 0; volume -= 10)
        expected.push_back("BASS_ChannelSetAttributes(14,-1," + std::to_string(volume) + ",-101)");
    expected.push_back("BASS_ChannelStop(14)");
    expected.push_back("BASS_SampleFree(13)");
    EXPECT_EQ(audio.Calls(), expected);

    // The second part received the jingle and never starts one of its own.
    EXPECT_EQ(Part(1).GetLoadingJingle(), Part(0).GetLoadingJingle());
    // The second part ends at 3 s, so a jingle of its own would be due after 1 s, from frame 585
    // on. The loop runs to frame 595, well past that point, and the sample is still loaded only
    // once.
    for (i32 frame = 577; frame < 576 + 20; ++frame)
        EXPECT_TRUE(Frame(frame));
    EXPECT_EQ(AudioCount("BASS_SampleLoad"), 1u);
}

TEST_F(PartTest, EndingTheShowCancelsAJingleThatIsStillHeld)
{
    Write("jingle.wav", "RIFFdata");
    // At this step the 20 steps of the fade-in take about two seconds. Ending the show in less
    // than one second therefore proves that the fade is broken off and not waited out.
    CLoadingJingle::SetFadeStepForTest(std::chrono::milliseconds(100));
    StartShow("PART {\n"
              "  NEXTLOAD_SAMPLE \"jingle.wav\";\n"
              "  TIME 1 {\n"
              "    PARTEND;\n"
              "  }\n"
              "}\n");
    // PARTEND at 1 s is less than two seconds away from the beginning, so the first frame already
    // starts the jingle.
    Frame(1);
    ASSERT_TRUE(WaitForAudio("BASS_ChannelSetAttributes(14,-1,5,-101)"));
    const auto started = std::chrono::steady_clock::now();
    // Once demo is destroyed, the thread must have stopped its channel and freed its sample, in
    // that order. The list is read right afterwards without waiting.
    demo.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    const Events calls = audio.Calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[calls.size() - 2], "BASS_ChannelStop(14)");
    EXPECT_EQ(calls.back(), "BASS_SampleFree(13)");
}

TEST_F(PartTest, PartWithoutPartEndNeverStartsItsJingleOrEnds)
{
    Write("jingle.wav", "RIFFdata");
    StartShow("PART {\n"
              "  NEXTLOAD_SAMPLE \"jingle.wav\";\n"
              "}\n");
    // The jingle's start is counted back from PARTEND, so without one it has no due time. The
    // frames cover about 125 s, and the part keeps running.
    for (i32 frame = 0; frame < 1000; ++frame)
        ASSERT_TRUE(Frame(frame));
    EXPECT_EQ(Part().GetLoadingJingle(), nullptr);
    // The short prefix matches loading, playing and freeing of a sample alike.
    EXPECT_EQ(AudioCount("BASS_Sample"), 0u);
}

} // namespace
