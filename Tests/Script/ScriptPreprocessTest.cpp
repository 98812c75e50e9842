/*
 * Checks the stage that runs before parsing: it joins a script and its INCLUDE files into one
 * text, removes comments, replaces DEFINE constants and brings line ends to CR LF. Tests write
 * files, then compare either the raw text from Preprocessed or the lines that Lines cuts from it,
 * where blank ones are left out. The raw text carries a NUL after the text of each file read, so
 * the exact comparisons must include it.
 */
#include "Support/ScriptFixture.h"

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

std::vector<std::string> g_logLines;
void RecordLog(const char* text) { g_logLines.emplace_back(text); }

class ScriptPreprocessTest : public ScriptFileTest {
protected:
    void SetUp() override
    {
        ScriptFileTest::SetUp();
        g_logLines.clear();
        SetLogCallback(RecordLog);
    }
};

TEST_F(ScriptPreprocessTest, CommentsAreRemovedOutsideQuotes)
{
    struct Case {
        std::string in, out;
    };
    // An unclosed quote shields everything after it, across line ends too, which is why the
    // comment on the second line of the last case stays.
    const std::vector<Case> cases = {
        {"a /* x */ b\r\n", "a  b\r\n"},
        {"a /* x **/b", "a b"},                                   // ends at the first "*/"
        {"a /* x\r\nb\r\n", "a "},                                // never closed: to the end of the file
        {"X 1; // note\r\nY 2;\r\n", "X 1; \r\nY 2;\r\n"},        // the CR LF of the line stays
        {"a // x", "a "},
        {"Url \"http://x/*y*/\"; // c\r\n", "Url \"http://x/*y*/\"; \r\n"},
        {"a /\" // c\r\n", "a /\" \r\n"},                         // the quote after "/" opens no text
        {"a/b", "a/b"},
        {"a/", "a/"},
        {"", ""},
        {"\"open // quote\r\nX 1; // c\r\n", "\"open // quote\r\nX 1; // c\r\n"},
    };
    for (const Case& c : cases) {
        Write("Script.txt", c.in);
        EXPECT_EQ(Preprocessed(), c.out + '\0') << c.in;
    }
}

TEST_F(ScriptPreprocessTest, LfOnlyFileReadsAsCrLf)
{
    // A lone LF becomes CR LF, while an existing CR LF is not doubled. The block comment takes the
    // line end inside it away, so C and 3 end up on one line. The s suffix keeps the final NUL in
    // the expected string.
    Write("Script.txt", "A 1 // c\nB 2\r\n\nC /* x\n */ 3\n");
    EXPECT_EQ(Preprocessed(), "A 1 \r\nB 2\r\n\r\nC  3\r\n\0"s);

    const std::string script = "DEFINE N=4\nPART {\n TIME N {\n  CREATE Flash { // here\n   Color (1, 2, 3);\n  }\n }\n}\n";
    const std::string lfDump = Dump(*Load(script));
    EXPECT_EQ(lfDump, Dump(*Load(CrLf(script))));
    EXPECT_EQ(lfDump, "PART\n TIME 4\n  CREATE [Flash]\n    Color=[1, 2, 3]\n");
}

