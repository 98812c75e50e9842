/*
 * Checks settings stored as registry-style keys in text files. A key is made from a name and a
 * flag that selects the user's or the machine's file, and values are then written and read by
 * name. Writes return a status, while a read that finds no fitting value hands back the caller's
 * default, so the tests choose defaults that differ from the stored data. Each test gets its own
 * settings home and begins without a file.
 */
#include "MainApp/RegistryKey.h"
#include "Support/SettingsHome.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const char* const SETUP_KEY = "Zinnia by Kelda Group";

class RegistryKeyTest : public ::testing::Test {
protected:
    CSettingsHome home;
};

TEST_F(RegistryKeyTest, DwordsReadTheDefaultUntilWritten)
{
    const CRegistryKey key(SETUP_KEY, 0);
    EXPECT_EQ(key.ReadDword("Resolution", 7), 7u) << "no file, no key";
    EXPECT_EQ(key.WriteDword("Fullscreen", 0), ERROR_SUCCESS);
    EXPECT_EQ(key.ReadDword("Resolution", 7), 7u) << "key without the value";
    EXPECT_EQ(key.ReadDword("Fullscreen", 1), 0u);
    EXPECT_EQ(key.WriteDword("Resolution", 2), ERROR_SUCCESS);
    // A second key object sees the value, so it went through the store and was not just kept in
    // the first object.
    EXPECT_EQ(CRegistryKey(SETUP_KEY, 0).ReadDword("Resolution", 0), 2u);
    // The key was created below the program's path.
    EXPECT_NE(home.Read().find("[Software\\Kelda Group\\Zinnia by Kelda Group]\nFullscreen=dword:00000000\n"
                               "Resolution=dword:00000002\n"),
              std::string::npos)
        << home.Read();
}

TEST_F(RegistryKeyTest, AValueOfAnotherTypeReadsAsTheDefault)
{
    const CRegistryKey key(SETUP_KEY, 0);
    key.WriteString("Resolution", "1024");        // five bytes: more than a DWORD holds
    key.WriteString("PixelDepth", "1");           // two bytes
    key.WriteBinary("Fullscreen", "\1\0\0\0", 4); // four bytes, but not a DWORD
    EXPECT_EQ(key.ReadDword("Resolution", 0), 0u);
    EXPECT_EQ(key.ReadDword("PixelDepth", 0), 0u);
    EXPECT_EQ(key.ReadDword("Fullscreen", 5), 5u);

    key.WriteDword("Number", 3);
    char text[16];
    key.ReadString("Number", text, "none", sizeof(text));
    EXPECT_STREQ(text, "none");
    char bytes[4];
    // A DWORD has exactly the four bytes asked for, so the type alone must turn it away.
    key.ReadBinary("Number", bytes, "dflt", sizeof(bytes));
    EXPECT_EQ(std::memcmp(bytes, "dflt", 4), 0);
}

TEST_F(RegistryKeyTest, MachineAndUserKeysAreApart)
{
    CRegistryKey(SETUP_KEY, 1).WriteDword("Resolution", 1);
    EXPECT_EQ(CRegistryKey(SETUP_KEY, 0).ReadDword("Resolution", 9), 9u);
    EXPECT_EQ(CRegistryKey(SETUP_KEY, 1).ReadDword("Resolution", 9), 1u);
    EXPECT_TRUE(std::filesystem::exists(home.File("HKEY_LOCAL_MACHINE")));
}

TEST_F(RegistryKeyTest, StringsStayTerminatedWithinTheBuffer)
{
    const CRegistryKey key(SETUP_KEY, 0);
    key.WriteString("Name", "abcdef");
    char buffer[8];
    // Filled with letters so that the terminating zero has to come from ReadString.
    std::memset(buffer, 'x', sizeof(buffer));
    key.ReadString("Name", buffer, "dflt", sizeof(buffer));
    EXPECT_STREQ(buffer, "abcdef");

    char small[6];          // the text fits only without its zero
    // Six letters and the zero need seven bytes. With six available the stored text is not
    // shortened; the default is used instead, cut to five letters and a zero.
    key.ReadString("Name", small, "default text", sizeof(small));
    EXPECT_STREQ(small, "defau") << "the default, cut to the buffer";

    // Seven bytes are the smallest buffer that holds the stored text.
    char exact[7];
    key.ReadString("Name", exact, "", sizeof(exact));
    EXPECT_STREQ(exact, "abcdef");

    // The buffer still holds "abcdef", so an empty result shows that it was overwritten.
    key.ReadString("Missing", buffer, "", sizeof(buffer));
    EXPECT_STREQ(buffer, "");
}

