/*
 * Looks up data built into the program by name and type, and reads a script from a pack that is
 * mounted before any test runs.
 */
#include "Foundation/File.h"
#include "Platform/Resources/Resources.h"
#include "Support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

TEST(EmbeddedResourcesTest, ResourcesAreFoundByTypeAndNameWithoutCase)
{
    HRSRC note = FindResourceA(GetProgramModule(), "readme.txt", "raw");
    ASSERT_NE(note, nullptr);
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(GetProgramModule(), note)));
    EXPECT_EQ(std::string(bytes, SizeofResource(GetProgramModule(), note)), "embedded note");
    // The name exists, but under another type, so the lookup gives null.
    EXPECT_EQ(FindResourceA(GetProgramModule(), "readme.txt", "DATA"), nullptr);
}

TEST(EmbeddedResourcesTest, EmbeddedPackIsMountedBeforeMain)
{
    // Checked first, before this test changes the search path.
    ASSERT_EQ(GetPakList().Packs().size(), 1u);
    CTempDir empty;                      // nothing on disk beside the program
    AddSearchPath(".");
    CFile script;
    ASSERT_TRUE(script.Open("SCRIPT.TXT"));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(script.GetData()), script.GetSize()), "PART\r\n{\r\n}\r\n");
    ResetFileLayerForTest();
}
