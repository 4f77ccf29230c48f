// shelfcats-server over real HTTP on 127.0.0.1, on each store: the order of
// the leaderboard, who may write what, tokens, create-only feedback, bounded
// and malformed requests (refused with a clear status, changing nothing),
// rate limits, and two servers on one database.

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <tuple>

#include "leaderboard_server.h"
#include "support/scratch_store.h"
#include "write_rules.h"

namespace {

using Json = nlohmann::ordered_json;

// A status of -1 means no HTTP answer came at all. The body is a discarded JSON value if the
// answer was not JSON.
struct Answer {
    int status = 0;
    Json body;
};

// What a sign-in gives back. The id is the player's key in the tree, and the token proves the
// right to write under it.
struct Player {
    std::string id;
    std::string token;
};

// Each test runs once per store named by the parameter, with a scratch store and a server of its
// own. Tests write through HTTP with call or put, and look at the result either through HTTP or,
// with tree, in the store itself.
class ServerTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        // A skip leaves server_ null, which is why TearDown tests the pointer.
        if (GetParam() == "postgres" && sc::test::postgresUrl().empty()) {
            GTEST_SKIP() << "SHELFCATS_TEST_POSTGRES is not set";
        }
        scratch_ = sc::test::ScratchStore::make(GetParam(), 2);
        server_ = startServer(options());
    }
    void TearDown() override {
        if (server_) server_->stop();
    }

    // Each call builds fresh options aimed at the same scratch store. A server started later from
    // them therefore sees the data of the earlier one, which the restart and two-server tests rely
    // on.
    scserver::Options options() {
        scserver::Options o;
        if (scratch_.schema) {
            o.postgresUrl = scratch_.schema->url();
        } else {
            o.dataDir = scratch_.dir->path().string();
        }
        // Port 0 lets the system choose a free port, so servers can run side by side. The real
        // number comes from port() after the start.
        o.port = 0;
        o.threads = 8;
        o.dbConnections = 4;
        o.signInRate = 0;  // the tests sign in often
        // The server reads the fixture's clock through this pointer, so it must be stopped before
        // the fixture goes away.
        o.clock = [this] { return now_.load(); };
        return o;
    }

    std::unique_ptr<scserver::LeaderboardServer> startServer(scserver::Options o) {
        auto s = std::make_unique<scserver::LeaderboardServer>(std::move(o));
        s->start();
        return s;
    }

    // The tree as the store holds it, read beside the server.
    Json tree() {
        // Opens the store anew for each look, so the result is what was really stored and not
        // something the server holds in memory.
        auto store = scserver_store();
        return store->get("");
    }
    std::unique_ptr<treestore::Store> scserver_store() {
        if (scratch_.schema) return treestore::Store::openPostgres(scratch_.schema->url(), 1);
        // The file name has to match the one the server uses inside dataDir, or the test would
        // look at a different database.
        return treestore::Store::openSqlite((scratch_.dir->path() / "leaderboard.db").string(), 1);
    }

    // Sends one request on a new connection. Port 0 stands for the fixture's own server; tests
    // with a second server pass its port.
    Answer call(const std::string& method, const std::string& target, const std::string& body = "",
                const std::string& token = "", int port = 0) {
        httplib::Client c("127.0.0.1", port ? port : server_->port());
        httplib::Headers h;
        // An empty token sends no Authorization header at all, which is how the "no token" case is
        // made.
        if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
        // Any method other than PUT and POST is sent as a GET.
        httplib::Result r = method == "PUT"    ? c.Put(target, h, body, "application/json")
                            : method == "POST" ? c.Post(target, h, body, "application/json")
                                               : c.Get(target, h);
        if (!r) return {-1, {}};
        // The false turns off parse exceptions, so a body that is not JSON reaches the test as a
        // discarded value next to its status.
        return {r->status, Json::parse(r->body, nullptr, false)};
    }

    // A refused sign-in fails the test here, but the helper still returns, with empty strings for
    // missing fields. The failures that follow then stem from this one.
    Player signIn() {
        Answer a = call("POST", "/v1/signin", "{}");
        EXPECT_EQ(a.status, 200);
        return {a.body.value("playerId", ""), a.body.value("token", "")};
    }
    // The value is dumped to JSON, so a string travels with its quotes and an empty string as two
    // quote characters.
    int put(const Player& p, const std::string& path, const Json& v) {
        return call("PUT", "/v1/db/" + path, v.dump(), p.token).status;
    }
    // Returns the list as the server orders it, lowest first, each entry as "name:score". A player
    // without a score on the song shows "-", as in "Eve:-".
    std::vector<std::string> top(const std::string& song, int n) {
        Answer a = call("GET", "/v1/query?orderBy=" + song + "&limitToLast=" + std::to_string(n));
        EXPECT_EQ(a.status, 200);
        std::vector<std::string> names;
        for (auto& c : a.body["children"]) {
            names.push_back(c["value"].value("name", "?") + ":" +
                            (c["value"].contains(song) ? c["value"][song].dump() : "-"));
        }
        return names;
    }

    sc::test::ScratchStore scratch_;
    std::unique_ptr<scserver::LeaderboardServer> server_;
    // Unix time in seconds. It is atomic because server threads read it while a test moves it
    // forward.
    std::atomic<std::int64_t> now_{1'800'000'000};
};

