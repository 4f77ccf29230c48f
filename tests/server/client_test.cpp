// The game's client for shelfcats-server: sign-in once per device with the
// token kept readable by the user only, writes as the signed-in player, the
// ranking read back, a server that is not there, and whole game processes
// (headless bot plays) that write their new bests and see each other.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "leaderboard_server.h"
#include "platform/files.h"
#include "platform/refusal.h"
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
        server_ = std::make_unique<scserver::LeaderboardServer>(options());
        url_ = "http://127.0.0.1:" + std::to_string(server_->start());
    }
    scserver::Options options() {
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
        return o;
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

// A refused token is not the end of a player: the device signs in again with
// its secret, as the same player, and the write goes through.
TEST_P(ClientTest, ARefusedTokenSignsInAgainAsTheSamePlayer) {
    const auto folder = home_.path() / "device";
    auto s = services::makeServerServices(url_, folder);
    ASSERT_TRUE(wait(s.gamesService->signIn()));
    const std::string first = s.gamesService->playerId();
    now_ += 400LL * 24 * 3600;  // the token has long expired
    EXPECT_TRUE(wait(s.database->setValue({first, "s_x"}, 1)).isOk());
    EXPECT_EQ(s.gamesService->playerId(), first);

    auto next = services::makeServerServices(url_, folder);
    ASSERT_TRUE(wait(next.gamesService->signIn()));
    EXPECT_EQ(next.gamesService->playerId(), first);
    EXPECT_TRUE(wait(next.database->setValue({first, "s_x"}, 2)).isOk());
}

// When the server no longer knows the device at all, the device stays
// signed out and keeps its account aside: it never becomes a new player
// without a word, and the refused write is a refusal for good.
TEST_P(ClientTest, ADeviceTheServerForgotStaysSignedOutInsteadOfBecomingSomeoneNew) {
    const auto folder = home_.path() / "device";
    auto s = services::makeServerServices(url_, folder);
    ASSERT_TRUE(wait(s.gamesService->signIn()));
    const std::string first = s.gamesService->playerId();
    auto serverStore =
        scratch_.schema ? treestore::Store::openPostgres(scratch_.schema->url(), 1)
                        : treestore::Store::openSqlite((scratch_.dir->path() / "leaderboard.db").string(), 1);
    serverStore->withConnection([](treestore::Connection& c) { c.run("DELETE FROM server_device", {}); });
    now_ += 400LL * 24 * 3600;
    Status refused = wait(s.database->setValue({first, "s_x"}, 1));
    EXPECT_FALSE(refused.isOk());
    EXPECT_FALSE(s.gamesService->isSignedIn());
    EXPECT_FALSE(std::filesystem::exists(folder / services::SERVER_ACCOUNT_FILE));
    EXPECT_TRUE(std::filesystem::exists(folder / (std::string(services::SERVER_ACCOUNT_FILE) + ".refused")));
    EXPECT_FALSE(wait(s.gamesService->signIn())) << "not as a new player in the same run";
}

// A token past half of its life is renewed at the next start: the new one
// outlives the old, for the same player.
TEST_P(ClientTest, ATokenIsRenewedBeforeItExpires) {
    server_->stop();
    scserver::Options o = options();
    o.tokenLifetimeSeconds = 2;
    server_ = std::make_unique<scserver::LeaderboardServer>(o);
    url_ = "http://127.0.0.1:" + std::to_string(server_->start());
    const auto folder = home_.path() / "device";
    auto accountToken = [&] {
        return Json::parse(Files::readText(folder / services::SERVER_ACCOUNT_FILE, Files::SETTINGS_FILE)
                               .value())["token"]
            .get<std::string>();
    };
    std::string id, old;
    {
        auto s = services::makeServerServices(url_, folder);
        ASSERT_TRUE(wait(s.gamesService->signIn()));
        id = s.gamesService->playerId();
        old = accountToken();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // past half of 2 s on this device's clock
    now_ += 1;
    auto s = services::makeServerServices(url_, folder);
    ASSERT_TRUE(wait(s.gamesService->signIn()));
    EXPECT_EQ(s.gamesService->playerId(), id);
    const std::string renewed = accountToken();
    ASSERT_NE(renewed, old);
    now_ += 1;  // the old token has expired, the renewed one not yet
    httplib::Client c("127.0.0.1", server_->port());
    for (const auto& [token, status] : {std::pair{old, 401}, {renewed, 200}}) {
        auto r =
            c.Put("/v1/db/" + id + "/s_x", {{"Authorization", "Bearer " + token}}, "3", "application/json");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, status);
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, ClientTest, ::testing::Values("sqlite", "postgres"),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

// A server of the test's own that answers every write with a given status
// and body, as a proxy, a captive portal or a broken server might.
class ScriptedServer {
public:
    ScriptedServer() {
        http_.Post("/v1/signin", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"playerId":"u_1","token":"t","expiresAt":1,"expiresIn":100000,"secret":"s"})",
                            "application/json");
        });
        http_.Put(R"(/v1/db/.*)", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            res.status = status_;
            res.set_content(body_, "application/json");
        });
        port_ = http_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { http_.listen_after_bind(); });
        while (!http_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~ScriptedServer() {
        http_.stop();
        thread_.join();
    }
    void answer(int status, std::string body) {
        std::lock_guard lock(mutex_);
        status_ = status;
        body_ = std::move(body);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    httplib::Server http_;
    std::mutex mutex_;
    int status_ = 200;
    std::string body_;
    int port_ = 0;
    std::thread thread_;
};

// Only the server's own acknowledgement counts as written; a refusal that
// sending again cannot mend is told apart from a failure on the way.
TEST(ServerClient, OnlyTheServersAcknowledgementCountsAndRefusalsForGoodAreToldApart) {
    test::ScratchDir home;
    ScriptedServer server;
    auto s = services::makeServerServices(server.url(), home.path());
    ASSERT_TRUE(wait(s.gamesService->signIn()));
    struct Case {
        int status;
        const char* body;
        bool ok;
        bool permanent;
    };
    const Case cases[] = {
        {200, R"({"ok":true})", true, false},
        {200, "<html>Sign in to the hotel network</html>", false, false},
        {200, R"({"ok":false})", false, false},
        {200, "", false, false},
        {400, R"({"error":"bad"})", false, true},
        {403, R"({"error":"not yours"})", false, true},
        {404, "", false, true},
        {408, "", false, false},
        {429, R"({"error":"slow down"})", false, false},
        {500, "", false, false},
        {503, R"({"error":"the store failed"})", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        server.answer(c.status, c.body);
        Status st = wait(s.database->setValue({"u_1", "s_x"}, 5));
        EXPECT_EQ(st.isOk(), c.ok) << st.message();
        EXPECT_EQ(isRefusedForGood(st), c.permanent) << st.message();
    }
}

// A server that takes the connection and never answers does not hold the
// end of a run: what is queued is dropped and the request in flight is cut.
TEST(ServerClient, ClosingTheServicesDoesNotWaitForAServerThatNeverAnswers) {
    test::ScratchDir home;
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 64), 0);  // accepted by the kernel, never read
    socklen_t len = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    ASSERT_TRUE(Files::writeTextAtomic(
        home.path() / services::SERVER_ACCOUNT_FILE,
        Json{{"server", url}, {"playerId", "u_1"}, {"token", "t"}, {"secret", "s"}, {"renewAt", 4102444800}}
            .dump()));
    std::chrono::steady_clock::duration closing{};
    {
        auto s = services::makeServerServices(url, home.path());
        for (int i = 0; i < 7; ++i) {
            (void)s.database->setValue({"u_1", "s_x"}, i);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the first one is on its way
        const auto began = std::chrono::steady_clock::now();
        s = {};
        closing = std::chrono::steady_clock::now() - began;
    }
    ::close(listener);
    // Seven requests of five seconds each would be 35 s; a second is the bound.
    EXPECT_LT(closing, std::chrono::seconds(1));
}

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