TEST_F(ScriptPreprocessTest, DefinesAreSubstituted)
{
    struct Case {
        std::string              in;
        std::vector<std::string> lines;
    };
    // Results are printed with three decimals and a blank. C+=1 stores its result: from C=2, A
    // gets 3, B gets 4 and TIME still reads 4, whereas C+1 leaves C at 2. A name counts wherever
    // it occurs in a value, so the a in Flare.jpg replaces the whole file name by 1.000.
    const std::vector<Case> cases = {
        {"DEFINE \"N = 1.5\"\nX N;\n", {"X 1.500 ;"}},
        {"DEFINE N=1.5\nX N;\n", {"X 1.500 ;"}},
        {"DEFINE N = 1.5\nX N;\n", {"X N;"}},                     // unquoted with spaces: no definition
        {"DEFINE T=21\nTIME T+10.9 {\n", {"TIME 31.900 {"}},
        {"DEFINE C=2\nA C+=1;\nB C+=1;\nTIME C {\n", {"A 3.000 ;", "B 4.000 ;", "TIME 4.000 {"}},
        {"DEFINE C=2\nA C-=0.5;\nB C;\n", {"A 1.500 ;", "B 1.500 ;"}},
        {"DEFINE C=2\nA C+1;\nB C-3;\nD C;\n", {"A 3.000 ;", "B -1.000 ;", "D 2.000 ;"}},
        {"X N;\nDEFINE N=3\n", {"X 3.000 ;"}},                     // also above its DEFINE
        {"DEFINE a=1\nTexture \"Flare.jpg\";\n", {"Texture 1.000 ;"}},
        {"DEFINE N=abc\nX N;\n", {"X 0.000 ;"}},                  // not a number: 0
        {"DEFINE N=2\nX N+abc;\nY N-=;\nZ N;\n", {"X 2.000 ;", "Y 2.000 ;", "Z 2.000 ;"}},
        {"DEFINE =5\nX Y;\nTIME 1 {\n", {"X 5.000 ;", "TIME 5.000 {"}},
        {"DEFINE N=1\nX N tail words;\nTIME N{\n", {"X 1.000 ;", "TIME 1.000 {"}},
        {"DEFINE N=1\nX M tail;\n}\n", {"X M tail;", "}"}},        // no constant: the line stays
        {"DEFINE T=21\n\tTIME T {\n", {"TIME 21.000 {"}},         // an indented line after a DEFINE
        {"DEFINE N\nX N;\n", {"X N;"}},                           // without "=": blanked, nothing defined
        {"DEFINE B=1\nDEFINE A=10\nX B;\n", {"X 1.000 ;"}},       // "A" sorts first but does not occur
    };
    for (const Case& c : cases) {
        Write("Script.txt", CrLf(c.in));
        EXPECT_EQ(Lines(Preprocessed()), c.lines) << c.in;
    }
}

TEST_F(ScriptPreprocessTest, FirstConstantInKeyOrderIsTheLeftOperand)
{
    Write("Script.txt", CrLf("DEFINE Beta=1\nDEFINE Alpha=10\nX Beta+Alpha;\nY Beta;\n"));
    // "Alpha" sorts first and occurs in the value, so it is the left operand:
    // 10 + (the right side "Alpha" read as 10).
    EXPECT_EQ(Lines(Preprocessed()), (std::vector<std::string>{"X 20.000 ;", "Y 1.000 ;"}));
}

TEST_F(ScriptPreprocessTest, ConstantsReachLaterFiles)
{
    Write("Script.txt", CrLf("DEFINE Top=7\nINCLUDE \"a.txt\"\nINCLUDE \"b.txt\"\nZ Top;\n"));
    Write("a.txt", CrLf("DEFINE Step=2\nA Top;\nA Step+=1;\n"));
    Write("b.txt", CrLf("B Step;\n"));
    EXPECT_EQ(Lines(Preprocessed()), (std::vector<std::string>{"A 7.000 ;", "A 3.000 ;", "B 3.000 ;", "Z 7.000 ;"}));
}

TEST_F(ScriptPreprocessTest, IncludeStandsBeforeItsBlankedLine)
{
    Write("Script.txt", "A 1;\r\nINCLUDE \"b.txt\"\r\nC 3;\r\n");
    Write("b.txt", "B 2;\r\n");
    // INCLUDE "b.txt" has 15 characters and its CR makes 16, all overwritten with spaces while the
    // LF stays. The included text goes in front of them, its NUL included.
    EXPECT_EQ(Preprocessed(), "A 1;\r\nB 2;\r\n\0"s + std::string(16, ' ') + "\nC 3;\r\n\0"s);

    Write("Script.txt", "X \"INCLUDE b.txt\"\r\nINCLUDE b.txt INCLUDE b.txt\r\n");
    // INCLUDE is found in the middle of a line and inside quotes too, but the second one on the
    // same line is not carried out.
    EXPECT_EQ(Lines(Preprocessed()), (std::vector<std::string>{"X \"B 2;", "B 2;"}));
}

TEST_F(ScriptPreprocessTest, MissingIncludeLeavesABlankLineSilently)
{
    Write("Script.txt", "INCLUDE \"nope.txt\"\r\nINCLUDE\r\nX 1;\r\n");
    EXPECT_EQ(Lines(Preprocessed()), std::vector<std::string>{"X 1;"});
    EXPECT_TRUE(g_logLines.empty());
    // A missing top-level file gives an empty text, without even the closing NUL.
    EXPECT_EQ(Preprocessed("Missing.txt"), "");
}

