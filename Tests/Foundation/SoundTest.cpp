#include "Foundation/Sound.h"

#include "Foundation/File.h"
#include "Foundation/Log.h"
#include "Support/TempDir.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>

namespace {

// The binding loads its library once per process, so every case runs its
// binding in a fresh process, with the case's directory as the one search path.
class SoundTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

    static void Provide(const char* library) { std::filesystem::copy_file(library, "bass.dll"); }

    // Makes a CSound; exits with 1 and the error text when it throws, else with check(sound).
    template <class Check> static void MakeAndExit(Check check)
    {
        ResetFileLayerForTest();
        AddSearchPath(".");
        try {
            CSound sound;
            std::exit(check(sound));
        } catch (const CUserException& error) {
            std::fprintf(stderr, "%s\n", error.text);
            std::exit(1);
        }
    }
};

int CheckNumberedTable(const CSound& sound)
{
#define FIELD(name) {reinterpret_cast<const char*>(&sound.name), reinterpret_cast<void*>(sound.name)}
    const std::pair<const char*, void*> fields[] = {
        FIELD(BASS_Init), FIELD(BASS_Start), FIELD(BASS_Stop), FIELD(BASS_Free), FIELD(BASS_StreamCreateFile),
        FIELD(BASS_StreamPlay), FIELD(BASS_StreamFree), FIELD(BASS_StreamGetLength), FIELD(BASS_MusicLoad),
        FIELD(BASS_MusicPlay), FIELD(BASS_MusicFree), FIELD(BASS_ChannelIsActive), FIELD(BASS_ChannelStop),
        FIELD(BASS_ChannelSetPosition), FIELD(BASS_ChannelGetPosition), FIELD(BASS_ChannelSetAttributes),
        FIELD(BASS_ChannelGetAttributes), FIELD(BASS_ChannelSetSync), FIELD(BASS_ChannelRemoveSync),
        FIELD(BASS_Set3DFactors), FIELD(BASS_Set3DPosition), FIELD(BASS_ChannelSet3DPosition),
        FIELD(BASS_ChannelSet3DAttributes), FIELD(BASS_SampleLoad), FIELD(BASS_SamplePlay),
        FIELD(BASS_SamplePlay3D), FIELD(BASS_SampleFree), FIELD(BASS_SampleGetInfo), FIELD(BASS_SampleSetInfo),
        FIELD(BASS_Apply3D), FIELD(BASS_ErrorGetCode)};
#undef FIELD
    static_assert(sizeof(fields) / sizeof(fields[0]) == 31);
    int wrong = 0;
    for (int i = 0; i < 31; i++) {
        // The fields follow each other in table order, right after the base.
        if (i > 0 && fields[i].first != fields[i - 1].first + sizeof(void*)) {
            std::fprintf(stderr, "field %d is out of place\n", i + 1);
            wrong++;
        }
        // The numbered library's entries all take nothing and return their number.
        const int number = fields[i].second ? reinterpret_cast<int (*)()>(fields[i].second)() : 0;
        if (number != i + 1) {
            std::fprintf(stderr, "field %d holds entry %d\n", i + 1, number);
            wrong++;
        }
    }
    return wrong ? 2 : 0;
}

TEST_F(SoundTest, EveryFieldHoldsItsNamedEntryAlsoInASecondBinding)
{
    CTempDir dir;
    Provide(NUMBERED_BASS_PATH);
    EXPECT_EXIT(MakeAndExit([](const CSound& first) {
                    const CSound second;
                    return CheckNumberedTable(first) | CheckNumberedTable(second);
                }),
                ::testing::ExitedWithCode(0), "");
}

TEST_F(SoundTest, MissingLibraryIsReported)
{
    CTempDir dir;
    EXPECT_EXIT(MakeAndExit([](const CSound&) { return 0; }), ::testing::ExitedWithCode(1), "Can't load bass\\.dll");
}

TEST_F(SoundTest, DamagedLibraryIsReported)
{
    CTempDir dir;
    dir.WriteFile("bass.dll", std::string(4096, 'x'));
    EXPECT_EXIT(MakeAndExit([](const CSound&) { return 0; }), ::testing::ExitedWithCode(1), "Can't load bass\\.dll");
}

TEST_F(SoundTest, MissingEntryIsReportedByName)
{
    CTempDir dir;
    Provide(NUMBERED_BASS_MISSING_PATH);
    EXPECT_EXIT(MakeAndExit([](const CSound&) { return 0; }), ::testing::ExitedWithCode(1),
                "Can't find BASS_Apply3D in bass\\.dll");
}

// The real stand-in, loaded from memory: it answers, and a run that ends
// without BASS_Free still exits cleanly, the library stopping its output when unloaded.
TEST_F(SoundTest, TheStandInAnswersThroughTheBinding)
{
    CTempDir dir;
    Provide(BASS_LIBRARY_PATH);
    EXPECT_EXIT(MakeAndExit([](const CSound& sound) {
                    const bool refused = !sound.BASS_ChannelStop(0) && sound.BASS_ErrorGetCode() == BASS_ERROR_INIT;
                    setenv("ALSOFT_DRIVERS", "null", 1);
                    const bool started = sound.BASS_Init(-1, 44100, BASS_DEVICE_3D, nullptr) && sound.BASS_Start();
                    return refused && started ? 0 : 3;
                }),
                ::testing::ExitedWithCode(0), "");
}

}  // namespace
