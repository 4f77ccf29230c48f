#pragma once
// shelfcats-server: the leaderboard tree over HTTP/1.1 with JSON bodies.
//
//   POST /v1/signin   body {} or none       -> {"playerId", "token", "expiresAt", "expiresIn", "secret"}
//                     {"playerId", "secret"} -> the same player again: {"playerId", "token", ...}
//   POST /v1/renew    (Bearer token)        -> a fresh token for the same player (body {"secret": true}:
//                                              with a device secret too)
//   PUT  /v1/db/<path>      (Bearer token)  body: the value; -> {"ok": true}
//   GET  /v1/db/<path>                      -> the value under a player
//   GET  /v1/query/<path>?orderBy=C&limitToLast=N
//                                           -> {"children": [{"key", "value"}...]}, first to last
//   GET  /v1/rank/<path>?orderBy=C&key=K    -> {"after", "position", "of"}
//   GET  /v1/health                         -> {"ok": true}
//
// Writes follow write_rules.h; reads need no token; feedback is never read
// back. A top-N read of the root may be up to Options::topCacheMs old when
// another server on the same database took the write (top_cache.h). Bodies and paths are bounded; requests
// are rate-limited per address and writes per token. Errors answer {"error": "..."} with a status that says
// what kind of refusal it is (400 bad input, 401 no valid token, 403 not yours to write, 409 already there,
// 413/414 too large, 429 too fast).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "http_server.h"
#include "treestore/sql.h"

namespace treestore {
class Store;
}

namespace scserver {

class Accounts;
class RateLimiter;
class TopCache;

struct Options {
    std::string dataDir;      // SQLite: <dataDir>/leaderboard.db
    std::string postgresUrl;  // PostgreSQL instead, when given
    std::string host = "127.0.0.1";
    int port = 8080;     // 0: any free port
    int threads = 64;    // request handler threads (connections need none)
    int backlog = 1024;  // connections the listening socket queues
    // Deadlines and bounds of every connection (the body bound is the
    // server's own, 16 KiB).
    HttpLimits http;
    int dbConnections = 16;
    // Every database call is bounded, so a stalled database is answered 503
    // within two seconds instead of holding requests: at most half a second
    // waiting for a handler thread (http.maxQueueWaitMs), then half a second
    // for a connection and one second for a connect or a round trip.
    treestore::Deadlines database{.connectMs = 1000, .statementMs = 1000, .poolWaitMs = 500};
    std::int64_t tokenLifetimeSeconds = 365LL * 24 * 3600;
    // Requests per second (and burst) from one address; writes per second
    // (and burst) with one token; sign-ins per second (and burst) from one
    // address. 0 turns a limit off.
    double addressRate = 200, addressBurst = 400;
    double tokenRate = 5, tokenBurst = 30;
    double signInRate = 0.2, signInBurst = 10;
    // How long a top-N read of the root is answered from memory (0: never);
    // writes through this server that change it drop it at once.
    int topCacheMs = 1000;
    // Seconds since the epoch; tests move it to expire tokens.
    std::function<std::int64_t()> clock;
};

class LeaderboardServer {
public:
    // Opens the store (throws std::exception with the reason).
    explicit LeaderboardServer(Options options);
    ~LeaderboardServer();

    // Binds and serves on a thread of its own; returns the port.
    int start();
    // Binds and serves on this thread until stop(); false when it cannot bind.
    bool run();
    // Safe from a signal handler while run() serves.
    void stop();
    int port() const { return port_; }

private:
    void routes();
    // Whether the request carries a valid token within its player's write
    // budget (else the refusal is made); the player it names.
    bool authorized(const HttpRequest& req, HttpResponse& res, std::string& playerId);

    Options options_;
    std::unique_ptr<treestore::Store> store_;
    std::unique_ptr<Accounts> accounts_;
    std::unique_ptr<RateLimiter> addressLimit_;
    std::unique_ptr<RateLimiter> tokenLimit_;
    std::unique_ptr<RateLimiter> signInLimit_;
    std::unique_ptr<TopCache> topCache_;
    std::unique_ptr<HttpServer> http_;
    int port_ = 0;
};

}  // namespace scserver
