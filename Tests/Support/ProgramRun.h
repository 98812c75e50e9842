#pragma once
// The built program, or a tool beside it, run in a process of its own the way
// a test drives it: sound on OpenAL's null device, standard output and error
// into files of the test's choice.
#include <chrono>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>             // WIFEXITED and WEXITSTATUS for the wait status
#include <vector>

bool            OnPath(const char* program);

// The test's environment with SDL on the X server (SDL_VIDEODRIVER dropped)
// and sound on OpenAL's driver of that name (the null device unless said).
// Headless keeps SDL's offscreen driver; a failure leaves the application
// undeleted on purpose, so leaks are not looked for then.
std::vector<std::string> ProgramEnvironment(bool headless, const std::string& soundDriver = "null");

// -1 when it could not be started.
pid_t           Spawn(const std::vector<std::string>& args, const std::string& errorFile, bool headless = false,
                      const std::string& outputFile = "/dev/null", const std::string& soundDriver = "null");
// The wait status, or -1 when the process had to be killed after the limit.
int             WaitFor(pid_t pid, std::chrono::seconds limit);
// The exit code; -1 when it did not end by itself.
int             RunProgram(const std::vector<std::string>& args);
