// The chunk container: the writer's sizes and order, the reader's walk, and
// damaged headers, each refused with the corrupt-file error.
#include "Foundation/Log.h"
#include "Scene/ChunkFile.h"
#include "Scene/MDLV4Loader.h"
#include "Support/ShowDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Expands to four list items, low byte first, so it fits only inside a braced list: LE(179) gives
// 0xB3, 0, 0, 0. The argument is evaluated four times and must have no side effects.
#define LE(x) u8((x) & 0xFF), u8(((x) >> 8) & 0xFF), u8(((x) >> 16) & 0xFF), u8(((x) >> 24) & 0xFF)

// A model of one mesh (one vertex) and one light, written out by hand field
// by field: header {id, total, own, children}, the children, then own data.
const std::vector<u8> g_minimalModel = {
    LE(0x000001), LE(179), LE(4), LE(2),            // model
      LE(0x010001), LE(100), LE(52), LE(1),         // mesh
        LE(0x110001), LE(32), LE(16), LE(0),        // positions
          LE(1), LE(0x3F800000), LE(0x40000000), LE(0x40400000),   // n 1: (1, 2, 3)
        LE(3), 'B', 'o', 'x',                       // name
        LE(0),                                      // parent: none
        LE(1), 'M',                                 // material
        LE(0), LE(0), LE(0),                        // pivot
        LE(0xBF800000), LE(0xBF800000), LE(0xBF800000),   // box minimum -1
        LE(0x3F800000), LE(0x3F800000), LE(0x3F800000),   // box maximum 1
      LE(0x010003), LE(59), LE(43), LE(0),          // light
        LE(11), 'O', 'm', 'n', 'i', '0', '1', '.', 'd', 'y', 'n', 'a',
        LE(0), LE(0x41200000), LE(0),               // position (0, 10, 0)
        LE(0x3F000000),                             // size 0.5
        LE(0x3F800000), LE(0x3F800000), LE(0x3F800000),   // white
    LE(700),                                        // animation length
};

// Offsets into the fixture of the fields the damage table patches.
constexpr u32 ROOT = 0, MESH = 16, POSITIONS = 32, MESH_NAME = 64, LIGHT = 116;
// Offsets within a chunk's header, added to one of the starts above; the id sits at 0. The starts
// follow from the sizes: the mesh's own data begins at 32 + 32 = 64, after the positions chunk,
// and the light at 16 + 100 = 116. A change to the fixture's sizes moves them.
constexpr u32 TOTAL = 4, OWN = 8, COUNT = 12;

// Works on a copy, so the shared fixture stays whole for the next case. The four bytes at offset
// must lie inside the vector. The value goes in with the machine's byte order, which matches LE on
// a little-endian machine.
std::vector<u8> Patched(std::vector<u8> bytes, u32 offset, u32 value)
{
    std::memcpy(bytes.data() + offset, &value, 4);
    return bytes;
}

