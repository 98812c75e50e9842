#pragma once
// Sound files the audio tests and benchmarks make for themselves: RIFF WAVE
// files, a small ProTracker module, MP3s through the lame command, and a
// reader for the wave files the output writes. Header-only: benchmarks use it
// without the test-support library.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace soundfiles {

inline void PutU16(std::string& out, std::uint32_t v) { out += char(v & 0xFF); out += char((v >> 8) & 0xFF); }
inline void PutU32(std::string& out, std::uint32_t v) { PutU16(out, v & 0xFFFF); PutU16(out, v >> 16); }
inline void PutU16BE(std::string& out, std::uint32_t v) { out += char((v >> 8) & 0xFF); out += char(v & 0xFF); }

// Interleaved frames of a sine at amplitude (of 32767).
inline std::vector<std::int16_t> Sine(int rate, int channels, double seconds, double hz, double amplitude)
{
    const std::size_t frames = std::size_t(rate * seconds);
    std::vector<std::int16_t> out(frames * channels);
    for (std::size_t i = 0; i < frames; i++)
        for (int c = 0; c < channels; c++)
            out[i * channels + c] = std::int16_t(amplitude * std::sin(2.0 * M_PI * hz * double(i) / rate));
    return out;
}

inline std::string MakeWave(int rate, int channels, const std::vector<std::int16_t>& values)
{
    const std::uint32_t bytes = std::uint32_t(values.size() * 2);
    std::string out = "RIFF";
    PutU32(out, 36 + bytes);
    out += "WAVEfmt ";
    PutU32(out, 16);
    PutU16(out, 1);
    PutU16(out, channels);
    PutU32(out, rate);
    PutU32(out, rate * channels * 2);
    PutU16(out, channels * 2);
    PutU16(out, 16);
    out += "data";
    PutU32(out, bytes);
    for (const std::int16_t v : values)
        PutU16(out, std::uint16_t(v));
    return out;
}

// One pattern: a looping square-wave sample held on channel 1 for 64 rows at speed 2 (2.56 s).
inline std::string MakeModule()
{
    std::string out(20, '\0');
    std::memcpy(out.data(), "test module", 11);
    const int sampleWords = 16;
    for (int i = 0; i < 31; i++) {
        std::string header(22, '\0');
        PutU16BE(header, i == 0 ? sampleWords : 0);
        header += char(0);                       // finetune
        header += char(i == 0 ? 64 : 0);         // volume
        PutU16BE(header, 0);                     // loop start
        PutU16BE(header, i == 0 ? sampleWords : 1);
        out += header;
    }
    out += char(1);                              // one order
    out += char(127);
    out += std::string(128, '\0');
    out += "M.K.";
    std::string pattern(64 * 4 * 4, '\0');
    const int period = 428;
    pattern[0] = char(0x00 | (period >> 8));     // sample 1, high nibble 0
    pattern[1] = char(period & 0xFF);
    pattern[2] = char(0x10 | 0xF);               // sample 1 low nibble, effect F (speed)
    pattern[3] = char(2);
    out += pattern;
    for (int i = 0; i < sampleWords * 2; i++)
        out += char(i < sampleWords ? 100 : -100);
    return out;
}

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// MP3 of the given WAVE bytes, made by the lame command in dir; empty when lame fails.
inline std::string MakeMp3(const std::filesystem::path& dir, const std::string& wave)
{
    const std::filesystem::path in = dir / "source.wav", out = dir / "source.mp3";
    std::ofstream(in, std::ios::binary) << wave;
    const std::string command = "lame --quiet -b 128 '" + in.string() + "' '" + out.string() + "'";
    if (std::system(command.c_str()) != 0)
        return {};
    return ReadFile(out);
}

// The 16-bit interleaved samples of a wave file; empty when it is none.
struct Wave {
    int         channels = 0;
    int         rate = 0;
    std::vector<std::int16_t> values;
};

inline Wave ReadWave(const std::string& bytes)
{
    Wave wave;
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return wave;
    auto u32 = [&](std::size_t at) { std::uint32_t v; std::memcpy(&v, bytes.data() + at, 4); return v; };
    auto u16 = [&](std::size_t at) { std::uint16_t v; std::memcpy(&v, bytes.data() + at, 2); return v; };
    std::size_t at = 12;
    int bits = 0;
    while (at + 8 <= bytes.size()) {
        const std::size_t length = u32(at + 4);
        if (bytes.compare(at, 4, "fmt ") == 0) {
            wave.channels = u16(at + 10);
            wave.rate = int(u32(at + 12));
            bits = u16(at + 22);
        } else if (bytes.compare(at, 4, "data") == 0 && bits == 16) {
            const std::size_t size = std::min(length, bytes.size() - at - 8) / 2;
            wave.values.resize(size);
            std::memcpy(wave.values.data(), bytes.data() + at + 8, size * 2);
            return wave;
        }
        at += 8 + length + (length & 1);
    }
    return wave;
}

} // namespace soundfiles
