// Builds a pack from the files of one directory:
//   PakBuilder <output.pak> <directory>
// Entries are added in name order, so the same files give the same bytes; an
// entry is stored compressed only where that makes it smaller.
#include "Foundation/PakFile.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <zlib.h>

namespace fs = std::filesystem;

namespace {

bool CompressionPays(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened reads as empty and so counts as not worth compressing; AddFile
    // is still tried on it.
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty())
        return false;
    // The worst-case size, so the output always fits; compress2 then replaces it with the real
    // length.
    uLongf length = compressBound(uLong(bytes.size()));
    std::vector<unsigned char> out(length);
    if (compress2(out.data(), &length, bytes.data(), uLong(bytes.size()), 9) != Z_OK)
        return false;
    // A tie stays uncompressed, as packing would gain nothing.
    return length < bytes.size();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: PakBuilder <output.pak> <directory>\n");
        return 2;
    }
    std::error_code error;
    // Resolved before the change of directory below, or a relative output path would end up inside
    // the input directory.
    const fs::path output = fs::absolute(argv[1], error);
    const fs::path directory = argv[2];
    if (error || !fs::is_directory(directory)) {
        std::fprintf(stderr, "PakBuilder: [%s] is not a directory\n", argv[2]);
        return 1;
    }

    std::vector<std::string> names;
    // Looks at the top level only; subdirectories are skipped. The iterator's order is
    // unspecified, hence the sort.
    for (const auto& entry : fs::directory_iterator(directory)) {
        if (entry.is_regular_file())
            names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());

    // The names are bare file names, so both CompressionPays and AddFile depend on this being the
    // current directory.
    fs::current_path(directory);
    CPakFile pack;
    for (const std::string& name : names) {
        if (!pack.AddFile(name.c_str(), CompressionPays(name) ? 1 : 0, 0)) {
            std::fprintf(stderr, "PakBuilder: cannot add [%s]\n", name.c_str());
            return 1;
        }
    }
    if (!pack.Write(output.string().c_str())) {
        std::fprintf(stderr, "PakBuilder: cannot write [%s]\n", output.string().c_str());
        return 1;
    }
    std::printf("PakBuilder: %zu entries into %s\n", names.size(), output.string().c_str());
    return 0;
}
