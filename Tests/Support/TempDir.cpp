/*
 * Creates a uniquely named directory, makes it the working directory of the whole process, and on
 * destruction goes back and deletes it.
 */
#include "Support/TempDir.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <cstdlib>
#include <unistd.h>

CTempDir::CTempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "enginetest-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so pattern holds the real name afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path = pattern;
    previous = std::filesystem::current_path();
    std::filesystem::current_path(path);
}

CTempDir::~CTempDir()
{
    // The error_code overloads keep the destructor from throwing. The working directory moves out
    // before the tree is deleted.
    std::error_code ignored;
    std::filesystem::current_path(previous, ignored);
    std::filesystem::remove_all(path, ignored);
}

std::string CTempDir::ReadFile(const std::string& name) const
{
    std::ifstream in(path / name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void CTempDir::WriteFile(const std::string& name, const std::string& bytes) const
{
    const std::filesystem::path target = path / name;
    // A name such as "a/b.txt" gets its folder made first, since ofstream creates no directories.
    if (target.has_parent_path())
        std::filesystem::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}
