// shelfcats-server: the shared leaderboard.
//
//   shelfcats-server --data DIR [--port P]        on an SQLite file in DIR
//   shelfcats-server --postgres URL [--port P]    on PostgreSQL (libpq URL;
//       keep a password out of it: libpq also reads PGPASSWORD and ~/.pgpass)
//
// An option out of its range is one line and exit code 2.

#include <spdlog/spdlog.h>
#include <CLI/CLI.hpp>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <string>

#include "leaderboard_server.h"

namespace {
scserver::LeaderboardServer* g_server = nullptr;
extern "C" void onSignal(int) {
    if (g_server) {
        g_server->stop();
    }
}
}  // namespace

// A number that is a number: CLI11's ranges let NaN through (every
// comparison with it is false), and infinity is no rate.
const CLI::Validator FINITE(
    [](const std::string& text) {
        try {
            std::size_t used = 0;
            const double v = std::stod(text, &used);
            if (used == text.size() && std::isfinite(v)) return std::string();
        } catch (const std::exception&) {
        }
        return "Value " + text + " is not a finite number";
    },
    "FINITE");

int main(int argc, char** argv) {
    CLI::App app{"shelfcats-server: the shared leaderboard of Shelf Cats"};
    scserver::Options o;
    int tokenDays = 365;
    bool noLimits = false;
    app.add_option("--data", o.dataDir, "folder of the SQLite leaderboard file");
    app.add_option("--postgres", o.postgresUrl, "PostgreSQL connection URL (the store of record)");
    app.add_option("--host", o.host, "address to listen on")->capture_default_str();
    app.add_option("--port", o.port, "port to listen on, 1 to 65535")
        ->capture_default_str()
        ->check(CLI::Range(1, 65535));
    app.add_option("--threads", o.threads, "HTTP worker threads, 1 to 1024")
        ->capture_default_str()
        ->check(CLI::Range(1, 1024));
    app.add_option("--backlog", o.backlog, "connections the listening socket queues, 1 to 65535")
        ->capture_default_str()
        ->check(CLI::Range(1, 65535));
    app.add_option("--db-connections", o.dbConnections, "database connections, 1 to 1024")
        ->capture_default_str()
        ->check(CLI::Range(1, 1024));
    app.add_option(
           "--top-cache-ms", o.topCacheMs,
           "milliseconds a top-N read is answered from memory (0: never; writes here drop it), at most "
           "3600000")
        ->capture_default_str()
        ->check(CLI::Range(0, 3600000));
    app.add_option("--token-days", tokenDays, "days a sign-in token lasts, a whole number from 1 to 3650")
        ->capture_default_str()
        ->check(CLI::Range(1, 3650));
    app.add_option("--address-rate", o.addressRate,
                   "requests per second from one address (0: no limit), at most 1000000")
        ->capture_default_str()
        ->check(FINITE & CLI::Range(0.0, 1e6));
    app.add_option("--token-rate", o.tokenRate,
                   "writes per second with one token (0: no limit), at most 1000000")
        ->capture_default_str()
        ->check(FINITE & CLI::Range(0.0, 1e6));
    app.add_flag("--no-rate-limits", noLimits, "no rate limits (load tests on 127.0.0.1)");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) {
            return app.exit(e);  // --help
        }
        std::fprintf(stderr, "shelfcats-server: %s\n", e.what());
        return 2;
    }
    if (o.dataDir.empty() == o.postgresUrl.empty()) {
        std::fprintf(stderr, "shelfcats-server: give exactly one of --data DIR and --postgres URL\n");
        return 2;
    }
    if (o.host.empty()) {
        std::fprintf(stderr, "shelfcats-server: --host: an address to listen on is needed\n");
        return 2;
    }
    o.tokenLifetimeSeconds = std::int64_t{tokenDays} * 86400;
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
