// The recipe reader's errors, and that the makers give the same bytes every run.
#include "AssetMaker/Recipes.h"
#include "Support/TempDir.h"
#include "Tools/Pictures.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(Recipes, ReadsNamesKindsAndQuotedValues)
{
    const std::vector<Recipe> r = ParseRecipes("# comment\r\n\r\nlogo.png  title  text=\"A B\" pixels=12\r\nw.png solid color=FFFFFF\n");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].file, "logo.png");
    EXPECT_EQ(r[0].kind, "title");
    EXPECT_EQ(r[0].params.at("text"), "A B");
    EXPECT_EQ(r[0].params.at("pixels"), "12");
    EXPECT_EQ(r[0].line, 3u);
    EXPECT_EQ(r[1].params.at("color"), "FFFFFF");
}

TEST(Recipes, BadLinesFailWithTheirLineNumber)
{
    // Each message is searched for inside the error text, so a case may give just the part that
    // matters.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"a.png nothing", "recipe line 1: unknown recipe [nothing]"},
        {"a.png", "recipe line 1: needs a file name and a recipe"},
        {"\n../a.png solid color=000000", "recipe line 2: [../a.png] is not a plain file name"},
        {"/tmp/a.png solid color=000000", "is not a plain file name"},
        {"a.png solid color=000000\na.png solid color=FFFFFF", "recipe line 2: [a.png] is made twice"},
        {"a.png title text=\"open", "recipe line 1: unclosed quote"},
        {"a.png solid =1", "is not key=value"},
        {"a.png solid color", "is not key=value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ParseRecipes(c.text);
            // Reached when nothing was thrown. The failure is recorded without leaving the test,
            // so the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(Recipes, BadParametersFailBeforeOrWhileMaking)
{
    // The first case spells the key as colour, so the required color is reported missing.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"a.png solid size=32 colour=FFFFFF", "needs color="},
        {"a.png solid size=32 color=FFFFFF shade=2", "[solid] takes no shade="},
        {"a.png solid size=0 color=FFFFFF", "size must be 1..4096"},
        {"a.png solid size=3x color=FFFFFF", "size=3x is neither N nor WxH"},
        {"a.png solid color=FFFFF", "colour [FFFFF] is not RRGGBB"},
        {"a.png plasma palette=nowhere", "unknown palette [nowhere]"},
        {"a.png plasma palette=ember seed=1.5", "seed must be a whole number"},
        {"a.png pattern style=dots palette=ember", "unknown pattern [dots]"},
        {"a.png title text=X font=Missing.ttf palette=ember", "cannot open font"},
        {"a.gif solid color=000000", "is neither .png nor .jpg"},
        {"a.mp3 song seconds=0", "song needs 1..600 seconds"},
        {"a.png skin-button button=Help state=Enabled", "unknown skin button [Help]"},
        {"a.png glyphgrid size=100", "a glyph grid needs a size that 16 divides"},
    };
    CTempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            // Parsing and making share one try block, because a bad parameter may be found in
            // either step.
            MakeAssets(ParseRecipes(c.text), dir.Path().string(), DEJAVU_FONT_DIR);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).rfind("recipe line 1: ", 0), 0u) << e.what();
        }
    }
}

// The pack must come out byte for byte the same from the same sources: every
// maker runs again here and must repeat what the build made.
TEST(Recipes, MakingTheShowAgainGivesTheSameBytes)
{
    const std::vector<Recipe> recipes = ReadRecipes(SHOW_SOURCE_DIR "/Assets.recipes");
    CTempDir dir;
    // The second run writes to a temporary folder, so the build's files stay untouched for the
    // comparison.
    MakeAssets(recipes, dir.Path().string(), DEJAVU_FONT_DIR);
    for (const Recipe& r : recipes) {
        SCOPED_TRACE(r.file);
        const std::string again = dir.ReadFile(r.file);
        // ReadBytes gives an empty string for a file it cannot open, so two empty results would
        // otherwise compare as equal.
        ASSERT_FALSE(again.empty());
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole binary files; the
        // trace already names the file.
        EXPECT_TRUE(again == ReadBytes(std::string(SHOW_BUILD_DIR) + "/" + r.file)) << "differs from the build's copy";
    }
}
