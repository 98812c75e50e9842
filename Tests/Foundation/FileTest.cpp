/*
 * Checks how CFile finds and reads files from three sources: folders on disk, mounted packs and an
 * embedded resource table. The lookup goes by global state, so the fixture clears the search
 * paths, the pack list and the table around each test. A test writes its files, builds and mounts
 * packs, adds search paths and only then opens names. Contents turns an open file into a string
 * for comparing.
 */
#include "Foundation/File.h"
#include "Support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>

namespace {

std::string Contents(const CFile& file)
{
    return std::string(reinterpret_cast<const char*>(file.GetData()), file.GetSize());
}

// A working directory with search paths, packs and a resource table of its own.
class FileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFileLayerForTest();
        SetResourceTableForTest(&noResources);
        GetPakList().Clear();
    }
    // Tests point the global table at locals of their own, and noResources dies with the fixture,
    // so the pointer has to be replaced before the next test.
    void TearDown() override
    {
        GetPakList().Clear();
        SetResourceTableForTest(nullptr);
        ResetFileLayerForTest();
    }
    void MakePak(const std::string& pakName, const std::vector<std::pair<std::string, std::string>>& files)
    {
        dir.WriteFile("build/.keep", "");
        CPakFile builder;
        for (const auto& [name, bytes] : files) {
            // The loose copies stay under build/, which no test adds as a search path, so a bare
            // name such as packed.txt can be found only in the pack.
            dir.WriteFile("build/" + name, bytes);
            std::string path = "build/" + name;
            EXPECT_TRUE(builder.AddFile(path.c_str(), 1, 0));
        }
        ASSERT_TRUE(builder.Write(pakName.c_str()));
    }
    void Mount(const std::string& pakName)
    {
        auto pack = std::make_unique<CPakFile>();
        ASSERT_TRUE(pack->Open(pakName.c_str()));
        GetPakList().Append(std::move(pack));
    }
    static void SetModified(const std::string& name, time_t seconds)
    {
        timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, name.c_str(), times, 0), 0);
    }

    ResourceTable noResources{nullptr, 0};
    CTempDir dir;
};

TEST_F(FileTest, SearchOrderDirectoriesThenPacks)
{
    dir.WriteFile("GFX/a.png", "from gfx");
    dir.WriteFile("DATA/a.png", "from data");
    dir.WriteFile("DATA/only.txt", "only data");
    MakePak("one.pak", {{"a.png", "from pack"}, {"packed.txt", "pack only"}});
    Mount("one.pak");
    AddSearchPath("GFX");
    AddSearchPath("DATA");

    struct Case { u8 packsFirst; const char* name; const char* expected; };
    // With folders first, GFX wins over DATA because it was added first, and the pack serves only
    // what neither has. With packs first the pack's a.png wins, while only.txt still falls through
    // to the folder.
    const Case cases[] = {
        {0, "a.png", "from gfx"},
        {0, "only.txt", "only data"},
        {0, "packed.txt", "pack only"},
        {1, "a.png", "from pack"},
        {1, "only.txt", "only data"},
    };
    for (const Case& c : cases) {
        SetSearchPakFirst(c.packsFirst);
        // Each case needs a fresh object, because one that holds a disk file refuses another Open.
        CFile file;
        ASSERT_TRUE(file.Open(c.name)) << c.name;
        EXPECT_EQ(Contents(file), c.expected) << c.name << " packs first " << int(c.packsFirst);
    }
    CFile missing;
    EXPECT_FALSE(missing.Open("nothing.txt"));
    EXPECT_FALSE(missing.IsOpen());
}

TEST_F(FileTest, ShowNamesIgnoreCaseAndUseBackslashes)
{
    dir.WriteFile("GFX/Sub/Picture.PNG", "pixels");
    AddSearchPath("gfx");
    struct Case { const char* name; bool opens; };
    // The third name leads back to a file that exists, so it is refused for its step upwards and
    // not for being absent.
    const Case cases[] = {
        {"sub\\picture.png", true},
        {"SUB/PICTURE.png", true},
        {"..\\GFX\\Sub\\Picture.PNG", false},
        {"sub\\..\\..\\etc", false},
        {"/etc/passwd", false},
        {"\\etc\\passwd", false},
        {"C:\\x", false},
    };
    for (const Case& c : cases) {
        CFile file;
        EXPECT_EQ(file.Open(c.name), c.opens) << c.name;
        if (c.opens) {
            EXPECT_EQ(Contents(file), "pixels");
        }
    }
}