TEST_F(RegistryKeyTest, BlocksReadBackOnlyAtTheirOwnSize)
{
    const CRegistryKey key(SETUP_KEY, 0);
    // The zero in the middle would end the data early if it were handled as text.
    const unsigned char block[6] = {1, 2, 0, 4, 5, 6};
    EXPECT_EQ(key.WriteBinary("Block", block, sizeof(block)), ERROR_SUCCESS);
    unsigned char read[6] = {};
    key.ReadBinary("Block", read, "zzzzzz", sizeof(read));
    EXPECT_EQ(std::memcmp(read, block, 6), 0);
    // Asking for four or eight of the six stored bytes gives the complete default, with no partial
    // copy. Each default here is as long as the size asked for.
    unsigned char shorter[4];
    key.ReadBinary("Block", shorter, "dflt", sizeof(shorter));
    EXPECT_EQ(std::memcmp(shorter, "dflt", 4), 0);
    unsigned char longer[8];
    key.ReadBinary("Block", longer, "defaults", sizeof(longer));
    EXPECT_EQ(std::memcmp(longer, "defaults", 8), 0);
}

TEST_F(RegistryKeyTest, GuidsTravelAsTextWithTheirLastBytesAsTwoWords)
{
    const CRegistryKey key(SETUP_KEY, 0);
    // The last eight bytes are written as two little-endian 32-bit words: 01 02 03 04 becomes
    // 04030201, and A5 B6 C7 D8 becomes d8c7b6a5.
    const GUID guid{0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x02, 0x03, 0x04, 0xA5, 0xB6, 0xC7, 0xD8}};
    EXPECT_EQ(key.WriteGuid("Codec", guid), ERROR_SUCCESS);
    char text[40];
    key.ReadString("Codec", text, "", sizeof(text));
    EXPECT_STREQ(text, "12345678-9abc-def0-04030201d8c7b6a5");

    GUID read{};
    key.ReadGuid("Codec", &read, GUID{});
    EXPECT_EQ(std::memcmp(&read, &guid, sizeof(GUID)), 0);

    const GUID fallback{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    key.ReadGuid("Missing", &read, fallback);
    EXPECT_EQ(std::memcmp(&read, &fallback, sizeof(GUID)), 0);
    key.WriteString("Partial", "000000ff-0010");      // the fields that parse replace the default's
    // The text supplies the first two fields, 0xFF and 0x10; the third and the last eight bytes
    // keep the fallback's values.
    key.ReadGuid("Partial", &read, fallback);
    EXPECT_EQ(read.Data1, 0xFFu);
    EXPECT_EQ(read.Data2, 0x10u);
    EXPECT_EQ(read.Data3, 3u);
    EXPECT_EQ(std::memcmp(read.Data4, fallback.Data4, 8), 0);
}

TEST_F(RegistryKeyTest, AKeyPathOverItsLimitIsRefused)
{
    // With the 21 characters in front of it the path has 276, over the limit of 255. The write is
    // refused before a file is made, and the read returns its default.
    const std::string longName(255, 'k');
    const CRegistryKey key(longName.c_str(), 0);
    EXPECT_EQ(key.WriteDword("Resolution", 1), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(key.ReadDword("Resolution", 4), 4u);
    EXPECT_FALSE(std::filesystem::exists(home.File()));

    // The longest that fits: "Software\Kelda Group\" is 21 characters.
    const std::string fitting(255 - 21, 'k');
    // 21 + 234 is exactly 255, the longest path that is accepted.
    EXPECT_EQ(CRegistryKey(fitting.c_str(), 0).WriteDword("Resolution", 1), ERROR_SUCCESS);
}

} // namespace
