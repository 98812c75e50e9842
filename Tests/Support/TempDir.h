#pragma once
// A fresh directory for one test, removed with everything in it afterwards;
// the working directory moves into it for the test's lifetime.
#include <filesystem>
#include <string>

class CTempDir {
public:
                CTempDir();
                ~CTempDir();
    const std::filesystem::path& Path() const { return path; }
    std::string ReadFile(const std::string& name) const;          // bytes exactly
    void        WriteFile(const std::string& name, const std::string& bytes) const;

private:
    std::filesystem::path path;
    std::filesystem::path previous;
};
