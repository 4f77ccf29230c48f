// From start to the first drawn frame of the menu, and on to the stage's
// first frame, in an offscreen window with the software renderer; and the
// peak memory of a busy headless play.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "app/runner.h"
#include "platform/engine.h"
#include "platform/window.h"
#include "scenes/scenes.h"
#include "stage/stage.h"

int main() {
    using namespace sc;
    using clock = std::chrono::steady_clock;
    const auto t0 = clock::now();
    double firstFrameMs = 0;
    double stageMs = 0;
    {
        EngineConfig config;
        config.headless = false;
        config.dataDir = "/tmp/shelfcats-bench-startup";
        std::filesystem::remove_all(config.dataDir);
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
        firstFrameMs = std::chrono::duration<double, std::milli>(clock::now() - t0).count();
        while (!Stage::current()) {
            engine.runFrames(1);
        }
        engine.runFrames(1);
        stageMs = std::chrono::duration<double, std::milli>(clock::now() - t0).count();
    }
    RunOptions o;
    o.shelves = 3;
    o.loops = 3;
    o.practice = true;
    o.dataDir = "/tmp/shelfcats-bench-startup-play";
    std::filesystem::remove_all(o.dataDir);
    const RunResult r = runHeadless(o);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("first frame of the menu drawn after %.1f ms\n", firstFrameMs);
    std::printf("stage scene's first frame after %.1f ms\n", stageMs);
    std::printf("peak memory %.1f MB (after a window and a 3-shelf, 3-loop headless play of %s)\n",
                usage.ru_maxrss / 1024.0, r.song.c_str());
    return 0;
}
