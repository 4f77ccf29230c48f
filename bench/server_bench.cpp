// Load test of shelfcats-server: N players seeded on one song (a name and a
// score each), then many concurrent clients send a mix of score writes,
// top-100 reads and own-rank reads over HTTP/1.1 keep-alive connections.
// Prints throughput and p50/p99/max latency per kind.
//
//   bench_server [--store sqlite|postgres] [--postgres URL] [--players N]
//                [--clients C] [--seconds S] [--max-requests R]
//                [--rate R] [--warmup W] [--quiet-lock FILE]
//   bench_server --vs-pgbench [--rounds K] ...   (PostgreSQL only)
//
// Without --rate every client sends its next request as soon as the last
// one is answered (the most the machine does; latency is then mostly the
// queue of 64 clients). With --rate R the clients together offer R requests
// per second on a fixed schedule, and a latency counts from the moment a
// request was due, so a server that falls behind shows it. Requests sent in
// the first W seconds (connections opening, caches filling) are not counted.
//
// --vs-pgbench sets score writes through HTTP against PostgreSQL's own
// one-statement upsert (pgbench, same clients, same server and data, see
// pgbench_reference.h): K rounds of S seconds each, the two interleaved,
// and prints both writes per second, the ratio per round and the medians.
//
// With --quiet-lock, the seeding holds FILE shared (like a build) and the
// timed run holds it exclusively (waiting at most 15 minutes for it), so
// the figures are taken on a machine nobody else is loading.
//
// Traffic goes to 127.0.0.1 only; the run is bounded by both S (at most
// 120) and R and stops by itself. PostgreSQL runs in a schema of its own
// (the URL defaults to SHELFCATS_TEST_POSTGRES), dropped at the end.

#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_figures.h"
#include "http_load.h"
#include "leaderboard_server.h"
#include "pgbench_reference.h"
#include "support/scratch_store.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* SONG = "s_happy_family";

std::string seededId(std::uint64_t i) { return bench::seededId("u", i); }

using bench::longTailScore;

// Takes the lock file shared or exclusively, in the queue with the other
// waiters, giving up after 15 minutes (the alarm interrupts the wait).
bool takeLock(int fd, int how) {
    struct sigaction quiet {};
    quiet.sa_handler = [](int) {};
    sigaction(SIGALRM, &quiet, nullptr);  // no SA_RESTART: flock returns EINTR
    alarm(15 * 60);
    const bool taken = flock(fd, how) == 0;
    alarm(0);
    return taken;
}

}  // namespace

