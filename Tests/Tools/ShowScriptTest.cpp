// The show's scripts as the engine will read them: CR LF lines, and every file
// they name among the files the build gathered for the pack.
#include "Tools/Pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <regex>

namespace {

// Filled before any test runs. Script.txt comes first and the part files follow, an order the
// music test relies on.
const std::vector<std::string> SCRIPTS = ShowScriptFiles();

std::string Lower(std::string s)
{
    // The lambda takes unsigned char because tolower is undefined for negative values other than
    // EOF, which a signed char could give.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string Trim(const std::string& s)
{
    // Just blanks are removed, not tabs. For an empty or all-blank text a is npos, and substr
    // would throw.
    const size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

}   // namespace

TEST(ShowScripts, EveryLineEndsInCrLf)
{
    for (const std::string& name : SCRIPTS) {
        SCOPED_TRACE(name);
        const std::string text = ReadBytes(std::string(SHOW_SOURCE_DIR) + "/" + name);
        ASSERT_FALSE(text.empty());
        ASSERT_EQ(text.back(), '\n') << "the last line needs its line end, or the reader loses it";
        // Both directions are checked: a line feed needs a carriage return before it, and a
        // carriage return needs a line feed after it. The index tests guard the first and last
        // byte.
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n') {
                ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at byte " << i;
            }
            if (text[i] == '\r') {
                ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "bare CR at byte " << i;
            }
        }
        // The build copies the scripts unchanged.
        EXPECT_EQ(ReadBytes(std::string(SHOW_BUILD_DIR) + "/" + name), text);
    }
}

TEST(ShowScripts, EveryFileNamedIsInThePacksFolder)
{
    const std::regex quoted("\"([^\"]*)\"");
    const std::regex asset(R"(.*\.(png|jpg|mp3|wav|mod|txt|keldamdl4)$)");
    u32 named = 0;
    for (const std::string& script : SCRIPTS) {
        // The regex iterator below points into this string, so it has to live as long as the loop.
        const std::string text = ReadBytes(std::string(SHOW_SOURCE_DIR) + "/" + script);
        for (auto m = std::sregex_iterator(text.begin(), text.end(), quoted); m != std::sregex_iterator(); ++m) {
            std::string list = (*m)[1];
            // One quoted text may hold several names. For "a.png, b.jpg", 12 characters long, the
            // first comma is at 5 and the next search starts at 6. It finds none, so min gives 12,
            // and at becomes 13, which ends the loop.
            for (size_t at = 0; at <= list.size();) {
                const size_t comma = std::min(list.find(',', at), list.size());
                const std::string name = Trim(list.substr(at, comma - at));
                at = comma + 1;
                // Quoted text without one of these endings is not a file name and is skipped. Only
                // the test is done in lower case; the file is looked up in the script's own
                // spelling.
                if (!std::regex_match(Lower(name), asset))
                    continue;
                ++named;
                EXPECT_TRUE(std::filesystem::exists(std::string(SHOW_BUILD_DIR) + "/" + name))
                    << script << " names [" << name << "]";
            }
        }
    }
    // Keeps the test from passing when the patterns stop matching.
    EXPECT_GT(named, 30u);
}

TEST(ShowScripts, UseEveryLayerKindAndGiveEachPartItsOwnMusic)
{
    // The scripts are joined, so a layer kind or keyword has to appear in just one of them.
    std::string all;
    for (const std::string& name : SCRIPTS)
        all += ReadBytes(std::string(SHOW_SOURCE_DIR) + "/" + name);
    // The blank at the end of each entry makes the kind match as a whole word, not as the start of
    // a longer one.
    for (const char* kind : {"CREATE Flash ", "CREATE GFXLayer ", "CREATE AnimGFXLayer ", "CREATE TextLayer ",
                             "CREATE MetaballLayer ", "CREATE ParasitesLayer ", "CREATE RayLayer ",
                             "CREATE OnduleGFXLayer ", "CREATE MDLPlayer ", "CREATE Fog ", "CREATE Glow2 ",
                             "CREATE CameraFade ", "CREATE InfiniteZoom ", "CREATE WaterText "})
        EXPECT_NE(all.find(kind), std::string::npos) << kind;
    for (const char* keyword : {"UPDATE ", "DELETE ", "MOVE Top;", "MOVE Bottom;", "RESTART Yes;", "INSERT Bottom;",
                                "DESC ", "NEXTLOAD_SAMPLE ", "MODSTREAM ", "PARTEND;", "END;"})
        EXPECT_NE(all.find(keyword), std::string::npos) << keyword;
    std::vector<std::string> music;
    // Skips Script.txt, the first entry, because music is asked of the part files.
    for (const std::string& name : std::vector<std::string>(SCRIPTS.begin() + 1, SCRIPTS.end())) {
        const std::string text = ReadBytes(std::string(SHOW_SOURCE_DIR) + "/" + name);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(text, m, std::regex("(MUSICSTREAM|MODSTREAM) \"([^\"]+)\""))) << name;
        // Group 2 is the file name without quotes. regex_search stops at the first match, so one
        // name is kept for each part.
        music.push_back(m[2]);
        EXPECT_NE(text.find("LOADINGIMG "), std::string::npos) << name;
    }
    std::sort(music.begin(), music.end());
    // unique notices only neighbours that are equal, hence the sort. It returns the end when there
    // were none.
    EXPECT_EQ(std::unique(music.begin(), music.end()), music.end()) << "two parts share their music";
}
