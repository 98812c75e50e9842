/*
 * Writes short AVI files through the Video for Windows calls and reads them back with a separate
 * reader, comparing headers, stored packets and decoded frames. Recording keeps the order the
 * calls need: open the file, create its stream, wrap that in a compressed stream, set the format,
 * write, release. Files are read back once their handles are released. Frames go in bottom-up and
 * come back top-down, so TopDown turns the expected rows over. Other tests cover reference counts,
 * error codes and the replaceable chooser of save options.
 */
#include "Platform/Video/Vfw.h"

#include "Support/AviReader.h"
#include "Support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

namespace {

constexpr FOURCC MJPG = mmioFOURCC('M', 'J', 'P', 'G');

bool Offers(FOURCC handler)
{
    for (const VideoCompressor& compressor : GetVideoCompressors())
        if (compressor.fccHandler == handler)
            return true;
    return false;
}

// Bottom-up BGR frame whose every byte depends on its place and the frame number.
std::vector<u8> PatternFrame(int width, int height, int number)
{
    // Widened before multiplying, so the product is not computed in int.
    std::vector<u8> frame(size_t(width) * height * 3);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = u8(i * 7 + number * 31);
    return frame;
}

// The same rows top-down, as a decoder gives them.
std::vector<u8> TopDown(const std::vector<u8>& bottomUp, int width, int height)
{
    std::vector<u8> out(bottomUp.size());
    const size_t row = size_t(width) * 3;
    // Row y comes from row height - 1 - y: with a height of 2, row 0 is copied from row 1 and row
    // 1 from row 0.
    for (int y = 0; y < height; ++y)
        std::memcpy(out.data() + size_t(y) * row, bottomUp.data() + size_t(height - 1 - y) * row, row);
    return out;
}

// Describes uncompressed 24-bit frames whose rows follow each other without padding: 5 by 3 gives
// 45 bytes. A positive height means that the bottom row comes first.
BITMAPINFOHEADER Format24(int width, int height)
{
    BITMAPINFOHEADER format = {};
    format.biSize = sizeof format;
    format.biWidth = width;
    format.biHeight = height;
    format.biPlanes = 1;
    format.biBitCount = 24;
    format.biCompression = BI_RGB;
    format.biSizeImage = DWORD(width * height * 3);
    return format;
}

// Frames per second are dwRate divided by dwScale; with a scale of 1 the rate is that number
// itself. One test passes 0 to have it refused.
AVISTREAMINFOA VideoInfo(int width, int height, DWORD rate)
{
    AVISTREAMINFOA info = {};
    info.fccType = streamtypeVIDEO;
    info.dwScale = 1;
    info.dwRate = rate;
    info.dwQuality = ICQUALITY_DEFAULT;
    info.rcFrame = RECT{0, 0, width, height};
    return info;
}

// A file open with its stream and a compressed stream of the given compressor.
struct Recording {
    // The result of setting the format is kept in formatResult for the test to assert, because a
    // fatal gtest assertion can't be used in a constructor.
    Recording(const char* name, int width, int height, DWORD rate, FOURCC handler, DWORD quality = 7500,
              DWORD keyFrameEvery = 0)
    {
        AVIFileInit();
        EXPECT_EQ(AVIFileOpenA(&file, name, OF_WRITE | OF_CREATE, nullptr), AVIERR_OK);
        AVISTREAMINFOA info = VideoInfo(width, height, rate);
        EXPECT_EQ(AVIFileCreateStreamA(file, &stream, &info), AVIERR_OK);
        AVICOMPRESSOPTIONS options = DefaultCompressOptions();
        options.fccHandler = handler;
        options.dwQuality = quality;
        options.dwKeyFrameEvery = keyFrameEvery;
        // An interval of 0 leaves the flag off, so the compressor is not asked for one.
        options.dwFlags |= keyFrameEvery ? AVICOMPRESSF_KEYFRAMES : 0;
        EXPECT_EQ(AVIMakeCompressedStream(&compressed, stream, &options, nullptr), AVIERR_OK);
        BITMAPINFOHEADER format = Format24(width, height);
        formatResult = AVIStreamSetFormat(compressed, 0, &format, sizeof format);
    }
    // The handles are released before AVIFileExit, which pairs with the AVIFileInit of the
    // constructor.
    ~Recording() { Close(); AVIFileExit(); }
    HRESULT Write(LONG position, std::vector<u8>& frame)
    {
        return AVIStreamWrite(compressed, position, 1, frame.data(), LONG(frame.size()), 0, nullptr, nullptr);
    }
    // Also runs with null handles, when a test has released and cleared them itself. Clearing them
    // here keeps a second call from releasing anything twice.
    void Close()
    {
        AVIStreamRelease(stream);
        AVIStreamRelease(compressed);
        AVIFileRelease(file);
        stream = compressed = nullptr;
        file = nullptr;
    }
    PAVIFILE   file = nullptr;
    PAVISTREAM stream = nullptr;
    PAVISTREAM compressed = nullptr;
    HRESULT    formatResult = AVIERR_ERROR;
};

class VfwTest : public ::testing::Test {
protected:
    // The chooser outlives the test that sets it, so it is taken out again for the next one.
    void TearDown() override { SetSaveOptionsChooser(nullptr); }
    CTempDir dir;
};

TEST_F(VfwTest, VersionIsAtLeastOnePointOne)
{
    // The version sits in the high word, major number in the upper byte and minor in the lower:
    // 0x010A is 1 and 10.
    EXPECT_GE(VideoForWindowsVersion() >> 16, 0x010Au);
}

TEST_F(VfwTest, OffersFullFramesAndMotionJpeg)
{
    EXPECT_TRUE(Offers(comptypeDIB));
    EXPECT_TRUE(Offers(MJPG));
    EXPECT_EQ(DefaultCompressOptions().fccHandler, MJPG);
}

TEST_F(VfwTest, FullFramesReadBackWithTheirHeaderAndRows)
{
    const int width = 4, height = 2;
    std::vector<std::vector<u8>> written;
    {
        // The block ends before the reading, so that the destructor has released the file by then.
        Recording recording("raw.avi", width, height, 25, comptypeDIB);
        ASSERT_EQ(recording.formatResult, AVIERR_OK);
        for (int i = 0; i < 3; ++i) {
            written.push_back(PatternFrame(width, height, i));
            ASSERT_EQ(recording.Write(i, written.back()), AVIERR_OK);
        }
    }
    const AviContents avi = ReadAvi("raw.avi");
    ASSERT_TRUE(avi.opened);
    EXPECT_EQ(avi.format, "avi");
    EXPECT_EQ(avi.codec, "rawvideo");
    EXPECT_EQ(avi.width, width);
    EXPECT_EQ(avi.height, height);
    EXPECT_EQ(avi.rateNum, 25);
    EXPECT_EQ(avi.rateDen, 1);

    EXPECT_EQ(avi.strh.fccType, streamtypeVIDEO);
    // Full frames are stored with a handler of 0, not with the code comptypeDIB that chose them.
    EXPECT_EQ(avi.strh.fccHandler, 0u);
    EXPECT_EQ(avi.strh.dwScale, 1u);
    EXPECT_EQ(avi.strh.dwRate, 25u);
    EXPECT_EQ(avi.strh.dwLength, 3u);
    EXPECT_EQ(avi.strh.dwQuality, ICQUALITY_DEFAULT);
    // Elements 2 and 3 are the right and bottom edges, equal to width and height because the frame
    // starts at 0, 0.
    EXPECT_EQ(avi.strh.rcFrame[2], width);
    EXPECT_EQ(avi.strh.rcFrame[3], height);
    EXPECT_EQ(avi.strf.biSize, 40u);
    EXPECT_EQ(avi.strf.biWidth, width);
    EXPECT_EQ(avi.strf.biHeight, height);          // positive: bottom-up
    EXPECT_EQ(avi.strf.biBitCount, 24);
    EXPECT_EQ(avi.strf.biCompression, BI_RGB);
    EXPECT_EQ(avi.strf.biSizeImage, u32(width * height * 3));

    ASSERT_EQ(avi.packets.size(), 3u);
    ASSERT_EQ(avi.frames.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // A row of 4 pixels is 12 bytes, a multiple of four, so nothing is padded and the packet
        // equals the input byte for byte. The decoded frame has its rows the other way up.
        EXPECT_EQ(avi.packets[i], written[i]) << "frame " << i;
        EXPECT_EQ(avi.frames[i], TopDown(written[i], width, height)) << "frame " << i;
    }
}

TEST_F(VfwTest, FullFramesOfAnOddWidthArePaddedAsStored)
{
    const int width = 5, height = 3;
    std::vector<u8> frame = PatternFrame(width, height, 1);
    {
        Recording recording("odd.avi", width, height, 10, comptypeDIB);
        ASSERT_EQ(recording.formatResult, AVIERR_OK);
        ASSERT_EQ(recording.Write(0, frame), AVIERR_OK);
    }
    const AviContents avi = ReadAvi("odd.avi");
    ASSERT_EQ(avi.packets.size(), 1u);
    // A row of 5 pixels is 15 bytes and is stored as 16, so the 45 bytes passed in become 48 in
    // the file.
    EXPECT_EQ(avi.packets[0].size(), size_t(16 * height));
    ASSERT_EQ(avi.frames.size(), 1u);
    // Decoding drops the padding again, so the frame matches the tight rows that were written.
    EXPECT_EQ(avi.frames[0], TopDown(frame, width, height));
}

// Each offered compressor: a few frames come back as many, the right way up.
TEST_F(VfwTest, EveryOfferedCompressorWritesAPlayableFile)
{
    const int width = 64, height = 48, count = 5;
    for (const VideoCompressor& compressor : GetVideoCompressors()) {
        SCOPED_TRACE(compressor.description);
        const std::string name = compressor.encoder + ".avi";
        // Top half blue, bottom half red, stored bottom-up.
        std::vector<u8> frame(size_t(width) * height * 3);
        for (int row = 0; row < height; ++row)
            for (int x = 0; x < width; ++x) {
                u8* p = &frame[(size_t(row) * width + x) * 3];
                // Row 0 is the bottom of the picture, so the first half of the rows is the lower
                // half and turns red. Bytes are in the order blue, green, red; green keeps the 0
                // it was created with.
                const bool lowerHalf = row < height / 2;
                p[0] = lowerHalf ? 0 : 200;
                p[2] = lowerHalf ? 200 : 0;
            }
        {
            Recording recording(name.c_str(), width, height, 25, compressor.fccHandler);
            ASSERT_EQ(recording.formatResult, AVIERR_OK);
            for (int i = 0; i < count; ++i)
                ASSERT_EQ(recording.Write(i, frame), AVIERR_OK);
        }
        const AviContents avi = ReadAvi(name);
        ASSERT_TRUE(avi.opened);
        EXPECT_EQ(avi.strh.dwLength, u32(count));
        // The exception for full frames again; other compressors are stored under their own code.
        EXPECT_EQ(avi.strh.fccHandler, compressor.fccHandler == comptypeDIB ? 0u : compressor.fccHandler);
        ASSERT_EQ(avi.frames.size(), size_t(count));
        // One pixel near the top and one near the bottom, far from the border between the colours,
        // where lossy compression blurs. The decoded rows are top-down, so row 2 is blue and row
        // 45 red; the checks allow a difference of 12.
        const u8* top = &avi.frames[0][(size_t(2) * width + 10) * 3];
        const u8* bottom = &avi.frames[0][(size_t(height - 3) * width + 10) * 3];
        EXPECT_NEAR(top[0], 200, 12);
        EXPECT_NEAR(top[2], 0, 12);
        EXPECT_NEAR(bottom[0], 0, 12);
        EXPECT_NEAR(bottom[2], 200, 12);
    }
}

TEST_F(VfwTest, LowerQualityMakesSmallerFrames)
{
    const int width = 128, height = 96;
    std::vector<u8> frame(size_t(width) * height * 3);
    // Noise from a fixed seed: the same on each run, and hard to compress, so that the quality
    // setting shows in the size. The top byte is taken because the low bits of such a generator
    // repeat quickly.
    u32 seed = 7;
    for (u8& byte : frame) {
        seed = seed * 1103515245u + 12345u;
        byte = u8(seed >> 24);
    }
    for (const VideoCompressor& compressor : GetVideoCompressors()) {
        if (!compressor.quality)
            continue;
        SCOPED_TRACE(compressor.description);
        size_t bytes[2] = {};
        // Quality runs from 0 to 10000, so these are near the two ends.
        const DWORD qualities[2] = {1000, 9500};
        for (int i = 0; i < 2; ++i) {
            // The index keeps the two files of one compressor apart.
            const std::string name = compressor.encoder + std::to_string(i) + ".avi";
            {
                Recording recording(name.c_str(), width, height, 25, compressor.fccHandler, qualities[i]);
                for (int n = 0; n < 3; ++n)
                    ASSERT_EQ(recording.Write(n, frame), AVIERR_OK);
            }
            for (const std::vector<u8>& packet : ReadAvi(name).packets)
                bytes[i] += packet.size();
        }
        // Asks for a clear gap, less than half the bytes, so that a small chance difference does
        // not pass.
        EXPECT_LT(bytes[0] * 2, bytes[1]);
    }
}

TEST_F(VfwTest, KeyFramesComeAtTheChosenInterval)
{
    const int width = 32, height = 32;
    for (const VideoCompressor& compressor : GetVideoCompressors()) {
        if (!compressor.keyFrames)
            continue;
        SCOPED_TRACE(compressor.description);
        const std::string name = compressor.encoder + ".avi";
        {
            // 7500 repeats the default quality, which has to be given to reach the interval of 4.
            // Frames 0, 4 and 8 of the 12 must then be key frames and no others.
            Recording recording(name.c_str(), width, height, 25, compressor.fccHandler, 7500, 4);
            for (int n = 0; n < 12; ++n) {
                std::vector<u8> frame = PatternFrame(width, height, n);
                ASSERT_EQ(recording.Write(n, frame), AVIERR_OK);
            }
        }
        const AviContents avi = ReadAvi(name);
        ASSERT_EQ(avi.keyFrames.size(), 12u);
        for (size_t n = 0; n < 12; ++n)
            EXPECT_EQ(avi.keyFrames[n], n % 4 == 0) << "frame " << n;
    }
}

TEST_F(VfwTest, StreamsKeepTheFileUntilTheLastReleases)
{
    std::vector<u8> frame = PatternFrame(4, 2, 0);
    Recording recording("order.avi", 4, 2, 25, comptypeDIB);
    ASSERT_EQ(recording.Write(0, frame), AVIERR_OK);
    // The returned number is what remains of the references to the file: 2, one for each stream.
    // The file handle is given up first on purpose.
    EXPECT_EQ(AVIFileRelease(recording.file), 2u);    // both streams still hold it
    EXPECT_EQ(AVIStreamRelease(recording.compressed), 0u);
    EXPECT_EQ(AVIStreamRelease(recording.stream), 0u);
    // Cleared so that the destructor does not release the same handles again.
    recording.file = nullptr;
    recording.stream = recording.compressed = nullptr;
    // The recording is still in scope here, so it was the last stream release that finished the
    // file, not the destructor.
    EXPECT_EQ(ReadAvi("order.avi").frames.size(), 1u);
}

TEST_F(VfwTest, RejectedCallsGiveTheirCodes)
{
    AVIFileInit();
    PAVIFILE file = nullptr;
    EXPECT_EQ(AVIFileOpenA(&file, "", OF_WRITE | OF_CREATE, nullptr), AVIERR_FILEOPEN);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(AVIFileOpenA(&file, "missing/dir/x.avi", OF_WRITE | OF_CREATE, nullptr), AVIERR_FILEOPEN);
    // A protocol name is only a file name.
    EXPECT_EQ(AVIFileOpenA(&file, "pipe:1", OF_WRITE | OF_CREATE, nullptr), AVIERR_OK);
    EXPECT_TRUE(std::filesystem::exists("pipe:1"));

    PAVISTREAM stream = nullptr;
    // A rate of 0 frames per second is refused.
    AVISTREAMINFOA info = VideoInfo(4, 2, 0);
    EXPECT_EQ(AVIFileCreateStreamA(file, &stream, &info), AVIERR_BADPARAM);
    info = VideoInfo(4, 2, 25);
    info.fccType = mmioFOURCC('a', 'u', 'd', 's');
    EXPECT_EQ(AVIFileCreateStreamA(file, &stream, &info), AVIERR_UNSUPPORTED);
    info = VideoInfo(4, 2, 25);
    ASSERT_EQ(AVIFileCreateStreamA(file, &stream, &info), AVIERR_OK);
    PAVISTREAM second = nullptr;
    // A file takes one stream; the refusal must leave the first one usable for the rest of the
    // test.
    EXPECT_EQ(AVIFileCreateStreamA(file, &second, &info), AVIERR_UNSUPPORTED);

    AVICOMPRESSOPTIONS options = DefaultCompressOptions();
    options.fccHandler = mmioFOURCC('N', 'O', 'N', 'E');
    PAVISTREAM compressed = nullptr;
    EXPECT_EQ(AVIMakeCompressedStream(&compressed, stream, &options, nullptr), AVIERR_NOCOMPRESSOR);
    options.fccHandler = comptypeDIB;
    ASSERT_EQ(AVIMakeCompressedStream(&compressed, stream, &options, nullptr), AVIERR_OK);

    std::vector<u8> frame = PatternFrame(4, 2, 0);
    EXPECT_EQ(AVIStreamWrite(compressed, 0, 1, frame.data(), LONG(frame.size()), 0, nullptr, nullptr),
              AVIERR_BADFORMAT);                   // no format yet
    BITMAPINFOHEADER format = Format24(4, 2);
    format.biBitCount = 16;
    EXPECT_EQ(AVIStreamSetFormat(compressed, 0, &format, sizeof format), AVIERR_BADFORMAT);
    // A negative height would mean rows from the top down, which is refused.
    format = Format24(4, -2);
    EXPECT_EQ(AVIStreamSetFormat(compressed, 0, &format, sizeof format), AVIERR_BADFORMAT);
    format = Format24(4, 2);
    // 20 bytes are less than the 40 of the header.
    EXPECT_EQ(AVIStreamSetFormat(compressed, 0, &format, 20), AVIERR_BADFORMAT);
    ASSERT_EQ(AVIStreamSetFormat(compressed, 0, &format, sizeof format), AVIERR_OK);
    // The format can be set once; even the same one is refused afterwards.
    EXPECT_EQ(AVIStreamSetFormat(compressed, 0, &format, sizeof format), AVIERR_UNSUPPORTED);

    // The size must match the format exactly; 4 by 2 pixels need 24 bytes, and 23 are refused.
    EXPECT_EQ(AVIStreamWrite(compressed, 0, 1, frame.data(), LONG(frame.size()) - 1, 0, nullptr, nullptr),
              AVIERR_BADSIZE);
    EXPECT_EQ(AVIStreamWrite(compressed, 0, 1, nullptr, LONG(frame.size()), 0, nullptr, nullptr),
              AVIERR_BADPARAM);
    LONG samples = 0, bytes = 0;
    // The refused writes before this one did not use up position 0, so it is still free.
    EXPECT_EQ(AVIStreamWrite(compressed, 0, 1, frame.data(), LONG(frame.size()), 0, &samples, &bytes),
              AVIERR_OK);
    EXPECT_EQ(samples, 1);
    EXPECT_EQ(bytes, LONG(frame.size()));
    EXPECT_EQ(AVIStreamWrite(compressed, 0, 1, frame.data(), LONG(frame.size()), 0, nullptr, nullptr),
              AVIERR_BADPARAM);                    // no going back
    EXPECT_EQ(AVIStreamWrite(stream, 1, 1, frame.data(), LONG(frame.size()), 0, nullptr, nullptr),
              AVIERR_UNSUPPORTED);                 // frames go through the compressed stream
    EXPECT_EQ(AVIStreamWrite(nullptr, 1, 1, frame.data(), LONG(frame.size()), 0, nullptr, nullptr),
              AVIERR_BADHANDLE);

    // Releases everything before the file is read back.
    AVIStreamRelease(compressed);
    AVIStreamRelease(stream);
    AVIFileRelease(file);
    AVIFileExit();
    // The prefix makes the reader take the rest as a file name, not as a pipe. One frame shows
    // that none of the refused writes left anything in the file.
    EXPECT_EQ(ReadAvi("file:pipe:1").frames.size(), 1u);
}

// The choice behind AVISaveOptions: prefilled, told the flags, able to cancel.
TEST_F(VfwTest, SaveOptionsGoThroughTheChooser)
{
    Recording recording("options.avi", 4, 2, 25, comptypeDIB);
    AVICOMPRESSOPTIONS options = {};
    AVICOMPRESSOPTIONS* list[1] = {&options};

    // With no chooser set, the call succeeds and fills the zeroed options with the default
    // compressor.
    ASSERT_TRUE(AVISaveOptions(nullptr, ICMF_CHOOSE_KEYFRAME | ICMF_CHOOSE_DATARATE, 1, &recording.stream, list));
    EXPECT_EQ(options.fccType, streamtypeVIDEO);
    EXPECT_EQ(options.fccHandler, MJPG);
    EXPECT_TRUE(options.dwFlags & AVICOMPRESSF_VALID);

    // Static, so that the lambda can write to them without capturing anything.
    static UINT seenFlags;
    static FOURCC offered;
    static size_t listed;
    SetSaveOptionsChooser([](HWND, UINT flags, const std::vector<VideoCompressor>& compressors,
                             AVICOMPRESSOPTIONS* chosen) -> BOOL {
        seenFlags = flags;
        offered = chosen->fccHandler;
        listed = compressors.size();
        chosen->fccHandler = comptypeDIB;
        // The valid flag is cleared along with the rest, yet it must be set after the call, so
        // AVISaveOptions itself puts it back.
        chosen->dwFlags = 0;
        return 1;
    });
    ASSERT_TRUE(AVISaveOptions(nullptr, ICMF_CHOOSE_KEYFRAME | ICMF_CHOOSE_DATARATE, 1, &recording.stream, list));
    EXPECT_EQ(seenFlags, ICMF_CHOOSE_KEYFRAME | ICMF_CHOOSE_DATARATE);
    EXPECT_EQ(offered, MJPG);                       // the earlier valid choice
    EXPECT_EQ(listed, GetVideoCompressors().size());
    EXPECT_EQ(options.fccHandler, comptypeDIB);
    EXPECT_TRUE(options.dwFlags & AVICOMPRESSF_VALID);

    // Changes the options and then cancels; the change must not reach the caller, whose earlier
    // choice stays.
    SetSaveOptionsChooser([](HWND, UINT, const std::vector<VideoCompressor>&, AVICOMPRESSOPTIONS* chosen) -> BOOL {
        chosen->fccHandler = mmioFOURCC('J', 'U', 'N', 'K');
        return 0;
    });
    EXPECT_FALSE(AVISaveOptions(nullptr, 0, 1, &recording.stream, list));
    EXPECT_EQ(options.fccHandler, comptypeDIB);     // a cancelled choice changes nothing
    // Without a stream there is nothing to choose for, and the call returns false.
    EXPECT_FALSE(AVISaveOptions(nullptr, 0, 0, &recording.stream, list));
}

} // namespace
