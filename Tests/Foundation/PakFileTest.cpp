/*
 * Tests CPakFile from both ends: packs are built from loose files in a temporary directory, then
 * checked byte by byte or opened again through the same class. Build writes the sources, adds them
 * and returns the finished test.pak as a string, which the damage tests patch and save under
 * another name. The offsets they use follow one layout: a 9-byte header, a record per entry with
 * its zlib-compressed name in the middle, then the data. That name varies in length, so
 * CompressedNameLength is needed to find whatever comes after it.
 */
#include "Foundation/PakFile.h"
#include "Support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <zlib.h>

namespace {

u32 ReadU32At(const std::string& bytes, size_t at)
{
    u32 value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

void WriteU32At(std::string& bytes, size_t at, u32 value)
{
    std::memcpy(bytes.data() + at, &value, 4);
}

// The closing 0 is compressed along with the name. The level, 9, has to match the builder's, since
// another level could give another length and shift every offset computed from it.
u32 CompressedNameLength(const std::string& name)
{
    uLongf length = compressBound(uLong(name.size() + 1));
    std::string out(length, '\0');
    // compress2 takes length as the room in out and overwrites it with the bytes really used, so
    // the larger bound is not what gets returned.
    compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(name.c_str()),
              uLong(name.size() + 1), 9);
    return u32(length);
}

// A pack built from loose files in a temporary working directory.
class PakFileTest : public ::testing::Test {
protected:
    // Uses EXPECT_TRUE because the ASSERT macros need a function that returns void; after a failed
    // add it still goes on to write the pack.
    std::string Build(const std::vector<std::pair<std::string, std::string>>& files, u8 compress)
    {
        CPakFile builder;
        for (const auto& [name, bytes] : files) {
            dir.WriteFile(name, bytes);
            EXPECT_TRUE(builder.AddFile(name.c_str(), compress, 0)) << name;
        }
        EXPECT_TRUE(builder.Write("test.pak"));
        return dir.ReadFile("test.pak");
    }
    CTempDir dir;
};

TEST_F(PakFileTest, BuilderLayoutIsExact)
{
    const std::string bytes = Build({{"First.TXT", "hello"}, {"second.bin", "abc"}}, 0);
    ASSERT_GE(bytes.size(), 9u);
    // The length is given because the marker holds a 0 byte, which would otherwise end the string
    // after PAK.
    EXPECT_EQ(bytes.substr(0, 5), std::string("PAK\x00\x03", 5));
    EXPECT_EQ(ReadU32At(bytes, 5), 2u);
    const u32 z1 = CompressedNameLength("first.txt");
    const u32 z2 = CompressedNameLength("second.bin");
    // 24 is the fixed part of a record, 12 bytes before the compressed name and 12 after it. Data
    // starts only after both records.
    const u32 first = 9 + (24 + z1) + (24 + z2);
    EXPECT_EQ(ReadU32At(bytes, 9), first);
    EXPECT_EQ(ReadU32At(bytes, 13), 10u);                  // "first.txt" and its 0
    EXPECT_EQ(ReadU32At(bytes, 17), z1);
    const size_t second = 9 + 24 + z1;
    EXPECT_EQ(ReadU32At(bytes, second), first + 5);
    EXPECT_EQ(bytes.substr(first, 5), "hello");
    EXPECT_EQ(bytes.substr(first + 5), "abc");
}

TEST_F(PakFileTest, RoundTripsStoredAndCompressedEntries)
{
    const std::string big(10000, 'z');
    for (u8 compress : {0, 1}) {
        Build({{"empty.txt", ""}, {"one.txt", "x"}, {"big.txt", big}}, compress);
        CPakFile pack;
        ASSERT_TRUE(pack.Open("test.pak"));
        std::string name;
        for (u32 i = 0; i < pack.GetEntryCount(); ++i) {
            const u32 size = pack.GetEntryName(i, name);
            EXPECT_EQ(pack.FindEntry(name.c_str()), size);
        }
        struct Case { const char* name; std::string bytes; };
        const Case cases[] = {{"EMPTY.TXT", ""}, {"one.txt", "x"}, {"Big.Txt", big}};
        for (const Case& c : cases) {
            // An empty entry reports size 0 and still loads as a non-null pointer, so null can
            // stand for failure alone.
            ASSERT_EQ(pack.FindEntry(c.name), c.bytes.size()) << c.name;
            u8* data = pack.LoadEntry(c.name);
            ASSERT_NE(data, nullptr) << c.name;
            EXPECT_EQ(std::string(reinterpret_cast<char*>(data), c.bytes.size()), c.bytes);
            pack.FreeEntry(data);
            std::string copy(c.bytes.size() + 1, '\0');
            EXPECT_TRUE(pack.ReadEntry(c.name, reinterpret_cast<u8*>(copy.data())));
            EXPECT_EQ(copy.substr(0, c.bytes.size()), c.bytes);
        }
        EXPECT_EQ(pack.FindEntry("missing"), PAK_NOT_FOUND);
        EXPECT_EQ(pack.LoadEntry("missing"), nullptr);
        EXPECT_FALSE(pack.ReadEntryAt(99, nullptr));
    }
}

TEST_F(PakFileTest, StoredEntryIsSharedCompressedIsCopied)
{
    Build({{"a.png", "picture"}}, 0);
    CPakFile stored;
    ASSERT_TRUE(stored.Open("test.pak"));
    // Both loads give one address, yet each load needs its own FreeEntry.
    u8* first = stored.LoadEntry("a.png");
    u8* second = stored.LoadEntry("a.png");
    EXPECT_EQ(first, second);
    stored.FreeEntry(first);
    stored.FreeEntry(first);
    stored.FreeEntry(first);                               // unknown by now: ignored

    Build({{"a.txt", "script"}}, 1);
    CPakFile compressed;
    ASSERT_TRUE(compressed.Open("test.pak"));
    u8* one = compressed.LoadEntry("a.txt");
    u8* two = compressed.LoadEntry("a.txt");
    EXPECT_NE(one, two);
    compressed.FreeEntry(one);
    compressed.FreeEntry(two);
}

TEST_F(PakFileTest, EmptyPackOpensAndFindsNothing)
{
    Build({}, 0);
    CPakFile pack;
    ASSERT_TRUE(pack.Open("test.pak"));
    EXPECT_EQ(pack.FindEntry("x"), PAK_NOT_FOUND);
}

TEST_F(PakFileTest, DamagedPacksFailCleanly)
{
    const std::string good = Build({{"a.txt", std::string(300, 'q')}, {"b.png", "stored"}}, 1);
    const u32 z1 = CompressedNameLength("a.txt");
    // Within a record the data offset is at +0, the name length at +4, the compressed name length
    // at +8 and the name at +12, with the stored size right after the name.
    const size_t record1 = 9, record2 = 9 + 24 + z1;
    struct Case { const char* what; std::function<void(std::string&)> damage; };
    // Each change breaks one thing Open has to check. A name length of 3 contradicts the 6 bytes
    // of "a.txt" and its 0; values close to 0xFFFFFFFF would wrap to something small if added to
    // an offset in 32 bits.
    const Case cases[] = {
        {"old version", [](std::string& b) { b[3] = 0; b[4] = 2; }},
        {"bad magic", [](std::string& b) { b[0] = 'Z'; }},
        {"truncated header", [](std::string& b) { b.resize(7); }},
        {"truncated record", [&](std::string& b) { b.resize(record2 + 6); }},
        {"huge count", [](std::string& b) { WriteU32At(b, 5, 0x7FFFFFFF); }},
        {"name length 0", [&](std::string& b) { WriteU32At(b, record1 + 4, 0); }},
        {"name length mismatch", [&](std::string& b) { WriteU32At(b, record1 + 4, 3); }},
        {"name length huge", [&](std::string& b) { WriteU32At(b, record1 + 4, 0xFFFFFFF0u); }},
        {"empty compressed name", [&](std::string& b) { WriteU32At(b, record1 + 8, 0); }},
        {"compressed name past end", [&](std::string& b) { WriteU32At(b, record1 + 8, 0x7FFFFFF0u); }},
        {"bad name stream", [&](std::string& b) { b[record1 + 12] ^= 0x55; b[record1 + 13] ^= 0x55; }},
        {"offset past end", [&](std::string& b) { WriteU32At(b, record2, u32(b.size() + 10)); }},
        {"stored size past end", [&](std::string& b) { WriteU32At(b, record2 + 12 + CompressedNameLength("b.png"), 0xFFFFFF00u); }},
    };
    for (const Case& c : cases) {
        std::string bytes = good;
        c.damage(bytes);
        dir.WriteFile("damaged.pak", bytes);
        CPakFile pack;
        EXPECT_FALSE(pack.Open("damaged.pak")) << c.what;
        // A failed Open must leave nothing to find, even where the first record was sound and only
        // the second was damaged.
        EXPECT_EQ(pack.FindEntry("a.txt"), PAK_NOT_FOUND) << c.what;
    }
}

TEST_F(PakFileTest, BadCompressedDataIsNotHandedOut)
{
    std::string bytes = Build({{"a.txt", std::string(300, 'q')}}, 1);
    const u32 offset = ReadU32At(bytes, 9);
    bytes[offset + 4] ^= 0x5A;
    bytes[offset + 5] ^= 0x5A;
    dir.WriteFile("damaged.pak", bytes);
    CPakFile pack;
    // Open succeeds because it does not test the entry's data; the damage has to surface when the
    // entry is loaded or read.
    ASSERT_TRUE(pack.Open("damaged.pak"));
    EXPECT_EQ(pack.LoadEntry("a.txt"), nullptr);
    std::string copy(300, '\0');
    EXPECT_FALSE(pack.ReadEntry("a.txt", reinterpret_cast<u8*>(copy.data())));
}

TEST_F(PakFileTest, BuilderRefusesMissingFilesAndLooksInFolders)
{
    CPakFile builder;
    EXPECT_FALSE(builder.AddFile("nowhere.txt", 1, 0));
    dir.WriteFile("sfx/Jingle.wav", "RIFF");
    EXPECT_TRUE(builder.AddFile("Jingle.wav", 0, 1));
    ASSERT_TRUE(builder.Write("out.pak"));
    CPakFile pack;
    ASSERT_TRUE(pack.Open("out.pak"));
    std::string name;
    // The entry is found in sfx but stored under its bare name, in lower case.
    EXPECT_EQ(pack.GetEntryName(0, name), 4u);
    EXPECT_EQ(name, "jingle.wav");
    EXPECT_FALSE(builder.Write("no/such/dir/out.pak"));
}

} // namespace
