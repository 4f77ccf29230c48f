#pragma once
// The headless runner: starts the game as a player would (menu scene, stage
// scene, a swipe) and plays with a bot that steers the catcher with the
// pointer, for tests, benchmarks and the demo.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/json.h"
#include "platform/result.h"

namespace sc {

class Engine;

struct RunOptions {
    enum class Bot { Perfect, None, Random };
    Bot bot = Bot::Perfect;
    double catchProbability = 1.0;  // for Random
    std::string song;               // empty: the saved game's
    int loops = 1;
    std::uint64_t seed = 1;
    std::uint64_t botSeed = 0;  // the random bot's own draws; 0: from seed
    // Empty: a fresh temporary folder, so a run never touches the player's
    // own save.
    std::filesystem::path dataDir;
    // Lets --song choose a song the saved game does not own (and owns it).
    // Always so on a temporary folder.
    bool grant = false;
    std::filesystem::path assetDir;  // empty: the packaged assets
    int shelves = 0;                 // 0: the stage's own count
    float speed = 1.0f;              // the playback speed of the first loop
    double maxSeconds = 0.0;         // game seconds before giving up; 0: from the song
    // Practice: misses are counted but cost nothing (no life, no freeze, no
    // wreck), so a bot plays on for as many loops as asked: for benchmarks
    // and timing runs.
    bool practice = false;
    // Called once the engine exists, before the scenes load (a window for
    // screenshots opens here).
    std::function<void(Engine&)> onEngine;
    // With a frame number: the run stops at that frame and calls atFrame.
    long long stopAtFrame = 0;
    std::function<void(Engine&)> atFrame;
    // Called in every frame of the play, after the bot has steered.
    std::function<void(Engine&)> eachFrame;
};

// Reads "perfect", "none" or "random:P" (P a number from 0 to 1, nothing after it).
Result<RunOptions::Bot> parseBot(const std::string& text, double& probability);
// Reads a seed: a whole number from 0 to 2^64 - 1, nothing else.
Result<std::uint64_t> parseSeed(const std::string& text);

struct RunResult {
    std::string song;
    int loops = 0;
    std::vector<float> speeds;
    int score = 0;
    int coins = 0;
    int lives = 0;
    bool gameOver = false;
    std::array<int, 5> thrown{};
    std::array<int, 5> caught{};
    std::array<int, 5> missed{};
    double arrivalMeanMs = 0.0;
    double arrivalP99Ms = 0.0;
    double arrivalMaxMs = 0.0;
    std::size_t arrivals = 0;
    double gameSeconds = 0.0;
    // The play itself, from the swipe to its end: simulated and wall seconds.
    double playGameSeconds = 0.0;
    double playWallSeconds = 0.0;
    // Every note object's arrival error (ms, signed) with the speed it fell at.
    std::vector<double> arrivalErrorsMs;
    std::vector<float> arrivalSpeeds;
    // The play as it stood when the last loop's last object went (what
    // follows waits on the leaderboard, which takes its own time): for a
    // fingerprint of the play.
    struct Moment {
        int score = 0;
        std::array<int, 5> caught{};
        float catcherX = 0.0f;       // world x
        long long physicsSteps = 0;  // since the swipe
    };
    Moment lastLoop;
    std::string error;  // set when the play could not run

    Json toJson() const;
    std::string summary() const;
};

RunResult runHeadless(const RunOptions& options);

// The ids of the song catalogue, in its order.
std::vector<std::string> catalogueSongIds();

}  // namespace sc
