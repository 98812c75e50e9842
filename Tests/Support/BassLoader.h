/*
 * Loads the library at BASS_LIBRARY_PATH once per process and offers its functions as a table of
 * typed pointers. The first CBassLoader::Get makes a temporary directory, writes the OpenAL Soft
 * configuration into it, points the environment there, and only then opens the library and
 * resolves NAMES into BassEntries. Callers make their calls through Entries() and find the sound
 * written by the "wave" driver at OutputFile(). A failed step in the setup throws
 * std::runtime_error.
 */
#pragma once
// The audio stand-in opened straight from the build tree, with its output sent
// to OpenAL Soft's wave-file backend in a directory of this process.
#include "Platform/Audio/Bass.h"
#include <dlfcn.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

// Filled by position, not by name: the constructor walks it as an array of void pointers. Keep
// only function pointers here, in exactly the order of NAMES.
struct BassEntries {
    PFN_BASS_Init BASS_Init;
    PFN_BASS_Start BASS_Start;
    PFN_BASS_Stop BASS_Stop;
    PFN_BASS_Free BASS_Free;
    PFN_BASS_StreamCreateFile BASS_StreamCreateFile;
    PFN_BASS_StreamPlay BASS_StreamPlay;
    PFN_BASS_StreamFree BASS_StreamFree;
    PFN_BASS_StreamGetLength BASS_StreamGetLength;
    PFN_BASS_MusicLoad BASS_MusicLoad;
    PFN_BASS_MusicPlay BASS_MusicPlay;
    PFN_BASS_MusicFree BASS_MusicFree;
    PFN_BASS_ChannelIsActive BASS_ChannelIsActive;
    PFN_BASS_ChannelStop BASS_ChannelStop;
    PFN_BASS_ChannelSetPosition BASS_ChannelSetPosition;
    PFN_BASS_ChannelGetPosition BASS_ChannelGetPosition;
    PFN_BASS_ChannelSetAttributes BASS_ChannelSetAttributes;
    PFN_BASS_ChannelGetAttributes BASS_ChannelGetAttributes;
    PFN_BASS_ChannelSetSync BASS_ChannelSetSync;
    PFN_BASS_ChannelRemoveSync BASS_ChannelRemoveSync;
    PFN_BASS_Set3DFactors BASS_Set3DFactors;
    PFN_BASS_Set3DPosition BASS_Set3DPosition;
    PFN_BASS_ChannelSet3DPosition BASS_ChannelSet3DPosition;
    PFN_BASS_ChannelSet3DAttributes BASS_ChannelSet3DAttributes;
    PFN_BASS_SampleLoad BASS_SampleLoad;
    PFN_BASS_SamplePlay BASS_SamplePlay;
    PFN_BASS_SamplePlay3D BASS_SamplePlay3D;
    PFN_BASS_SampleFree BASS_SampleFree;
    PFN_BASS_SampleGetInfo BASS_SampleGetInfo;
    PFN_BASS_SampleSetInfo BASS_SampleSetInfo;
    PFN_BASS_Apply3D BASS_Apply3D;
    PFN_BASS_ErrorGetCode BASS_ErrorGetCode;
};

class CBassLoader {
public:
    // OpenAL reads its configuration once per process, so the first call chooses
    // the backend: "wave" writes OutputFile(), "null" only mixes.
    static CBassLoader& Get(const char* driver = "wave")
    {
        // The argument counts only while the object is being built: Get("null") after a plain
        // Get() still returns the "wave" loader. If the constructor throws, the next call tries
        // again.
        static CBassLoader loader(driver);
        return loader;
    }
    const BassEntries& Entries() const { return entries; }
    const std::filesystem::path& Dir() const { return dir; }
    std::filesystem::path OutputFile() const { return dir / "output.wav"; }

private:
    explicit CBassLoader(const char* driver)
    {
        // mkdtemp replaces the six X characters in place, so it needs a writable string, and dir
        // is taken from it only afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "bass-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        dir = pattern;
        // The temporary stream closes at the end of this statement, so the configuration is
        // complete on disk before the library is opened.
        std::ofstream(dir / "alsoft.conf") << "[general]\nchannels = stereo\n"
            "sample-type = int16\nfrequency = 44100\nhrtf = false\nstereo-mode = speakers\n"
            "output-limiter = false\ndither = false\n[wave]\nfile = " << OutputFile().string() << "\n";
        // Both variables replace values inherited from the environment, and are set before dlopen
        // so that they are in place before the library's code runs.
        setenv("ALSOFT_CONF", (dir / "alsoft.conf").c_str(), 1);
        setenv("ALSOFT_DRIVERS", driver, 1);
        // RTLD_NOW makes an unresolved function symbol fail here, not at its first call;
        // RTLD_LOCAL keeps the library's symbols from resolving references in libraries loaded
        // later.
        handle = dlopen(BASS_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            throw std::runtime_error(dlerror());
        void** slot = reinterpret_cast<void**>(&entries);
        for (const char* name : NAMES) {
            *slot = dlsym(handle, name);
            // The exception text is just the name of the entry that was not found.
            if (!*slot)
                throw std::runtime_error(name);
            slot++;
        }
    }
    ~CBassLoader()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor. The
        // output file goes with the directory, so it has to be read before static objects are
        // destroyed.
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    static constexpr const char* NAMES[] = {
        "BASS_Init", "BASS_Start", "BASS_Stop", "BASS_Free", "BASS_StreamCreateFile", "BASS_StreamPlay",
        "BASS_StreamFree", "BASS_StreamGetLength", "BASS_MusicLoad", "BASS_MusicPlay", "BASS_MusicFree",
        "BASS_ChannelIsActive", "BASS_ChannelStop", "BASS_ChannelSetPosition", "BASS_ChannelGetPosition",
        "BASS_ChannelSetAttributes", "BASS_ChannelGetAttributes", "BASS_ChannelSetSync",
        "BASS_ChannelRemoveSync", "BASS_Set3DFactors", "BASS_Set3DPosition", "BASS_ChannelSet3DPosition",
        "BASS_ChannelSet3DAttributes", "BASS_SampleLoad", "BASS_SamplePlay", "BASS_SamplePlay3D",
        "BASS_SampleFree", "BASS_SampleGetInfo", "BASS_SampleSetInfo", "BASS_Apply3D", "BASS_ErrorGetCode"};
    // Compares sizes only: 31 names of 8 bytes make 248 on a 64-bit build. Two swapped names would
    // pass here and end up in each other's slots.
    static_assert(sizeof(NAMES) / sizeof(NAMES[0]) * sizeof(void*) == sizeof(BassEntries));

    void*           handle = nullptr;    // left open: the library stops its output when unloaded at exit
    BassEntries     entries{};
    std::filesystem::path dir;
};
