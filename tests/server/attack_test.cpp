// shelfcats-server as an attacker and a broken network meet it, on loopback:
// slow and idle connections, connection floods from one address, oversized
// and malformed requests however they are framed, text that is not UTF-8 or
// hides itself, and a database that stops answering. Each case ends with
// the server still answering and the tree as it was.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "leaderboard_server.h"
#include "support/scratch_store.h"

namespace {

using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

// A plain TCP client for bytes no HTTP library would send.
class RawSocket {
public:
    explicit RawSocket(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~RawSocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;
    RawSocket(RawSocket&& o) noexcept : fd_(o.fd_), connected_(o.connected_) { o.fd_ = -1; }

    bool connected() const { return connected_; }
    // False once the server has stopped taking bytes (it answered and closed).
    bool send(const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }
    // What arrives within `ms` (until the server closes or a whole answer with
    // its body is in).
    std::string receive(int ms) {
        std::string got;
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < until) {
            pollfd p{fd_, POLLIN, 0};
            const int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
            if (::poll(&p, 1, std::max(left, 1)) <= 0) break;
            char buf[4096];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) {
                closedByPeer_ = true;
                break;
            }
            got.append(buf, static_cast<std::size_t>(n));
            if (wholeAnswer(got)) break;
        }
        return got;
    }
    // Whether the server closes this connection within `ms`.
    bool closedWithin(int ms) {
        receive(ms);
        return closedByPeer_;
    }
    static int status(const std::string& answer) {
        return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : -1;
    }

private:
    static bool wholeAnswer(const std::string& s) {
        const std::size_t end = s.find("\r\n\r\n");
        if (end == std::string::npos) return false;
        const std::size_t cl = s.find("Content-Length: ");
        if (cl == std::string::npos || cl > end) return true;
        return s.size() >= end + 4 + std::stoul(s.substr(cl + 16));
    }
    int fd_ = -1;
    bool connected_ = false;
    bool closedByPeer_ = false;
};

// A TCP relay to the database that can stop passing bytes, as a database
// that hangs (stopped, swapping, cut off by the network) looks to its client.
class StallingRelay {
public:
    StallingRelay(const std::string& host, int port) : targetPort_(port) {
        (void)host;
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listen_, 64);
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    ~StallingRelay() {
        stopping_ = true;
        ::shutdown(listen_, SHUT_RDWR);
        ::close(listen_);
        acceptor_.join();
        std::lock_guard lock(mutex_);
        for (auto& t : pumps_) t.join();
        for (int fd : fds_) ::close(fd);
    }
    int port() const { return port_; }
    void stall(bool on) { stalled_ = on; }

private:
    void acceptLoop() {
        for (;;) {
            const int client = ::accept(listen_, nullptr, nullptr);
            if (client < 0 || stopping_) {
                if (client >= 0) ::close(client);
                return;
            }
            const int server = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<std::uint16_t>(targetPort_));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                ::close(client);
                ::close(server);
                continue;
            }
            std::lock_guard lock(mutex_);
            fds_.push_back(client);
            fds_.push_back(server);
            pumps_.emplace_back([this, client, server] { pump(client, server); });
            pumps_.emplace_back([this, client, server] { pump(server, client); });
        }
    }
    void pump(int from, int to) {
        char buf[16384];
        while (!stopping_) {
            if (stalled_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            pollfd p{from, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            if (stalled_) continue;  // bytes read while stalled would slip through
            const ssize_t n = ::recv(from, buf, sizeof buf, 0);
            if (n <= 0 || ::send(to, buf, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) {
                ::shutdown(to, SHUT_RDWR);
                return;
            }
        }
    }
    int targetPort_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> stalled_{false};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::thread> pumps_;
    std::vector<int> fds_;
};

// The URL with its host and port replaced by 127.0.0.1:port.
std::string throughPort(const std::string& url, int port, int* oldPort) {
    const std::size_t at = url.find('@');
    const std::size_t hostStart = at == std::string::npos ? url.find("//") + 2 : at + 1;
    const std::size_t hostEnd = url.find('/', hostStart);
    const std::string hostPort = url.substr(hostStart, hostEnd - hostStart);
    const std::size_t colon = hostPort.rfind(':');
    *oldPort = colon == std::string::npos ? 5432 : std::stoi(hostPort.substr(colon + 1));
    return url.substr(0, hostStart) + "127.0.0.1:" + std::to_string(port) + url.substr(hostEnd);
}

class AttackTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (GetParam() == "postgres" && sc::test::postgresUrl().empty()) {
            GTEST_SKIP() << "SHELFCATS_TEST_POSTGRES is not set";
        }
        scratch_ = sc::test::ScratchStore::make(GetParam(), 1);
    }
    void TearDown() override {
        if (server_) server_->stop();
    }

    scserver::Options options() {
        scserver::Options o;
        if (scratch_.schema) {
            o.postgresUrl = scratch_.schema->url();
        } else {
            o.dataDir = scratch_.dir->path().string();
        }
        o.port = 0;
        o.threads = 2;  // few, so that a connection holding one would show at once
        o.dbConnections = 2;
        o.signInRate = 0;
        o.http.idleTimeoutMs = 400;
        o.http.headerTimeoutMs = 400;
        o.http.bodyTimeoutMs = 400;
        return o;
    }
    void start(scserver::Options o) {
        server_ = std::make_unique<scserver::LeaderboardServer>(std::move(o));
        server_->start();
    }
    int port() const { return server_->port(); }

    Json tree() {
        auto store = scratch_.schema ? treestore::Store::openPostgres(scratch_.schema->url(), 1)
                                     : treestore::Store::openSqlite(
                                           (scratch_.dir->path() / "leaderboard.db").string(), 1);
        return store->get("");
    }

    struct Answer {
        int status = -1;
        Json body;
    };
    Answer call(const std::string& method, const std::string& target, const std::string& body = "",
                const std::string& token = "") {
        httplib::Client c("127.0.0.1", port());
        c.set_read_timeout(4, 0);  // a stalled server shows as -1
        httplib::Headers h;
        if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
        httplib::Result r = method == "PUT"    ? c.Put(target, h, body, "application/json")
                            : method == "POST" ? c.Post(target, h, body, "application/json")
                                               : c.Get(target, h);
        if (!r) return {};
        return {r->status, Json::parse(r->body, nullptr, false)};
    }
    std::pair<std::string, std::string> signIn() {
        Answer a = call("POST", "/v1/signin", "{}");
        EXPECT_EQ(a.status, 200);
        return {a.body.value("playerId", ""), a.body.value("token", "")};
    }
    bool healthy() { return call("GET", "/v1/health").status == 200; }

    sc::test::ScratchStore scratch_;
    std::unique_ptr<scserver::LeaderboardServer> server_;
};

