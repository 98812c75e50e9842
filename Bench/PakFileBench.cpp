// Loading every entry of a 64 MiB pack of compressible data, against zlib's
// uncompress of the same stored bytes.
#include "Foundation/PakFile.h"
#include "Support/TempDir.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

constexpr int ENTRY_COUNT = 64;
constexpr size_t ENTRY_SIZE = 1 << 20;

struct BenchPack {
    BenchPack()
    {
        std::string text;
        text.reserve(ENTRY_SIZE);
        u32 seed = 12345;
        while (text.size() < ENTRY_SIZE) {
            seed = seed * 1103515245u + 12345u;
            text += "TIME " + std::to_string(seed % 1000) + " CREATE GFXLayer texture_" + std::to_string(seed % 97) + ".png\r\n";
        }
        text.resize(ENTRY_SIZE);
        CPakFile builder;
        for (int i = 0; i < ENTRY_COUNT; ++i) {
            names.push_back("entry" + std::to_string(i) + ".txt");
            text[0] = char('A' + i % 26);
            dir.WriteFile(names.back(), text);
            builder.AddFile(names.back().c_str(), 1, 0);
            std::filesystem::remove(names.back());
        }
        builder.Write("bench.pak");
        pack.Open("bench.pak");
        // The stored streams, to inflate straight with zlib.
        const std::string bytes = dir.ReadFile("bench.pak");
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
    CTempDir dir;
    CPakFile pack;
    std::vector<std::string> names;
    std::vector<std::string> streams;
};

BenchPack& Pack()
{
    static BenchPack pack;
    return pack;
}

void BM_PakLoadEveryEntry(benchmark::State& state)
{
    BenchPack& bench = Pack();
    for (auto _ : state) {
        for (const std::string& name : bench.names) {
            u8* data = bench.pack.LoadEntry(name.c_str());
            benchmark::DoNotOptimize(data);
            bench.pack.FreeEntry(data);
        }
    }
    state.SetBytesProcessed(state.iterations() * ENTRY_COUNT * ENTRY_SIZE);
}

void BM_ZlibUncompressEveryEntry(benchmark::State& state)
{
    BenchPack& bench = Pack();
    std::vector<u8> out(ENTRY_SIZE);
    for (auto _ : state) {
        for (const std::string& stream : bench.streams) {
            uLongf length = ENTRY_SIZE;
            uncompress(out.data(), &length, reinterpret_cast<const Bytef*>(stream.data()), uLong(stream.size()));
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(state.iterations() * ENTRY_COUNT * ENTRY_SIZE);
}

BENCHMARK(BM_PakLoadEveryEntry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibUncompressEveryEntry)->Unit(benchmark::kMillisecond);

} // namespace

// Prints the ratio of the two runs after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const double pak = times["BM_PakLoadEveryEntry"], zlib = times["BM_ZlibUncompressEveryEntry"];
        if (zlib > 0)
            std::printf("ratio PakLoad / zlib uncompress: %.3f\n", pak / zlib);
    }

private:
    std::map<std::string, double> times;
};

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}
