// The game's client for shelfcats-server: sign-in once per device with the
// token kept readable by the user only, writes as the signed-in player, the
// ranking read back, a server that is not there, and whole game processes
// (headless bot plays) that write their new bests and see each other.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "leaderboard_server.h"
#include "platform/files.h"
#include "services/remote_services.h"
#include "support/scratch_store.h"

namespace sc {
namespace {

template <class T>
T wait(const Completion<T>& c) {
    for (int i = 0; i < 20000 && !c.ready(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(c.ready());
    return c.get();
}

class ClientTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (GetParam() == "postgres" && test::postgresUrl().empty()) {
            GTEST_SKIP() << "SHELFCATS_TEST_POSTGRES is not set";
        }
        scratch_ = test::ScratchStore::make(GetParam(), 1);
        scserver::Options o;
        if (scratch_.schema)
            o.postgresUrl = scratch_.schema->url();
        else
            o.dataDir = scratch_.dir->path().string();
        o.port = 0;
        o.threads = 8;
        o.dbConnections = 4;
        o.signInRate = 0;
        o.clock = [this] { return now_.load(); };
        server_ = std::make_unique<scserver::LeaderboardServer>(o);
        url_ = "http://127.0.0.1:" + std::to_string(server_->start());
    }
    void TearDown() override {
        if (server_) server_->stop();
    }

    test::ScratchDir home_;
    test::ScratchStore scratch_;
    std::unique_ptr<scserver::LeaderboardServer> server_;
    std::string url_;
    std::atomic<std::int64_t> now_{1'800'000'000};
};

TEST_P(ClientTest, SignsInOnceAndWritesAsThePlayer) {
    const auto folder = home_.path() / "device1";
    std::string id;
    {
        auto s = services::makeServerServices(url_, folder);
        EXPECT_FALSE(s.gamesService->isSignedIn());
        ASSERT_TRUE(wait(s.gamesService->signIn()));
        id = s.gamesService->playerId();
        EXPECT_EQ(id.rfind("u_", 0), 0u) << id;
        ASSERT_TRUE(s.gamesService->setPlayerName("A name much longer than the thirty-two the server takes"));

        ASSERT_TRUE(wait(s.database->setValue({id, "s_happy_family"}, 120)).isOk());
        ASSERT_TRUE(wait(s.database->setValue({id, "name"}, s.gamesService->playerName())).isOk());
        Status foreign = wait(s.database->setValue({"u_000000000000000000000000", "s_happy_family"}, 5));
        EXPECT_FALSE(foreign.isOk());
        EXPECT_NE(foreign.message().find("403"), std::string::npos) << foreign.message();
    }
    // The token is kept for the user alone.
    struct stat st {};
    ASSERT_EQ(::stat((folder / services::SERVER_ACCOUNT_FILE).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600);

    // A later start signs in from the saved account, even with the server gone.
    server_->stop();
    auto again = services::makeServerServices(url_, folder);
    ASSERT_TRUE(wait(again.gamesService->signIn()));
    EXPECT_EQ(again.gamesService->playerId(), id);
    Status offline = wait(again.database->setValue({id, "s_happy_family"}, 130));
    EXPECT_FALSE(offline.isOk());
    EXPECT_NE(offline.message().find("cannot be reached"), std::string::npos) << offline.message();
}

TEST_P(ClientTest, TwoDevicesSeeEachOtherInTheRanking) {
    auto a = services::makeServerServices(url_, home_.path() / "a");
    auto b = services::makeServerServices(url_, home_.path() / "b");
    ASSERT_TRUE(wait(a.gamesService->signIn()));
    ASSERT_TRUE(wait(b.gamesService->signIn()));
    ASSERT_NE(a.gamesService->playerId(), b.gamesService->playerId());
    ASSERT_TRUE(wait(a.database->setValue({a.gamesService->playerId(), "s_x"}, 10)).isOk());
    ASSERT_TRUE(wait(a.database->setValue({a.gamesService->playerId(), "name"}, "Ann")).isOk());
    ASSERT_TRUE(wait(b.database->setValue({b.gamesService->playerId(), "s_x"}, 20)).isOk());
    ASSERT_TRUE(wait(b.database->setValue({b.gamesService->playerId(), "name"}, "Bo")).isOk());
    for (auto* s : {&a, &b}) {
        auto r = wait(s->database->read({}, {"s_x", 100}));
        ASSERT_TRUE(r.isOk()) << r.error();
        const auto& children = r.value().children();
        ASSERT_EQ(children.size(), 2u);
        EXPECT_EQ(children[0].value()["name"], "Ann");
        EXPECT_EQ(children[1].value()["name"], "Bo");
        auto after = wait(s->database->countAfter({}, {"s_x", 0}, a.gamesService->playerId()));
        ASSERT_TRUE(after.isOk());
        EXPECT_EQ(after.value(), 1);  // Ann ranks second
    }
}

TEST_P(ClientTest, AnExpiredTokenLeadsToANewAccount) {
    const auto folder = home_.path() / "device";
    auto s = services::makeServerServices(url_, folder);
    ASSERT_TRUE(wait(s.gamesService->signIn()));
    const std::string first = s.gamesService->playerId();
    now_ += 400LL * 24 * 3600;
    Status refused = wait(s.database->setValue({first, "s_x"}, 1));
    EXPECT_FALSE(refused.isOk());
    EXPECT_NE(refused.message().find("401"), std::string::npos) << refused.message();
    EXPECT_FALSE(std::filesystem::exists(folder / services::SERVER_ACCOUNT_FILE));

    auto next = services::makeServerServices(url_, folder);
    ASSERT_TRUE(wait(next.gamesService->signIn()));
    EXPECT_NE(next.gamesService->playerId(), first);
    EXPECT_TRUE(wait(next.database->setValue({next.gamesService->playerId(), "s_x"}, 1)).isOk());
}

INSTANTIATE_TEST_SUITE_P(Stores, ClientTest, ::testing::Values("sqlite", "postgres"),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

// Whole game processes: a headless bot play with --server writes the new
// best and the name; a second device's play lands beside it.
TEST(GameAgainstServer, NewBestsOfTwoGamesReachTheSharedRanking) {
    test::ScratchDir home;
    scserver::Options o;
    o.dataDir = (home.path() / "server").string();
    o.port = 0;
    o.threads = 8;
    scserver::LeaderboardServer server(o);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.start());

    std::vector<std::pair<std::string, int>> played;  // player id, score
    for (const char* device : {"one", "two"}) {
        const auto folder = home.path() / device;
        const std::string cmd = std::string(SHELFCATS_BIN) + " --headless --autoplay " +
                                (std::string(device) == "one" ? "perfect" : "random:0.5") +
                                " --loops 1 --song s_happy_family --json --data-dir " + folder.string() +
                                " --server " + url + " 2>/dev/null";
        FILE* p = ::popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string out;
        char buf[4096];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ASSERT_EQ(::pclose(p), 0) << out;
        Json result = Json::parse(out.substr(out.rfind("{\"song\"")), nullptr, false);
        ASSERT_TRUE(result.is_object()) << out;
        auto account = Files::readText(folder / services::SERVER_ACCOUNT_FILE, Files::SETTINGS_FILE);
        ASSERT_TRUE(account.isOk());
        played.emplace_back(Json::parse(account.value())["playerId"].get<std::string>(),
                            result["score"].get<int>());
    }
    // Read as the ranking panel does, from a third device.
    auto viewer = services::makeServerServices(url, home.path() / "viewer");
    auto r = wait(viewer.database->read({}, {"s_happy_family", 100}));
    ASSERT_TRUE(r.isOk()) << r.error();
    std::map<std::string, Json> listed;
    for (const auto& c : r.value().children()) {
        listed[c.key()] = c.value();
    }
    int device = 0;
    for (const auto& [id, score] : played) {
        SCOPED_TRACE(id);
        EXPECT_EQ(listed[id]["s_happy_family"], score);
        // The name follows the score; a process that ends first keeps it in
        // its outbox for the next start. Either way it is not lost.
        if (!listed[id].contains("name")) {
            auto outbox = Files::readText(
                home.path() / (device == 0 ? "one" : "two") / "leaderboard_outbox.json", Files::RECORD_FILE);
            ASSERT_TRUE(outbox.isOk());
            EXPECT_NE(outbox.value().find("\"name\""), std::string::npos) << outbox.value();
        }
        ++device;
    }
    server.stop();
}

}  // namespace
}  // namespace sc
