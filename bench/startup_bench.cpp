// Start-up as a player meets it: the program started afresh (the loader,
// its libraries, the engine) until the menu's first frame is drawn, and on
// until the stage scene's first frame, in an offscreen window with the
// software renderer. Each start is a process of its own, timed from just
// before it is spawned: the first start on a new data folder, then a later
// start on the same folder (which finds what the first one kept); medians of
// ROUNDS of each, and the same two figures timed from main() as well. Then
// the peak memory of a busy headless play.
//
//   build/bin/bench_startup

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "app/runner.h"
#include "platform/engine.h"
#include "platform/window.h"
#include "scenes/scenes.h"
#include "stage/stage.h"

extern char** environ;

namespace {

constexpr int ROUNDS = 5;

double monotonicMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// One start in this process: prints the moments of the menu's and the
// stage's first frames, in ms after `spawnedAt` and after main() began.
int startOnce(const std::string& dataDir, double spawnedAt, double mainAt) {
    using namespace sc;
    double menuAt = 0;
    double stageAt = 0;
    {
        EngineConfig config;
        config.headless = false;
        config.dataDir = dataDir;
        Engine engine(config);
        WindowOptions options;
        options.offscreen = true;
        options.audio = false;
        if (Status s = Window::open(engine, options); !s) {
            std::printf("no window: %s\n", s.message().c_str());
            return 1;
        }
        scenes::registerAll();
        SceneManager::loadScene(scenes::MENU_SCENE);
        engine.runFrames(2);  // the load happens at the end of the first frame
        menuAt = monotonicMs();
        while (!Stage::current()) {
            engine.runFrames(1);
        }
        engine.runFrames(1);
        stageAt = monotonicMs();
    }
    std::printf("%.3f %.3f %.3f %.3f\n", menuAt - spawnedAt, stageAt - spawnedAt, menuAt - mainAt,
                stageAt - mainAt);
    return 0;
}

struct Start {
    double menu = 0, stage = 0, menuFromMain = 0, stageFromMain = 0;
};

bool spawnStart(const std::string& dataDir, Start& out) {
    const std::string spawnedAt = std::to_string(monotonicMs());
    const std::string out_file = dataDir + ".times";
    std::vector<std::string> args = {"/proc/self/exe", "--start", dataDir, spawnedAt, out_file};
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    std::FILE* f = std::fopen(out_file.c_str(), "r");
    if (!f) {
        return false;
    }
    const bool ok =
        std::fscanf(f, "%lf %lf %lf %lf", &out.menu, &out.stage, &out.menuFromMain, &out.stageFromMain) == 4;
    std::fclose(f);
    return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const double mainAt = monotonicMs();
    if (argc == 5 && std::strcmp(argv[1], "--start") == 0) {
        // A child: its figures go to a file, its log to the terminal.
        if (!std::freopen(argv[4], "w", stdout)) {
            return 1;
        }
        return startOnce(argv[2], std::atof(argv[3]), mainAt);
    }
    using namespace sc;
    std::vector<Start> first;
    std::vector<Start> later;
    for (int round = 0; round < ROUNDS; ++round) {
        const std::string dir = "/tmp/shelfcats-bench-startup-" + std::to_string(round);
        std::filesystem::remove_all(dir);
        Start s;
        if (!spawnStart(dir, s)) {
            std::printf("a start failed\n");
            return 1;
        }
        first.push_back(s);
        if (!spawnStart(dir, s)) {
            std::printf("a start failed\n");
            return 1;
        }
        later.push_back(s);
        std::filesystem::remove_all(dir);
        std::filesystem::remove(dir + ".times");
    }
    auto figure = [](const std::vector<Start>& v, double Start::*field) {
        std::vector<double> x;
        for (const Start& s : v) {
            x.push_back(s.*field);
        }
        return median(x);
    };
    std::printf("\nStart-up, offscreen window, software renderer (medians of %d starts, ms)\n", ROUNDS);
    std::printf("%-34s %12s %12s %14s %14s\n", "", "menu drawn", "stage drawn", "menu (main)",
                "stage (main)");
    std::printf("%-34s %12.1f %12.1f %14.1f %14.1f\n", "first start on a new data folder",
                figure(first, &Start::menu), figure(first, &Start::stage),
                figure(first, &Start::menuFromMain), figure(first, &Start::stageFromMain));
    std::printf("%-34s %12.1f %12.1f %14.1f %14.1f\n", "a later start on the same folder",
                figure(later, &Start::menu), figure(later, &Start::stage),
                figure(later, &Start::menuFromMain), figure(later, &Start::stageFromMain));

    RunOptions o;
    o.shelves = 3;
    o.loops = 3;
    o.practice = true;
    o.dataDir = "/tmp/shelfcats-bench-startup-play";
    std::filesystem::remove_all(o.dataDir);
    const RunResult r = runHeadless(o);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory %.1f MB (a 3-shelf, 3-loop headless play of %s)\n", usage.ru_maxrss / 1024.0,
                r.song.c_str());
    return 0;
}