// The old server gave each connection a thread for its life: two threads
// and two slow clients were enough to answer nobody.
TEST_P(AttackTest, SlowAndIdleConnectionsHoldNoThread) {
    start(options());
    std::vector<RawSocket> slow, idle;
    for (int i = 0; i < 60; ++i) {
        slow.emplace_back(port());
        ASSERT_TRUE(slow.back().send("GET /v1/health HTTP/1.1\r\nHost: x\r\nX-Slow: "));
    }
    for (int i = 0; i < 60; ++i) {
        idle.emplace_back(port());
        ASSERT_TRUE(idle.back().send("GET /v1/health HTTP/1.1\r\nHost: x\r\n\r\n"));
        ASSERT_EQ(RawSocket::status(idle.back().receive(2000)), 200);
    }
    EXPECT_TRUE(healthy());
    // Both kinds are let go once their deadline has passed.
    for (auto* group : {&slow, &idle}) {
        for (RawSocket& s : *group) {
            EXPECT_TRUE(s.closedWithin(3000));
        }
    }
    // A client that trickles a header byte by byte is cut off at the header
    // deadline however steadily it trickles.
    RawSocket trickle(port());
    const auto began = Clock::now();
    bool cut = false;
    for (char c : std::string("GET /v1/health HTTP/1.1\r\nHost: x\r\nX-Long: ") + std::string(200, 'y')) {
        if (!trickle.send(std::string(1, c)) || trickle.closedWithin(50)) {
            cut = true;
            break;
        }
    }
    EXPECT_TRUE(cut);
    EXPECT_LT(Clock::now() - began, std::chrono::seconds(5));
    EXPECT_TRUE(healthy());
}

TEST_P(AttackTest, OneAddressHoldsABoundedNumberOfConnections) {
    auto o = options();
    o.http.maxConnectionsPerAddress = 4;
    o.http.idleTimeoutMs = 5000;
    start(o);
    std::vector<RawSocket> held;
    for (int i = 0; i < 4; ++i) {
        held.emplace_back(port());
        ASSERT_TRUE(held.back().send("GET /v1/health HTTP/1.1\r\nHost: x\r\n\r\n"));
        ASSERT_EQ(RawSocket::status(held.back().receive(2000)), 200);
    }
    {
        RawSocket fifth(port());
        const std::string refused = fifth.receive(2000);
        EXPECT_EQ(RawSocket::status(refused), 429) << refused;
        EXPECT_NE(refused.find("too many connections"), std::string::npos) << refused;
    }
    held.pop_back();  // one goes: room for one more
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(healthy());
}

