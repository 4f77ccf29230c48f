/*
 * Turns the command line into one run of the game and an exit code. runApp parses and checks the
 * options, then takes the first mode that applies: an action script, the calibration screen, a
 * screenshot of a bot's play, a play in a window, or a headless bot play. Bad arguments end with 2
 * before a mode starts its engine, a failed run with 1. The functions for the modes build their
 * own Engine as a local, so it is gone by the time they return. That lets a window that fails to
 * open fall back to a headless run with a fresh engine.
 */
#include "app/app.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <limits>

#include "app/actions.h"
#include "app/runner.h"
#include "menu/audio_offset.h"
#include "platform/engine.h"
#include "platform/window.h"
#include "scenes/scenes.h"
#include "services/default_services.h"
#include "services/remote_services.h"
#include "stage/stage.h"

namespace sc {

namespace {

// An empty variable counts as unset. A true result means only that a display is named, not that it
// answers, so opening a window can still fail afterwards.
bool displayPresent() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

// A running play pauses when the window loses the focus, as players expect.
void pauseOnFocusLoss() {
    // The handler looks the stage up when the focus is lost instead of capturing it, so no pointer
    // to a stage of an earlier scene is kept. With no stage, or one that cannot pause now, it does
    // nothing.
    Window::onFocusLost() += [] {
        Stage* stage = Stage::current();
        if (stage && stage->canPause()) {
            stage->setGamePaused(true);
        }
    };
}

}  // namespace

int playInWindow(const WindowPlay& play) {
    EngineConfig config;
    config.headless = false;
    config.dataDir = play.dataDir;
    config.assetDir = play.assetDir;
    Engine engine(config);
    services::installDefaultServices(engine);
    WindowOptions options;
    options.fullscreen = play.fullscreen;
    options.offscreen = play.offscreen;
    // The focus handler is not yet added and no scene is loaded here, so an early return leaves
    // only the local engine to tear down. The -1 stands apart from the exit codes and tells runApp
    // to play headless instead.
    if (Status opened = Window::open(engine, options); !opened) {
        Log::error("no window: {}", opened.message());
        return -1;
    }
    Log::info("Shelf Cats in a window ({} renderer{})", Window::rendererName(engine),
              Window::hasAudioDevice(engine) ? ", with sound" : ", without sound");
    // Applied before the menu scene is loaded, so the stored offset is in place before the first
    // frame.
    const int offset = AudioOffset::loadAndApply();
    if (offset != 0) {
        Log::info("audio offset {} ms", offset);
    }
    pauseOnFocusLoss();
    scenes::registerAll();
    SceneManager::loadScene(scenes::MENU_SCENE);
    if (play.onStarted) {
        play.onStarted(engine);
    }
    const int code = Window::run(engine);
    // The handler list is reached through a static call and outlives this engine. Without the
    // reset, a second call would add the pause handler again beside the first. The assignment
    // drops every handler, not just the one added above.
    Window::onFocusLost() = nullptr;
    return code;
}

// The calibration screen in a window; saves the offset the player accepts.
int calibrateInWindow(const std::string& dataDir, const std::string& assetDir) {
    EngineConfig config;
    config.headless = false;
    config.dataDir = dataDir;
    config.assetDir = assetDir;
    Engine engine(config);
    if (Status opened = Window::open(engine); !opened) {
        std::cerr << "calibration needs a window: " << opened.message() << "\n";
        return 1;
    }
    // A play goes on without sound, but tapping to a click track cannot, so here a missing device
    // ends the run.
    if (!Window::hasAudioDevice(engine)) {
        std::cerr << "calibration needs a sound device\n";
        return 1;
    }
    AudioOffset::loadAndApply();
    Scene& scene = SceneManager::createScene("Calibration");
    // The callback holds the engine by reference. That is sound because it runs inside Window::run
    // below, while the local engine is still alive. Its quit call is what makes the loop return
    // after the offset is accepted.
    scenes::buildCalibration(scene, [&engine](int ms) {
        std::cout << "Audio offset " << ms << " ms saved to " << AudioOffset::file().string() << "\n";
        engine.quit();
    });
    return Window::run(engine);
}

namespace {

// Exit code 2 means the script could not be read or parsed and no game was started; 1 means an
// action failed while the game ran.
int runActionsFile(const std::string& file, const std::string& dataDir, const std::string& assetDir,
                   std::uint64_t seed, bool json) {
    auto text = Files::readText(file, Files::SCRIPT_FILE);
    if (!text) {
        std::cerr << "--actions: " << text.error() << "\n";
        return 2;
    }
    auto actions = parseActions(text.value(), file);
    if (!actions) {
        std::cerr << actions.error() << "\n";
        return 2;
    }
    ActionOptions options;
    options.dataDir = dataDir;
    options.assetDir = assetDir;
    options.seed = seed;
    const ActionResult result = runActions(actions.value(), options);
    // A failed action does not return early. The error goes to stderr and the saved record still
    // goes to stdout, showing the state in which the script stopped.
    if (!result.error.empty()) {
        std::cerr << file << ": " << result.error << "\n";
    }
    if (json) {
        std::cout << dumpJson(result.toJson()) << std::endl;
    } else {
        std::cout << result.saveText << std::endl;
    }
    return result.error.empty() ? 0 : 1;
}

}  // namespace

int runApp(int argc, char** argv) {
    Engine::quitOnSignals();
    CLI::App cli{"Shelf Cats: catch what the cats throw, on the beat."};
    bool headless = false;
    bool json = false;
    bool fullscreen = false;
    bool calibrate = false;
    std::string autoplay = "perfect";
    std::string screenshot;
    long long frames = 240;
    int shotHeight = 0;
    RunOptions run;
    std::string dataDir;
    std::string assetDir;
    // Kept as text so that parseSeed judges it: "-1" and "1.5" are refused with a message of the
    // game's own, while the largest 64-bit value still fits.
    std::string seed = "1";
    bool grant = false;
    std::string actionsFile;
    std::string server;
    cli.add_option("--server", server,
                   "leaderboard server URL (http://host:port); also the data folder's online.json");
    cli.add_flag("--headless", headless, "run without a window: a bot plays and the result is printed");
    cli.add_option("--autoplay", autoplay, "the bot: perfect, none or random:P")->capture_default_str();
    std::string songHelp = "song id:";
    for (const std::string& id : catalogueSongIds()) {
        songHelp += " " + id;
    }
    cli.add_option("--song", run.song, songHelp);
    cli.add_flag("--grant", grant, "with --data-dir: --song may choose a song the saved game does not own");
    cli.add_option("--loops", run.loops, "loops to play before ending the play")
        ->capture_default_str()
        ->check(CLI::Range(1, std::numeric_limits<int>::max()));
    cli.add_option("--seed", seed, "seed of the game's random draws, 0 to 2^64-1")->capture_default_str();
    cli.add_option("--shelves", run.shelves, "number of shelves, 1 to 8 (default: the stage's)")
        ->check(CLI::Range(1, 8));
    cli.add_option("--data-dir", dataDir, "folder of the saved game and the log");
    cli.add_option("--assets", assetDir, "folder of the game's assets");
    cli.add_flag("--json", json, "print the result as one JSON object");
    cli.add_flag("--fullscreen", fullscreen, "start in fullscreen (F11 toggles)");
    cli.add_flag("--calibrate", calibrate,
                 "find your audio offset: tap on a click track; the offset is saved for play");
    cli.add_option("--screenshot", screenshot, "render a frame of a bot's play to this PNG file");
    cli.add_option("--frames", frames, "the frame to render with --screenshot")
        ->capture_default_str()
        ->check(CLI::Range(1LL, std::numeric_limits<long long>::max() / 2));
    cli.add_option("--height", shotHeight,
                   "with --screenshot, the frame's height in pixels (0: fits the display)")
        ->capture_default_str()
        ->check(CLI::Range(0, 4096));
    cli.add_option("--actions", actionsFile,
                   "play the menus headless from a script of actions (tap NAME, swipe, wait S, key escape, "
                   "shot FILE.png) and print the saved game");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 reports a request for help as a ParseError with exit code 0, and cli.exit prints
        // the text. Real mistakes get one line and the code 2 instead of the library's own codes.
        if (e.get_exit_code() == 0) {
            return cli.exit(e);  // --help
        }
        std::cerr << validUtf8(e.what()) << "\n";
        return 2;
    }

