#pragma once
// What the fuzz targets share: a scratch directory of the run's own (the
// working directory stays: libFuzzer keeps its corpus and findings relative to
// it), the file layer searching only there, and the way a channel plays.
#include "Foundation/File.h"
#include "Platform/Audio/AudioSource.h"
#include "Platform/Resources/Resources.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Made on first use, removed at exit (the path itself is never destroyed, so
// the removal at exit can still read it).
inline const std::filesystem::path& ScratchDirectory()
{
    static const std::filesystem::path* const directory = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        auto made = new std::filesystem::path(pattern);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(ScratchDirectory(), ignored);
        });
        return made;
    }();
    return *directory;
}

inline void WriteScratchFile(const char* name, const std::uint8_t* data, std::size_t size)
{
    std::ofstream out(ScratchDirectory() / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

// The file layer finds only the scratch directory's files: no packs, no program resources.
inline void SearchOnlyScratchDirectory()
{
    static const ResourceTable noResources{nullptr, 0};
    ResetFileLayerForTest();
    SetResourceTableForTest(&noResources);
    GetPakList().Clear();
    AddSearchPath(ScratchDirectory().c_str());
}

// What a channel of the audio stand-in does with a source: its first second,
// then a quarter of a second from its middle.
inline void PlayAround(CAudioSource& source)
{
    std::vector<std::int16_t> out(1024 * 2);
    const auto play = [&](std::uint64_t frames) {
        while (frames > 0) {
            const std::size_t read = source.Read(out.data(), 1024);
            if (read == 0)
                return;
            frames -= std::min<std::uint64_t>(frames, read);
        }
    };
    play(source.GetRate());
    if (source.Seek(source.GetLength() / 2))
        play(source.GetRate() / 4);
}
