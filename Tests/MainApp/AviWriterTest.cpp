/*
 * Records short videos with CAviWriter and reads them back to compare header, frames and codec.
 * The dialog that picks the compression is replaced by a chooser function, set for the whole
 * process, so each test decides whether the choice is accepted, unknown or cancelled. Recording
 * goes through Open, WriteFrame for each picture and then Close or the destructor, which completes
 * the file. Failures arrive as thrown C strings and are compared by their text.
 */
#include "MainApp/AviWriter.h"

#include "Foundation/TimeBase.h"
#include "Support/AviReader.h"
#include "Support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <string>
#include <vector>

namespace {

// Picks uncompressed frames; the result 1 accepts the choice, as 0 in Cancel refuses it.
BOOL ChooseFullFrames(HWND, UINT, const std::vector<VideoCompressor>&, AVICOMPRESSOPTIONS* options)
{
    options->fccHandler = comptypeDIB;
    return 1;
}

// Accepts, but with a code no compressor answers to, so Open gets past the options and fails at
// the compressed stream.
BOOL ChooseUnknown(HWND, UINT, const std::vector<VideoCompressor>&, AVICOMPRESSOPTIONS* options)
{
    options->fccHandler = mmioFOURCC('N', 'O', 'N', 'E');
    return 1;
}

BOOL Cancel(HWND, UINT, const std::vector<VideoCompressor>&, AVICOMPRESSOPTIONS*)
{
    return 0;
}

// The text a call throws, or "" when it throws none.
template <typename Call>
std::string ThrownText(Call call)
{
    // Only C strings are caught here; an exception of another type goes on and fails the test.
    try {
        call();
    } catch (const char* text) {
        return text;
    }
    return "";
}

class AviWriterTest : public ::testing::Test {
protected:
    // Uncompressed frames come back unchanged, so packets can be compared byte for byte.
    void SetUp() override { SetSaveOptionsChooser(ChooseFullFrames); }
    void TearDown() override { SetSaveOptionsChooser(nullptr); }

    // Fills 8 * 4 * 3 = 96 bytes counting up from seed, wrapping at 256, so frames with different
    // seeds differ at every position.
    std::vector<u8> Frame(u8 seed) const
    {
        std::vector<u8> frame(size_t(width) * height * 3);
        for (size_t i = 0; i < frame.size(); ++i)
            frame[i] = u8(seed + i);
        return frame;
    }

