// The built show as the engine reads it: its scripts parse without a warning
// and its font picture passes the font loader.
#include "Foundation/File.h"
#include "Foundation/Log.h"
#include "Render/Font.h"
#include "Script/Demo.h"
#include "Script/ScriptParser.h"
#include "Support/D3DTestDevice.h"
#include "Tools/Pictures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Record is a plain function and can carry no state, so the messages collect here. They outlast a
// test, so clear them before recording.
std::vector<std::string> g_logged;
void Record(const char* text) { g_logged.emplace_back(text); }

} // namespace

TEST(ShowEngine, ScriptsParseWithoutAWarning)
{
    CShowDir dir;
    AddSearchPath(SHOW_BUILD_DIR);
    g_logged.clear();
    SetLogCallback(&Record);
    CDemo demo(nullptr);
    {
        // The inner block destroys the parser while the callback is still set and the demo still
        // exists.
        CScriptParser parser(&demo);
        parser.Load("Script.txt");
    }
    SetLogCallback(nullptr);
    EXPECT_EQ(g_logged, std::vector<std::string>{});
    // ShowScriptFiles puts Script.txt first, and the 1 takes it off again, leaving the included
    // files.
    EXPECT_EQ(demo.GetParts().size(), ShowScriptFiles().size() - 1) << "one part a file";
    for (const auto& part : demo.GetParts())
        EXPECT_FALSE(part->GetTimeBlocks().empty());
}

TEST(ShowEngine, FontPicturePassesTheFontLoader)
{
    // Each depth gets a fresh device, so a font loaded at 16 bits cannot serve the 32-bit round.
    for (u32 depth : {16u, 32u}) {
        D3DTestOptions options;
        options.depth = depth;
        CD3DTestDevice test(options);
        AddSearchPath(SHOW_BUILD_DIR);
        const std::string failure = ErrorText([&] { test.Device().GetFont("font1.png"); });
        EXPECT_EQ(failure, "") << depth << " bits";
    }
}
