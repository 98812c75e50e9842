#pragma once
// An X server of the test's own: Xvfb on a display number it picks itself,
// set as DISPLAY for the object's lifetime. Tests skip when Xvfb is not
// installed and fail when it is but does not start.
#include <string>
#include <sys/types.h>

class CXvfb {
public:
                CXvfb();
                ~CXvfb();
    bool        IsInstalled() const { return installed; }
    bool        IsRunning() const { return pid > 0 && !display.empty(); }
    const std::string& Display() const { return display; }

private:
    bool        installed = false;
    pid_t       pid = -1;
    std::string display;            // ":N"
    bool        hadDisplay = false;
    std::string previousDisplay;
};
