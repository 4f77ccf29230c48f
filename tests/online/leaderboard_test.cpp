// The leaderboard writes of a finish, with fake services: what is written,
// in which order, how long the finish waits, and what the outbox keeps for
// later (also across a restart).

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "online/leaderboard.h"
#include "online/rank_manager.h"
#include "platform/files.h"
#include "platform/games_service.h"
#include "services/default_services.h"
#include "support/fake_services.h"
#include "support/log_capture.h"
#include "support/stage_fixture.h"

namespace sc::test {
namespace {

// Two fixtures drive one Leaderboard from opposite ends. LeaderboardTest plays a stage, ends it at
// a chosen score and steps frames while the database holds, fails or answers; OutboxTest has no
// stage and enqueues writes by hand or plants an outbox file before the writer starts. Both judge
// the result by the fake's records, where writes holds attempts and acknowledged holds what was
// accepted, and by the outbox file in the data folder. That file is the state that outlives an
// engine, while the fake database is replaced at a restart. A fake's mode has to be set before the
// frames that send.
class LeaderboardTest : public StageTest {
protected:
    // A play on the test song that the player ends with the given score.
    void playAndEnd(int score) {
        // The hook captures this, so it reads db and games when it runs: a test can still change
        // the fakes up to its call of playAndEnd().
        beforeScenes = [this](Engine& e) {
            e.services().database = db;
            e.services().gamesService = games;
        };
        startOn({{1.0f}, {20.0f}});
        waitForSwipe();
        swipe();
        // A failed ASSERT leaves just this helper; the calling test goes on with its own checks.
        ASSERT_TRUE(stage->isPlaying());
        stage->setScore(score);
        run(2.0);
        stage->finishGame();
        // Two frames are enough for the finish to send its first write, which callers look at
        // right after this returns.
        frames(2);
    }
    // Both halves count: the play being over is not enough, the prompt for the next swipe must be
    // back, which marks the end of the finish.
    bool atStandby() { return !stage->isPlaying() && shown(stage->swipeToPlay); }
    // Flattens writes to path=JSON. The dump keeps the quotes of a text, so the number 9 gives
    // /p-1/s_test=9 and a name gives /p-1/name="Mio", and a value of the wrong type fails the
    // comparison.
    std::vector<std::string> paths(const std::vector<FakeDatabase::Write>& ws) {
        std::vector<std::string> out;
        for (const auto& w : ws) out.push_back(w.path + "=" + w.value.dump());
        return out;
    }
    // Reads the file on disk, not the writer's memory, so it shows what a restart would find.
    // Without a file the result is a null Json, whose "writes" has size 0 just like an emptied
    // outbox.
    Json outbox() {
        auto text = Files::readText(Files::dataFolder() / Leaderboard::OUTBOX_FILENAME, Files::RECORD_FILE);
        return text ? Json::parse(text.value()) : Json();
    }

