/*
 * Starts Xvfb as a child process and learns from a pipe which display it took. The constructor
 * finds the program, spawns it, waits for the number and only then sets DISPLAY; at each failure
 * it returns early, and the members tell how far it got. The destructor undoes just the steps that
 * were reached, restoring DISPLAY and then stopping the child.
 */
#include "Support/Xvfb.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Walks PATH from left to right. An empty entry means the current directory: "/a::/b" tries /a,
// then ".", then /b. Returns an empty string when nothing executable is found.
std::string FindProgram(const char* name)
{
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        const std::string dir(rest.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// Xvfb writes the display number it took, then a newline, once it accepts clients.
std::string ReadDisplayNumber(int fd)
{
    std::string number;
    for (;;) {
        pollfd wait{fd, POLLIN, 0};
        // Waits up to 60 seconds for each byte, not for the whole number.
        if (poll(&wait, 1, 60000) <= 0)
            return {};
        char c;
        const ssize_t got = read(fd, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        // End of file means the write end was closed before a newline came, as when the server
        // exits early.
        if (got <= 0)
            return {};
        if (c == '\n')
            return number;
        number += c;
    }
}

} // namespace

CXvfb::CXvfb()
{
    const std::string program = FindProgram("Xvfb");
    installed = !program.empty();
    if (!installed)
        return;

    int fds[2];
    // Close-on-exec keeps both pipe ends out of the child, apart from the copy made as descriptor
    // 3, which -displayfd names.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);     // dup2 clears close-on-exec
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {program, "-displayfd", "3", "-screen", "0", "640x480x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or the read would never see end of file if the child
    // died.
    close(fds[1]);
    if (spawned != 0) {
        pid = -1;
        close(fds[0]);
        return;
    }
    const std::string number = ReadDisplayNumber(fds[0]);
    close(fds[0]);
    // The pid stays set here, so IsRunning is false but the destructor still stops the child.
    if (number.empty())
        return;
    display = ":" + number;

    if (const char* old = std::getenv("DISPLAY")) {
        hadDisplay = true;
        // Copied into a string, because setenv below may invalidate the pointer from getenv.
        previousDisplay = old;
    }
    setenv("DISPLAY", display.c_str(), 1);
}

CXvfb::~CXvfb()
{
    // A non-empty display means that the constructor changed DISPLAY.
    if (!display.empty()) {
        if (hadDisplay)
            setenv("DISPLAY", previousDisplay.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }
    if (pid > 0) {
        kill(pid, SIGTERM);
        int status = 0;
        // Reaps the child so that no zombie stays behind, and waits again when a signal interrupts
        // the call.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
}
