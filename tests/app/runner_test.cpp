// The headless runner plays a whole game from the menu, as a player would.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/runner.h"
#include "save/save_data.h"
#include "support/headless.h"

namespace sc {
namespace {

TEST(RunnerTest, APerfectBotPlaysTwoLoopsAndBanksItsPoints) {
    RunOptions o;
    o.loops = 2;
    o.seed = 3;
    o.dataDir = test::freshTempDir("data");
    const RunResult r = runHeadless(o);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.song, "s_happy_family");
    EXPECT_EQ(r.loops, 2);
    EXPECT_EQ(r.speeds, (std::vector<float>{1.0f, 1.25f}));
    EXPECT_FALSE(r.gameOver);
    EXPECT_EQ(r.lives, 3);
    for (int kind : {2, 3, 4}) {
        EXPECT_EQ(r.caught[kind], r.thrown[kind]) << "kind " << kind;
        EXPECT_EQ(r.missed[kind], 0) << "kind " << kind;
    }
    EXPECT_GT(r.score, 0);
    EXPECT_GE(r.coins, r.score / 4 - 2) << "coins are the score over 4, less the remainders";
    EXPECT_LT(r.arrivalP99Ms, 1.0);
    const Json j = r.toJson();
    for (const char* key : {"song", "loops", "speeds", "score", "coins", "lives", "gameOver", "thrown",
                            "caught", "missed", "arrivalMs"}) {
        EXPECT_TRUE(j.contains(key)) << key;
    }
}

TEST(RunnerTest, ABotThatNeverMovesLosesItsLivesAndTheGameIsOver) {
    RunOptions o;
    o.bot = RunOptions::Bot::None;
    o.dataDir = test::freshTempDir("data");
    const RunResult r = runHeadless(o);
    ASSERT_EQ(r.error, "");
    EXPECT_TRUE(r.gameOver);
    EXPECT_EQ(r.lives, 0);
    EXPECT_EQ(r.loops, 0);
    EXPECT_EQ(r.missed[2] + r.missed[3] + r.missed[4], 3);
}

TEST(RunnerTest, TheSameSeedPlaysTheSameGame) {
    auto play = [](int seed) {
        RunOptions o;
        o.bot = RunOptions::Bot::Random;
        o.catchProbability = 0.7;
        o.seed = static_cast<std::uint64_t>(seed);
        o.dataDir = test::freshTempDir("data" + std::to_string(seed));
        return runHeadless(o).toJson().dump();
    };
    EXPECT_EQ(play(5), play(5));
}

TEST(RunnerTest, BotNamesAreReadOrRefused) {
    double p = 0;
    EXPECT_EQ(parseBot("random:0.25", p).value(), RunOptions::Bot::Random);
    EXPECT_DOUBLE_EQ(p, 0.25);
    EXPECT_FALSE(parseBot("random:2", p));
    EXPECT_FALSE(parseBot("sometimes", p));
}

TEST(RunnerTest, AnUnknownSongIsAClearError) {
    RunOptions o;
    o.song = "s_no_such_song";
    o.dataDir = test::freshTempDir("data");
    const RunResult r = runHeadless(o);
    EXPECT_NE(r.error.find("song/s_no_such_song"), std::string::npos) << r.error;
}

// Runs the command line as the game's main does; the exit code and what it
// printed.
struct Command {
    int code = 0;
    std::string out;
    std::string err;
};
Command runCommand(std::vector<std::string> args) {
    args.insert(args.begin(), "shelfcats");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    Command c;
    c.code = runApp(static_cast<int>(argv.size()), argv.data());
    c.out = ::testing::internal::GetCapturedStdout();
    c.err = ::testing::internal::GetCapturedStderr();
    return c;
}

TEST(RunnerTest, OptionsOutOfRangeAreOneClearLineAndExitCode2) {
    const std::vector<std::vector<std::string>> cases = {
        {"--shelves", "0"},          {"--shelves", "9"},          {"--shelves", "100000"},
        {"--loops", "0"},            {"--loops", "-3"},           {"--frames", "0"},
        {"--seed", "-1"},            {"--seed", "18446744073709551616"}, {"--seed", "12x"},
        {"--seed", ""},              {"--autoplay", "random:nan"}, {"--autoplay", "random:0.5x"},
        {"--autoplay", "random:"},   {"--autoplay", "random:1.5"}, {"--autoplay", "random:inf"},
        {"--autoplay", "sometimes"},
    };
    for (auto args : cases) {
        const std::string shown = args[0] + " " + args[1];
        SCOPED_TRACE(shown);
        args.insert(args.begin(), "--headless");
        const Command c = runCommand(args);
        EXPECT_EQ(c.code, 2) << c.out << c.err;
        EXPECT_NE(c.err.find(args[1]), std::string::npos) << "names the option: " << c.err;
        EXPECT_EQ(std::count(c.err.begin(), c.err.end(), '\n'), 1) << c.err;
        EXPECT_EQ(c.out, "") << "nothing was played";
    }
    double p = 0;
    EXPECT_EQ(parseBot("random:1", p).value(), RunOptions::Bot::Random);
    EXPECT_DOUBLE_EQ(p, 1.0);
    EXPECT_EQ(parseSeed("18446744073709551615").value(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(parseSeed("0").value(), 0u);
}

// The runner never touches the player's own save: without --data-dir it plays
// on a folder of its own.
TEST(RunnerTest, WithoutADataFolderThePlayersSaveIsLeftAlone) {
    const auto home = test::freshTempDir("home");
    const std::string player = R"({"coin":50,"showCartoon":false})";
    std::filesystem::create_directories(home / "shelfcats");
    std::ofstream(home / "shelfcats" / "mirou.json") << player;
    const char* old = std::getenv("XDG_DATA_HOME");
    const std::string saved = old ? old : "";
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    RunOptions o;
    o.song = "s_teacup_waltz";
    o.bot = RunOptions::Bot::None;
    const RunResult r = runHeadless(o);
    if (old) ::setenv("XDG_DATA_HOME", saved.c_str(), 1); else ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.song, "s_teacup_waltz");
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(home / "shelfcats")) {
        names.push_back(e.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"mirou.json"});
    std::ifstream in(home / "shelfcats" / "mirou.json");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), player);
}

