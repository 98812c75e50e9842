/*
 * Checks the HTML log that loading a script writes when the script asks for it. Some tests load
 * scripts and look for ScriptLog.html in the fixture's directory, another calls the log writers
 * directly on records built by hand. The expected text is compared byte by byte, CR LF included.
 */
#include "Support/ScriptFixture.h"
#include "Script/ScriptLog.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string ReadBytes(const std::string& path)
{
    // Binary mode keeps each CR LF as it is on Windows, where text mode would turn it into LF and
    // break the comparison.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string TestData(const std::string& name)
{
    const char* root = std::getenv("ENGINE_TEST_DATA");
    return std::string(root ? root : "Tests/Data") + "/" + name;
}

using ScriptLogTest = ScriptFileTest;

TEST_F(ScriptLogTest, FixtureShowMatchesTheGoldenFile)
{
    const std::string show = TestData("Script/LogShow");
    ResetFileLayerForTest();
    AddSearchPath(show.c_str());
    CDemo demo(nullptr);
    demo.LoadScript("Script.txt");
    ASSERT_EQ(demo.GetParts().size(), 2u);
    EXPECT_EQ(dir.ReadFile("ScriptLog.html"), ReadBytes(TestData("Script/ScriptLog.html")));
}

TEST_F(ScriptLogTest, OnlyExactYesWritesTheLog)
{
    // The quoted value keeps its trailing blank, so it differs from Yes. These cases must run
    // before the Yes script, which leaves a log in the same directory.
    for (const char* value : {"No", "yes", "\"Yes \""}) {
        Load(CrLf(std::string("LOGSCRIPT ") + value + ";\nPART {\n}\n"));
        EXPECT_FALSE(std::filesystem::exists(dir.Path() / "ScriptLog.html")) << value;
    }
    Load(CrLf("LOGSCRIPT Yes;\n"));
    EXPECT_EQ(dir.ReadFile("ScriptLog.html"),
              "<HTML><HEAD><TITLE>Script stored in memory</TITLE><HEAD>\r\n"
              "<BR><BR>Part blocks : <I>0 </I><BR>\r\n"
              "<UL>\r\n"
              "</UL>\r\n");
}

TEST_F(ScriptLogTest, EmptyOperationKeepsItsSections)
{
    LayerOperation partEnd;
    partEnd.kind = OperationKind::PartEnd;
    std::ostringstream out;
    WriteOperationLog(out, partEnd);
    EXPECT_EQ(out.str(), "Layer name : <BR>\r\n"
                         "Parameters count : 0<BR>\r\n"
                         "<BLOCKQUOTE>\r\n<TABLE>\r\n</TABLE>\r\n</BLOCKQUOTE>\r\n"
                         "Nested blocks : 0<BR>\r\n"
                         "<BLOCKQUOTE>\r\n<UL>\r\n</UL>\r\n</BLOCKQUOTE>\r\n"
                         "<BR>\r\n");

    TimeBlock block;
    block.time = 31.9f;
    std::ostringstream blockOut;
    WriteTimeBlockLog(blockOut, block);
    EXPECT_EQ(blockOut.str(), "<LI>\r\nTime : 31.9<BR>\r\nLayer operation count : 0\r\n"
                              "<BLOCKQUOTE>\r\n<UL>\r\n</UL>\r\n</BLOCKQUOTE>\r\n</LI>\r\n");
}

TEST_F(ScriptLogTest, UnwritableLogIsSkipped)
{
    // A directory with the log's name cannot be opened as a file for writing, yet the load must
    // still deliver its part.
    std::filesystem::create_directory(dir.Path() / "ScriptLog.html");
    auto demo = Load(CrLf("LOGSCRIPT Yes;\nPART {\n}\n"));
    EXPECT_EQ(demo->GetParts().size(), 1u);
}

} // namespace