    // Checked before anything starts: a wrong folder is one line, not the
    // errors of every asset it lacks.
    std::error_code ec;
    // The overload with an error_code gives false instead of throwing, so a missing or unreadable
    // path ends in the same message.
    if (!assetDir.empty() && !std::filesystem::is_directory(assetDir, ec)) {
        std::cerr << "--assets: " << validUtf8(assetDir) << " is not a folder\n";
        return 2;
    }
    // Unlike the assets, the data folder may be missing. Only a path that exists and is something
    // else, such as a plain file, is refused.
    if (!dataDir.empty() && std::filesystem::exists(dataDir, ec) &&
        !std::filesystem::is_directory(dataDir, ec)) {
        std::cerr << "--data-dir: " << validUtf8(dataDir) << " is not a folder\n";
        return 2;
    }
    if (!server.empty()) {
        if (const std::string problem = services::serverUrlProblem(server); !problem.empty()) {
            std::cerr << "--server: \"" << validUtf8(server) << "\" " << problem << "\n";
            return 2;
        }
    }
    // Set before any engine is built, because the windowed and headless runs install their
    // services later.
    services::setServerUrl(server);

    auto seedValue = parseSeed(seed);
    if (!seedValue) {
        std::cerr << seedValue.error() << "\n";
        return 2;
    }
    run.seed = seedValue.value();
    run.grant = grant;

