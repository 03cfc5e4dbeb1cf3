// How the configuration file's load time grows with the file: statements in descending name
// order, and one long statement that takes many lines to reach its ';'. Both should grow in
// proportion to the file (the reported complexity), not with its square.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/ConfigFile.h"

namespace {

std::string WriteTemp(const std::string& name, const std::string& text)
{
    const std::string path = (std::filesystem::temp_directory_path() / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

void LoadDescending(benchmark::State& state)
{
    std::string text;
    for (long i = state.range(0) - 1; i >= 0; --i) {
        char line[64];
        std::snprintf(line, sizeof line, "int k%07ld = %ld;\n", i, i);
        text += line;
    }
    const std::string path = WriteTemp("qor-bench-descending.txt", text);
    ConfigFile config;
    for (auto _ : state) benchmark::DoNotOptimize(config.Load(path));
    state.SetComplexityN(state.range(0));
    std::filesystem::remove(path);
}
BENCHMARK(LoadDescending)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity();

void LoadLongStatement(benchmark::State& state)
{
    // Blank lines between "=" and the value: a valid statement, so nothing is logged.
    std::string text = "int a = 1;\nint b =";
    for (long i = 0; i < state.range(0); ++i) text += "                \n";
    text += " 2;\n";
    const std::string path = WriteTemp("qor-bench-open.txt", text);
    ConfigFile config;
    for (auto _ : state) benchmark::DoNotOptimize(config.Load(path));
    state.SetComplexityN(state.range(0));
    std::filesystem::remove(path);
}
BENCHMARK(LoadLongStatement)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity();

}  // namespace

BENCHMARK_MAIN();
