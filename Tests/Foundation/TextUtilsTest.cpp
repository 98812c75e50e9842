/*
 * Checks the text helpers against small tables of input and expected result. The number helpers
 * write into one shared buffer, so there the order of calls is part of the test. The helpers with
 * an output argument get one that already holds text, which shows whether they replace it or add
 * to it.
 */
#include "Foundation/TextUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(TextUtilsTest, ExtensionAndFileName)
{
    struct Case { const char* path; const char* extension; const char* fileName; };
    // The extension is everything after the last dot, even across a backslash, and the whole path
    // when there is no dot.
    const Case cases[] = {
        {"a.b.jpg", "JPG", "a.b.jpg"},
        {"readme", "README", "readme"},
        {"", "", ""},
        {"dir.x\\file", "X\\FILE", "file"},
        {"data\\gfx\\a.png", "PNG", "a.png"},
        {"ends.", "", "ends."},
        {"dir\\", "DIR\\", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetExtension(c.path), c.extension) << c.path;
        EXPECT_EQ(GetFileName(c.path), c.fileName) << c.path;
    }
}

TEST(TextUtilsTest, NumberTextsShareOneBuffer)
{
    char* buffer = IntToText(255, 16);
    EXPECT_STREQ(buffer, "FF");
    EXPECT_STREQ(IntToText(255, 10), "255");
    EXPECT_EQ(IntToText(9, 8), buffer);
    // Base 8 leaves the previous text standing.
    EXPECT_STREQ(buffer, "255");
    EXPECT_STREQ(IntToText(-1, 16), "FFFFFFFF");
    EXPECT_EQ(FloatToText(2.5f), buffer);
    EXPECT_STREQ(buffer, "2.50");
    EXPECT_STREQ(FloatToText(-1.0f), "-1.00");
}

TEST(TextUtilsTest, StripNameSuffix)
{
    struct Case { std::string in; std::string out; };
    const Case cases[] = {
        {"Light.1", "Light"},
        {"\"A.B\".c", "A.B"},
        {"NoSuffix", "NoSuffix"},
        {".hidden", ""},
        {"\"open.quote", "open.quote"},
    };
    std::string out = "stale";
    for (const Case& c : cases) {
        StripNameSuffix(c.in, out);
        EXPECT_EQ(out, c.out) << c.in;
    }
}

TEST(TextUtilsTest, SplitList)
{
    // New items join the old one; leading blanks and empty items go, trailing blanks stay.
    std::vector<std::string> out = {"kept"};
    SplitList(" a, b ,,\tc d ", out);
    const std::vector<std::string> expected = {"kept", "a", "b ", "c d "};
    EXPECT_EQ(out, expected);

    std::vector<std::string> none;
    SplitList("  ,\t, ", none);
    EXPECT_TRUE(none.empty());
}
