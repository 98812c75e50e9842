#pragma once
// The show's sound: a small synthesizer for the parts' songs (encoded to MP3
// with LAME), looped WAV samples, and a 4-channel ProTracker module.
#include "Foundation/Types.h"

#include <string>
#include <vector>

struct SongRecipe {
    f32         seconds = 30;
    f32         tempo = 120;           // beats per minute
    u32         seed = 1;
    i32         root = 45;             // MIDI note of the key (A2)
    std::string drums = "steady";      // "calm", "steady" or "drive"
};

constexpr u32 SONG_RATE = 44100;
constexpr u32 SAMPLE_RATE = 22050;

std::vector<i16> RenderSong(const SongRecipe& recipe);          // interleaved stereo at SONG_RATE
std::vector<u8>  EncodeMp3(const std::vector<i16>& stereo, u32 rate, u32 kbps);
std::vector<i16> RenderJingle(u32 seed, f32 seconds);           // mono at SAMPLE_RATE, loops cleanly
std::vector<i16> RenderTyping(u32 seed, f32 seconds);           // mono at SAMPLE_RATE, loops cleanly
std::vector<i16> RenderRumble(u32 seed, f32 seconds);           // mono at SAMPLE_RATE, loops cleanly
std::vector<u8>  MakeWav(const std::vector<i16>& mono, u32 rate);
std::vector<u8>  MakeModule(const std::string& title, u32 seed, u32 patterns);