TEST(RunnerTest, ASongIsCheckedBeforeAnythingIsSavedAndMustBeOwnedUnlessGranted) {
    const auto dir = test::freshTempDir("data");
    const auto save = dir / "mirou.json";
    RunOptions o;
    o.dataDir = dir;
    o.bot = RunOptions::Bot::None;
    for (const char* id : {"s_no_such_song", "s_\xff", "../etc/passwd", "s_teacup_waltz"}) {
        SCOPED_TRACE(id);
        o.song = id;
        const RunResult r = runHeadless(o);
        EXPECT_NE(r.error.find("--song"), std::string::npos) << r.error;
        EXPECT_FALSE(std::filesystem::exists(save)) << "nothing is saved";
        EXPECT_NO_THROW(dumpJson(r.toJson()));
        EXPECT_EQ(validUtf8(r.error), r.error);
    }
    EXPECT_NE(runHeadless(o).error.find("not owned"), std::string::npos);
    o.grant = true;
    const RunResult granted = runHeadless(o);
    EXPECT_EQ(granted.error, "");
    EXPECT_EQ(granted.song, "s_teacup_waltz");
    std::ifstream in(save);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    auto data = SaveData::fromJsonText(text, "save");
    ASSERT_TRUE(data) << data.error();
    EXPECT_TRUE(data.value().owns("s_teacup_waltz"));
    // Owned now, so it plays without --grant.
    o.grant = false;
    EXPECT_EQ(runHeadless(o).error, "");
}

TEST(RunnerTest, ASaveThatFailsEndsTheRunWithAnErrorAndANonZeroExit) {
    const auto dir = test::freshTempDir("data");
    std::ofstream(dir / "file") << "not a folder";
    const Command c = runCommand({"--headless", "--json", "--data-dir", (dir / "file" / "data").string()});
    EXPECT_NE(c.code, 0) << c.out;
    const Json j = Json::parse(c.out);
    ASSERT_TRUE(j.contains("error")) << c.out;
    EXPECT_NE(j["error"].get<std::string>().find("could not be saved"), std::string::npos) << c.out;
}

TEST(RunnerTest, AnErrorQuotingBytesThatAreNotUtf8IsStillPrintedAsJson) {
    const Command c = runCommand({"--headless", "--json", "--song", "\xff"});
    EXPECT_NE(c.code, 0);
    const Json j = Json::parse(c.out);
    EXPECT_NE(j["error"].get<std::string>().find("--song"), std::string::npos) << c.out;
}

}  // namespace
}  // namespace sc
