// The show's music and samples, decoded with libopenmpt and mpg123.
#include "AssetMaker/Music.h"
#include "AssetMaker/Recipes.h"
#include "Tools/Pictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <libopenmpt/libopenmpt.h>
#include <mpg123.h>

namespace {

const std::string SHOW = SHOW_BUILD_DIR;

// The result refers into the caller's vector, which must stay alive while it is used. A missing
// recipe throws, so the test fails with the file's name.
const Recipe& FindRecipe(const std::vector<Recipe>& recipes, const std::string& file)
{
    for (const Recipe& r : recipes)
        if (r.file == file)
            return r;
    throw std::runtime_error("no recipe for " + file);
}

struct Decoded {
    long   rate = 0;
    int    channels = 0;
    size_t frames = 0;
    f64    rms = 0;
    std::string error;
};

// Decodes a whole file held in memory, adding up squares as it goes, so the sound itself is never
// stored. A failure is returned in error.
Decoded DecodeMp3(const std::string& bytes)
{
    Decoded out;
    int err = MPG123_OK;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    if (!mh) {
        out.error = "mpg123_new";
        return out;
    }
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // All formats are cleared first, then 16-bit output at 44100 Hz is allowed. The cast to i16
    // below depends on it.
    mpg123_format_none(mh);
    mpg123_format(mh, 44100, MPG123_STEREO | MPG123_MONO, MPG123_ENC_SIGNED_16);
    if (mpg123_open_feed(mh) != MPG123_OK) {
        out.error = "mpg123_open_feed";
        mpg123_delete(mh);
        return out;
    }
    std::vector<unsigned char> pcm(1 << 16);
    f64 sum = 0;
    size_t samples = 0;
    size_t done = 0;
    // This call hands over the complete input. The later ones pass no input and just fetch more
    // output.
    int result = mpg123_decode(mh, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), pcm.data(),
                               pcm.size(), &done);
    for (;;) {
        if (result == MPG123_NEW_FORMAT) {
            int encoding = 0;
            mpg123_getformat(mh, &out.rate, &out.channels, &encoding);
        }
        const i16* s = reinterpret_cast<const i16*>(pcm.data());
        // done counts bytes, and a sample takes two.
        for (size_t i = 0; i < done / 2; ++i)
            sum += f64(s[i]) * s[i];
        samples += done / 2;
        if (result == MPG123_ERR) {
            out.error = mpg123_strerror(mh);
            break;
        }
        // In feed mode NEED_MORE means the input is used up, which is the normal end here. Samples
        // delivered with it were already added above.
        if (result == MPG123_NEED_MORE || (result == MPG123_DONE))
            break;
        result = mpg123_decode(mh, nullptr, 0, pcm.data(), pcm.size(), &done);
    }
    mpg123_delete(mh);
    // Samples are counted over all channels: 88200 of them in stereo are 44100 frames, one second.
    // Channels stays 0 if no format was ever reported.
    if (out.channels > 0)
        out.frames = samples / size_t(out.channels);
    // Dividing by 32768 puts the level on a scale from 0 to 1.
    out.rms = samples ? std::sqrt(sum / f64(samples)) / 32768.0 : 0;
    return out;
}

u32 Le32(const std::string& b, size_t at)
{
    // Lowest byte first: 44 AC 00 00 in hex gives 44100. The u8 casts stop a signed char from
    // spreading its sign bit.
    return u32(u8(b[at])) | u32(u8(b[at + 1])) << 8 | u32(u8(b[at + 2])) << 16 | u32(u8(b[at + 3])) << 24;
}

u32 Le16(const std::string& b, size_t at)
{
    return u32(u8(b[at])) | u32(u8(b[at + 1])) << 8;
}

}   // namespace

class SongTest : public ::testing::TestWithParam<const char*> {};

TEST_P(SongTest, DecodesWithMpg123ToTheRecipesLength)
{
    const std::vector<Recipe> recipes = ReadRecipes(SHOW_SOURCE_DIR "/Assets.recipes");
    const Recipe& recipe = FindRecipe(recipes, GetParam());
    // The expected length comes from the recipe, so changing a song's seconds there needs no
    // change here.
    const f64 seconds = std::stod(recipe.params.at("seconds"));
    ASSERT_EQ(mpg123_init(), MPG123_OK);
    const Decoded d = DecodeMp3(ReadBytes(SHOW + "/" + GetParam()));
    ASSERT_EQ(d.error, "");
    EXPECT_EQ(d.rate, 44100);
    EXPECT_EQ(d.channels, 2);
    // The encoder pads the start and the end by a frame or two.
    EXPECT_NEAR(f64(d.frames) / 44100.0, seconds, 0.1);
    EXPECT_GT(d.rms, 0.05) << "a song that is silent or nearly so";
}