// Requests the HTTP layer refuses itself, before any handler sees them.
TEST_P(AttackTest, OversizedAndMalformedRequestsAreRefusedAtOnce) {
    start(options());
    const auto [id, token] = signIn();
    ASSERT_EQ(call("PUT", "/v1/db/" + id + "/s_a", "7", token).status, 200);
    const Json before = tree();
    const std::string put = "PUT /v1/db/" + id + "/name HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " +
                            token + "\r\nContent-Type: application/json\r\n";
    std::string manyFields, bigField;
    for (int i = 0; i < 2000; ++i)
        manyFields += "X-F" + std::to_string(i) + ": " + std::string(8, 'v') + "\r\n";
    std::string fields65;
    for (int i = 0; i < 65; ++i) fields65 += "X-F" + std::to_string(i) + ": v\r\n";
    std::string chunks;  // 20 KiB of a name, in 1 KiB chunks, never ended
    for (int i = 0; i < 20; ++i) chunks += "400\r\n" + std::string(1024, 'n') + "\r\n";

    struct Case {
        const char* what;
        std::string bytes;
        int status;
    };
    const Case cases[] = {
        {"a chunked body past 16 KiB", put + "Transfer-Encoding: chunked\r\n\r\n" + chunks, 413},
        {"one chunk of 512 MiB announced", put + "Transfer-Encoding: chunked\r\n\r\n20000000\r\nnnnn", 413},
        {"a Content-Length of 512 MiB", put + "Content-Length: 536870912\r\n\r\nnnnn", 413},
        {"2000 header fields", put + manyFields + "\r\n", 431},
        {"65 header fields", "GET /v1/health HTTP/1.1\r\n" + fields65 + "\r\n", 431},
        {"one header field of 9 KiB",
         "GET /v1/health HTTP/1.1\r\nX-Big: " + std::string(9216, 'b') + "\r\n\r\n", 431},
        {"a bad chunk size", put + "Transfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n", 400},
        {"both a length and chunks",
         put + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n3\r\n\"a\"\r\n0\r\n\r\n", 400},
        {"not HTTP at all", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11) + "\r\n\r\n",
         400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawSocket s(port());
        s.send(c.bytes);  // the server may refuse before it has taken everything
        const std::string answer = s.receive(3000);
        EXPECT_EQ(RawSocket::status(answer), c.status) << answer.substr(0, 200);
        EXPECT_NE(answer.find("{\"error\":"), std::string::npos) << answer.substr(0, 200);
        EXPECT_TRUE(s.closedWithin(3000));
    }
    EXPECT_EQ(tree(), before);
    // The edges that are fine: 64 fields, a chunked body within the bound.
    std::string fields64;
    for (int i = 0; i < 60; ++i) fields64 += "X-F" + std::to_string(i) + ": v\r\n";  // and 4 below
    RawSocket edge(port());
    edge.send(put + fields64 + "Transfer-Encoding: chunked\r\n\r\n5\r\n\"Mia\"\r\n0\r\n\r\n");
    EXPECT_EQ(RawSocket::status(edge.receive(3000)), 200);
    EXPECT_EQ(tree(), (Json{{id, {{"name", "Mia"}, {"s_a", 7}}}}));
    EXPECT_TRUE(healthy());
}