TEST_F(FileTest, UsedFileListIsSortedOnceEachWithoutResources)
{
    static const unsigned char bytes[] = "resource bytes";
    // The end pointer is one past the last byte: 14 characters, without the literal's closing
    // zero.
    const ResourceEntry entries[] = {{"RAW", "INSIDE.TXT", bytes, bytes + 14}};
    const ResourceTable table{entries, 1};
    SetResourceTableForTest(&table);
    dir.WriteFile("bass.dll", "lib");
    dir.WriteFile("Script.txt", "script");
    MakePak("p.pak", {{"packed.txt", "p"}});
    Mount("p.pak");
    AddSearchPath(".");
    for (const char* name : {"bass.dll", "Script.txt", "bass.dll", "inside.txt", "packed.txt", "missing"}) {
        CFile file;
        file.Open(name);
    }
    CFile resource;
    ASSERT_TRUE(resource.Open("Inside.txt"));
    EXPECT_EQ(Contents(resource), "resource bytes");
    WriteFileList("FileList.txt");
    // Capitals sort before small letters, so Script.txt comes first. bass.dll was opened twice and
    // stands once; the resource and the name that failed to open are left out.
    EXPECT_EQ(dir.ReadFile("FileList.txt"), "Script.txt\r\nbass.dll\r\npacked.txt\r\n");
}

TEST_F(FileTest, ReadSeekTellInEveryMode)
{
    static const unsigned char bytes[] = "0123456789";
    const ResourceEntry entries[] = {{"RAW", "RES.BIN", bytes, bytes + 10}};
    const ResourceTable table{entries, 1};
    SetResourceTableForTest(&table);
    dir.WriteFile("disk.bin", "0123456789");
    MakePak("p.pak", {{"pack.bin", "0123456789"}});
    Mount("p.pak");
    AddSearchPath(".");
    for (const char* name : {"disk.bin", "pack.bin", "res.bin"}) {
        CFile file;
        ASSERT_TRUE(file.Open(name)) << name;
        char buffer[16] = {};
        // The second argument picks the base: 0 the start, 1 the current position, 2 the end.
        // After position 6 of 10 bytes 4 are left, so a read of 10 gives 4 and the next gives 0.
        // From the end, -4 is 6 again; from 10, a step of -2 is 8.
        EXPECT_EQ(file.Seek(6, 0), 6u) << name;
        EXPECT_EQ(file.Read(buffer, 10), 4u) << name;
        EXPECT_EQ(std::string(buffer, 4), "6789");
        EXPECT_EQ(file.Read(buffer, 10), 0u) << name;
        EXPECT_EQ(file.Seek(-4, 2), 6u) << name;
        EXPECT_EQ(file.Read(buffer, 10), 4u) << name;
        EXPECT_EQ(file.Seek(-2, 1), 8u) << name;
        EXPECT_EQ(file.Tell(), 8u) << name;
        EXPECT_EQ(file.Read(buffer, 1), 1u);
        EXPECT_EQ(buffer[0], '8');
    }
    CFile pack;
    ASSERT_TRUE(pack.Open("pack.bin"));
    pack.Seek(3, 0);
    // An unknown base returns 0 and leaves the position at 3, so here the 0 is not the new
    // position.
    EXPECT_EQ(pack.Seek(5, 7), 0u);
    EXPECT_EQ(pack.Tell(), 3u);
}

