// Loading every entry of a 64 MiB pack of compressible data, against zlib's
// uncompress of the same stored bytes: "ratio" is the pack's time over zlib's.
#include "Foundation/PakFile.h"
#include "Support/TempDir.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

constexpr int ENTRY_COUNT = 64;
constexpr size_t ENTRY_SIZE = 1 << 20;

// Builds the pack once and keeps two views of it: the open CPakFile, and the compressed streams
// cut out of the same file for zlib.
struct BenchPack {
    BenchPack()
    {
        std::string text;
        text.reserve(ENTRY_SIZE);
        // A fixed seed gives the same text, and so the same compression work, on every run.
        u32 seed = 12345;
        while (text.size() < ENTRY_SIZE) {
            seed = seed * 1103515245u + 12345u;
            text += "TIME " + std::to_string(seed % 1000) + " CREATE GFXLayer texture_" + std::to_string(seed % 97) + ".png\r\n";
        }
        text.resize(ENTRY_SIZE);
        CPakFile builder;
        for (int i = 0; i < ENTRY_COUNT; ++i) {
            names.push_back("entry" + std::to_string(i) + ".txt");
            // Changes the first letter so that neighbouring entries differ; it repeats after 26,
            // so entries 0 and 26 both start with A.
            text[0] = char('A' + i % 26);
            dir.WriteFile(names.back(), text);
            builder.AddFile(names.back().c_str(), 1, 0);
            // The source goes before Write is called, which relies on AddFile having taken in its
            // contents.
            std::filesystem::remove(names.back());
        }
        builder.Write("bench.pak");
        pack.Open("bench.pak");
        // The stored streams, to inflate straight with zlib.
        const std::string bytes = dir.ReadFile("bench.pak");
        // Walks the directory records from byte 9. Each has an offset at 0, the length z of a
        // variable part at 8, and the stored size just after that part. With z = 10 the stored
        // size is at 22 and the next record 34 bytes on.
        size_t at = 9;
        for (int i = 0; i < ENTRY_COUNT; ++i) {
            auto u32At = [&](size_t p) { u32 v; std::memcpy(&v, bytes.data() + p, 4); return v; };
            const u32 offset = u32At(at);
            const u32 z = u32At(at + 8);
            const u32 stored = u32At(at + 12 + z);
            streams.emplace_back(bytes.substr(offset, stored));
            at += 24 + z;
        }
    }
    // Declared first so that the directory exists before the pack is written and is destroyed only
    // after the pack.
    CTempDir dir;
    CPakFile pack;
    std::vector<std::string> names;
    std::vector<std::string> streams;
};

// Built on first use and shared from then on, as the library may call the benchmark function
// several times while it settles the iteration count.
BenchPack& Pack()
{
    static BenchPack pack;
    return pack;
}

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double LoadEveryEntry(BenchPack& bench)
{
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& name : bench.names) {
        u8* data = bench.pack.LoadEntry(name.c_str());
        benchmark::DoNotOptimize(data);
        // Freed inside the timing, so one entry at a time is held and the cost of its memory
        // counts for the pack.
        bench.pack.FreeEntry(data);
    }
    return Seconds(start);
}

double UncompressEveryEntry(BenchPack& bench, std::vector<u8>& out)
{
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& stream : bench.streams) {
        // uncompress takes the room in out through length and overwrites it with the size
        // produced, so it is set afresh for each stream.
        uLongf length = ENTRY_SIZE;
        uncompress(out.data(), &length, reinterpret_cast<const Bytef*>(stream.data()), uLong(stream.size()));
        benchmark::DoNotOptimize(out.data());
    }
    return Seconds(start);
}

// The two sides take turns within each iteration, the first one changing
// every time, so a slow moment of the machine weighs on both alike.
void BM_PakLoadAgainstZlib(benchmark::State& state)
{
    BenchPack& bench = Pack();
    std::vector<u8> out(ENTRY_SIZE);
    double pak = 0, zlib = 0;
    bool pakFirst = true;
    for (auto _ : state) {
        double pakTime = 0;
        if (pakFirst) {
            pakTime = LoadEveryEntry(bench);
            zlib += UncompressEveryEntry(bench, out);
        } else {
            zlib += UncompressEveryEntry(bench, out);
            pakTime = LoadEveryEntry(bench);
        }
        pakFirst = !pakFirst;
        pak += pakTime;
        // Only the pack's time is reported to the library; zlib's shows up in the counters alone.
        state.SetIterationTime(pakTime);
    }
    const double iterations = double(state.iterations());
    state.counters["pak_ms"] = 1000.0 * pak / iterations;
    state.counters["zlib_ms"] = 1000.0 * zlib / iterations;
    state.counters["ratio"] = zlib > 0 ? pak / zlib : 0.0;
    // Counts uncompressed bytes, 64 entries of 1 MiB an iteration.
    state.SetBytesProcessed(state.iterations() * ENTRY_COUNT * ENTRY_SIZE);
}

BENCHMARK(BM_PakLoadAgainstZlib)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