TEST_P(ServerTest, TheLeaderboardInOrderThroughHttp) {
    // Ann and Cy tie at 30 so that the order by id is tested, and Di's 0 must be told apart from
    // having no score.
    const std::pair<const char*, int> players[] = {{"Ann", 30}, {"Bo", 50}, {"Cy", 30}, {"Di", 0}};
    std::map<std::string, Player> by;
    for (const auto& [name, score] : players) {
        Player p = signIn();
        ASSERT_EQ(put(p, p.id + "/s_happy_family", score), 200);
        ASSERT_EQ(put(p, p.id + "/name", name), 200);
        by[name] = p;
    }
    Player quiet = signIn();
    // Eve has an entry but no value to sort by, and such entries come before every number, even 0.
    ASSERT_EQ(put(quiet, quiet.id + "/name", "Eve"), 200);  // no score on the song
    ASSERT_EQ(put(quiet, "feedback/0b0c1f4e-2d3a-4e5f-8a9b-0c1d2e3f4a5b", "hi"), 200);

    // Ties: the later player id comes later (so higher in the reversed list).
    const bool annFirst = by["Ann"].id < by["Cy"].id;
    // Player ids come from the server, so the order of the tied pair is worked out from them and
    // not fixed in advance.
    std::vector<std::string> expected = {"Eve:-", "Di:0", annFirst ? "Ann:30" : "Cy:30",
                                         annFirst ? "Cy:30" : "Ann:30", "Bo:50"};
    EXPECT_EQ(top("s_happy_family", 100), expected);  // and no feedback listed
    // limitToLast keeps the high end of the list and leaves the order as it was: of five entries,
    // the last two remain.
    EXPECT_EQ(top("s_happy_family", 2), (std::vector<std::string>{expected[3], expected[4]}));

    Answer r = call("GET", "/v1/rank?orderBy=s_happy_family&key=" + by["Di"].id);
    EXPECT_EQ(r.status, 200);
    // Three players stand after Di in ascending order, so Di's position is 3 + 1 = 4. The total of
    // 4 leaves out Eve, who has no score.
    EXPECT_EQ(r.body["position"], 4);
    EXPECT_EQ(r.body["after"], 3);
    EXPECT_EQ(r.body["of"], 4);
    r = call("GET", "/v1/rank?orderBy=s_happy_family&key=" + quiet.id);
    // Without a score there is no position, but the four players with one still count as coming
    // after Eve.
    EXPECT_TRUE(r.body["position"].is_null());
    EXPECT_EQ(r.body["after"], 4);

    // A player's own entry reads back; feedback is neither read nor counted.
    EXPECT_EQ(call("GET", "/v1/db/" + by["Bo"].id).body, (Json{{"name", "Bo"}, {"s_happy_family", 50}}));
    EXPECT_EQ(call("GET", "/v1/db/feedback").status, 403);
    EXPECT_EQ(call("GET", "/v1/query/feedback?orderBy=x&limitToLast=5").status, 403);
    EXPECT_EQ(call("GET", "/v1/rank/feedback?key=0b0c1f4e-2d3a-4e5f-8a9b-0c1d2e3f4a5b").status, 403);
}

