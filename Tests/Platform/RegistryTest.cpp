/*
 * Stores values through the registry calls and checks them both through the same calls and in the
 * text files that hold them, one for each root used. The helpers open a key, touch one value and
 * close the key again, so a write and the read after it share no handle. Other tests put damaged
 * text, a directory or a file-size limit in the way and check that what was good before stays
 * readable. The settings home in the fixture gives the location of these files.
 */
#include "Platform/Registry/Registry.h"
#include "Support/SettingsHome.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

class RegistryTest : public ::testing::Test {
protected:
    // Creates root\path and sets one value through it.
    LONG Set(HKEY root, const char* path, const char* name, DWORD type, const void* data, DWORD size)
    {
        HKEY key = nullptr;
        LONG status = RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                                      nullptr);
        // The first failing step gives the result, so a caller can't tell a refused key from a
        // refused value by the status alone.
        if (status != ERROR_SUCCESS)
            return status;
        status = RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
        // The status of the write is kept; that of the close is dropped.
        RegCloseKey(key);
        return status;
    }
    LONG SetDword(HKEY root, const char* path, const char* name, DWORD value)
    {
        return Set(root, path, name, REG_DWORD, &value, 4);
    }

    struct Read {
        LONG              status = -1;
        DWORD             type = 0;
        std::vector<BYTE> data;
    };
    // Queries once with a buffer of bufferSize bytes and cuts the data to the size reported. After
    // any failure data is empty, so a test must check the status or the size before it indexes.
    Read Get(HKEY root, const char* path, const char* name, DWORD bufferSize = 256)
    {
        Read result;
        HKEY key = nullptr;
        result.status = RegOpenKeyExA(root, path, 0, KEY_READ, &key);
        if (result.status != ERROR_SUCCESS)
            return result;
        result.data.resize(bufferSize);
        // Goes in as the room in the buffer and comes back as the size of the value.
        DWORD size = bufferSize;
        result.status = RegQueryValueExA(key, name, nullptr, &result.type, result.data.data(), &size);
        result.data.resize(result.status == ERROR_SUCCESS ? size : 0);
        RegCloseKey(key);
        return result;
    }

    CSettingsHome home;
};

TEST_F(RegistryTest, MissingFileKeyOrValueIsNotFound)
{
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Kelda Group", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(std::filesystem::exists(home.File())) << "reading creates nothing";

    // Creating A also creates the key above it, which the last check of this test opens although
    // no value was ever set there.
    ASSERT_EQ(SetDword(HKEY_CURRENT_USER, "Software\\Kelda Group\\A", "One", 1), ERROR_SUCCESS);
    // Two different misses give the same code: here the key is absent, in the next check the key
    // is there but the value is not.
    EXPECT_EQ(Get(HKEY_CURRENT_USER, "Software\\Kelda Group\\B", "One").status, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Get(HKEY_CURRENT_USER, "Software\\Kelda Group\\A", "Two").status, ERROR_FILE_NOT_FOUND);
    // A key with subkeys exists even without values of its own.
    EXPECT_EQ(Get(HKEY_CURRENT_USER, "Software\\Kelda Group", "One").status, ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Kelda Group", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(RegistryTest, TypedValuesRoundTripAndRootsStayApart)
{
    // Full of characters that mean something in the file, such as the equals sign, brackets,
    // percent sign and line ends, so they must be escaped on writing and restored on reading.
    const char text[] = "a=b [c] ;d #e %f\r\nline\ttab";
    const BYTE block[] = {0, 1, 0xFE, 0xFF};
    ASSERT_EQ(SetDword(HKEY_CURRENT_USER, "Software\\K", "Resolution", 0xDEADBEEF), ERROR_SUCCESS);
    ASSERT_EQ(Set(HKEY_CURRENT_USER, "Software\\K", "Odd = [name]", REG_SZ, text, sizeof(text)), ERROR_SUCCESS);
    ASSERT_EQ(Set(HKEY_CURRENT_USER, "Software\\K", "Block", REG_BINARY, block, sizeof(block)), ERROR_SUCCESS);
    // Same path and name as the first value but under the other root; if the roots shared storage,
    // this 2 would replace 0xDEADBEEF.
    ASSERT_EQ(SetDword(HKEY_LOCAL_MACHINE, "Software\\K", "Resolution", 2), ERROR_SUCCESS);

    Read dword = Get(HKEY_CURRENT_USER, "Software\\K", "Resolution");
    ASSERT_EQ(dword.status, ERROR_SUCCESS);
    EXPECT_EQ(dword.type, REG_DWORD);
    ASSERT_EQ(dword.data.size(), 4u);
    DWORD value = 0;
    std::memcpy(&value, dword.data.data(), 4);
    EXPECT_EQ(value, 0xDEADBEEFu);

    Read sz = Get(HKEY_CURRENT_USER, "Software\\K", "odd = [NAME]");    // names match without case
    ASSERT_EQ(sz.status, ERROR_SUCCESS);
    EXPECT_EQ(sz.type, REG_SZ);
    // The length is given because sizeof counts the terminating zero, which is stored and returned
    // with the text.
    EXPECT_EQ(std::string(sz.data.begin(), sz.data.end()), std::string(text, sizeof(text)));

    // The path is written in another case than at creation, so keys match without case as names
    // do.
    Read binary = Get(HKEY_CURRENT_USER, "SOFTWARE\\k", "Block");
    EXPECT_EQ(binary.type, REG_BINARY);
    EXPECT_EQ(binary.data, std::vector<BYTE>(block, block + sizeof(block)));

    Read machine = Get(HKEY_LOCAL_MACHINE, "Software\\K", "Resolution");
    ASSERT_EQ(machine.data.size(), 4u);
    EXPECT_EQ(machine.data[0], 2);
    EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, "Software\\K", "Block").status, ERROR_FILE_NOT_FOUND);

    // One section per key, readable by a person.
    EXPECT_NE(home.Read().find("[Software\\K]\n"), std::string::npos);
    // A number is written as eight lower-case hex digits with leading zeros, and a block as two
    // digits for each byte: 0, 1, 0xFE, 0xFF becomes 0001feff.
    EXPECT_NE(home.Read().find("Resolution=dword:deadbeef\n"), std::string::npos);
    EXPECT_NE(home.Read().find("Block=binary:0001feff\n"), std::string::npos);
    EXPECT_NE(home.Read("HKEY_LOCAL_MACHINE").find("Resolution=dword:00000002\n"), std::string::npos);
}

