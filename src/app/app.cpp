#include "app/app.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app/runner.h"
#include "platform/engine.h"

namespace sc {

int runApp(int argc, char** argv) {
    CLI::App cli{"Shelf Cats: catch what the cats throw, on the beat."};
    bool headless = false;
    bool json = false;
    std::string autoplay = "perfect";
    RunOptions run;
    std::string dataDir;
    std::string assetDir;
    cli.add_flag("--headless", headless, "run without a window: a bot plays and the result is printed");
    cli.add_option("--autoplay", autoplay, "the bot: perfect, none or random:P")->capture_default_str();
    cli.add_option("--song", run.song, "song id, as s_happy_family");
    cli.add_option("--loops", run.loops, "loops to play before ending the play")->capture_default_str();
    cli.add_option("--seed", run.seed, "seed of the game's random draws")->capture_default_str();
    cli.add_option("--shelves", run.shelves, "number of shelves (default: the stage's)");
    cli.add_option("--data-dir", dataDir, "folder of the saved game and the log");
    cli.add_option("--assets", assetDir, "folder of the game's assets");
    cli.add_flag("--json", json, "print the result as one JSON object");
    CLI11_PARSE(cli, argc, argv);

    auto bot = parseBot(autoplay, run.catchProbability);
    if (!bot) {
        std::cerr << bot.error() << "\n";
        return 2;
    }
    run.bot = bot.value();
    run.dataDir = dataDir;
    run.assetDir = assetDir;
    if (!headless) {
        std::cerr << "No window yet: playing headless.\n";
    }
    const RunResult result = runHeadless(run);
    if (json) {
        std::cout << result.toJson().dump() << std::endl;
    } else {
        std::cout << result.summary();
    }
    return result.error.empty() ? 0 : 1;
}

}  // namespace sc