// Text is checked where it comes in: the same 400 on both stores, never a
// store failure, and an answer that is JSON even when it quotes the bytes.
TEST_P(AttackTest, TextThatIsNotUtf8OrHidesItselfIsRefused) {
    start(options());
    const auto [id, token] = signIn();
    ASSERT_EQ(call("PUT", "/v1/db/" + id + "/name", "\"Mia\"", token).status, 200);
    ASSERT_EQ(call("PUT", "/v1/db/" + id + "/s_a", "5", token).status, 200);
    const Json before = tree();
    const std::string fb = "feedback/0b0c1f4e-2d3a-4e5f-8a9b-0c1d2e3f4a5b";
    struct Case {
        const char* what;
        std::string method;
        std::string target;
        std::string body;
    };
    const Case cases[] = {
        {"a read of a path that is not UTF-8", "GET", "/v1/db/" + id + "%FF", ""},
        {"a read of an overlong '/'", "GET", "/v1/db/" + id + "/%C0%AF", ""},
        {"a query of a path that is not UTF-8", "GET", "/v1/query/%ED%A0%80?orderBy=s_a&limitToLast=5", ""},
        {"a query ordered by a key that is not UTF-8", "GET", "/v1/query?orderBy=s_%FF&limitToLast=5", ""},
        {"a rank by a key that is not UTF-8", "GET", "/v1/rank?orderBy=s_a&key=%E2%82", ""},
        {"a rank ordered by a key that is not UTF-8", "GET", "/v1/rank?orderBy=%80&key=" + id, ""},
        {"a write to a path that is not UTF-8", "PUT", "/v1/db/" + id + "/s_%FF", "1"},
        {"a name that is not UTF-8", "PUT", "/v1/db/" + id + "/name", "\"M\xFF\""},
        {"feedback that is not UTF-8", "PUT", "/v1/db/" + fb, "\"\xC3\""},
        {"feedback with U+0000", "PUT", "/v1/db/" + fb, "\"before\\u0000after\""},
        {"a name that turns the text around", "PUT", "/v1/db/" + id + "/name", "\"\\u202Etxt.exe\""},
        {"a name with a direction isolate", "PUT", "/v1/db/" + id + "/name", "\"Mia\\u2066x\""},
        {"a name of zero-width spaces", "PUT", "/v1/db/" + id + "/name", "\"\\u200B\\u200B\""},
        {"a name of spaces", "PUT", "/v1/db/" + id + "/name", "\"   \""},
        {"a name of Hangul fillers", "PUT", "/v1/db/" + id + "/name", "\"\\u3164\\u3164\""},
        {"a name with a line separator", "PUT", "/v1/db/" + id + "/name", "\"a\\u2028b\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Answer a = call(c.method, c.target, c.body, token);
        EXPECT_EQ(a.status, 400);
        EXPECT_TRUE(a.body.is_object() && a.body.contains("error")) << a.body.dump();
    }
    EXPECT_EQ(tree(), before);
    EXPECT_EQ(
        call("PUT", "/v1/db/" + id + "/name", "\"\\uD83D\\uDC31\\u200D\\uD83D\\uDC64 Mia\"", token).status,
        200);  // a joined emoji is a name
}

// A database that stops answering costs each request a bounded wait and a
// 503; once it answers again the server serves by itself.
TEST_P(AttackTest, AStalledDatabaseIsAnswered503AndServesAgainByItself) {
    auto o = options();
    std::unique_ptr<StallingRelay> relay;
    sqlite3* holder = nullptr;
    if (scratch_.schema) {
        int pgPort = 0;
        const std::string direct = throughPort(scratch_.schema->url(), 1, &pgPort);
        relay = std::make_unique<StallingRelay>("127.0.0.1", pgPort);
        o.postgresUrl = throughPort(scratch_.schema->url(), relay->port(), &pgPort);
        (void)direct;
    }
    start(o);
    const auto [id, token] = signIn();
    ASSERT_EQ(call("PUT", "/v1/db/" + id + "/s_a", "1", token).status, 200);

    // Stall: PostgreSQL's bytes stop; SQLite's file is held by another writer.
    if (relay) {
        relay->stall(true);
    } else {
        ASSERT_EQ(sqlite3_open((scratch_.dir->path() / "leaderboard.db").c_str(), &holder), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    std::vector<std::thread> clients;
    std::mutex mutex;
    std::vector<int> statuses;
    for (int i = 0; i < 6; ++i) {
        clients.emplace_back([&, i] {
            Answer a = i % 2 ? call("PUT", "/v1/db/" + id + "/s_a", std::to_string(10 + i), token)
                             : call("GET", "/v1/query?orderBy=s_a&limitToLast=10");
            std::lock_guard lock(mutex);
            statuses.push_back(a.status);
        });
    }
    for (auto& t : clients) t.join();
    for (int s : statuses) {
        // SQLite readers do not wait for a writer: a read may still be served.
        EXPECT_TRUE(s == 503 || (!relay && s == 200)) << s;
    }
    EXPECT_TRUE(healthy());

    if (relay) {
        relay->stall(false);
    } else {
        sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(holder);
    }
    int status = 0;
    for (int attempt = 0; attempt < 20 && status != 200; ++attempt) {
        status = call("PUT", "/v1/db/" + id + "/s_a", "42", token).status;
        if (status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_EQ(status, 200);
    EXPECT_EQ(tree()[id]["s_a"], 42);
}

INSTANTIATE_TEST_SUITE_P(Stores, AttackTest, ::testing::Values("sqlite", "postgres"),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

}  // namespace