TEST_F(RegistryTest, QueryFollowsTheBufferRules)
{
    const char text[] = "0123456789";
    ASSERT_EQ(Set(HKEY_CURRENT_USER, "Software\\K", "Text", REG_SZ, text, sizeof(text)), ERROR_SUCCESS);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\K", 0, KEY_READ, &key), ERROR_SUCCESS);

    DWORD type = 0, size = 0;
    // A null buffer asks only for the size: ten digits and the terminating zero give 11.
    EXPECT_EQ(RegQueryValueExA(key, "Text", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, sizeof(text));
    BYTE small[4] = {'x', 'x', 'x', 'x'};
    size = sizeof(small);
    // Four bytes can't hold 11, so the call fails but still reports the type and the size needed,
    // with which a caller can try again.
    EXPECT_EQ(RegQueryValueExA(key, "Text", nullptr, &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, sizeof(text));
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(small[0], 'x') << "nothing copied when it does not fit";
    // A buffer without a size is refused, since its room would be unknown.
    EXPECT_EQ(RegQueryValueExA(key, "Text", nullptr, &type, small, nullptr), ERROR_INVALID_PARAMETER);

    // A key opened for reading does not write.
    const DWORD one = 1;
    EXPECT_EQ(RegSetValueExA(key, "Other", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
              ERROR_ACCESS_DENIED);
    // A REG_DWORD must be four bytes long; two are refused. The root itself serves as the key
    // here, without being opened.
    EXPECT_EQ(RegSetValueExA(HKEY_CURRENT_USER, "Bad", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 2),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(nullptr), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, CreateTellsNewFromExistingAndOpensBelowAnOpenKey)
{
    HKEY parent = nullptr, child = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Kelda Group", 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_READ | KEY_WRITE, nullptr, &parent, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    // The path is taken relative to the open parent; the last check finds the value by the full
    // path from the root.
    ASSERT_EQ(RegCreateKeyExA(parent, "Zinnia by Kelda Group", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                              nullptr, &child, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    const DWORD one = 1;
    ASSERT_EQ(RegSetValueExA(child, "Fullscreen", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
              ERROR_SUCCESS);
    RegCloseKey(child);
    // The same key in another case counts as existing, so no second key comes into being beside
    // the first.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "software\\kelda group", 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_WRITE, nullptr, &child, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(child);
    RegCloseKey(parent);
    EXPECT_EQ(Get(HKEY_CURRENT_USER, "Software\\Kelda Group\\Zinnia by Kelda Group", "Fullscreen").status,
              ERROR_SUCCESS);
}

TEST_F(RegistryTest, DamagedLinesAreSkippedAndTheRestStillReads)
{
    // The lines end in CR LF or LF alone, and both must read. Of the bad values, one has no type,
    // one no hex digits, one nine digits where eight fit, one an odd number of digits, one a
    // percent sign without its code and one an unknown type. The explicit length of 10 keeps the
    // zero byte that would otherwise end the last string at once.
    home.Write("junk before any section\n"
               "[Software\\K]\r\n"
               "Good=dword:0000002a\r\n"
               "NoType=42\n"
               "BadDword=dword:xyz\n"
               "TooLong=dword:123456789\n"
               "BadHex=binary:abc\n"
               "BadEscape=sz:50%\n"
               "Unknown=qword:1\n"
               "[Software\\Broken%zz]\n"
               "Text=sz:fine\n"
               + std::string("\x00\xFF\x01garbage", 10) + "\n");
    Read good = Get(HKEY_CURRENT_USER, "Software\\K", "Good");
    ASSERT_EQ(good.status, ERROR_SUCCESS);
    // 0x2a is 42; the low byte comes first.
    EXPECT_EQ(good.data[0], 42);
    for (const char* name : {"NoType", "BadDword", "TooLong", "BadHex", "BadEscape", "Unknown"})
        EXPECT_EQ(Get(HKEY_CURRENT_USER, "Software\\K", name).status, ERROR_FILE_NOT_FOUND) << name;
    // The values under a damaged header are not taken for the key before it.
    EXPECT_EQ(Get(HKEY_CURRENT_USER, "Software\\K", "Text").status, ERROR_FILE_NOT_FOUND);
}

// Each damaged line is reported once on standard error, however often the file is read.
TEST_F(RegistryTest, ADamagedLineIsReportedOnce)
{
    home.Write("[Software\\K]\nGood=dword:0000002a\nBroken\n");
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Get(HKEY_CURRENT_USER, "Software\\K", "Good").status, ERROR_SUCCESS);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Settings file [" + home.File().string() + "]: damaged line 3 ignored\n");
}

TEST_F(RegistryTest, AFileThatCannotBeReadIsNeverReplaced)
{
    std::filesystem::create_directories(home.File());     // a directory where the file belongs
    // The file is there but unreadable, which must not be taken for an empty one that may be
    // written afresh.
    EXPECT_NE(SetDword(HKEY_CURRENT_USER, "Software\\K", "Resolution", 1), ERROR_SUCCESS);
    EXPECT_TRUE(std::filesystem::is_directory(home.File()));
}

// A rewrite that fails half-way (here: the file-size limit, as a full disk
// would) leaves the previous file whole and no temporary file behind.
TEST_F(RegistryTest, AnInterruptedRewriteKeepsThePreviousChoices)
{
    ASSERT_EQ(SetDword(HKEY_CURRENT_USER, "Software\\K", "Resolution", 2), ERROR_SUCCESS);
    const std::string before = home.Read();

    const std::vector<BYTE> large(8192, 0x55);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit limited = old;
    // Room for the old content and a little more, but not for the new value: 8192 bytes take 16384
    // hex digits. Only the soft limit is lowered, so it can be raised again.
    limited.rlim_cur = before.size() + 64;
    // By default this signal ends the process; ignored, it lets the write fail with an error that
    // the code can report.
    auto* previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const LONG status = Set(HKEY_CURRENT_USER, "Software\\K", "Large", REG_BINARY, large.data(), DWORD(large.size()));
    // Limit and handler are restored before the checks, whose own output could otherwise hit the
    // limit.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(status, ERROR_CANTWRITE);
    EXPECT_EQ(home.Read(), before);
    // Counts the regular files in the folder; a temporary file left behind would make it two.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(home.File().parent_path()))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);

    Read kept = Get(HKEY_CURRENT_USER, "Software\\K", "Resolution");
    ASSERT_EQ(kept.status, ERROR_SUCCESS);
    EXPECT_EQ(kept.data[0], 2);
}

} // namespace
