// The show's pack holds exactly the files of the build's Show folder.
#include "AssetMaker/Recipes.h"
#include "Foundation/PakFile.h"
#include "Foundation/TextUtils.h"
#include "Tools/Pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>

namespace {

// Packs open by plain name from the working directory.
class CWorkIn {
public:
    // The old folder is stored before the change. The working directory belongs to the whole
    // process, so the destructor puts it back even when an ASSERT leaves the test early.
    explicit CWorkIn(const std::string& folder) : previous(std::filesystem::current_path()) { std::filesystem::current_path(folder); }
    ~CWorkIn() { std::filesystem::current_path(previous); }

private:
    std::filesystem::path previous;
};

}   // namespace

TEST(ShowPack, HoldsEveryScriptAndAssetWithTheirBytes)
{
    const std::string show = SHOW_BUILD_DIR;
    CWorkIn here(show);
    CPakFile pack;
    ASSERT_TRUE(pack.Open("show.pak"));
    const std::vector<std::string> scripts = ShowScriptFiles();
    // A set, so a file named by both a script and a recipe counts once, as the comparison with the
    // entry count needs.
    std::set<std::string> expected(scripts.begin(), scripts.end());
    for (const Recipe& r : ReadRecipes(SHOW_SOURCE_DIR "/Assets.recipes"))
        expected.insert(r.file);
    std::vector<std::string> libraries;
    SplitList(SHOW_PACK_LIBRARIES, libraries);
    expected.insert(libraries.begin(), libraries.end());
    // An equal count together with the lookups below proves an exact match: nothing is missing and
    // nothing is extra.
    EXPECT_EQ(pack.GetEntryCount(), expected.size()) << "the pack holds files no recipe or script makes";
    for (const std::string& name : expected) {
        SCOPED_TRACE(name);
        const std::string bytes = ReadBytes(show + "/" + name);
        ASSERT_EQ(pack.FindEntry(name.c_str()), bytes.size());
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        // The lower-case name must find an entry of the same size, so lookups may not depend on
        // case.
        ASSERT_EQ(pack.FindEntry(lower.c_str()), bytes.size());
        // Sized beforehand, because ReadEntry writes straight into the string's memory.
        std::string unpacked(bytes.size(), '\0');
        ASSERT_TRUE(pack.ReadEntry(name.c_str(), reinterpret_cast<u8*>(unpacked.data())));
        EXPECT_TRUE(unpacked == bytes);
    }
}
