// The 3D sound in a model layer, with a recording audio table: the file as
// music or as a sample, started once, placed at its mesh at its own time
// with the listener at the camera, stopped and freed at Release, and what
// its Init refuses.
#include "Effects/Modifiers/3DSound.h"
#include "Support/MeshModifierFixture.h"
#include "Support/RecordingAudio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

// These bytes need not decode: the recording table takes them as music or as a sample according to
// the handles a test sets. Their length reappears in the expected load calls.
const std::string SOUND_BYTES = "RIFF sound bytes of no real format";
const std::string SIZE = std::to_string(SOUND_BYTES.size());

// Each test starts a layer holding one sound, draws frames and compares the calls noted in audio.
// The handles tell the objects apart: 12 is the loaded music, 13 the loaded sample and 14 the
// channel that sample plays on.
class ThreeDSoundTest : public MeshModifierTest {
protected:
    void SetUp() override
    {
        MeshModifierTest::SetUp();
        // The kind must be registered and the table bound before StartSound, since the modifier is
        // created by its name and loads its file during the start.
        AddKind<C3DSound>("3DSound");
        device.sound = audio.Table();
        dir.WriteFile("hum.wav", SOUND_BYTES);
    }

    void StartSound(const ParamList& params, const ParamList& layerParams = {})
    {
        ParamList all = {{"File", "hum.wav"}, {"Object", "Target.UserModif"}};
        // Appended after the defaults, so that a second File or Object takes the place of the
        // first: a case that passes nope.wav fails on that name and not on hum.wav.
        all.insert(all.end(), params.begin(), params.end());
        Start({CreateOperation("3DSound", "Hum", all)}, layerParams);
    }
    // The calls made since the last look.
    std::vector<std::string> NewCalls()
    {
        const std::vector<std::string> calls = audio.Calls();
        // Cleared only after the copy is taken; the next look then sees just what happened in
        // between.
        audio.ClearCalls();
        return calls;
    }
    void EndLayer()
    {
        // Release is what makes the modifier stop and free its sound, so the calls it leaves can
        // be examined once the layer is gone.
        layer->Release();
        layer.reset();
    }
    // Counts the calls that begin with the prefix. Callers include the opening parenthesis, so a
    // longer function name cannot match as well.
    size_t Count(const std::string& prefix)
    {
        size_t n = 0;
        for (const std::string& call : audio.Calls())
            n += call.rfind(prefix, 0) == 0;
        return n;
    }
    // The (x y z) groups of the last call of that name.
    std::vector<Vector3> Vectors(const std::string& name)
    {
        std::vector<Vector3> found;
        const std::vector<std::string> calls = audio.Calls();
        // Searched from the back, so earlier frames need not be cleared first. Without such a call
        // the result is empty, which the callers catch by asserting the size before they index.
        for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
            if (it->rfind(name + "(", 0) != 0)
                continue;
            // The first parenthesis opens the argument list itself, so the search for groups
            // begins one character after it and moves on from each group found.
            for (size_t open = it->find('('); (open = it->find('(', open + 1)) != std::string::npos;) {
                // The text between the parentheses, without either: for "(1 2 3)" the length is 6
                // - 0 - 1 = 5, giving "1 2 3".
                std::istringstream values(it->substr(open + 1, it->find(')', open) - open - 1));
                Vector3 v;
                values >> v.x >> v.y >> v.z;
                found.push_back(v);
            }
            break;
        }
        return found;
    }

    CRecordingAudio audio;
};

} // namespace