TEST_P(ServerTest, WritesNeedTheirOwnValidToken) {
    Player a = signIn();
    Player b = signIn();
    ASSERT_EQ(put(a, a.id + "/s_a", 5), 200);
    // A snapshot from the store, compared again after the refused writes to show that none of them
    // left a trace.
    const Json before = tree();

    struct Case {
        const char* what;
        std::string token;
        std::string path;
        int status;
    };
    // A valid token used on another player's path gives 403; a missing or unknown token gives 401.
    // The unknown ones include one of 64 characters and one far shorter.
    const Case cases[] = {
        {"another player's score", a.token, b.id + "/s_a", 403},
        {"another player's name", a.token, b.id + "/name", 403},
        {"no token", "", a.id + "/s_a", 401},
        {"a wrong token", std::string(64, 'a'), a.id + "/s_a", 401},
        {"a token of another length", "x", a.id + "/s_a", 401},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The body 7 is a good score, so the refusal can only be about who is writing.
        Answer ans = call("PUT", "/v1/db/" + c.path, "7", c.token);
        EXPECT_EQ(ans.status, c.status);
        EXPECT_FALSE(ans.body.value("error", "").empty());
    }
    EXPECT_EQ(tree(), before);

    // A year and a day later the token has expired.
    now_ += 366LL * 24 * 3600;
    // Moving now_ by 366 days ages the token without waiting. It is the same token that wrote the
    // 5 above.
    Answer late = call("PUT", "/v1/db/" + a.id + "/s_a", "9", a.token);
    EXPECT_EQ(late.status, 401);
    // The message must say that the token expired, which sets this 401 apart from the one for an
    // unknown token.
    EXPECT_NE(late.body.value("error", "").find("expired"), std::string::npos);
    EXPECT_EQ(tree(), before);
    // Reads need no token.
    EXPECT_EQ(call("GET", "/v1/query?orderBy=s_a&limitToLast=10").status, 200);
}

TEST_P(ServerTest, FeedbackIsCreatedOnceAndNeverOverwritten) {
    Player p = signIn();
    const std::string path = "feedback/7f1c2d3e-4a5b-4c6d-9e8f-0a1b2c3d4e5f";
    EXPECT_EQ(put(p, path, "first"), 200);
    Player other = signIn();
    // A taken id answers 409 to another player, and on the next line to the first writer as well.
    EXPECT_EQ(put(other, path, "second"), 409);
    EXPECT_EQ(put(p, path, "again"), 409);
    EXPECT_EQ(put(p, "feedback/0b0c1f4e-2d3a-4e5f-8a9b-0c1d2e3f4a5b", ""), 200);  // an empty message is kept
    // An ordered_json comparison depends on the order of keys. The store returns them sorted, so
    // 0b0c comes first although 7f1c was written first.
    EXPECT_EQ(tree()["feedback"], (Json{{"0b0c1f4e-2d3a-4e5f-8a9b-0c1d2e3f4a5b", ""},
                                        {"7f1c2d3e-4a5b-4c6d-9e8f-0a1b2c3d4e5f", "first"}}));
}

