/*
 * Starts child processes with a prepared environment and redirected output, and collects how they
 * end. Spawn builds the environment through ProgramEnvironment and returns a pid, which the caller
 * then passes to WaitFor for a wait with a time limit. RunProgram does both steps without a limit
 * and reduces the status to an exit code.
 */
#include "Support/ProgramRun.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

bool OnPath(const char* program)
{
    const std::string command = std::string("command -v ") + program + " > /dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

std::vector<std::string> ProgramEnvironment(bool headless, const std::string& soundDriver)
{
    std::vector<std::string> env;
    // Variables set below are dropped first, so the child does not see two values for one name.
    // Each prefix includes the "=", which keeps longer names from matching.
    for (char** e = environ; *e; ++e)
        if ((headless || std::strncmp(*e, "SDL_VIDEODRIVER=", 16) != 0) && std::strncmp(*e, "ALSOFT_DRIVERS=", 15) != 0 &&
            (!headless || std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0))
            env.emplace_back(*e);
    env.emplace_back("ALSOFT_DRIVERS=" + soundDriver);
    if (headless)
        env.emplace_back("ASAN_OPTIONS=detect_leaks=0");
    return env;
}

pid_t Spawn(const std::vector<std::string>& args, const std::string& errorFile, bool headless,
            const std::string& outputFile, const std::string& soundDriver)
{
    // The argument arrays need writable strings, and the pointers into these vectors must stay
    // valid until the spawn returns.
    std::vector<std::string> env = ProgramEnvironment(headless, soundDriver), copies = args;
    std::vector<char*> envp, argv;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    for (auto& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Carried out in the child, so the test's own output is untouched.
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    // Searches PATH for argv[0], so args must not be empty; failure is a nonzero error number.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int WaitFor(pid_t pid, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    // With WNOHANG, 0 means the child is still running; it is asked again every 50 ms.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            // Collects the killed child, which would otherwise remain as a zombie.
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return status;
}

int RunProgram(const std::vector<std::string>& args)
{
    const pid_t pid = Spawn(args, "/dev/null");
    if (pid <= 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