int main(int argc, char** argv) {
    std::string storeKind = "sqlite";
    std::string url = sc::test::postgresUrl();
    std::uint64_t players = 1000000;
    int clients = 32;
    double seconds = 20;
    long maxRequests = 2000000;
    std::string lockFile;
    double rate = 0;
    double warmup = 0;
    bool vsPgbench = false;
    int rounds = 3;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--vs-pgbench")) {
            vsPgbench = true;
            continue;
        }
        if (i + 1 >= argc) break;
        if (!std::strcmp(argv[i], "--store"))
            storeKind = argv[i + 1];
        else if (!std::strcmp(argv[i], "--postgres"))
            url = argv[i + 1];
        else if (!std::strcmp(argv[i], "--players"))
            players = std::stoull(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--clients"))
            clients = std::stoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::min(120.0, std::stod(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--max-requests"))
            maxRequests = std::stol(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--warmup"))
            warmup = std::stod(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--rate"))
            rate = std::stod(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--quiet-lock"))
            lockFile = argv[i + 1];
        else if (!std::strcmp(argv[i], "--rounds"))
            rounds = std::max(1, std::stoi(argv[i + 1]));
        ++i;
    }
    if (vsPgbench) {
        storeKind = "postgres";
    }
    int lockFd = -1;
    if (!lockFile.empty()) {
        lockFd = ::open(lockFile.c_str(), O_RDONLY | O_CREAT, 0644);
        if (lockFd < 0 || !takeLock(lockFd, LOCK_SH)) {
            std::fprintf(stderr, "bench_server: cannot take %s\n", lockFile.c_str());
            return 2;
        }
    }
    if (storeKind == "postgres" && url.empty()) {
        std::fprintf(stderr, "bench_server: --postgres URL (or SHELFCATS_TEST_POSTGRES) is needed\n");
        return 2;
    }
    if (storeKind == "postgres") {
        setenv("SHELFCATS_TEST_POSTGRES", url.c_str(), 1);
    }
    auto scratch = sc::test::ScratchStore::make(storeKind, 8);

    // Seed straight into the store, in batches from several threads.
    auto t0 = Clock::now();
    {
        const int seeders = storeKind == "postgres" ? 8 : 1;
        std::atomic<std::uint64_t> next{0};
        std::vector<std::thread> threads;
        for (int s = 0; s < seeders; ++s) {
            threads.emplace_back([&, s] {
                std::mt19937_64 rng(static_cast<unsigned>(s) + 1);
                constexpr std::uint64_t BATCH = 5000;
                std::vector<std::pair<std::string, treestore::Value>> batch;
                for (;;) {
                    std::uint64_t from = next.fetch_add(BATCH);
                    if (from >= players) break;
                    batch.clear();
                    for (std::uint64_t j = from; j < std::min(players, from + BATCH); ++j) {
                        batch.emplace_back(seededId(j),
                                           treestore::Value{{"name", "player " + std::to_string(j)},
                                                            {SONG, longTailScore(rng)}});
                    }
                    scratch.store->setMany(batch);
                }
            });
        }
        for (auto& t : threads) t.join();
    }
    if (storeKind == "postgres") {
        // As autovacuum leaves a settled table: statistics, and a visibility
        // map that lets the counts of a rank read the index alone. The
        // seeding's WAL is written out before the timed run, not during it.
        scratch.store->withConnection([](treestore::Connection& c) {
            c.run("VACUUM ANALYZE", {});
            c.run("CHECKPOINT", {});
        });
    }
    double seedS = std::chrono::duration<double>(Clock::now() - t0).count();
    std::printf("store %s: seeded %llu players on %s in %.1f s\n", storeKind.c_str(),
                static_cast<unsigned long long>(players), SONG, seedS);

    scserver::Options o;
    if (scratch.schema) {
        o.postgresUrl = scratch.schema->url();
    } else {
        o.dataDir = scratch.dir->path().string();
        // The seeding store used the same file name as the server's.
        std::filesystem::rename(scratch.dir->path() / "tree.db", scratch.dir->path() / "leaderboard.db");
        std::error_code ec;
        std::filesystem::rename(scratch.dir->path() / "tree.db-wal",
                                scratch.dir->path() / "leaderboard.db-wal", ec);
        std::filesystem::remove(scratch.dir->path() / "tree.db-shm", ec);
    }
    scratch.store.reset();
    o.port = 0;
    o.threads = clients + 8;
    o.dbConnections = std::min(clients, 48);
    o.addressRate = o.tokenRate = o.signInRate = 0;  // a load test from one address
    scserver::LeaderboardServer server(o);
    const int port = server.start();

    // Each client writes as a few accounts of its own, as the write rules ask.
    constexpr int ACCOUNTS = 16;
    const auto accounts = bench::signInAccounts(port, clients, ACCOUNTS);
    if (vsPgbench) {
        bench::makeReferenceTable(*scratch.reopen(1), SONG, clients * ACCOUNTS);
    }

    if (lockFd >= 0) {
        flock(lockFd, LOCK_UN);
        if (!takeLock(lockFd, LOCK_EX)) {
            std::fprintf(stderr, "bench_server: gave up waiting 15 minutes for %s\n", lockFile.c_str());
            return 2;
        }
        std::printf("holding %s exclusively for the timed run\n", lockFile.c_str());
    }
    bench::Load load;
    load.ports = {port};
    load.clients = clients;
    load.seconds = seconds;
    load.maxRequests = maxRequests;
    load.rate = rate;
    load.warmup = warmup;
    load.song = SONG;
    load.players = players;
    load.seededId = seededId;
    if (vsPgbench) {
        load.mix = {100, 0};
        std::printf(
            "score writes only, %d clients, %d rounds of %.0f s each: through HTTP, then pgbench's upsert\n",
            clients, rounds, seconds);
        std::printf("%-6s %14s %10s %14s %10s %8s\n", "round", "HTTP writes/s", "unanswered", "pgbench tps",
                    "failed", "ratio");
        std::vector<double> ours, theirs, ratios;
        long unanswered = 0;
        for (int r = 1; r <= rounds; ++r) {
            const bench::Result http = bench::runLoad(load, accounts);
            const bench::Samples all = http.total();
            const bench::PgbenchRun ref =
                bench::runPgbench(scratch.schema->url(), clients, seconds, clients * ACCOUNTS,
                                  std::filesystem::temp_directory_path());
            if (!ref.ok) {
                std::fprintf(stderr, "bench_server: pgbench failed (is %s there?)\n", bench::PGBENCH);
                return 1;
            }
            ours.push_back(http.perSecond(bench::WRITE));
            theirs.push_back(ref.perSecond);
            ratios.push_back(ours.back() / ref.perSecond);
            unanswered += all.unanswered[bench::WRITE];
            std::printf("%-6d %14.0f %10ld %14.0f %10ld %7.2fx\n", r, ours.back(),
                        all.unanswered[bench::WRITE], ref.perSecond, ref.failed, ratios.back());
        }
        auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        std::printf("%-6s %14.0f %10ld %14.0f %10s %7.2fx  (median ratio of the paired rounds)\n", "median",
                    median(ours), unanswered, median(theirs), "", median(ratios));
        server.stop();
        return 0;
    }
    const bench::Result result = bench::runLoad(load, accounts);
    server.stop();
    if (lockFd >= 0) {
        ::close(lockFd);  // the figures are taken; the rest is printing
    }
    std::printf("%d clients, %.1f s, %d%% writes / %d%% top-100 / %d%% own rank", clients, seconds,
                load.mix.writes, load.mix.tops, 100 - load.mix.writes - load.mix.tops);
    if (rate > 0) {
        std::printf(", %.0f requests per second offered", rate);
    }
    if (warmup > 0) {
        std::printf(", the first %.1f s not counted", warmup);
    }
    std::printf("\n");
    bench::printTable(result);
    return 0;
}