TEST_P(ServerTest, BadWritesAreRefusedAndChangeNothing) {
    Player p = signIn();
    ASSERT_EQ(put(p, p.id + "/s_a", 5), 200);
    ASSERT_EQ(put(p, p.id + "/name", "Mia"), 200);
    // Holds the score 5 and the name Mia, so a bad write that overwrites or removes either one
    // shows up below.
    const Json before = tree();
    // Three bytes a character, so a limit of 32 counted in bytes would wrongly refuse this name.
    std::string korean32;
    for (int i = 0; i < 32; ++i) korean32 += "\xEA\xB0\x80";  // 32 characters, 96 bytes

    struct Case {
        const char* what;
        std::string path;
        std::string body;
        int status;
    };
    const std::string me = p.id;
    // Where a rule has a limit, some rows sit just past it: 33 characters, 2001 characters, and
    // 2147483648, which is 2^31. The 20000-character body also breaks the name's length limit, and
    // its 413 shows that size is judged first. Bad values and malformed paths give 400, while
    // well-formed paths that nobody may write, such as coins or the root, give 403.
    const Case cases[] = {
        {"a name of 33 characters", me + "/name", Json(std::string(33, 'n')).dump(), 400},
        {"an empty name", me + "/name", "\"\"", 400},
        {"a name with a control character", me + "/name", Json("a\tb").dump(), 400},
        {"a name that is a number", me + "/name", "12", 400},
        {"a negative score", me + "/s_a", "-1", 400},
        {"a fractional score", me + "/s_a", "2.5", 400},
        {"a score as text", me + "/s_a", "\"12\"", 400},
        {"a score past 32 bits", me + "/s_a", "2147483648", 400},
        {"a score as a map", me + "/s_a", "{\"x\":1}", 400},
        {"a body that is not JSON", me + "/s_a", "{", 400},
        {"a body over 16 KiB", me + "/name", Json(std::string(20000, 'x')).dump(), 413},
        {"a path with ..", me + "/../feedback", "1", 400},
        {"a path with a control character", me + "/s_%01", "1", 400},
        {"an empty segment", me + "//s_a", "1", 400},
        {"a path over 256 bytes", me + "/" + std::string(300, 's'), "1", 414},
        {"a song id of the wrong form", me + "/S_A", "1", 403},
        {"another field", me + "/coins", "1", 403},
        {"the whole player", me, "{\"s_a\": 1}", 403},
        {"below a score", me + "/s_a/x", "1", 403},
        {"the root", "", "{}", 403},
        {"feedback under no uuid", "feedback/hello", "\"x\"", 400},
        {"feedback under an upper-case uuid", "feedback/0B0C1F4E-2D3A-4E5F-8A9B-0C1D2E3F4A5B", "\"x\"", 400},
        {"feedback of 2001 characters", "feedback/0b0c1f4e-2d3a-4e5f-8a9b-0c1d2e3f4a5b",
         Json(std::string(2001, 'f')).dump(), 400},
        {"feedback that is not text", "feedback/0b0c1f4e-2d3a-4e5f-8a9b-0c1d2e3f4a5b", "5", 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The token is valid and most paths lie under the player's own id, so the status comes
        // from the rule named in the row.
        Answer a = call("PUT", "/v1/db/" + c.path, c.body, p.token);
        EXPECT_EQ(a.status, c.status);
        EXPECT_FALSE(a.body.value("error", "").empty()) << a.body.dump();
    }
    EXPECT_EQ(tree(), before);

    // The edges that are fine.
    EXPECT_EQ(put(p, me + "/name", korean32), 200);
    // 2147483647 is 2^31 - 1, the largest score that fits, one below the refused row above.
    EXPECT_EQ(put(p, me + "/s_a", 2147483647), 200);
    EXPECT_EQ(put(p, me + "/s_a", 0), 200);
    // Exactly 2000 characters pass. This id was used in refused rows, so it also shows that a
    // refusal does not use up a feedback id.
    EXPECT_EQ(put(p, "feedback/0b0c1f4e-2d3a-4e5f-8a9b-0c1d2e3f4a5b", std::string(2000, 'f')), 200);
}

TEST_P(ServerTest, TooManyRequestsAreSlowedDown) {
    // The new limits need a new server. The old one is stopped first, and the new one opens the
    // same store.
    server_->stop();
    auto o = options();
    o.tokenRate = 0.001;  // next to nothing refills during the test
    // A token may make three writes at once, and the fourth finds the budget empty.
    o.tokenBurst = 3;
    server_ = startServer(o);
    Player p = signIn();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(put(p, p.id + "/s_a", i), 200);
    }
    EXPECT_EQ(put(p, p.id + "/s_a", 9), 429);
    // The loop wrote 0, 1 and 2, so 2 is the last accepted score. The refused 9 must not be
    // stored.
    EXPECT_EQ(tree()[p.id]["s_a"], 2);
    Player q = signIn();  // another token has its own budget
    EXPECT_EQ(put(q, q.id + "/s_a", 1), 200);

    server_->stop();
    // Fresh options drop the token limits, so only the address limit is at work below.
    o = options();
    o.addressRate = 0.001;
    o.addressBurst = 4;
    server_ = startServer(o);
    int refused = 0;
    for (int i = 0; i < 6; ++i) {
        // Adds 1 for each 429. No token is sent, and all six requests come from one address and
        // share its budget.
        refused += call("GET", "/v1/health").status == 429;
    }
    // Six requests against a burst of 4 leave 6 - 4 = 2 refused.
    EXPECT_EQ(refused, 2);
}

