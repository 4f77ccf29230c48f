#include "app/app.h"

#include <CLI/CLI.hpp>
#include <cstdio>

#include "platform/engine.h"

namespace sc {

int runApp(int argc, char** argv) {
    CLI::App cli{"Shelf Cats"};
    bool headless = false;
    std::string dataDir;
    double seconds = 5.0;
    cli.add_flag("--headless", headless, "run without a window");
    cli.add_option("--data-dir", dataDir, "folder of the saved game and the log");
    cli.add_option("--seconds", seconds, "seconds of the headless demo");
    CLI11_PARSE(cli, argc, argv);

    EngineConfig config;
    config.headless = true;
    config.dataDir = dataDir;
    Engine engine(config);
    Log::info("Shelf Cats: headless demo for {} s", seconds);
    engine.advance(seconds);
    Log::info("ran {} frames, game time {:.3f} s", Time::frameCount(), Time::time());
    return 0;
}

}  // namespace sc
