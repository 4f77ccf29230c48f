// The headless runner plays a whole game from the menu, as a player would.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <ostream>

#include "app/runner.h"
#include "support/headless.h"
#include "support/stage_fixture.h"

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

// What pins a play down: its score, its catches by kind, the catcher's final
// place to the bit and the physics steps it took.
struct Fingerprint {
    int score;
    std::array<int, 5> caught;
    std::uint32_t catcherXBits;
    long long physicsSteps;
    bool operator==(const Fingerprint&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Fingerprint& f) {
    os << "{" << f.score << ", {";
    for (int k : f.caught) os << k << ",";
    return os << "}, 0x" << std::hex << f.catcherXBits << std::dec << ", " << f.physicsSteps << "}";
}

Fingerprint recordedPlay(std::uint64_t botSeed) {
    RunOptions o;
    o.bot = RunOptions::Bot::Random;
    o.catchProbability = 0.7;
    o.seed = 5;
    o.botSeed = botSeed;
    // A song of the test's own, so new packaged songs leave the record be:
    // forty notes, every fifth a long one.
    static const std::filesystem::path assets = [] {
        std::vector<test::TestNote> notes;
        for (int i = 0; i < 40; ++i) {
            notes.push_back({1.0f + 0.45f * i, i % 5 == 4 ? 0.8f : 0.1f, i % 3 == 0 ? 0.9f : 0.5f});
        }
        return test::assetsWithTestSong(notes, 120.0f, 4, 0.5f);
    }();
    o.assetDir = assets;
    o.song = "s_test";
    o.loops = 2;
    o.practice = true;
    o.dataDir = test::freshTempDir("data" + std::to_string(botSeed));
    const RunResult r = runHeadless(o);
    EXPECT_EQ(r.error, "");
    return {r.score, r.caught, std::bit_cast<std::uint32_t>(r.catcherX), r.physicsSteps};
}

TEST(RunnerTest, ARecordedPlayKeepsItsFingerprint) {
    // Recorded with the bot seeded 5 on the test song, two loops in practice.
    // A change that alters the play changes it: record it again on purpose.
    const Fingerprint recorded{181, {0, 108, 38, 19, 16}, 0xc0231ee4u, 2137};
    EXPECT_EQ(recordedPlay(5), recorded);
    EXPECT_EQ(recordedPlay(5), recorded) << "the same run plays the same game";
}

TEST(RunnerTest, AnotherBotSeedPlaysAnotherGame) {
    EXPECT_NE(recordedPlay(6), recordedPlay(5));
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