// The top lists a server answers from memory change with every write through
// it that changes them: each answer equals that of a server that keeps none.
TEST_P(ServerTest, TopListsFromMemoryFollowEveryWriteThroughTheServer) {
    scserver::Options plain = options();
    plain.topCacheMs = 0;
    // Runs on the same store with its top lists kept for 0 ms, so its answers serve as the
    // reference.
    auto truth = startServer(plain);
    Player a = signIn(), b = signIn(), c = signIn(), d = signIn();
    for (auto [p, name, score] : {std::tuple{&a, "Ann", 10}, {&b, "Bo", 20}, {&c, "Cy", 30}}) {
        ASSERT_EQ(put(*p, p->id + "/name", name), 200);
        ASSERT_EQ(put(*p, p->id + "/s_x", score), 200);
    }
    auto same = [&](const char* when) {
        SCOPED_TRACE(when);
        // The limits cover lists shorter than the number of scored players and one longer than it,
        // because the same write can change one list and leave another alone.
        for (int limit : {2, 3, 10}) {
            const std::string q = "/v1/query?orderBy=s_x&limitToLast=" + std::to_string(limit);
            EXPECT_EQ(call("GET", q).body, call("GET", q, "", "", truth->port()).body) << limit;
        }
    };
    struct Step {
        const char* what;
        Player* who;
        std::string path;  // under the player's id, or from the root
        Json value;
    };
    // The order matters, as each step builds on the scores left by the one before. Before the tie,
    // the top two are Di 25 and Cy 30, so Ann's 25 equals the lowest and the ids decide. Cy's drop
    // to 1 then pushes Cy out of the lists of 2 and 3, which makes the later rename one of an
    // unlisted player there, though not in the list of 10.
    const Step steps[] = {
        {"a score below the lowest listed", &d, "s_x", 5},
        {"a score that enters", &d, "s_x", 25},
        {"a tie with the lowest listed", &a, "s_x", 25},
        {"a listed player renamed", &c, "name", "Cyd"},
        {"a listed player's score lowered", &c, "s_x", 1},
        {"a listed player's other song", &b, "s_y", 7},
        {"an unlisted player's name", &c, "name", "Cy"},
        {"feedback", &d, "/feedback/3c2b1a0f-1e2d-4c3b-8a9f-0e1d2c3b4a59", "more songs"},
    };
    // Asking for each list before the first write gives the server a chance to hold it in memory,
    // so the steps test lists already kept.
    same("before");
    for (const Step& st : steps) {
        // A leading slash marks a path from the root and is cut off; other paths get the player's
        // id in front.
        const std::string path = st.path[0] == '/' ? st.path.substr(1) : st.who->id + "/" + st.path;
        ASSERT_EQ(put(*st.who, path, st.value), 200) << st.what;
        same(st.what);
    }
}

TEST_P(ServerTest, TwoServersOnOneDatabaseSeeEachOthersWrites) {
    // Built from the same options, so it shares the scratch store but gets its own port.
    auto second = startServer(options());
    Player a = signIn();
    Answer b = call("POST", "/v1/signin", "{}", "", second->port());
    Player pb{b.body["playerId"], b.body["token"]};
    ASSERT_EQ(put(a, a.id + "/s_a", 10), 200);
    ASSERT_EQ(call("PUT", "/v1/db/" + pb.id + "/s_a", "20", pb.token, second->port()).status, 200);
    // A token made by one server works on the other.
    ASSERT_EQ(call("PUT", "/v1/db/" + a.id + "/name", "\"A\"", a.token, second->port()).status, 200);
    // Both servers are asked the same question, so each must show the write that went through the
    // other.
    for (int port : {server_->port(), second->port()}) {
        Answer q = call("GET", "/v1/query?orderBy=s_a&limitToLast=10", "", "", port);
        // Stops the test if the count is wrong, before the entries are read by index.
        ASSERT_EQ(q.body["children"].size(), 2u);
        // Scores ascend, so the 10 comes before the 20.
        EXPECT_EQ(q.body["children"][0]["key"], a.id);
        EXPECT_EQ(q.body["children"][0]["value"]["name"], "A");
        EXPECT_EQ(q.body["children"][1]["key"], pb.id);
    }
    // TearDown knows only server_, so the second server is stopped here.
    second->stop();
}

// The strings are the ones SetUp and ScratchStore::make receive. They also become the test names'
// suffix, where GoogleTest allows only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Stores, ServerTest, ::testing::Values("sqlite", "postgres"),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

TEST(WriteRules, TextsAreCountedInCharacters) {
    EXPECT_EQ(scserver::utf8Length("abc"), 3);
    // Two characters of three bytes each: six bytes, length 2. The emoji on the next line is four
    // bytes and counts as 1.
    EXPECT_EQ(scserver::utf8Length("\xEA\xB0\x80\xEA\xB0\x80"), 2);
    EXPECT_EQ(scserver::utf8Length("\xF0\x9F\x98\xBA"), 1);
    // Text that is not valid UTF-8 has no length. It gives -1, which callers must check before
    // comparing with a limit.
    EXPECT_EQ(scserver::utf8Length("\xC0\xAF"), -1);      // overlong '/'
    EXPECT_EQ(scserver::utf8Length("\xED\xA0\x80"), -1);  // a surrogate
    EXPECT_EQ(scserver::utf8Length("\xEA\xB0"), -1);      // cut short
    // NEL is the code point 0x85 written as the two bytes C2 85. The check has to look at decoded
    // characters, since 85 is also an ordinary continuation byte.
    EXPECT_FALSE(scserver::printable("a\xC2\x85"));       // C1 control (NEL)
    EXPECT_TRUE(scserver::printable("Mia \xEA\xB0\x80"));
}

}  // namespace