INSTANTIATE_TEST_SUITE_P(ShowSongs, SongTest, ::testing::Values("part1.mp3", "part2.mp3"));

TEST(ShowModule, PlaysWithLibopenmpt)
{
    const std::string bytes = ReadBytes(SHOW + "/part3.mod");
    int error = 0;
    openmpt_module* mod = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr, nullptr,
                                                             nullptr, &error, nullptr, nullptr);
    ASSERT_NE(mod, nullptr) << "libopenmpt error " << error;
    // libopenmpt hands over strings that the caller must free, so the text is copied before the
    // release.
    auto text = [](const char* owned) {
        const std::string copy = owned ? owned : "";
        openmpt_free_string(owned);
        return copy;
    };
    EXPECT_EQ(text(openmpt_module_get_metadata(mod, "type")), "mod");
    EXPECT_EQ(openmpt_module_get_num_channels(mod), 4);
    EXPECT_EQ(text(openmpt_module_get_sample_name(mod, 0)), "zinnia lead");
    EXPECT_EQ(text(openmpt_module_get_sample_name(mod, 4)), "zinnia snare");
    const f64 duration = openmpt_module_get_duration_seconds(mod);
    EXPECT_GT(duration, 29.0);
    EXPECT_LT(duration, 40.0);
    std::vector<i16> pcm(48000 * 2);
    f64 sum = 0;
    size_t total = 0;
    for (int second = 0; second < 4; ++second) {
        // Asks for 48000 frames at 48000 Hz, one second. A frame is two values, which is why the
        // buffer holds 96000.
        const size_t frames = openmpt_module_read_interleaved_stereo(mod, 48000, 48000, pcm.data());
        for (size_t i = 0; i < frames * 2; ++i)
            sum += f64(pcm[i]) * pcm[i];
        total += frames * 2;
    }
    // Released before the checks, because a failing ASSERT leaves the test at once.
    openmpt_module_destroy(mod);
    // Four full seconds make 384000 values; a module that ends early would give fewer.
    ASSERT_EQ(total, size_t(4 * 48000 * 2));
    EXPECT_GT(std::sqrt(sum / f64(total)) / 32768.0, 0.02);
}

TEST(ShowSamples, WavesArePlainSixteenBitPcm)
{
    for (const char* name : {"jingle1.wav", "jingle2.wav", "typing.wav"}) {
        SCOPED_TRACE(name);
        const std::string b = ReadBytes(SHOW + "/" + name);
        ASSERT_GE(b.size(), 44u);
        EXPECT_EQ(b.substr(0, 4), "RIFF");
        // The RIFF size leaves out the first 8 bytes, the data size below the whole 44-byte
        // header. A file of 1044 bytes must say 1036 and 1000, so nothing may follow the samples.
        EXPECT_EQ(Le32(b, 4), b.size() - 8);
        EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
        EXPECT_EQ(Le16(b, 20), 1u);        // PCM
        EXPECT_EQ(Le16(b, 22), 1u);        // mono
        EXPECT_EQ(Le32(b, 24), SAMPLE_RATE);
        EXPECT_EQ(Le16(b, 34), 16u);
        EXPECT_EQ(b.substr(36, 4), "data");
        EXPECT_EQ(Le32(b, 40), b.size() - 44);
        i32 peak = 0;
        // The i16 cast brings back the sign, so FFFE in hex is -2. Widening to i32 before abs
        // keeps -32768 in range.
        for (size_t at = 44; at + 1 < b.size(); at += 2)
            peak = std::max(peak, std::abs(i32(i16(Le16(b, at)))));
        EXPECT_GT(peak, 16000);
        // Looped samples: the last sample lands near silence, so the loop does not click.
        EXPECT_LT(std::abs(i32(i16(Le16(b, b.size() - 2)))), 2000);
    }
}