TEST_F(FileTest, ReadLineStripsOnlyTheCarriageReturn)
{
    dir.WriteFile("lines.txt", std::string("one\r\ntwo\nthree-long\r\nlast", 26));
    AddSearchPath(".");
    CFile file;
    ASSERT_TRUE(file.Open("lines.txt"));
    std::string line;
    file.ReadLine(line, 100);
    EXPECT_EQ(line, "one");
    file.ReadLine(line, 100);
    EXPECT_EQ(line, "two");
    // The limit cuts the line after 5 characters; the rest is kept and comes as the next line.
    EXPECT_EQ(file.ReadLine(line, 5), 5u);
    EXPECT_EQ(line, "three");
    file.ReadLine(line, 100);
    EXPECT_EQ(line, "-long");
    file.ReadLine(line, 100);
    EXPECT_EQ(line, "last");
}

TEST_F(FileTest, EmptyFileAndDirectoryNames)
{
    dir.WriteFile("empty.txt", "");
    // Writing a file inside it makes folder.txt a folder, which Open must refuse despite its name.
    dir.WriteFile("folder.txt/inside", "x");
    AddSearchPath(".");
    CFile empty;
    ASSERT_TRUE(empty.Open("empty.txt"));
    EXPECT_EQ(empty.GetSize(), 0u);
    EXPECT_NE(empty.GetData(), nullptr);
    char c;
    EXPECT_EQ(empty.Read(&c, 1), 0u);
    CFile folder;
    EXPECT_FALSE(folder.Open("folder.txt"));
}

TEST_F(FileTest, ReopenRefusedWhileDiskFileHeld)
{
    dir.WriteFile("a.txt", "a");
    MakePak("p.pak", {{"b.txt", "b"}, {"c.txt", "c"}});
    Mount("p.pak");
    AddSearchPath(".");
    CFile disk;
    ASSERT_TRUE(disk.Open("a.txt"));
    EXPECT_FALSE(disk.Open("b.txt"));
    CFile pack;
    ASSERT_TRUE(pack.Open("b.txt"));
    // An object holding a pack file, unlike one holding a disk file, may be opened again and then
    // gives the new bytes.
    ASSERT_TRUE(pack.Open("c.txt"));
    EXPECT_EQ(Contents(pack), "c");
}

TEST_F(FileTest, MountingOrderNewestFirst)
{
    MakePak("old.pak", {{"x.txt", "old"}, {"only-old.txt", "o"}});
    MakePak("new.pak", {{"x.txt", "new"}});
    // The times are set by hand, since two packs written in quick succession could carry nearly
    // the same one.
    SetModified("old.pak", 1000000);
    SetModified("new.pak", 2000000);
    dir.WriteFile("broken.pak", "PAK\x00\x02");
    GetPakList().Mount();
    // broken.pak is passed over without stopping the mounting of the others.
    ASSERT_EQ(GetPakList().Packs().size(), 2u);
    CFile file;
    ASSERT_TRUE(file.Open("x.txt"));
    EXPECT_EQ(Contents(file), "new");
    CFile older;
    EXPECT_TRUE(older.Open("only-old.txt"));
}

TEST_F(FileTest, ResourcePackHidesPakFiles)
{
    MakePak("disk.pak", {{"x.txt", "disk"}});
    const std::string packBytes = dir.ReadFile("disk.pak");
    MakePak("inner.pak", {{"x.txt", "resource"}});
    const std::string resourceBytes = dir.ReadFile("inner.pak");
    // This leaves disk.pak as the only pack on disk. The entries below point into resourceBytes,
    // which must stay alive while the mounted pack is read.
    std::remove("inner.pak");
    const auto* begin = reinterpret_cast<const unsigned char*>(resourceBytes.data());
    const ResourceEntry entries[] = {
        {"RAW", "README.TXT", begin, begin},
        {"RAW", "SHOW.PAK", begin, begin + resourceBytes.size()},
        {"RAW", "SECOND.PAK", begin, begin + resourceBytes.size()},
    };
    const ResourceTable table{entries, 3};
    SetResourceTableForTest(&table);
    GetPakList().Mount();
    // One pack in all: README.TXT is no pack, only one of the two .PAK resources is taken, and
    // disk.pak is not mounted beside it.
    ASSERT_EQ(GetPakList().Packs().size(), 1u);
    CFile file;
    ASSERT_TRUE(file.Open("x.txt"));
    EXPECT_EQ(Contents(file), "resource");
}

} // namespace