    CTempDir dir;
    // A row is 8 * 3 = 24 bytes, already a multiple of four, so no row padding enters the
    // comparison.
    const u32 width = 8;
    const u32 height = 4;
};

TEST_F(AviWriterTest, FramesAreAppendedInOrderAtTheIntegerRate)
{
    std::vector<std::vector<u8>> frames = {Frame(1), Frame(50), Frame(99)};
    {
        // The block ends the writer, and with it the file, before the file is read.
        CAviWriter writer;
        // The cast cuts 25.9 to 25.
        ASSERT_TRUE(writer.Open(width, height, u32(25.9f), "Video.avi"));
        EXPECT_EQ(writer.GetFrameIndex(), 0u);
        for (const std::vector<u8>& frame : frames)
            writer.WriteFrame(frame.data());
        writer.WriteFrame(nullptr);                   // ignored
        EXPECT_EQ(writer.GetFrameIndex(), 3u);
    }
    const AviContents avi = ReadAvi("Video.avi");
    ASSERT_TRUE(avi.opened);
    EXPECT_EQ(avi.strh.dwRate, 25u);
    EXPECT_EQ(avi.strh.dwScale, 1u);
    EXPECT_EQ(avi.strh.dwLength, 3u);
    EXPECT_EQ(avi.strf.biWidth, i32(width));
    EXPECT_EQ(avi.strf.biHeight, i32(height));
    ASSERT_EQ(avi.packets.size(), 3u);
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(avi.packets[i], frames[i]) << "frame " << i;
}

TEST_F(AviWriterTest, TheDefaultChoiceRecordsMotionJpeg)
{
    // Null brings back the built-in choice in place of the one from SetUp.
    SetSaveOptionsChooser(nullptr);
    {
        CAviWriter writer;
        writer.Open(width * 2, height * 2, 12, "Video.avi");
        // Both sides are doubled, so 16 * 8 * 3 bytes equal width * height * 12.
        std::vector<u8> big(size_t(width) * height * 12, 128);
        writer.WriteFrame(big.data());
        writer.WriteFrame(big.data());
    }
    const AviContents avi = ReadAvi("Video.avi");
    EXPECT_EQ(avi.codec, "mjpeg");
    EXPECT_EQ(avi.strh.dwRate, 12u);
    EXPECT_EQ(avi.frames.size(), 2u);
}

// The file plays at the integer rate while the show's clock steps by the exact one.
TEST_F(AviWriterTest, AFractionalRateRecordsAtItsIntegerPart)
{
    const f32 rate = 25.9f;
    {
        CAviWriter writer;
        writer.Open(width, height, u32(rate), "Video.avi");
    }
    EXPECT_EQ(ReadAvi("Video.avi").strh.dwRate, 25u);
    SetFixedStep(1, rate);
    // Frame 259 lies at 10 s by the exact rate; the integer rate would give 10.36 s, far outside
    // the tolerance.
    SetFrame(259);
    EXPECT_NEAR(GetTime(), 259 / 25.9, 1e-5);
    // The clock is shared by the whole process, so the fixed step is taken back for later tests.
    SetFixedStep(0, 0);
    SetFrame(0);
}

// A failure handler closes the writer before its dialog: what was recorded stays playable.
TEST_F(AviWriterTest, CloseAfterAFailureLeavesACompleteFile)
{
    CAviWriter writer;
    writer.Open(width, height, 25, "Video.avi");
    const std::vector<u8> frame = Frame(3);
    writer.WriteFrame(frame.data());
    writer.WriteFrame(frame.data());
    writer.Close();
    writer.Close();                                   // harmless twice
    // The writer is still alive here, so Close alone has to have completed the file.
    const AviContents avi = ReadAvi("Video.avi");
    EXPECT_EQ(avi.strh.dwLength, 2u);
    EXPECT_EQ(avi.frames.size(), 2u);
}

TEST_F(AviWriterTest, FailuresThrowTheirTexts)
{
    // One writer goes through all the failures, so each failed Open must leave it fit for another.
    // Every call is set up to fail at a different stage: file, stream, options, compression,
    // format.
    CAviWriter writer;
    EXPECT_EQ(ThrownText([&] { writer.Open(width, height, 25, ""); }), "VideoForWindows : Can't open file.");
    EXPECT_EQ(ThrownText([&] { writer.Open(width, height, 25, nullptr); }), "VideoForWindows : Can't open file.");
    EXPECT_EQ(ThrownText([&] { writer.Open(width, height, 0, "Video.avi"); }),
              "VideoForWindows : Can't create video stream.");
    SetSaveOptionsChooser(Cancel);
    EXPECT_EQ(ThrownText([&] { writer.Open(width, height, 25, "Video.avi"); }),
              "VideoForWindows : Undefined error while saving options.");
    SetSaveOptionsChooser(ChooseUnknown);
    EXPECT_EQ(ThrownText([&] { writer.Open(width, height, 25, "Video.avi"); }),
              "VideoForWindows : Can't create compressed stream.");
    SetSaveOptionsChooser(ChooseFullFrames);
    // A width of zero passes the earlier stages and fails only at the format, which is why a
    // working chooser is set again first.
    EXPECT_EQ(ThrownText([&] { writer.Open(0, height, 25, "Video.avi"); }),
              "VideoForWindows : Can't set stream format.");
    writer.Close();
}

TEST_F(AviWriterTest, AFullDiskFailsTheWrite)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    CAviWriter writer;
    // On Linux this device can be opened, but writes to it fail for lack of space.
    writer.Open(640, 480, 25, "/dev/full");
    const std::vector<u8> frame(640 * 480 * 3, 9);
    std::string thrown;
    // Buffering may hold the error back, so up to four frames of 921600 bytes are tried.
    for (int i = 0; i < 4 && thrown.empty(); ++i)
        thrown = ThrownText([&] { writer.WriteFrame(frame.data()); });
    EXPECT_EQ(thrown, "Can't write AVI file.");
    writer.Close();
}

TEST_F(AviWriterTest, AFailedWriteThrowsAndStillAdvances)
{
    CAviWriter writer;
    const std::vector<u8> frame = Frame(0);
    EXPECT_EQ(ThrownText([&] { writer.WriteFrame(frame.data()); }), "Can't write AVI file.");   // not open
    // The index counts attempts, not stored frames, so a lost picture does not shift the
    // numbering.
    EXPECT_EQ(writer.GetFrameIndex(), 1u);
}

} // namespace
