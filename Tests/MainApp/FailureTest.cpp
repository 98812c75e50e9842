/*
 * Checks how failures are reported, at three levels. RunHelper starts a separate program for
 * failures that end a process and returns its wait status and standard error, while its log is
 * read from the temporary directory. GuardedRunTest calls RunGuarded in this process, where a
 * script can read the dialog's fields. The last tests build CSeException from made-up records. A
 * CTempDir must exist before RunHelper is called, because the child inherits the current directory
 * and writes "Logging.txt" there.
 */
#include "Foundation/Log.h"
#include "MainApp/ErrorDialog.h"
#include "MainApp/Failure.h"
#include "MainApp/SeException.h"
#include "MainApp/UserExceptionDialog.h"
#include "Support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace {

struct ChildResult {
    // The raw value from waitpid; read it through WIFEXITED, WEXITSTATUS and their kin, not as an
    // exit code.
    int         status = 0;
    std::string errorOutput;
};

// The helper runs in the test's temporary directory; the sanitizers leave
// the machine faults to the program's own handlers.
ChildResult RunHelper(const std::vector<std::string>& args)
{
    // An inherited ASAN_OPTIONS is dropped first, as with two entries of one name it would be
    // unclear which one counts.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0)
            env.emplace_back(*e);
    env.emplace_back("ASAN_OPTIONS=handle_segv=0:handle_sigfpe=0:handle_sigill=0:handle_sigbus=0:detect_leaks=0");
    // These hold pointers into env, program and copies. Those strings must be complete before
    // their data() is taken and must live until the spawn, since growing a vector can move its
    // strings. Both arrays end with a null pointer, as the spawn requires.
    std::vector<char*> envp, argv;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = FAILURE_HELPER_PATH;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (auto& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int pipeEnds[2];
    EXPECT_EQ(pipe(pipeEnds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the child in this order: standard error goes to the pipe, standard output
    // is discarded, and the unused read end is closed.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its own write end before reading; otherwise read would never see the
    // end of the stream and the loop would hang.
    close(pipeEnds[1]);
    ChildResult result;
    char buffer[4096];
    ssize_t n;
    // The pipe is drained before waitpid, because a child with more output than the pipe holds
    // would block while the parent waited for it.
    while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        result.errorOutput.append(buffer, size_t(n));
    close(pipeEnds[0]);
    waitpid(pid, &result.status, 0);
    return result;
}

bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

struct FailureCase {
    // Becomes the last part of the test's name, so it must be unique and made of letters and
    // digits.
    const char*              name;
    std::vector<std::string> args;
    std::vector<std::string> shown;      // on standard error and in the log
    // Looked for on standard error only, not in the log.
    std::vector<std::string> notShown;
};

class FailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(FailureTest, ShowsTheTextEndsWithAFailureAndLeavesTheLogComplete)
{
    CTempDir dir;
    const FailureCase& c = GetParam();
    const ChildResult r = RunHelper(c.args);
    // A child killed by a signal has no exit status, so the test stops here instead of reading a
    // meaningless one.
    ASSERT_TRUE(WIFEXITED(r.status)) << r.errorOutput;
    EXPECT_EQ(WEXITSTATUS(r.status), 1) << r.errorOutput;
    const std::string log = dir.ReadFile("Logging.txt");
    EXPECT_TRUE(Has(log, "Helper started"));
    // The helper logs this line after the failing call, so its absence shows that control never
    // came back from there.
    EXPECT_FALSE(Has(log, "Normal end"));
    for (const std::string& s : c.shown) {
        EXPECT_TRUE(Has(r.errorOutput, s)) << s << "\n--- stderr:\n" << r.errorOutput;
        EXPECT_TRUE(Has(log, s)) << s << "\n--- log:\n" << log;
    }
    for (const std::string& s : c.notShown)
        EXPECT_FALSE(Has(r.errorOutput, s)) << s;
}

// The first argument picks the failure and all of them form the command line, so "TraceEx" changes
// the report without changing the fault. In FaultAfterError the first message wins: the later null
// read still ends the run, but its text is not shown.
INSTANTIATE_TEST_SUITE_P(Kinds, FailureTest, testing::Values(
    FailureCase{"ThrowError", {"ThrowError"}, {"Could not find any Hardware module", "No such file or directory"}, {}},
    FailureCase{"Error", {"Error"}, {"PngLoad : Cannot open File [missing.png]."}, {}},
    FailureCase{"PlainText", {"PlainText"}, {"Error"}, {}},
    FailureCase{"Other", {"Other"}, {"Unhandled Exception."}, {}},
    FailureCase{"NullRead", {"NullRead"},
                {"Unhandled exception : ", "Exception ACCESS_VIOLATION (0xC0000005) at address 0x",
                 "Trying to read address 0x00000000."}, {"Registers"}},
    FailureCase{"DivideByZero", {"DivideByZero"},
                {"Unhandled exception : ", "Exception INT_DIVIDE_BY_ZERO at address 0x"}, {"Traceback"}},
    FailureCase{"DivideByZeroTraced", {"DivideByZero", "TraceEx"},
                {"Exception INT_DIVIDE_BY_ZERO at address 0x", "Registers      : RAX=", "Traceback :",
                 "\tRunGuarded(", "\tmain + "}, {"Unhandled exception"}},
    FailureCase{"FaultAfterError", {"FaultAfterError"}, {"The first failure [1]."}, {"ACCESS_VIOLATION"}}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(FailureTest, TheTextReachesStandardErrorOnce)
{
    for (const auto& [mode, text] : {std::pair{"ThrowError", "Could not find any Hardware module"},
                                     std::pair{"Error", "PngLoad : Cannot open File [missing.png]."}}) {
        CTempDir dir;
        const std::string errors = RunHelper({mode}).errorOutput;
        size_t count = 0;
        // Counts the occurrences, as a plain search would also pass if the text were printed
        // twice.
        for (size_t at = errors.find(text); at != std::string::npos; at = errors.find(text, at + 1))
            ++count;
        EXPECT_EQ(count, 1u) << mode << "\n--- stderr:\n" << errors;
    }
}

TEST(FailureTest, AFaultOnAnotherThreadIsNotReported)
{
    CTempDir dir;
    const ChildResult r = RunHelper({"WorkerFault"});
    // Unlike a fault on the main thread, which ends with exit status 1, this one kills the process
    // by its signal.
    ASSERT_TRUE(WIFSIGNALED(r.status)) << r.errorOutput;
    EXPECT_EQ(WTERMSIG(r.status), SIGSEGV);
    EXPECT_FALSE(Has(r.errorOutput, "ACCESS_VIOLATION"));
}

TEST(FailureTest, ANormalRunEndsWithStatusZero)
{
    CTempDir dir;
    // No branch of the helper matches this mode, so the body returns normally.
    const ChildResult r = RunHelper({"Nothing"});
    ASSERT_TRUE(WIFEXITED(r.status));
    EXPECT_EQ(WEXITSTATUS(r.status), 0);
    EXPECT_TRUE(Has(dir.ReadFile("Logging.txt"), "Normal end"));
}

// In-process: the dialogs' fields, read by a test's script.
class GuardedRunTest : public testing::Test {
protected:
    void SetUp() override { WindowSystem::ResetForTest(); }
    void TearDown() override
    {
        DialogInput::SetScript(nullptr);
        WindowSystem::ResetForTest();
    }
    // Runs the body with a script that copies the caption and fields while the dialog is open,
    // then presses Return so that the run can finish. The results stay in the fixture and are not
    // cleared between runs.
    int RunCapturing(const GuardedRun& run, const std::function<void()>& body)
    {
        DialogInput::SetScript([this](HWND d) {
            char text[4096];
            GetWindowTextA(d, text, sizeof text);
            caption = text;
            for (int id : {1000, 1001, 1002, 1022}) {
                GetDlgItemTextA(d, id, text, sizeof text);
                fields[id] = text;
            }
            // Control 1022 tells the two dialogs apart: 115 has it and 103 does not.
            exists115 = GetDlgItem(d, 1022) != nullptr;
            DialogInput::PressKey(d, VK_RETURN);
            return true;
        });
        return RunGuarded(run, body);
    }
    std::string caption;
    std::map<int, std::string> fields;
    bool exists115 = false;
};

TEST_F(GuardedRunTest, AThrownTextShowsDialog103WithTheErrorOfItsRaise)
{
    GuardedRun run;
    run.caption = "Zinnia";
    const int status = RunCapturing(run, [] {
        errno = EACCES;
        try {
            ThrowError(nullptr, "Can't create main Window %d", 3);
        } catch (...) {
            errno = ENOENT;   // later calls change errno before the clause runs
            throw;
        }
    });
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(exists115);
    EXPECT_EQ(caption, "Zinnia");
    EXPECT_EQ(fields[1000], "Can't create main Window 3");
    // The text must belong to EACCES, set before the throw, although errno is ENOENT by the time
    // the clause runs. The error therefore has to be captured when the exception is raised.
    EXPECT_EQ(fields[1001], std::strerror(EACCES));
    EXPECT_EQ(fields[1002], "Not available");
}

TEST_F(GuardedRunTest, AnErrorShowsDialog115AndTheDisplayIsShutFirst)
{
    // Any non-null pointer will do here, as the test compares it and never follows it.
    CDemoApp* app = reinterpret_cast<CDemoApp*>(this);
    int shutdowns = 0;
    GuardedRun run;
    run.caption = "Zinnia";
    // The run holds the address of the variable, so setting app to null further down takes effect
    // without changing run.
    run.application = &app;
    run.shutdownDisplay = [&](CDemoApp* a) {
        EXPECT_EQ(a, app);
        // Only the script fills the caption, so an empty one proves that no dialog has been shown
        // yet. This works for the first run of a test only.
        EXPECT_TRUE(caption.empty()) << "before the dialog";
        ++shutdowns;
    };
    EXPECT_EQ(RunCapturing(run, [] { Error("Could not find LayerEffect [%s].", "Nope"); }), 1);
    EXPECT_TRUE(exists115);
    EXPECT_EQ(fields[1022], "Could not find LayerEffect [Nope].");
    EXPECT_EQ(shutdowns, 1);
    MSG m{};
    // The failed run leaves a quit message in the queue; taking it out also keeps it from the next
    // run.
    EXPECT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_QUIT);
    // Clears the recorded error so that the next run shows its own text.
    ClearErrorForTest();

    app = nullptr;
    EXPECT_EQ(RunCapturing(run, [] { throw 1; }), 1);
    EXPECT_EQ(fields[1000], "Unhandled Exception.");
    EXPECT_EQ(shutdowns, 1) << "no application, no tear-down";
    EXPECT_EQ(RunCapturing(run, [] {}), 0);
}

// For an access violation the first information word selects "read" (0) or "write" (1) and the
// second is the address, padded to eight digits: 0xDEAD gives 0x0000DEAD.
TEST(SeExceptionTest, DescriptionsByCode)
{
    struct Case {
        u32         code;
        ULONG_PTR   write;
        ULONG_PTR   address;
        const char* text;
    } cases[] = {
        {EXCEPTION_ACCESS_VIOLATION, 0, 0,
         "Exception ACCESS_VIOLATION (0xC0000005) at address 0x00401234.\r\nTrying to read address 0x00000000.\r\n"},
        {EXCEPTION_ACCESS_VIOLATION, 1, 0xDEAD,
         "Exception ACCESS_VIOLATION (0xC0000005) at address 0x00401234.\r\nTrying to write address 0x0000DEAD.\r\n"},
        {EXCEPTION_INT_DIVIDE_BY_ZERO, 0, 0, "Exception INT_DIVIDE_BY_ZERO at address 0x00401234."},
        {EXCEPTION_STACK_OVERFLOW, 0, 0, "Exception STACK_OVERFLOW at address 0x00401234."},
        {0xE06D7363, 0, 0, "Unknown exception (0xe06d7363."},
    };
    for (const Case& c : cases) {
        EXCEPTION_RECORD record{};
        record.ExceptionCode = c.code;
        record.ExceptionAddress = reinterpret_cast<void*>(0x401234);
        record.ExceptionInformation[0] = c.write;
        record.ExceptionInformation[1] = c.address;
        CONTEXT context{};
        context.Rip = 0x401234;
        EXCEPTION_POINTERS pointers{&record, &context};
        CSeException e(c.code, &pointers);
        EXPECT_EQ(e.DescriptionText(), c.text);
        EXPECT_NE(e.RegistersText().find("RIP=0000000000401234"), std::string::npos);
    }
}

TEST(SeExceptionTest, AFrameChainOfFiveFramesLeavesTheRestZero)
{
    // Each frame takes four words, or 32 bytes: the saved frame pointer, the return address and
    // two unused words. Frame 0 at 0x7000 points to 0x7020 and returns to 0x500; frame 4 at 0x7080
    // holds a zero pointer and 0x504.
    u64 stack[64] = {};
    const u64 base = 0x7000;
    for (int i = 0; i < 5; ++i) {
        stack[i * 4] = i < 4 ? base + u64(i + 1) * 32 : 0;
        stack[i * 4 + 1] = 0x500 + u64(i);
    }
    // Lets the walk read this array as if it lay at 0x7000, so the array must outlive the walk.
    SetFaultMemoryForTest(base, stack, sizeof stack);
    EXCEPTION_RECORD record{};
    CONTEXT context{};
    EXCEPTION_POINTERS pointers{&record, &context};
    CSeException e(EXCEPTION_ACCESS_VIOLATION, &pointers);
    // Four addresses are expected, 0x500 to 0x503. The last frame's 0x504 is not recorded, because
    // its zero pointer stops the walk first.
    e.WalkFrameChain(base);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(e.GetReturnAddress(i), 0x500u + u64(i));
    // The fifth frame's saved frame pointer is 0: it ends the chain.
    for (int i = 4; i < CSeException::ReturnAddressCount; ++i)
        EXPECT_EQ(e.GetReturnAddress(i), 0u) << i;
}

} // namespace
