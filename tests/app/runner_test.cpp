// The headless runner plays a whole game from the menu, as a player would.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/runner.h"
#include "notes/falling.h"
#include "save/save_data.h"
#include "stage/play_observer.h"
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

// The last piece of a held note crosses the catch line a moment before the
// next note object. Where the basket can hold both, standing between them,
// the perfect bot takes the piece too: it never lets a piece go that the
// next note object lands within a basket's width of, and it never loses a
// note object for a piece.
TEST(RunnerTest, APerfectBotTakesALastPieceThatTheNextNoteFollowsClosely) {
    struct Watch : PlayObserver {
        struct Crossing {
            double at;
            float x;
            bool piece;
            bool missed = false;
        };
        std::vector<Crossing> crossings;
        std::map<const Falling*, std::size_t> index;
        void crossed(const Falling& f, double at, bool) override {
            if (!f.landedAt) return;
            index[&f] = crossings.size();
            crossings.push_back({at, f.landedAt->x, f.type == Falling::Type::trail});
        }
        void missed(const Falling& f, Vec2) override {
            if (auto it = index.find(&f); it != index.end()) crossings[it->second].missed = true;
        }
    } watch;
    // At 120 beats a minute a note of 0.35 s trails; its last piece crosses
    // 0.33 s after it, and the next note is due 0.36 s after it.
    std::vector<test::TestNote> notes;
    for (int i = 0; i < 24; ++i) {
        const float t = 1.0f + 1.2f * static_cast<float>(i);
        notes.push_back({t, 0.35f, 0.5f});
        notes.push_back({t + 0.36f, 0.1f, 0.5f});
    }
    RunOptions o;
    o.assetDir = test::assetsWithTestSong(notes, 120.0f, 4, 0.5f);
    o.song = "s_test";
    o.grant = true;
    o.seed = 9;
    o.loops = 1;
    o.practice = true;
    o.dataDir = test::freshTempDir("data");
    o.onEngine = [&watch](Engine&) { PlayObservers::attach(watch); };
    const RunResult r = runHeadless(o);
    PlayObservers::detach(watch);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.missed[2] + r.missed[3] + r.missed[4], 0);
    std::sort(watch.crossings.begin(), watch.crossings.end(),
              [](const auto& a, const auto& b) { return a.at < b.at; });
    int together = 0;  // last pieces the basket can hold with the next note
    for (std::size_t i = 0; i + 1 < watch.crossings.size(); ++i) {
        const auto& piece = watch.crossings[i];
        const auto& note = watch.crossings[i + 1];
        if (!piece.piece || note.piece || note.at - piece.at > 0.05 || std::abs(note.x - piece.x) > 1.0f) {
            continue;
        }
        ++together;
        EXPECT_FALSE(piece.missed) << "a piece let go at " << piece.at << " s, " << note.x - piece.x
                                   << " from the next note";
    }
    EXPECT_GE(together, 3) << "the seed gives pairs that can be held together";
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
    // eighty notes, every fifth a long one.
    static const std::filesystem::path assets = [] {
        std::vector<test::TestNote> notes;
        for (int i = 0; i < 80; ++i) {
            notes.push_back({1.0f + 0.45f * i, i % 5 == 4 ? 0.8f : 0.1f, i % 3 == 0 ? 0.9f : 0.5f});
        }
        return test::assetsWithTestSong(notes, 120.0f, 4, 0.5f);
    }();
    o.assetDir = assets;
    o.song = "s_test";
    o.grant = true;
    o.loops = 1;
    o.practice = true;
    o.dataDir = test::freshTempDir("data" + std::to_string(botSeed));
    const RunResult r = runHeadless(o);
    EXPECT_EQ(r.error, "");
    const RunResult::Moment& m = r.lastLoop;
    return {m.score, m.caught, std::bit_cast<std::uint32_t>(m.catcherX), m.physicsSteps};
}

TEST(RunnerTest, ARecordedPlayKeepsItsFingerprint) {
    // Recorded with the bot seeded 5 on the test song, one loop in practice.
    // A change that alters the play changes it: record it again on purpose.
    // Recorded again when the basket came to catch what touches its rim:
    // five objects the bot let pass at the rim are caught now, and the play
    // after them goes otherwise (202 points before, 203 now).
    const Fingerprint recorded{203, {0, 132, 36, 19, 16}, 0xbece0656u, 1955};
    EXPECT_EQ(recordedPlay(5), recorded);
    EXPECT_EQ(recordedPlay(5), recorded) << "the same run plays the same game";
}

TEST(RunnerTest, AnotherBotSeedPlaysAnotherGame) { EXPECT_NE(recordedPlay(6), recordedPlay(5)); }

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
        {"--shelves", "0"},
        {"--shelves", "9"},
        {"--shelves", "100000"},
        {"--loops", "0"},
        {"--loops", "-3"},
        {"--frames", "0"},
        {"--seed", "-1"},
        {"--seed", "18446744073709551616"},
        {"--seed", "12x"},
        {"--seed", ""},
        {"--autoplay", "random:nan"},
        {"--autoplay", "random:0.5x"},
        {"--autoplay", "random:"},
        {"--autoplay", "random:1.5"},
        {"--autoplay", "random:inf"},
        {"--autoplay", "sometimes"},
        {"--server", "ftp://127.0.0.1:22901"},
        {"--server", "http://"},
        {"--server", "http://127.0.0.1:70000"},
        {"--server", "http://127.0.0.1:0"},
        {"--server", "https://user@host/path"},
        {"--server", "127.0.0.1:22901"},
        {"--assets", "/nonexistent-assets"},
        {"--data-dir", "/dev/null"},
        {"--actions", "/dev/zero"},
        {"--actions", "/"},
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
    if (old)
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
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