    // Comes before the bot is parsed, so a script run does not check --autoplay. It passes on only
    // the folders, the seed and the output form; options such as --song and --loops have no effect
    // on it.
    if (!actionsFile.empty()) {
        return runActionsFile(actionsFile, dataDir, assetDir, run.seed, json);
    }

    auto bot = parseBot(autoplay, run.catchProbability);
    if (!bot) {
        std::cerr << bot.error() << "\n";
        return 2;
    }
    run.bot = bot.value();
    run.dataDir = dataDir;
    run.assetDir = assetDir;

    if (calibrate) {
        return calibrateInWindow(dataDir, assetDir);
    }

    if (!screenshot.empty()) {
        // Starts as an error, so a run that ends before the wanted frame is reported as a failure.
        // If the window does not open, the reason replaces this text, and atFrame then leaves it
        // alone because no window is open.
        Status shot = Status::error("no frame was rendered");
        run.onEngine = [&](Engine& engine) {
            WindowOptions options;
            options.offscreen = !displayPresent();
            options.height = shotHeight;
            options.audio = false;
            if (Status opened = Window::open(engine, options); !opened) {
                shot = opened;
            }
        };
        run.stopAtFrame = frames;
        run.atFrame = [&](Engine& engine) {
            if (Window::isOpen(engine)) {
                shot = Window::saveScreenshot(engine, screenshot);
            }
        };
        // The larger loop count also stretches the time limit that runHeadless works out from the
        // loops when no maxSeconds is given, so a late frame can still be reached.
        run.loops = std::max(run.loops, 1000);  // the frame ends the run
        const RunResult result = runHeadless(run);
        if (!shot) {
            std::cerr << "screenshot: " << shot.message() << "\n";
            return 1;
        }
        std::cout << "frame " << frames << " of " << result.song << " written to " << screenshot << "\n";
        return 0;
    }

    // Only the folders and the fullscreen flag go to the window. The bot, song, loops, shelves and
    // seed in run serve the headless run below.
    if (!headless && displayPresent()) {
        WindowPlay play;
        play.dataDir = dataDir;
        play.assetDir = assetDir;
        play.fullscreen = fullscreen;
        const int code = playInWindow(play);
        if (code >= 0) {
            return code;
        }
        std::cerr << "No window could open: playing headless.\n";
    } else if (!headless) {
        std::cout << "No display: a bot plays one loop headless.\n";
    }
    const RunResult result = runHeadless(run);
    // With --json a failure is not printed here: toJson carries the error in the object on stdout.
    // The exit code is 1 either way.
    if (!result.error.empty() && !json) {
        std::cerr << result.summary();
        return 1;
    }
    if (json) {
        std::cout << dumpJson(result.toJson()) << std::endl;
    } else {
        std::cout << result.summary();
    }
    return result.error.empty() ? 0 : 1;
}

}  // namespace sc
