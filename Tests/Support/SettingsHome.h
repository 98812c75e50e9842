/*
 * Redirects the settings by changing an environment variable for the lifetime of one object. The
 * constructor saves the old value and the destructor puts it back, while File, Read and Write
 * reach the same ini file by its root name.
 */
#pragma once
// Points the registry's settings files ($XDG_CONFIG_HOME) into a fresh
// directory for one test and back afterwards.
#include "Support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <string>

class CSettingsHome {
public:
    CSettingsHome()
    {
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) {
            // Keeps "was unset" apart from "was set to an empty string".
            hadOld = true;
            // Copied, because setenv may invalidate the pointer getenv returned.
            previous = old;
        }
        setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
    }
    // Runs before dir is destroyed, so the variable stops naming the directory first.
    ~CSettingsHome()
    {
        if (hadOld)
            setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    std::filesystem::path File(const char* root = "HKEY_CURRENT_USER") const
    {
        return dir.Path() / "zinnia" / (std::string(root) + ".ini");
    }
    std::string Read(const char* root = "HKEY_CURRENT_USER") const
    {
        return dir.ReadFile((std::filesystem::path("zinnia") / (std::string(root) + ".ini")).string());
    }
    void Write(const std::string& bytes, const char* root = "HKEY_CURRENT_USER") const
    {
        dir.WriteFile((std::filesystem::path("zinnia") / (std::string(root) + ".ini")).string(), bytes);
    }
    const std::filesystem::path& Path() const { return dir.Path(); }

private:
    CTempDir    dir;
    bool        hadOld = false;
    std::string previous;
};
