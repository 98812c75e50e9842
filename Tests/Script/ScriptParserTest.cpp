/*
 * Checks how script text becomes parts, time blocks and operations. The SplitLine table covers the
 * cutting of a single line; the other tests load whole scripts, mainly to compare a text dump of
 * the resulting records. Warnings go through RecordLog into g_logLines, where a test can compare
 * their text and order. The expected dumps also pin how malformed input is read, such as which
 * block a stray brace closes.
 */
#include "Foundation/PakFile.h"
#include "Support/ScriptFixture.h"

#include <string>
#include <vector>

namespace {

// The callback is a free function without state of its own, so the lines go to a variable outside
// the tests; each text is copied and the pointer is not kept.
std::vector<std::string> g_logLines;
void RecordLog(const char* text) { g_logLines.emplace_back(text); }

// SplitLine returns true once a separator follows the keyword, even when no value comes after it:
// PARTEND; gives true and an empty value, Key at the end of the line gives false. The lines still
// carry their CR, which does not end a keyword, so PARTEND followed directly by CR fails with the
// CR in the keyword. A } or // met before the separator also gives false: Ab}c leaves Ab as the
// keyword, X//c leaves nothing.
TEST(SplitLineTest, CutsKeywordAndValue)
{
    struct Case {
        std::string line;
        bool        ok;
        std::string keyword, value;
    };
    const std::vector<Case> cases = {
        {"CREATE GFXLayer {\r", true, "CREATE", "GFXLayer"},
        {"\t Texture \"a b.jpg\";\r", true, "Texture", "a b.jpg"},
        {"Pos (1, 2, 3);\r", true, "Pos", "1, 2, 3"},
        {"Text \"(x) y\";", true, "Text", "(x) y"},              // parentheses inside quotes stay
        {"Key (a \"b\" c)", true, "Key", "a b c"},              // quotes inside parentheses go
        {"Key ((x))", true, "Key", "x"},
        {"Key \"a;b{c\"", true, "Key", "a;b{c"},
        {"Key \"\"", true, "Key", ""},
        {"Key \" \" x", true, "Key", " x"},                     // a quoted blank does not start the value
        {"Key a}b", true, "Key", "a}b"},
        {"Text \"a\" }\r", true, "Text", "a"},
        {"Key\tv\tw", true, "Key", "v"},
        {"Key ;; value ;", true, "Key", "value"},
        {"Value 12\r", true, "Value", "12"},                    // the CR ends the value
        {"TIME 10{\r", true, "TIME", "10"},
        {"TIME -1 {\r", true, "TIME", "-1"},
        {"NAME=x y", true, "NAME=x", "y"},
        {"A/B C", true, "A", "B"},                              // a lone "/" separates
        {"PARTEND;\r", true, "PARTEND", ""},
        {"PARTEND \r", true, "PARTEND", ""},
        {"PARTEND\r", false, "PARTEND\r", ""},                  // the CR is part of the keyword
        {"Key", false, "Key", ""},
        {"", false, "", ""},
        {"}\r", false, "", ""},
        {"  } \r", false, "", ""},
        {"Ab}c d", false, "Ab", ""},
        {"// comment\r", false, "", ""},
        {"X//c d", false, "", ""},
        {"{\r", false, "{\r", ""},
    };
    for (const Case& c : cases) {
        // Both outputs start with leftover text, so a call that returns false without overwriting
        // them fails the comparison.
        std::string keyword = "old", value = "old";
        EXPECT_EQ(SplitLine(c.line, keyword, value), c.ok) << c.line;
        EXPECT_EQ(keyword, c.keyword) << c.line;
        EXPECT_EQ(value, c.value) << c.line;
    }
}

class ScriptParserTest : public ScriptFileTest {
protected:
    void SetUp() override
    {
        ScriptFileTest::SetUp();
        // The vector outlives a single test, so lines from an earlier one would otherwise turn up
        // here.
        g_logLines.clear();
        SetLogCallback(RecordLog);
    }
    std::string Parse(const std::string& script) { return Dump(*Load(CrLf(script))); }
};

TEST_F(ScriptParserTest, WholeShowBecomesRecords)
{
    // The blocks are written out of order on purpose, TIME 10 before TIME -1; the dump must show
    // them sorted.
    Write("Part1.txt", CrLf("PART {\n"
                            "  LOADINGIMG \"load.jpg\";\n"
                            "  MUSICSTREAM music.mp3;\n"
                            "  MODSTREAM tune.xm;\n"
                            "  NEXTLOAD_SAMPLE jingle.wav;\n"
                            "  SHOWDESC Yes;\n"
                            "  TIME 10 {\n"
                            "    DESC \"Second block\";\n"
                            "    UPDATE \"Logo\" {\n"
                            "      MOVE Top;\n"
                            "      RESTART Yes;\n"
                            "      XScale 2;\n"
                            "    }\n"
                            "    DELETE \"Logo\" {\n"
                            "    }\n"
                            "    PARTEND;\n"
                            "  }\n"
                            "  TIME -1 {\n"
                            "    CREATE GFXLayer {\n"
                            "      NAME \"Logo\";\n"
                            "      INSERT Bottom;\n"
                            "      Texture \"logo.jpg\"; // the picture\n"
                            "      Color (255, 128, 0);\n"
                            "    }\n"
                            "  }\n"
                            "}\n"));
    // The INCLUDE stands above the PART, so the included part becomes the first one. The four
    // digits after "switches" stand for SHOWFPS, SHOWTIME, LOGSCRIPT and TIMESTRETCH in that
    // order: with only LOGSCRIPT off they read 1101.
    const std::string dump = Parse("SHOWFPS Yes;\nSHOWTIME Yes;\nTIMESTRETCH Yes;\nLOGSCRIPT No;\n"
                                   "INCLUDE \"Part1.txt\"\n"
                                   "PART {\n  TIME 0 {\n    END;\n  }\n}\n");
    EXPECT_EQ(dump, "switches 1101\n"
                    "PART img=load.jpg music=music.mp3 mod=tune.xm sample=jingle.wav showdesc\n"
                    " TIME -1\n"
                    "  CREATE [GFXLayer] name=Logo bottom\n"
                    "    Texture=[logo.jpg]\n"
                    "    Color=[255, 128, 0]\n"
                    " TIME 10 desc=[Second block]\n"
                    "  UPDATE [Logo] move=Top restart\n"
                    "    XScale=[2]\n"
                    "  DELETE [Logo]\n"
                    "  PARTEND []\n"
                    "PART\n"
                    " TIME 0\n"
                    "  END []\n");
    EXPECT_EQ(g_logLines, std::vector<std::string>{}) << "a script as the shows write it warns of nothing";
}

TEST_F(ScriptParserTest, BrokenScriptsAreReadAsWrittenWithAWarningNamingFileAndLine)
{
    struct Case {
        const char*              what;
        std::string              script;
        std::string              part;        // "Part.txt", when the script includes it
        std::string              dump;        // read as the Parts read it
        std::vector<std::string> warnings;
    };
    const std::string w = "ParseScript : ";
    const std::vector<Case> cases = {
        {"a PART left open", "PART {\nTIME 1 {\nEND;\n}\n", "", "PART\n TIME 1\n  END []\n",
         {w + "[Script.txt] line 1 : [PART] is not closed at the end of the file."}},
        {"every block left open", "PART {\nTIME 2 {\nCREATE Flash {\n", "", "PART\n TIME 2\n  CREATE [Flash]\n",
         {w + "[Script.txt] line 1 : [PART] is not closed at the end of the file.",
          w + "[Script.txt] line 2 : [TIME 2] is not closed at the end of the file.",
          w + "[Script.txt] line 3 : [CREATE Flash] is not closed at the end of the file."}},
        {"an included part left open runs on into the next file",
         "INCLUDE \"Part.txt\"\nPART {\nTIME 3 {\n}\n}\n", "PART {\nTIME 1 {\n}\n", "PART\n TIME 1\n TIME 3\n",
         {w + "[Part.txt] line 1 : [PART] is not closed at the end of the file.",
          w + "[Script.txt] line 2 : [PART] is neither a keyword nor a parameter here, line ignored."}},
        {"an included part closed by its last line without a line end",
         "INCLUDE \"Part.txt\"\n", "PART {\nTIME 1 {\n}\n}", "PART\n TIME 1\n", {}},
        {"a stray }", "PART {\n}\n}\n", "", "PART\n", {w + "[Script.txt] line 3 : '}' closes no block."}},
        {"a } after a parameter", "PART {\nTIME 1 {\nCREATE Flash {\nRisingTime 1; }\n}\n}\n}\n", "",
         "PART\n TIME 1\n  CREATE [Flash]\n    RisingTime=[1]\n",
         {w + "[Script.txt] line 4 : '}' after [RisingTime] closes no block."}},
        {"a parameter without ;", "PART {\nTIME 1 {\nCREATE Flash {\nRisingTime 1\n}\n}\n}\n", "",
         "PART\n TIME 1\n  CREATE [Flash]\n    RisingTime=[1]\n",
         {w + "[Script.txt] line 4 : missing ';' after [RisingTime]."}},
        {"PARTEND without ; is lost", "PART {\nTIME 1 {\nPARTEND\n}\n}\n", "", "PART\n TIME 1\n",
         {w + "[Script.txt] line 3 : missing ';' after [PARTEND], line ignored."}},
        {"a switch without ;", "SHOWFPS Yes\nPART {\n}\n", "", "switches 1000\nPART\n",
         {w + "[Script.txt] line 1 : missing ';' after [SHOWFPS]."}},
        {"a misspelt switch", "SHOWFSP Yes;\n", "", "",
         {w + "[Script.txt] line 1 : [SHOWFSP] is neither a keyword nor a parameter here, line ignored."}},
        {"a misspelt part keyword", "PART {\nMUSICSTRAEM \"a.mp3\";\n}\n", "", "PART\n",
         {w + "[Script.txt] line 2 : [MUSICSTRAEM] is neither a keyword nor a parameter here, line ignored."}},
        {"a misspelt block keyword", "PART {\nTIME 1 {\nDESK \"x\";\n}\n}\n", "", "PART\n TIME 1\n",
         {w + "[Script.txt] line 3 : [DESK] is neither a keyword nor a parameter here, line ignored."}},
        {"a CREATE without {, its { on the next line",
         "PART {\nTIME 1 {\nCREATE Flash\n{\nRisingTime 1;\n}\n}\n}\n", "", "PART\n TIME 1\n",
         {w + "[Script.txt] line 3 : [CREATE] without '{' opens no block, line ignored.",
          w + "[Script.txt] line 4 : [{] is neither a keyword nor a parameter here, line ignored.",
          w + "[Script.txt] line 5 : [RisingTime] is neither a keyword nor a parameter here, line ignored.",
          w + "[Script.txt] line 8 : '}' closes no block."}},
        {"an unterminated quote", "PART {\nTIME 1 {\nCREATE GFXLayer {\nTexture \"flower.jpg;\n}\n}\n}\n", "",
         "PART\n TIME 1\n  CREATE [GFXLayer]\n    Texture=[flower.jpg;\r]\n",
         {w + "[Script.txt] line 4 : unterminated quote."}},
        {"lines counted through comments, DEFINEs and INCLUDEs",
         "/* two\nlines */ DEFINE T=1\nINCLUDE \"Part.txt\"\nPART {\nTIME T+1 {\n}\n}\n}\n",
         "// a part\nPART {\n\n}\n}\n", "PART\nPART\n TIME 2\n",
         {w + "[Part.txt] line 5 : '}' closes no block.", w + "[Script.txt] line 8 : '}' closes no block."}},
    };
    for (const Case& c : cases) {
        if (!c.part.empty())
            Write("Part.txt", CrLf(c.part));
        // Without the reset a case would also see the warnings of the cases before it.
        g_logLines.clear();
        EXPECT_EQ(Parse(c.script), c.dump) << c.what;
        EXPECT_EQ(g_logLines, c.warnings) << c.what;
    }
}

TEST_F(ScriptParserTest, ClosingBracesByContext)
{
    struct Case {
        const char* what;
        std::string script, dump;
    };
    // After DELETE "X" { } the block is still open, so END becomes one of its parameters and the
    // next } closes it; PARTEND then belongs to TIME 1. FOO { opens nothing inside a PART, so its
    // } closes the PART, and the TIME after it is ignored at the top level. Only the dumps are
    // compared here, although some of these scripts also cause warnings.
    const std::vector<Case> cases = {
        {"a parameter followed by } stays open",
         "PART {\nTIME 1 {\nCREATE A {\nText \"a\" }\nMore 1;\n}\nEND;\n}\n}\n",
         "PART\n TIME 1\n  CREATE [A]\n    Text=[a]\n    More=[1]\n  END []\n"},
        {"a } on the opener's line is not seen",
         "PART {\nTIME 1 {\nDELETE \"X\" { }\nEND;\n}\nPARTEND;\n}\n}\n",
         "PART\n TIME 1\n  DELETE [X]\n    END=[]\n  PARTEND []\n"},
        {"a CREATE without { is ignored and the next } ends the block",
         "PART {\nTIME 1 {\nCREATE A\nX 1;\n}\nTIME 2 {\n}\n}\n",
         "PART\n TIME 1\n TIME 2\n"},
        // Comments are gone before parsing; a "//" inside quotes still reaches the parser.
        {"a TIME body ignores a } after //",
         "PART {\nTIME 1 {\n\"//\" }\nEND;\n} \"//\"\nTIME 2 {\n}\n}\n",
         "PART\n TIME 1\n  END []\n TIME 2\n"},
        {"an operation body closes even after //",
         "PART {\nTIME 1 {\nCREATE A {\n\"//\" }\nX 1;\n}\n}\n}\n",
         "PART\n TIME 1\n  CREATE [A]\n"},
        {"an unknown block's } ends the PART",
         "PART {\nFOO {\n}\nTIME 1 {\n}\n}\n",
         "PART\n"},
        {"a part keyword line with } ends the PART",
         "PART {\nMUSICSTREAM a.mp3 }\nTIME 1 {\n}\n}\n",
         "PART music=a.mp3\n"},
        {"a later part keyword wins",
         "PART {\nMUSICSTREAM a.mp3;\nMUSICSTREAM b.mp3;\n}\n",
         "PART music=b.mp3\n"},
        {"blocks that never close run to the end of the text",
         "PART {\nTIME 1 {\nCREATE A {\nX 1;\n",
         "PART\n TIME 1\n  CREATE [A]\n    X=[1]\n"},
        {"PARTEND needs a separator",
         "PART {\nTIME 1 {\nPARTEND\nPARTEND ;\nEND\n}\n}\n",
         "PART\n TIME 1\n  PARTEND []\n"},
        {"TIME without a blank before {",
         "PART {\nTIME 3.5{\n}\n}\n",
         "PART\n TIME 3.5\n"},
        {"the top level ignores other blocks",
         "FOO {\nTIME 1 {\n}\n}\nPART {\n}\n",
         "PART\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Parse(c.script), c.dump) << c.what;
}

// Inside a CREATE body, CREATE opens a nested block even without {, unlike directly in a TIME
// block: Flies takes Count and Glow2, and the } after Glow2's own ends it, so File belongs to
// MDLPlayer again. DELETE nests nothing, so UPDATE Flies { and CREATE X { become its parameters
// and a single } closes it. INSERT bottom and RESTART yes set nothing because of their case, and
// MOVE Elsewhere is dropped as well.
TEST_F(ScriptParserTest, NestedOperationsByKind)
{
    const std::string dump = Parse("PART {\nTIME 1 {\n"
                                   "CREATE MDLPlayer {\n"
                                   "  NAME Scene;\n"
                                   "  INSERT bottom;\n"
                                   "  CREATE Flies\n"
                                   "    Count 10;\n"
                                   "    CREATE Glow2 {\n"
                                   "      Power 2;\n"
                                   "    }\n"
                                   "  }\n"
                                   "  File scene.keldamdl4;\n"
                                   "}\n"
                                   "UPDATE Scene {\n"
                                   "  MOVE Bottom;\n"
                                   "  RESTART yes;\n"
                                   "  UPDATE Flies {\n"
                                   "    MOVE Elsewhere;\n"
                                   "    Count 20;\n"
                                   "  }\n"
                                   "  DELETE Old {\n"
                                   "    NAME Old;\n"
                                   "    UPDATE Flies {\n"
                                   "    CREATE X {\n"
                                   "  }\n"
                                   "}\n"
                                   "}\n}\n");
    // The dump lists an operation's parameters ahead of its nested blocks, so File comes before
    // Flies although the script has it later.
    EXPECT_EQ(dump, "PART\n TIME 1\n"
                    "  CREATE [MDLPlayer] name=Scene\n"
                    "    File=[scene.keldamdl4]\n"
                    "    CREATE [Flies]\n"
                    "      Count=[10]\n"
                    "      CREATE [Glow2]\n"
                    "        Power=[2]\n"
                    "  UPDATE [Scene] move=Bottom\n"
                    "    UPDATE [Flies]\n"
                    "      Count=[20]\n"
                    "    DELETE [Old] name=Old\n"
                    "      UPDATE=[Flies]\n"
                    "      CREATE=[X]\n");
}

// Each CREATE X line opens another level, so without a limit the parser would go 5000 levels deep.
// Going past 64 ends the load with an exception, not with a warning as other malformed scripts do.
TEST_F(ScriptParserTest, DeepNestingIsAnError)
{
    std::string script = "PART {\nTIME 1 {\nCREATE X {\n";
    for (int i = 0; i < 5000; ++i)
        script += "CREATE X\n";
    try {
        Load(CrLf(script));
        ADD_FAILURE() << "no error";
    } catch (const CUserException& e) {
        EXPECT_STREQ(e.text, "ParseOperation : Operations nested deeper than 64 levels at [X]");
    }
}

// For six blocks, (count - i) % 3 gives the times 0, 2, 1, 0, 2, 1, so the sorted order is b0, b3
// at 0, then b2, b5 at 1, then b1, b4 at 2. A short list alone would prove little: common
// std::sort implementations use insertion sort there, which happens to keep equal elements in
// order.
TEST_F(ScriptParserTest, TimeBlocksSortStablyByTime)
{
    // More than 16 blocks as well: equal times keep their script order in any part.
    for (int count : {6, 40}) {
        std::string script = "PART {\n";
        std::string expected = "PART\n";
        for (int i = 0; i < count; ++i)
            script += "TIME " + std::to_string((count - i) % 3) + " {\nDESC b" + std::to_string(i) + ";\n}\n";
        script += "}\n";
        for (int time = 0; time < 3; ++time)
            for (int i = 0; i < count; ++i)
                if ((count - i) % 3 == time)
                    expected += " TIME " + std::to_string(time) + " desc=[b" + std::to_string(i) + "]\n";
        EXPECT_EQ(Parse(script), expected) << count;
    }
}

// A time of nan needs the same treatment as a word: NaN compares false with every number, which
// would break the order a sort relies on. Both replaced blocks end up at 0 and therefore ahead of
// TIME 5, though they follow it in the script.
TEST_F(ScriptParserTest, TimeThatIsNotANumberIsZeroWithAWarning)
{
    EXPECT_EQ(Parse("PART {\nTIME 5 {\n}\nTIME soon {\n}\nTIME nan {\n}\n}\n"), "PART\n TIME 0\n TIME 0\n TIME 5\n");
    ASSERT_EQ(g_logLines.size(), 2u);
    EXPECT_EQ(g_logLines[0], "ParsePart : TIME [soon] is not a number, 0 is used.");
}

// Keyword and value must both match by case. In "Yes ;" the blank before the semicolon ends the
// value, so the switch still turns on. With all four switches off the dump has no switches line at
// all, hence the empty strings.
TEST_F(ScriptParserTest, HeaderSwitchesNeedExactYes)
{
    struct Case {
        std::string script, dump;
    };
    const std::vector<Case> cases = {
        {"SHOWFPS yes;\nSHOWTIME YES;\nLOGSCRIPT No;\nTIMESTRETCH Yes ;\n", "switches 0001\n"},
        {"SHOWFPS Yes\nSHOWTIME \"Yes\";\n", "switches 1100\n"},
        {"SHOWFPS Yes;\nSHOWFPS No;\n", ""},                      // the last line wins
        {"showfps Yes;\n", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Parse(c.script), c.dump) << c.script;
}

// The presence of this keyword counts, not its value: even No puts the pack ahead of the disk. The
// same name exists in both places with different contents, so the text read tells which one was
// opened.
TEST_F(ScriptParserTest, SearchPakFirstTakesAnyValue)
{
    Write("build/Data.txt", "pack");
    CPakFile builder;
    ASSERT_TRUE(builder.AddFile("build/Data.txt", 1, 0));
    ASSERT_TRUE(builder.Write("Show.pak"));
    auto pack = std::make_unique<CPakFile>();
    ASSERT_TRUE(pack->Open("Show.pak"));
    GetPakList().Append(std::move(pack));
    Write("Data.txt", "disk");

    auto contents = [] {
        CFile file;
        EXPECT_TRUE(file.Open("Data.txt"));
        return std::string(reinterpret_cast<const char*>(file.GetData()), file.GetSize());
    };
    // The script without the keyword is loaded first, to show that the disk wins by default before
    // the second load changes the order.
    Parse("SHOWFPS Yes;\n");
    EXPECT_EQ(contents(), "disk");
    Parse("SEARCHPAK_FIRST No;\n");
    EXPECT_EQ(contents(), "pack");
}

} // namespace