// Built from a range, so zero bytes are kept and do not end the string.
std::string Bytes(const std::vector<u8>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Own data built in a buffer, then written in one WriteData.
struct OwnData {
    // A second WriteData on a chunk replaces the first, so the fields have to be gathered here
    // before Put hands them over.
    std::vector<u8> bytes;

    OwnData& U32(u32 value)
    {
        bytes.insert(bytes.end(), {LE(value)});
        return *this;
    }
    // Copies the bits of each float unchanged: 1.0f is stored as 0x3F800000, the form the fixture
    // spells out.
    OwnData& F32(std::initializer_list<f32> values)
    {
        for (f32 v : values) {
            u32 bits;
            std::memcpy(&bits, &v, 4);
            U32(bits);
        }
        return *this;
    }
    // A length, then the bytes with no terminator. An empty text is four zero bytes, and a zero
    // byte inside the text counts towards the length.
    OwnData& Text(const std::string& text)
    {
        U32(u32(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
};

void Put(CChunkFile& f, const OwnData& data)
{
    f.WriteData(data.bytes.data(), u32(data.bytes.size()));
}

f32 ReadF32(CChunkFile& f)
{
    f32 value = 0;
    f.Read(&value, 4);
    return value;
}

u32 ReadU32(CChunkFile& f)
{
    u32 value = 0;
    f.Read(&value, 4);
    return value;
}

// The loader's walk: own data first (strings where the format has them), then
// the children in order. Writes "id(children)" per chunk.
void Walk(CChunkFile& f, u32 index, std::string& trace)
{
    const u32 id = f.ReadChunk(index);
    // No chunk was opened, so there is none to close: a CloseChunk here would close the parent.
    if (id == CHUNK_NONE)
        return;
    std::string text;
    if (id == MDLV4_MESH || id == MDLV4_LIGHT)
        f.ReadString(text);
    // What is left of the own data once the name is taken; children do not count towards it.
    std::vector<u8> rest(f.GetBytesLeft());
    f.Read(rest.data(), u32(rest.size()));
    trace += std::to_string(id) + (text.empty() ? "" : ":" + text) + "(";
    // The count belongs to the chunk now open. Each nested Walk closes what it opened, so on
    // return it is this chunk's count again.
    for (u32 i = 0; i < f.GetChildCount(); ++i)
        Walk(f, i, trace);
    trace += ")";
    f.CloseChunk();
}

class ChunkFileTest : public ::testing::Test {
protected:
    // The file name is the same for every input, so all damaged inputs give the same error text.
    std::string WalkFile(const std::vector<u8>& bytes)
    {
        dir.WriteFile("model.keldamdl4", Bytes(bytes));
        CChunkFile f("model.keldamdl4");
        // Not an ASSERT: the fatal checks of GoogleTest return without a value and compile only in
        // void functions.
        EXPECT_TRUE(f.IsOpen());
        std::string trace;
        Walk(f, 0, trace);
        return trace;
    }

    CShowDir dir;
};

}  // namespace

TEST(ChunkWriter, SizesCountTheHeaderChildrenAndOwnData)
{
    CChunkFile f("");
    f.BeginChunk(7);
    f.BeginChunk(8);
    const u8 four[4] = {1, 2, 3, 4};
    EXPECT_EQ(f.WriteData(four, 4), 4u);
    f.EndChunk();
    f.EndChunk();
    // The inner total is 16 + 4 = 20 and the outer one 16 + 20 = 36. The outer own size stays 0,
    // since a child's bytes count only towards the total.
    const std::vector<u8> expected = {LE(7), LE(36), LE(0), LE(1), LE(8), LE(20), LE(4), LE(0), 1, 2, 3, 4};
    EXPECT_EQ(f.SaveToBytes(), expected);
}

TEST(ChunkWriter, WriteDataReplacesWriteStringAppends)
{
    CChunkFile f("");
    f.BeginChunk(1);
    f.WriteData("abcdef", 6);
    f.WriteData("xy", 2);
    f.WriteString("hi").WriteString("");
    f.EndChunk();
    // Own data is 12 bytes: "xy" 2, "hi" 4 + 2, and the empty string's length 4. The total is 16 +
    // 12 = 28, with nothing left of "abcdef".
    const std::vector<u8> expected = {LE(1), LE(28), LE(12), LE(0), 'x', 'y', LE(2), 'h', 'i', LE(0)};
    EXPECT_EQ(f.SaveToBytes(), expected);
}

TEST(ChunkWriter, WithNothingOpenWritesChangeNothing)
{
    CChunkFile f("");
    EXPECT_EQ(f.WriteData("ab", 2), 0u);
    f.WriteString("lost");
    f.EndChunk();
    f.BeginChunk(5);
    f.EndChunk();
    f.EndChunk();
    f.WriteString("also lost");
    // A total of 16 is the header alone: neither string, written before or after the chunk was
    // open, got in, and the surplus EndChunk calls did no harm.
    EXPECT_EQ(f.SaveToBytes(), (std::vector<u8>{LE(5), LE(16), LE(0), LE(0)}));
}

TEST(ChunkWriter, BeginAfterTheRootEndedReopensTheRootWithTheNewId)
{
    CChunkFile f("");
    f.BeginChunk(1);
    f.WriteData("r", 1);
    f.BeginChunk(2);
    f.EndChunk();
    f.EndChunk();
    f.BeginChunk(9);
    f.BeginChunk(3);
    f.EndChunk();
    f.EndChunk();
    // Reopening changes the id from 1 to 9 but keeps the child and the own data: 16 + 16 + 16 + 1
    // = 49. The 'r' comes last although it was written first, because own data is stored after the
    // children.
    const std::vector<u8> expected = {LE(9), LE(49), LE(1), LE(2), LE(2), LE(16), LE(0), LE(0),
                                      LE(3), LE(16), LE(0), LE(0), 'r'};
    EXPECT_EQ(f.SaveToBytes(), expected);
}

TEST(ChunkWriter, SaveToFileFailsOnAFolderThatIsNot)
{
    CChunkFile f("");
    f.BeginChunk(1);
    // The failure comes back as false, not as an error raised.
    EXPECT_FALSE(f.SaveToFile("/nonexistent-folder/model.keldamdl4"));
}

// The hand-written fixture: the writer makes the same bytes from the same
// tree, the file in the test data is those bytes, and the reader finds the
// tree again.
TEST_F(ChunkFileTest, TheHandWrittenModelMatchesWriterFileAndReader)
{
    CChunkFile w("");
    w.BeginChunk(MDLV4_MODEL);
    // Own data may be set before the children are begun; the saved bytes still place it behind
    // them.
    Put(w, OwnData().U32(700));
    w.BeginChunk(MDLV4_MESH);
    Put(w, OwnData().Text("Box").Text("").Text("M").F32({0, 0, 0, -1, -1, -1, 1, 1, 1}));
    w.BeginChunk(MDLV4_POSITIONS);
    Put(w, OwnData().U32(1).F32({1, 2, 3}));
    w.EndChunk();
    w.EndChunk();
    w.BeginChunk(MDLV4_LIGHT);
    Put(w, OwnData().Text("Omni01.dyna").F32({0, 10, 0, 0.5f, 1, 1, 1}));
    w.EndChunk();
    w.EndChunk();
    EXPECT_EQ(w.SaveToBytes(), g_minimalModel);

    const char* root = std::getenv("ENGINE_TEST_DATA");
    // Fatal, because building a std::string from a null pointer below would be undefined.
    ASSERT_NE(root, nullptr);
    std::ifstream in(std::string(root) + "/Scene/Minimal.keldamdl4", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<u8> stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, g_minimalModel);

    dir.WriteFile("model.keldamdl4", Bytes(g_minimalModel));
    CChunkFile f("model.keldamdl4");
    ASSERT_TRUE(f.IsOpen());
    ASSERT_EQ(f.ReadChunk(0), u32(MDLV4_MODEL));
    EXPECT_EQ(ReadU32(f), 700u);
    // The four bytes of the length were all the own data; the two children still to be read are
    // not counted.
    EXPECT_EQ(f.GetBytesLeft(), 0u);
    ASSERT_EQ(f.GetChildCount(), 2u);
    ASSERT_EQ(f.ReadChunk(0), u32(MDLV4_MESH));
    std::string name, parent, material;
    f.ReadString(name).ReadString(parent).ReadString(material);
    EXPECT_EQ(name + "|" + parent + "|" + material, "Box||M");
    // Three triples in file order: pivot in 0 to 2, box minimum in 3 to 5, box maximum in 6 to 8.
    f32 values[9];
    for (f32& v : values)
        v = ReadF32(f);
    EXPECT_EQ(values[3], -1.0f);
    EXPECT_EQ(values[8], 1.0f);
    ASSERT_EQ(f.ReadChunk(0), u32(MDLV4_POSITIONS));
    EXPECT_EQ(ReadU32(f), 1u);
    EXPECT_EQ(ReadF32(f), 1.0f);
    EXPECT_EQ(ReadF32(f), 2.0f);
    EXPECT_EQ(ReadF32(f), 3.0f);
    // Closes the positions, then the mesh, so that index 1 below counts among the model's
    // children.
    f.CloseChunk();
    f.CloseChunk();
    ASSERT_EQ(f.ReadChunk(1), u32(MDLV4_LIGHT));
    f.ReadString(name);
    EXPECT_EQ(name, "Omni01.dyna");
    EXPECT_EQ(ReadF32(f), 0.0f);
    EXPECT_EQ(ReadF32(f), 10.0f);
    f.CloseChunk();
    f.CloseChunk();
    EXPECT_EQ(f.GetChildCount(), 0u);
}

TEST_F(ChunkFileTest, AMissingChildLeavesTheStackAsItWas)
{
    dir.WriteFile("model.keldamdl4", Bytes(g_minimalModel));
    CChunkFile f("model.keldamdl4");
    EXPECT_EQ(f.GetChildCount(), 0u);
    ASSERT_EQ(f.ReadChunk(5), u32(MDLV4_MODEL));   // nothing open: the index is unused
    // The model has children 0 and 1. The refused read leaves it open, which the count of 2
    // confirms.
    EXPECT_EQ(f.ReadChunk(2), CHUNK_NONE);
    EXPECT_EQ(f.GetChildCount(), 2u);
    ASSERT_EQ(f.ReadChunk(0), u32(MDLV4_MESH));
    ASSERT_EQ(f.ReadChunk(0), u32(MDLV4_POSITIONS));
    EXPECT_EQ(f.ReadChunk(0), CHUNK_NONE);
    EXPECT_EQ(f.GetChildCount(), 0u);
    f.CloseChunk();
    // One close leads from the positions back to the mesh: the failed read had put nothing on the
    // stack.
    EXPECT_EQ(f.GetChildCount(), 1u);
    f.CloseChunk();
    // A later sibling is read under its own parent.
    EXPECT_EQ(f.ReadChunk(1), u32(MDLV4_LIGHT));
}

TEST_F(ChunkFileTest, StringsStopAtAZeroByteButSkipAllTheirBytes)
{
    CChunkFile w("");
    w.BeginChunk(1);
    // The explicit length 5 is needed: without it the string would end at the zero byte and hold
    // only "ab".
    Put(w, OwnData().Text("").Text(std::string("ab\0cd", 5)).U32(77));
    w.EndChunk();
    dir.WriteFile("s.keldamdl4", Bytes(w.SaveToBytes()));
    CChunkFile f("s.keldamdl4");
    ASSERT_EQ(f.ReadChunk(0), 1u);
    // Starts as "x" so that reading an empty string must be seen to clear it.
    std::string empty = "x", cut;
    f.ReadString(empty).ReadString(cut);
    EXPECT_EQ(empty, "");
    EXPECT_EQ(cut, "ab");
    // Comes out right only if all five bytes were skipped; stopping after the zero would start
    // this read at 'c'.
    EXPECT_EQ(ReadU32(f), 77u);
}

TEST_F(ChunkFileTest, ASavedTreeReadsBackInOrder)
{
    CChunkFile w("");
    w.BeginChunk(10);
    Put(w, OwnData().Text("root"));
    for (u32 id : {20u, 30u, 40u}) {
        w.BeginChunk(id);
        Put(w, OwnData().Text("c" + std::to_string(id)));
        if (id == 30) {
            // A chunk with neither own data nor children, the case the reader below must not take
            // a string from.
            w.BeginChunk(31);
            w.EndChunk();
        }
        w.EndChunk();
    }
    w.EndChunk();
    ASSERT_TRUE(w.SaveToFile("tree.keldamdl4"));

    CChunkFile f("tree.keldamdl4");
    std::string trace;
    // A std::function because the lambda calls itself by name; it captures that name by reference,
    // along with the file and the trace.
    std::function<void(u32)> walk = [&](u32 index) {
        const u32 id = f.ReadChunk(index);
        std::string text;
        if (f.GetBytesLeft() > 0)
            f.ReadString(text);
        trace += std::to_string(id) + text + "(";
        for (u32 i = 0; i < f.GetChildCount(); ++i)
            walk(i);
        trace += ")";
        f.CloseChunk();
    };
    walk(0);
    EXPECT_EQ(trace, "10root(20c20()30c30(31())40c40())");
}

TEST_F(ChunkFileTest, AnEmptyFileHoldsNoChunk)
{
    // No bytes at all means no chunk and no error, unlike a header cut short, which the damage
    // table expects to be refused.
    dir.WriteFile("empty.keldamdl4", "");
    CChunkFile f("empty.keldamdl4");
    EXPECT_EQ(f.ReadChunk(0), CHUNK_NONE);
    EXPECT_EQ(f.GetChildCount(), 0u);
    CChunkFile missing("missing.keldamdl4");
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_EQ(missing.ReadChunk(0), CHUNK_NONE);
}

TEST_F(ChunkFileTest, TheFixtureWalksWhole)
{
    // Ids print in decimal: 65537 is 0x010001, 1114113 is 0x110001 and 65539 is 0x010003. The
    // undamaged bytes walk without error, so each failure in the damage table comes from its one
    // change.
    EXPECT_EQ(WalkFile(g_minimalModel), "1(65537:Box(1114113())65539:Omni01.dyna())");
}

TEST_F(ChunkFileTest, DamagedHeadersAreCorrupt)
{
    const std::vector<u8>& good = g_minimalModel;
    // Each case breaks one rule. A total of 18 is below 16 + 4 = 20. An own size of 0xFFFFFFFF
    // plus 16 wraps to 15 in 32 bits and would look small enough. A mesh of 170 bytes starting at
    // 16 ends at 186, past the root's 179. With three children claimed, the first two end at 175
    // and the 4 bytes left cannot hold a header.
    const struct {
        const char* what;
        std::vector<u8> bytes;
    } cases[] = {
        {"total smaller than header and own data", Patched(good, ROOT + TOTAL, 18)},
        {"total 0", Patched(good, ROOT + TOTAL, 0)},
        {"root past the file", Patched(good, ROOT + TOTAL, 1000)},
        {"own data past the chunk", Patched(good, ROOT + OWN, 500)},
        {"own data size that wraps", Patched(good, ROOT + OWN, 0xFFFFFFFF)},
        {"child past its parent", Patched(good, MESH + TOTAL, 170)},
        {"child past the file", Patched(good, MESH + TOTAL, 0x7FFFFFFF)},
        {"child smaller than its header", Patched(good, POSITIONS + TOTAL, 4)},
        {"a count the chunk cannot hold", Patched(good, ROOT + COUNT, 1000000)},
        {"a huge count", Patched(good, ROOT + COUNT, 0xFFFFFFFF)},
        {"one child more than there is", Patched(good, ROOT + COUNT, 3)},
        {"a grandchild more than there is", Patched(good, MESH + COUNT, 2)},
        {"a string past the bytes left", Patched(good, MESH_NAME, 200)},
        {"a string length of 0xFFFFFFFF", Patched(good, MESH_NAME, 0xFFFFFFFF)},
        {"the id that means no chunk", Patched(good, LIGHT, 0xFFFFFFFF)},
        {"a header cut short", std::vector<u8>(good.begin(), good.begin() + 10)},
        {"the file cut inside a child", std::vector<u8>(good.begin(), good.begin() + 100)},
    };
    for (const auto& c : cases) {
        // The expected error is the same for every case, so only this trace tells which one
        // failed.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ErrorText([&] { WalkFile(c.bytes); }), "MDLV4 file [model.keldamdl4] is corrupt");
    }
}

TEST_F(ChunkFileTest, NestingPastTheLimitIsCorrupt)
{
    // Both sides of the boundary: the deepest nesting still accepted, then one level more.
    for (u32 depth : {CHUNK_MAX_DEPTH, CHUNK_MAX_DEPTH + 1}) {
        SCOPED_TRACE(depth);
        CChunkFile w("");
        // The chunks are begun and not ended; SaveToBytes writes them all the same.
        for (u32 i = 0; i < depth; ++i)
            w.BeginChunk(100 + i);
        std::string expected;
        for (u32 i = 0; i < depth; ++i)
            expected += std::to_string(100 + i) + "(";
        // Each chunk holds only the next, so all the closing brackets come together at the end:
        // three levels would read "100(101(102()))".
        expected += std::string(depth, ')');
        if (depth <= CHUNK_MAX_DEPTH)
            EXPECT_EQ(WalkFile(w.SaveToBytes()), expected);
        else
            EXPECT_EQ(ErrorText([&] { WalkFile(w.SaveToBytes()); }), "MDLV4 file [model.keldamdl4] is corrupt");
    }
}