TEST_F(ThreeDSoundTest, TheFileIsTriedAsMusicThenAsASampleAndEachIsStartedAndFreedItsOwnWay)
{
    struct Case {
        const char*                 what;
        bool                        music;
        const char*                 loop;
        std::vector<std::string>    init;
        std::vector<std::string>    start;      // of the first frame, before the placing
        std::vector<std::string>    release;
    };
    // Loop adds 4 to the flags of either kind, 129 to 133 and 72 to 76. Music is stopped and freed
    // by one handle, while a sample is stopped by its channel, 14, and freed by its own handle,
    // 13. The sample cases still begin with a music load, the attempt that fails.
    const Case cases[] = {
        {"music", true, "No",
         {"BASS_MusicLoad(1,0," + SIZE + ",129)", "BASS_ChannelSet3DAttributes(12,-1,35,1000,-1,-1,-1)"},
         {"BASS_MusicPlay(12)"},
         {"BASS_ChannelStop(12)", "BASS_MusicFree(12)"}},
        {"looped music", true, "Yes",
         {"BASS_MusicLoad(1,0," + SIZE + ",133)", "BASS_ChannelSet3DAttributes(12,-1,35,1000,-1,-1,-1)"},
         {"BASS_MusicPlay(12)"},
         {"BASS_ChannelStop(12)", "BASS_MusicFree(12)"}},
        {"sample", false, "No",
         {"BASS_MusicLoad(1,0," + SIZE + ",129)", "BASS_SampleLoad(1,0," + SIZE + ",1,72)", "BASS_SampleGetInfo(13)",
          "BASS_SampleSetInfo(13,35,1000)"},
         {"BASS_SamplePlay3D(13,null,null,null)"},
         {"BASS_ChannelStop(14)", "BASS_SampleFree(13)"}},
        {"looped sample", false, "Yes",
         {"BASS_MusicLoad(1,0," + SIZE + ",133)", "BASS_SampleLoad(1,0," + SIZE + ",1,76)", "BASS_SampleGetInfo(13)",
          "BASS_SampleSetInfo(13,35,1000)"},
         {"BASS_SamplePlay3D(13,null,null,null)"},
         {"BASS_ChannelStop(14)", "BASS_SampleFree(13)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A music handle of 0 makes the first load fail, which sends the modifier on to the
        // sample.
        audio.musicHandle = c.music ? 12 : 0;
        audio.sampleInfo.freq = 22050;
        // Set back for each case, because the previous sample case left 35 here and the check
        // below would then pass without any new write.
        audio.sampleInfo.mindist = 1.0f;
        audio.ClearCalls();
        StartSound({{"Loop", c.loop}});
        EXPECT_EQ(NewCalls(), c.init);
        if (!c.music) {
            EXPECT_EQ(std::string(audio.sampleData.begin(), audio.sampleData.end()), SOUND_BYTES);
            EXPECT_EQ(audio.sampleInfo.mindist, 35.0f);
            EXPECT_EQ(audio.sampleInfo.maxdist, 1000.0f);
            EXPECT_EQ(audio.sampleInfo.freq, 22050u) << "the other fields as the library gave them";
        }
        DrawFrame(1);
        const std::vector<std::string> frame = NewCalls();
        // One start call and three placing calls make four. It is an ASSERT because the lines
        // below index into the frame.
        ASSERT_EQ(frame.size(), c.start.size() + 3);
        EXPECT_EQ(std::vector<std::string>(frame.begin(), frame.begin() + c.start.size()), c.start);
        // A sample is placed through the channel that plays it, not through the loaded sample.
        const std::string channel = c.music ? "12" : "14";
        EXPECT_EQ(frame[c.start.size()].rfind("BASS_Set3DPosition(", 0), 0u);
        EXPECT_EQ(frame[c.start.size() + 1].rfind("BASS_ChannelSet3DPosition(" + channel + ",", 0), 0u);
        EXPECT_EQ(frame.back(), "BASS_Apply3D()");
        EndLayer();
        EXPECT_EQ(NewCalls(), c.release);
    }
}

TEST_F(ThreeDSoundTest, TheSoundStartsOnceWhateverRestartsItsClock)
{
    StartSound({{"Loop", "Yes"}});
    DrawFrame(1);
    DrawFrame(2);
    // This restarts the modifier's own clock; the update at frame 5 restarts the layer's. Neither
    // may lead to a second play call, though the sound goes on being placed in the four drawn
    // frames.
    Update({}, {UpdateOperation("Hum", {}, MoveTarget::None, true)}, 3);
    DrawFrame(4);
    Update({}, {}, 5, true);
    DrawFrame(6);
    EXPECT_EQ(Count("BASS_MusicPlay("), 1u);
    EXPECT_EQ(Count("BASS_Apply3D("), 4u) << "placed in every frame";
}

TEST_F(ThreeDSoundTest, ItIsPlacedAtTheMeshAtItsOwnTimeAndHeardFromTheCamera)
{
    // The layer's animation runs 10 s ahead; the mesh moves along x from -70
    // at frame 0 to -50 at frame 900.
    StartSound({}, {{"CameraStartTime", "10"}});
    // Frame 8 is one second in. The modifier's own time is then 1 s, model frame 30, while the
    // layer's is 11 s, model frame 330. The mesh is at x = -69.33 for the first and -62.67 for the
    // second, so a mix-up of the two clocks shows.
    DrawFrame(8);
    // Used again after the restart. A failing ASSERT in here leaves only the lambda, not the test.
    const auto expectAtOwnSecond = [this] {
        const std::vector<Vector3> placed = Vectors("BASS_ChannelSet3DPosition");
        ASSERT_EQ(placed.size(), 3u);
        EXPECT_NEAR(placed[0].x, -70.0f + 20.0f * 30.0f / 900.0f, 1e-3f) << "at frame 30 of its own second";
        EXPECT_NEAR(placed[0].y, 10.0f, 1e-4f);
        EXPECT_NEAR(placed[0].z, -60.0f, 1e-4f);
        for (const Vector3& still : {placed[1], placed[2]})
            EXPECT_TRUE(still.x == 0.0f && still.y == 0.0f && still.z == 0.0f);
    };
    expectAtOwnSecond();
    // Placing the sound at frame 30 must not leave the scene there: the layer's (10 + 1) * 30 =
    // 330 still stands after the draw.
    EXPECT_EQ(Scene()->currentFrame, 330.0f);

    const std::vector<Vector3> listener = Vectors("BASS_Set3DPosition");
    // Position, velocity, front and top, in that order; the velocity is not checked.
    ASSERT_EQ(listener.size(), 4u);
    const Vector4& eye = device.cameraPosition;
    const Vector4& target = device.cameraTarget;
    EXPECT_NEAR(listener[0].x, eye.x, 1e-3f);
    EXPECT_NEAR(listener[0].y, eye.y, 1e-3f);
    EXPECT_NEAR(listener[0].z, eye.z, 1e-3f);
    // The front must be the unit vector from eye to target, so the expected values are divided by
    // the distance.
    const Vector3 toTarget(target.x - eye.x, target.y - eye.y, target.z - eye.z);
    const f32 distance = std::sqrt(toTarget.x * toTarget.x + toTarget.y * toTarget.y + toTarget.z * toTarget.z);
    const Vector3& front = listener[2];
    const Vector3& top = listener[3];
    EXPECT_NEAR(front.x, toTarget.x / distance, 1e-4f);
    EXPECT_NEAR(front.y, toTarget.y / distance, 1e-4f);
    EXPECT_NEAR(front.z, toTarget.z / distance, 1e-4f);
    EXPECT_NEAR(top.x * top.x + top.y * top.y + top.z * top.z, 1.0f, 1e-4f);
    EXPECT_NEAR(top.x * front.x + top.y * front.y + top.z * front.z, 0.0f, 1e-4f) << "up, square to the front";
    EXPECT_GT(top.y, 0.0f);

    // Its clock started again at 2 s: one second on it is where it was.
    Update({}, {UpdateOperation("Hum", {}, MoveTarget::None, true)}, 16);
    // Frame 24 is 3 s, one second after the restart at frame 16, so the sound is back at model
    // frame 30 although the layer has moved on.
    DrawFrame(24);
    expectAtOwnSecond();
}

TEST_F(ThreeDSoundTest, InitRefusesAMissingFileADataTheLibraryRefusesAndAMissingMesh)
{
    struct Case {
        ParamList   params;
        bool        refused;            // neither music nor a sample
        const char* error;
        size_t      musicFrees;         // of music loaded before the error
    };
    // The mesh is looked up after the file is loaded, so only the last case has music to give
    // back. The first never opens its file, and in the second both loads return 0.
    const Case cases[] = {
        {{{"File", "nope.wav"}}, false, "Cannot open file [nope.wav]", 0},
        {{}, true, "Unknown SoundSystem error.", 0},
        {{{"Object", "Nothing"}}, false, "Cannot find meshe [Nothing]", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        audio.ClearCalls();
        audio.musicHandle = c.refused ? 0 : 12;
        audio.sampleHandle = c.refused ? 0 : 13;
        EXPECT_EQ(ErrorText([&] { StartSound(c.params); }), c.error);
        // The layer outlives the failed Init, and its Release has to free whatever was loaded up
        // to the error.
        EndLayer();
        EXPECT_EQ(Count("BASS_MusicFree("), c.musicFrees) << "a sound loaded before the error is freed";
        EXPECT_EQ(Count("BASS_SampleFree("), 0u);
    }
}

// The sample gets a channel only when the first frame is drawn. With no frame drawn there is none
// to stop, and the loaded sample is all that has to go.
TEST_F(ThreeDSoundTest, ASampleReleasedBeforeItStartedIsFreedWithoutStoppingAnyChannel)
{
    audio.musicHandle = 0;
    StartSound({});
    audio.ClearCalls();
    EndLayer();
    EXPECT_EQ(NewCalls(), (std::vector<std::string>{"BASS_SampleFree(13)"}));
}

TEST_F(ThreeDSoundTest, WithoutAnAudioBindingItIsSilentButStillNeedsItsMesh)
{
    // A null table turns the sound off but not the checks of Init: the missing mesh is still
    // reported below.
    device.sound = nullptr;
    StartSound({});
    DrawFrame(1);
    EndLayer();
    EXPECT_TRUE(audio.Calls().empty());
    EXPECT_EQ(ErrorText([&] { StartSound({{"Object", "Nothing"}}); }), "Cannot find meshe [Nothing]");
}