    std::shared_ptr<FakeDatabase> db = std::make_shared<FakeDatabase>();
    std::shared_ptr<FakeGamesService> games = [] {
        auto g = std::make_shared<FakeGamesService>();
        g->id = "p-1";
        g->name = "Mio";
        return g;
    }();
    // In the order of sending: element 0 is what may go out while the score is still unanswered.
    const std::vector<std::string> bothWrites = {"/p-1/s_test=9", "/p-1/name=\"Mio\""};
};

// Hold keeps an answer back until release(), which lets the test stop the finish at each of its
// two waits and look around.
TEST_F(LeaderboardTest, ASignedInNewBestWritesTheScoreThenTheNameAndTheFinishWaitsForBoth) {
    db->writeMode = FakeMode::Hold;
    playAndEnd(9);
    EXPECT_EQ(paths(db->writes), std::vector<std::string>{bothWrites[0]}) << "the name waits for the score";
    EXPECT_EQ(text(stage->hiScoreUI), "9");
    run(1.0);
    EXPECT_FALSE(atStandby()) << "the finish waits for the score";
    // Answers the score alone, since the name is not sent until that answer arrives. The name is
    // then held in its turn and needs the second release below.
    db->release();
    frames(3);
    EXPECT_EQ(paths(db->writes), bothWrites);
    EXPECT_FALSE(atStandby()) << "the finish waits for the name";
    db->release();
    frames(3);
    EXPECT_TRUE(atStandby());
    EXPECT_EQ(paths(db->acknowledged), bothWrites);
    EXPECT_EQ(db->store.tree(), (Json{{"p-1", {{"s_test", 9}, {"name", "Mio"}}}}));
    EXPECT_EQ(outbox()["writes"].size(), 0u);
}

TEST_F(LeaderboardTest, AWriteThatNeverAnswersHoldsTheFinishNoLongerThanTheBoundAndIsSentLater) {
    db->writeMode = FakeMode::Never;
    playAndEnd(9);
    // Stops 0.3 s short of the bound; the 0.5 s that follow end about 0.2 s past it. If score and
    // name each had a wait of their own, the finish would still be waiting there.
    run(Leaderboard::WRITE_WAIT_SECONDS - 0.3);
    EXPECT_FALSE(atStandby());
    run(0.5);
    EXPECT_TRUE(atStandby()) << "the finish goes on after the bound, not after the name's bound too";
    // Both writes are in the file although no answer came for either, so they would survive the
    // end of the run.
    EXPECT_EQ(outbox()["writes"].size(), 2u) << outbox().dump();
    EXPECT_TRUE(db->acknowledged.empty());

    db->writeMode = FakeMode::Immediate;  // the database is back
    // The attempt already under way was sent in Never mode and gets no answer, so it has to run
    // out first; then comes the first retry pause, and one second is margin.
    run(Leaderboard::ATTEMPT_SECONDS + Leaderboard::RETRY_FIRST_SECONDS + 1.0);
    EXPECT_EQ(paths(db->acknowledged), bothWrites);
    EXPECT_EQ(outbox()["writes"].size(), 0u);
    EXPECT_EQ(Leaderboard::Instance()->pending(), 0u);
}

TEST_F(LeaderboardTest, AFailedWriteIsTriedAgainInOrderUntilItIsAcknowledged) {
    db->writeMode = FakeMode::Fail;
    playAndEnd(9);
    run(Leaderboard::WRITE_WAIT_SECONDS + 0.2);
    EXPECT_TRUE(atStandby());
    // Two tries within the finish's wait mean that the first retry pause is shorter than that
    // wait.
    const std::size_t tries = db->writes.size();
    EXPECT_GE(tries, 2u) << "tried again after a pause";
    for (const auto& w : db->writes) {
        EXPECT_EQ(w.path, "/p-1/s_test") << "the name never overtakes the score";
    }
    db->writeMode = FakeMode::Immediate;
    // The pause may have grown by now, but not past RETRY_MAX_SECONDS, so this covers the next try
    // wherever in its pause the writer stands.
    run(Leaderboard::RETRY_MAX_SECONDS + 1.0);
    EXPECT_EQ(paths(db->acknowledged), bothWrites);
}

TEST_F(LeaderboardTest, ASignedOutNewBestIsSavedAndWritesNothing) {
    // Set before the start, because the sign-in is tried once while the game starts.
    games->signInSucceeds = false;  // the player declines the sign-in
    playAndEnd(9);
    ASSERT_EQ(games->signIns, 1);
    EXPECT_TRUE(atStandby()) << "nothing to wait for";
    EXPECT_TRUE(db->writes.empty());
    EXPECT_EQ(DataManager::Instance()->Load().hiScore.get("s_test"), 9);
    EXPECT_EQ(text(stage->hiScoreUI), "0") << "the best-score text keeps its old value";
}

TEST_F(LeaderboardTest, BestsSavedWhileSignedOutAreSentOnceAtTheNextSignIn) {
    games->signInSucceeds = false;
    playAndEnd(9);
    ASSERT_TRUE(db->writes.empty());
    // Flips the flag without a sign-in call, so the writer has to notice the change by itself
    // within the next frames.
    games->signedIn = true;  // the player signs in later in the run
    frames(3);
    EXPECT_EQ(paths(db->acknowledged), bothWrites);
    // The outbox also remembers, by player id and song, which best has been sent; this entry has
    // to outlast the write itself.
    EXPECT_EQ(outbox()["sent"]["p-1"]["s_test"], 9) << outbox().dump();
    // Signing out and in again sends nothing more: each best goes once.
    games->signedIn = false;
    // The frames between the two flips give the writer a chance to see the signed-out state;
    // without them there would be no new sign-in to test.
    frames(2);
    games->signedIn = true;
    frames(3);
    EXPECT_EQ(db->writes.size(), 2u);
}

TEST_F(LeaderboardTest, AScoreEqualToTheSavedBestWritesNothing) {
    playAndEnd(9);
    // Shows that the services do accept writes, so an unchanged count at the end means that the
    // equal score sent nothing.
    ASSERT_EQ(db->writes.size(), 2u);
    // A second play ending at the same score.
    waitForSwipe();
    swipe();
    stage->setScore(9);
    run(2.0);
    stage->finishGame();
    frames(3);
    EXPECT_TRUE(atStandby());
    EXPECT_EQ(db->writes.size(), 2u);
}

// The whole path offline, on the embedded services: the local profile signs
// in, a new best goes to the tree in the data folder, and the ranking panel
// lists it with the player's name and rank.
TEST_F(LeaderboardTest, OfflineANewBestAppearsInTheRankingPanel) {
    // Installs the embedded services in place of the fakes, so db and games record nothing in this
    // test.
    beforeScenes = [](Engine& e) { services::installDefaultServices(e); };
    startOn({{1.0f}, {20.0f}});
    waitForSwipe();
    swipe();
    stage->setScore(12);
    run(2.0);
    stage->finishGame();
    ASSERT_TRUE(runUntil([this] { return atStandby(); }, Leaderboard::WRITE_WAIT_SECONDS + 1.0));

    Master::setOpenedPanel(Master::memberName(Master::Panel::Ranking));
    frames(3);
    GameObject* panel = GameObject::find("RankingPanel");
    ASSERT_NE(panel, nullptr);
    RankManager* rank = panel->getComponentInChildren<RankManager>();
    ASSERT_NE(rank, nullptr);
    // The embedded database answers from a thread of its own, in wall-clock
    // time, while the frames here run much faster than real time.
    auto settle = [this](const std::function<bool()>& condition) {
        // The deadline is in real time, because a count of frames says nothing about how long the
        // database's thread has had.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition() && std::chrono::steady_clock::now() < until) {
            // A frame lets the game take up an answer that has arrived; the short sleep below
            // gives the other thread time to produce one.
            frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return condition();
    };
    // The score must be in the tree before the list is read again, or the refresh could miss it.
    ASSERT_TRUE(settle([] { return Leaderboard::Instance()->pending() == 0; }));
    rank->UpdateRank();
    auto firstRow = [rank]() -> GameObject* {
        // Rows of the previous list can still be children while they are being destroyed, so they
        // are passed over.
        for (std::size_t i = 0; i < rank->content->childCount(); ++i) {
            if (!rank->content->child(i).isDestroying()) return &rank->content->child(i);
        }
        return nullptr;
    };
    ASSERT_TRUE(settle([&] { return firstRow() != nullptr; }));
    GameObject& row = *firstRow();
    const std::string me = GamesService::playerName();
    EXPECT_FALSE(me.empty());
    EXPECT_EQ(row.findChild("Rank")->getComponent<Text>()->text(), "1");
    EXPECT_EQ(row.findChild("Name")->getComponent<Text>()->text(), me);
    EXPECT_EQ(row.findChild("Score")->getComponent<Text>()->text(), "12");
    EXPECT_EQ(rank->myRank->findChild("Name")->getComponent<Text>()->text(), me);
    EXPECT_EQ(rank->myRank->findChild("Score")->getComponent<Text>()->text(), "12");
    ASSERT_TRUE(settle([rank] { return !rank->myPlace->text().empty(); }));
    // The wording around the rank is not fixed here, so just the digit is looked for.
    EXPECT_NE(rank->myPlace->text().find('1'), std::string::npos) << rank->myPlace->text();
}

class OutboxTest : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        // Remembered so that restart() can open a new engine on the same files.
        dataDir = Files::dataFolder();
        install();
    }
    // Sets the services before the writer is created, so its first frame already finds them. The
    // writer pointer is fetched anew on each call, since the old one dies with its engine.
    void install() {
        engine->services().database = db;
        engine->services().gamesService = games;
        scene->createObject("Online").addComponent<Leaderboard>();
        frames(1);
        writer = Leaderboard::Instance();
        ASSERT_NE(writer, nullptr);
    }
    void restart(FakeMode mode = FakeMode::Immediate) {
        EngineConfig config;
        config.dataDir = dataDir;
        // Replaced before the old engine ends: that engine still holds the previous fake, so its
        // last writes go there and this one records the new run alone.
        db = std::make_shared<FakeDatabase>();
        db->writeMode = mode;
        startEngine(config);
        install();
    }
    std::filesystem::path dataDir;
    std::vector<std::string> acknowledged() const {
        std::vector<std::string> out;
        for (const auto& w : db->acknowledged) out.push_back(w.path + "=" + w.value.dump());
        return out;
    }
    std::shared_ptr<FakeDatabase> db = std::make_shared<FakeDatabase>();
    std::shared_ptr<FakeGamesService> games = std::make_shared<FakeGamesService>();
    Leaderboard* writer = nullptr;
};

