// The headless runner plays a whole game from the menu, as a player would.

#include <gtest/gtest.h>

#include "app/runner.h"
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

}  // namespace
}  // namespace sc