// Only a file included from within itself, directly or through others, is a loop; one that has
// already been read to its end may come again.
TEST_F(ScriptPreprocessTest, SameFileTwiceIsNoLoop)
{
    Write("Script.txt", "INCLUDE \"a.txt\"\r\nINCLUDE \"a.txt\"\r\n");
    Write("a.txt", "A 1;\r\n");
    EXPECT_EQ(Lines(Preprocessed()), (std::vector<std::string>{"A 1;", "A 1;"}));
}

TEST_F(ScriptPreprocessTest, IncludeLoopRaisesError)
{
    struct Case {
        std::vector<std::pair<std::string, std::string>> files;
        std::string                                      message;
    };
    // The name is reported as the INCLUDE line spells it but compared without regard to case:
    // SCRIPT.TXT is recognised as the Script.txt still being read.
    const std::vector<Case> cases = {
        {{{"Script.txt", "INCLUDE \"Script.txt\"\r\n"}}, "Recursive INCLUDE of [Script.txt]"},
        {{{"Script.txt", "INCLUDE \"a.txt\"\r\n"}, {"a.txt", "INCLUDE \"b.txt\"\r\n"}, {"b.txt", "INCLUDE \"a.txt\"\r\n"}},
         "Recursive INCLUDE of [a.txt]"},
        {{{"Script.txt", "INCLUDE \"a.txt\"\r\n"}, {"a.txt", "INCLUDE \"SCRIPT.TXT\"\r\n"}},
         "Recursive INCLUDE of [SCRIPT.TXT]"},
    };
    for (const Case& c : cases) {
        for (const auto& [name, text] : c.files)
            Write(name, text);
        CDemo demo(nullptr);
        try {
            demo.LoadScript("Script.txt");
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const CUserException& e) {
            EXPECT_STREQ(e.text, c.message.c_str());
        }
        ClearErrorForTest();
    }
}

TEST_F(ScriptPreprocessTest, OverlongLineIsCutWithAWarning)
{
    const std::string longValue(5000, 'v');
    auto demo = Load(CrLf("PART {\nTIME 1 {\nCREATE Text {\nLong " + longValue + ";\nShort 1;\n}\n}\n}\n"));
    ASSERT_EQ(demo->GetParts().size(), 1u);
    const auto& params = demo->GetParts()[0]->GetTimeBlocks().at(0).operations.at(0).params;
    ASSERT_EQ(params.size(), 2u);
    // "Long" and its blank take 5 of the 1023 characters, leaving 1018 for the value. The rest of
    // the line is dropped, its semicolon included, and reading resumes with Short on the next
    // line.
    EXPECT_EQ(params[0].value, std::string(1023 - 5, 'v'));
    EXPECT_EQ(params[1].name, "Short");
    ASSERT_EQ(g_logLines.size(), 1u);
    EXPECT_NE(g_logLines[0].find("cut to 1023"), std::string::npos) << g_logLines[0];

    // Exactly 1023 characters, its CR included, still fit.
    const std::string fits = "K " + std::string(1020, 'w') + "\r";
    std::vector<std::string> lines = Lines(fits + "\nNext;\r\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), 1022u);
    EXPECT_EQ(g_logLines.size(), 1u);
}

// A NUL ends the text of its line, but reading goes on after the next LF, so junk is skipped and B
// 2; still arrives. C 3; has no LF and is lost.
TEST_F(ScriptPreprocessTest, LineReadingStopsAtNulAndLosesAnUnendedLastLine)
{
    EXPECT_EQ(Lines("A 1;\0junk\r\nB 2;\r\nC 3;"s), (std::vector<std::string>{"A 1;", "B 2;"}));
}

TEST_F(ScriptPreprocessTest, HelpersCutAtCrAndRemoveOnlySpaces)
{
    EXPECT_EQ(GetLine("abc\r\ndef"), "abc");
    EXPECT_EQ(GetLine("abc"), "abc");
    std::string s = " a\tb c ";
    RemoveSpaces(s);
    EXPECT_EQ(s, "a\tbc");
}

} // namespace