// A write refused for good never holds up the writes behind it: a score
// under a player id the server no longer takes goes to the player signed in
// now; anything else is dropped. Nothing is left in the outbox for later.
TEST_F(OutboxTest, AWriteRefusedForGoodIsMovedToThePlayerOrDroppedAndNeverBlocks) {
    struct Case {
        const char* what;
        bool signedIn;
        std::vector<std::string> expected;
    };
    // The moved score keeps its place in the queue: 5 goes out under p before the 2 that was
    // enqueued last. The feedback entry is no score and is dropped in both cases.
    const Case cases[] = {
        {"signed in: the score moves to the player", true, {"/p/s_a=5", "/p/s_b=2"}},
        {"signed out: the score is dropped", false, {"/p/s_b=2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        games->id = "p";
        games->signedIn = c.signedIn;
        // Has to follow restart(), which makes a new fake without refusals.
        db->refusedOwners = {"old", "feedback"};
        writer->enqueue({"old", "s_a"}, 5);
        writer->enqueue({"feedback", "0b0c1f4e-2d3a-4e5f-8a9b-0c1d2e3f4a5b"}, "hi");
        writer->enqueue({"p", "s_b"}, 2);
        frames(5);
        EXPECT_EQ(acknowledged(), c.expected);
        EXPECT_EQ(writer->pending(), 0u);
    }
}

TEST_F(OutboxTest, WritesWaitingAtTheEndOfARunAreSentInOrderAtTheNextStart) {
    db->writeMode = FakeMode::Never;
    writer->enqueue({"p", "s_a"}, 5);
    writer->enqueue({"p", "name"}, "Mio");
    writer->enqueue({"p", "s_b"}, 3);
    writer->enqueue({"p", "s_b"}, 4);  // replaces the waiting 3
    run(1.0);
    // Four calls leave three entries, as a path waits once, with its latest value.
    EXPECT_EQ(writer->pending(), 3u);

    // The old database is still in Never mode, so the attempt at the end of the run fails too and
    // the entries stay in the file.
    restart();
    frames(2);
    std::vector<std::string> sent;
    for (const auto& w : db->acknowledged) sent.push_back(w.path + "=" + w.value.dump());
    EXPECT_EQ(sent, (std::vector<std::string>{"/p/s_a=5", "/p/name=\"Mio\"", "/p/s_b=4"}));
    EXPECT_EQ(writer->pending(), 0u);
}

TEST_F(OutboxTest, AtTheEndOfARunTheWaitingWritesGetALastChance) {
    db->writeMode = FakeMode::Never;
    writer->enqueue({"p", "s_a"}, 5);
    writer->enqueue({"p", "name"}, "Mio");
    run(0.5);
    // Keeps the old fake within reach, because restart() points db at a new one.
    const auto first = db;
    first->writeMode = FakeMode::Immediate;  // back, but the next try is a while off
    // The new database does not answer, so a write left over from the last run would stay visible
    // as pending instead of being sent off.
    restart(FakeMode::Never);
    std::vector<std::string> sent;
    for (const auto& w : first->acknowledged) sent.push_back(w.path + "=" + w.value.dump());
    EXPECT_EQ(sent, (std::vector<std::string>{"/p/s_a=5", "/p/name=\"Mio\""}));
    EXPECT_EQ(writer->pending(), 0u) << "nothing left for this start";
    EXPECT_TRUE(db->writes.empty());
}

TEST_F(OutboxTest, ABrokenOutboxIsKeptAsideAndTheWriterStartsEmpty) {
    // The writer goes first, so that it cannot save its own outbox over the planted file. From
    // here until the restart the writer pointer must not be used.
    scene->root(0).destroy();
    frames(1);
    const auto path = dataDir / Leaderboard::OUTBOX_FILENAME;
    // Cut off in the middle of an entry, so it cannot be parsed.
    ASSERT_TRUE(Files::writeTextAtomic(path, "{\"writes\": [ {\"path\": [\"p\"], "));
    restart();
    EXPECT_EQ(writer->pending(), 0u);
    EXPECT_TRUE(std::filesystem::exists(dataDir / (std::string(Leaderboard::OUTBOX_FILENAME) + ".broken")));

    // Entries that could never be stored are dropped; the good ones stay.
    scene->root(0).destroy();
    frames(1);
    // One of the five entries is good: s_a with 1. The others have a slash inside a path part, an
    // empty path, an array as value and no value at all.
    ASSERT_TRUE(Files::writeTextAtomic(
        path, R"({"writes":[{"path":["p","s_a"],"value":1},{"path":["p/x"],"value":2},{"path":[],"value":3},)"
              R"({"path":["p","s_b"],"value":[1]},{"path":["p","s_c"]}]})"));
    // With a database that answers, the good entry would be sent and could no longer be counted.
    restart(FakeMode::Never);
    EXPECT_EQ(writer->pending(), 1u);
}

// A replayed outbox sends only scores: a best of 238 stays 238 whatever text,
// sign or size a broken file holds, and each dropped write is logged.
TEST_F(OutboxTest, AReplayedOutboxSendsOnlyWholeScoresFromZeroTo2To31Minus1) {
    scene->root(0).destroy();
    frames(1);
    const auto path = dataDir / Leaderboard::OUTBOX_FILENAME;
    // Nine values, among them 2^63, 2^64-1 and 2^31. Squeezed into 32 bits, 2^64-1 would turn into
    // -1 and 2^63 into 0, so the range has to be checked before any narrowing.
    const char* bad[] = {"-1",
                         "9223372036854775808",
                         "18446744073709551615",
                         "\"999\"",
                         "1.5",
                         "2147483648",
                         "true",
                         "null",
                         "{\"v\":1}"};
    std::string writes;
    for (const char* value : bad) {
        writes += std::string(R"({"path":["p","s_a"],"value":)") + value + "},";
    }
    // The name with the number 7 is the tenth dropped write, as a name must be text. Both ends of
    // the score range, 0 and 2147483647, are kept.
    writes += R"({"path":["p","name"],"value":7},{"path":["p","s_b"],"value":2147483647},)"
              R"({"path":["p","s_c"],"value":0},{"path":["p","name"],"value":"Mio"})";
    ASSERT_TRUE(Files::writeTextAtomic(path, "{\"writes\":[" + writes + "]}"));
    EngineConfig config;
    config.dataDir = dataDir;
    db = std::make_shared<FakeDatabase>();
    // The steps of restart() are written out here because the 238 must be stored before the writer
    // starts, and the log capture must be open before install() replays the file.
    db->put("p/s_a", 238);
    startEngine(config);
    LogCapture log;
    install();
    frames(3);
    std::vector<std::string> sent;
    for (const auto& w : db->acknowledged) sent.push_back(w.path + "=" + w.value.dump());
    EXPECT_EQ(sent, (std::vector<std::string>{"/p/s_b=2147483647", "/p/s_c=0", "/p/name=\"Mio\""}));
    EXPECT_EQ(db->store.tree()["p"]["s_a"], 238);
    EXPECT_NE(log.errors().find("dropped 10 write(s)"), std::string::npos) << log.errors();
}

}  // namespace
}  // namespace sc::test
