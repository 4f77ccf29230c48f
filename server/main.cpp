// shelfcats-server: the shared leaderboard.
//
//   shelfcats-server --data DIR [--port P]        on an SQLite file in DIR
//   shelfcats-server --postgres URL [--port P]    on PostgreSQL (libpq URL;
//       keep a password out of it: libpq also reads PGPASSWORD and ~/.pgpass)

#include <spdlog/spdlog.h>
#include <CLI/CLI.hpp>
#include <csignal>

#include "leaderboard_server.h"

namespace {
scserver::LeaderboardServer* g_server = nullptr;
extern "C" void onSignal(int) {
    if (g_server) {
        g_server->stop();
    }
}
}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"shelfcats-server: the shared leaderboard of Shelf Cats"};
    scserver::Options o;
    double tokenDays = 365;
    bool noLimits = false;
    app.add_option("--data", o.dataDir, "folder of the SQLite leaderboard file");
    app.add_option("--postgres", o.postgresUrl, "PostgreSQL connection URL (the store of record)");
    app.add_option("--host", o.host, "address to listen on")->capture_default_str();
    app.add_option("--port", o.port, "port to listen on")->capture_default_str();
    app.add_option("--threads", o.threads, "HTTP worker threads")->capture_default_str();
    app.add_option("--db-connections", o.dbConnections, "database connections")->capture_default_str();
    app.add_option("--top-cache-ms", o.topCacheMs,
                   "milliseconds a top-N read is answered from memory (0: never; writes here drop it)")
        ->capture_default_str();
    app.add_option("--token-days", tokenDays, "days a sign-in token lasts")->capture_default_str();
    app.add_option("--address-rate", o.addressRate, "requests per second from one address (0: no limit)")
        ->capture_default_str();
    app.add_option("--token-rate", o.tokenRate, "writes per second with one token (0: no limit)")
        ->capture_default_str();
    app.add_flag("--no-rate-limits", noLimits, "no rate limits (load tests on 127.0.0.1)");
    CLI11_PARSE(app, argc, argv);
    if (o.dataDir.empty() == o.postgresUrl.empty()) {
        std::fprintf(stderr, "shelfcats-server: give exactly one of --data DIR and --postgres URL\n");
        return 2;
    }
    o.tokenLifetimeSeconds = static_cast<std::int64_t>(tokenDays * 86400);
    if (noLimits) {
        o.addressRate = o.tokenRate = o.signInRate = 0;
    }
    try {
        scserver::LeaderboardServer server(o);
        g_server = &server;
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        if (!server.run()) {
            spdlog::error("server: cannot listen on {}:{}", o.host, o.port);
            return 1;
        }
    } catch (const std::exception& e) {
        spdlog::error("server: {}", e.what());
        return 1;
    }
    return 0;
}
