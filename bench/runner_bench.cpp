// The headless runner: how many seconds of play it simulates per wall second
// at 1, 3 and 10 shelves, and how close every object comes to its note at
// speeds 1.0 to 3.0.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>

#include "app/runner.h"

namespace {

using namespace sc;

void BM_HeadlessPlay(benchmark::State& state) {
    RunOptions o;
    o.shelves = static_cast<int>(state.range(0));
    o.loops = 1;
    o.song = "s_lazy_sunbeam";  // the longest song: 104 s
    o.grant = true;
    o.seed = 7;
    o.practice = true;  // plays the whole song whatever the bot misses
    double game = 0.0;
    double wall = 0.0;
    double startup = 0.0;
    for (auto _ : state) {
        o.dataDir = "/tmp/shelfcats-bench-runner";
        std::filesystem::remove_all(o.dataDir);
        const auto t0 = std::chrono::steady_clock::now();
        const RunResult r = runHeadless(o);
        const auto t1 = std::chrono::steady_clock::now();
        if (!r.error.empty()) {
            state.SkipWithError(r.error.c_str());
            return;
        }
        game += r.playGameSeconds;
        wall += r.playWallSeconds;
        startup += std::chrono::duration<double>(t1 - t0).count() - r.playWallSeconds;
    }
    state.counters["x_realtime"] = game / wall;
    state.counters["play_s"] = game / static_cast<double>(state.iterations());
    state.counters["startup_ms"] = 1000.0 * startup / static_cast<double>(state.iterations());
}
BENCHMARK(BM_HeadlessPlay)->Arg(1)->Arg(3)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(3);

// Nine loops take the speed from 1.0 to 3.0; every note object's arrival is
// measured against the song's audio position.
void reportArrivals() {
    RunOptions o;
    o.loops = 9;
    o.seed = 11;
    o.song = "s_teacup_waltz";
    o.grant = true;
    o.practice = true;
    o.dataDir = "/tmp/shelfcats-bench-arrivals";
    std::filesystem::remove_all(o.dataDir);
    const RunResult r = runHeadless(o);
    std::map<float, std::vector<double>> bySpeed;
    for (std::size_t i = 0; i < r.arrivalErrorsMs.size(); ++i) {
        bySpeed[r.arrivalSpeeds[i]].push_back(std::abs(r.arrivalErrorsMs[i]));
    }
    std::printf("\nArrival error at the catch line against the song (%s, %zu objects%s)\n",
                r.song.c_str(), r.arrivalErrorsMs.size(), r.error.empty() ? "" : ", incomplete");
    std::printf("%6s %8s %10s %10s %10s\n", "speed", "objects", "mean ms", "p99 ms", "max ms");
    for (auto& [speed, errs] : bySpeed) {
        std::sort(errs.begin(), errs.end());
        double sum = 0;
        for (double e : errs) sum += e;
        const std::size_t p99 = std::min(errs.size() - 1, static_cast<std::size_t>(std::ceil(errs.size() * 0.99)) - 1);
        std::printf("%6.2f %8zu %10.5f %10.5f %10.5f\n", speed, errs.size(), sum / errs.size(), errs[p99],
                    errs.back());
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    reportArrivals();
    benchmark::Shutdown();
    return 0;
}
