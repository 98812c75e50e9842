/*
 * Checks the text that Log and Error produce, byte for byte, in the log file, the callback and the
 * thrown CUserException. The fixture puts the clock on a fixed step and resets the shared log
 * state before each test, since the open file, the pending error and g_sinkLines outlive a single
 * test. Files are read back while the log is still open, so written lines must already have
 * reached the disk.
 */
#include "Foundation/Log.h"
#include "Foundation/TimeBase.h"
#include "Support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_sinkLines;
void RecordSink(const char* text) { g_sinkLines.emplace_back(text); }

// The log under a fixed-step clock, so every time stamp is known.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CTimedObject start;
        // Time is frame divided by rate: 5 / 4 gives 1.25, and frame 50 gives 12.5.
        SetFixedStep(1, 4.0f);
        SetFrame(5);                       // 1.25 s
        CloseLogFileForTest();
        ClearErrorForTest();
        g_sinkLines.clear();
    }
    void TearDown() override
    {
        CloseLogFileForTest();
        SetLogCallback(nullptr);
        SetFixedStep(0, 0.0f);
        SetFrame(0);
    }
    // Destroyed after TearDown has run, so the log file is closed before the directory goes.
    CTempDir dir;
};

TEST_F(LogTest, LinesAndErrorBlockAreExactOnDisk)
{
    OpenLogFile("Logging.txt");
    Log("Loading [%s]", "a.png");
    SetFrame(50);                          // 12.5 s
    Log("two\nlines");
    EXPECT_THROW(Error("PngLoad : Cannot open File [%s].", "b.png"), CUserException);
    EXPECT_EQ(dir.ReadFile("Logging.txt"),
              "1.25\t: Loading [a.png]\r\n"
              "12.5\t: two\r\nlines\r\n"
              "------------ Exception -------------\r\n"
              "\r\n"
              "PngLoad : Cannot open File [b.png].\r\n"
              "------------------------------------\r\n");
}

TEST_F(LogTest, TimeStampHasSixSignificantDigits)
{
    SetFixedStep(1, 3.0f);
    SetFrame(37);                          // 12.3333...
    OpenLogFile("Logging.txt");
    Log("x");
    EXPECT_EQ(dir.ReadFile("Logging.txt"), "12.3333\t: x\r\n");
}

TEST_F(LogTest, SinkGetsBareMessageButNotErrors)
{
    SetLogCallback(&RecordSink);
    Log("value %d", 7);
    EXPECT_THROW(Error("fatal"), CUserException);
    ASSERT_EQ(g_sinkLines.size(), 1u);
    EXPECT_EQ(g_sinkLines[0], "value 7");
}

TEST_F(LogTest, ErrorWithoutLogFileStillThrowsAndSetsFlag)
{
    EXPECT_EQ(IsErrorPending(), 0);
    try {
        Error("Could not find [%s]", "x");
        FAIL();
    } catch (const CUserException& e) {
        // Compares addresses, not characters: the exception carries the shared error buffer
        // itself.
        EXPECT_EQ(e.text, GetErrorText());
        EXPECT_STREQ(e.text, "Could not find [x]");
    }
    EXPECT_EQ(IsErrorPending(), 1);
}

TEST_F(LogTest, ErrorMayQuoteThePreviousErrorText)
{
    EXPECT_THROW(Error("first"), CUserException);
    // The argument points at the buffer that this call replaces, so the old text must be read
    // before it is overwritten.
    EXPECT_THROW(Error("again: %s", GetErrorText()), CUserException);
    EXPECT_STREQ(GetErrorText(), "again: first");
}

TEST_F(LogTest, LongMessagesAreCutAt1023)
{
    const std::string longText(5000, 'x');
    OpenLogFile("Logging.txt");
    SetLogCallback(&RecordSink);
    Log("%s", longText.c_str());
    ASSERT_EQ(g_sinkLines.size(), 1u);
    EXPECT_EQ(g_sinkLines[0].size(), 1023u);
    EXPECT_THROW(Error("%s", longText.c_str()), CUserException);
    EXPECT_EQ(std::string(GetErrorText()).size(), 1023u);
}

TEST_F(LogTest, SecondOpenKeepsTheFirstFile)
{
    OpenLogFile("Logging.txt");
    Log("a");
    // Ignored while a log is open; the second file is not even created.
    OpenLogFile("Other.txt");
    EXPECT_EQ(dir.ReadFile("Logging.txt"), "1.25\t: a\r\n");
    EXPECT_FALSE(std::filesystem::exists("Other.txt"));
}

} // namespace
