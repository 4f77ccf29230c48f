// Load test of shelfcats-server: N players seeded on one song (a name and a
// score each), then many concurrent clients send a mix of score writes,
// top-100 reads and own-rank reads over HTTP/1.1 keep-alive connections.
// Prints throughput and p50/p99/max latency per kind.
//
//   bench_server [--store sqlite|postgres] [--postgres URL] [--players N]
//                [--clients C] [--seconds S] [--max-requests R]
//                [--rate R] [--warmup W] [--quiet-lock FILE]
//
// Without --rate every client sends its next request as soon as the last
// one is answered (the most the machine does; latency is then mostly the
// queue of 64 clients). With --rate R the clients together offer R requests
// per second on a fixed schedule, and a latency counts from the moment a
// request was due, so a server that falls behind shows it. Requests sent in
// the first W seconds (connections opening, caches filling) are not counted.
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
#include "leaderboard_server.h"
#include "support/scratch_store.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* SONG = "s_happy_family";

std::string seededId(std::uint64_t i) { return bench::seededId("u", i); }

using bench::longTailScore;

enum Kind { WRITE, TOP, RANK, KINDS };
const char* const KIND_NAMES[] = {"score write", "top-100 read", "own rank"};

struct Samples {
    bench::Latencies ms[KINDS];
    long errors[KINDS] = {};
};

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
    for (int i = 1; i + 1 < argc; i += 2) {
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
    std::vector<std::vector<std::pair<std::string, std::string>>> accounts(static_cast<std::size_t>(clients));
    {
        httplib::Client c("127.0.0.1", port);
        for (auto& list : accounts) {
            for (int a = 0; a < ACCOUNTS; ++a) {
                auto r = c.Post("/v1/signin", "{}", "application/json");
                if (!r || r->status != 200) {
                    std::fprintf(stderr, "bench_server: sign-in failed\n");
                    return 1;
                }
                auto j = nlohmann::json::parse(r->body);
                list.emplace_back(j["playerId"], j["token"]);
            }
        }
    }

    if (lockFd >= 0) {
        flock(lockFd, LOCK_UN);
        if (!takeLock(lockFd, LOCK_EX)) {
            std::fprintf(stderr, "bench_server: gave up waiting 15 minutes for %s\n", lockFile.c_str());
            return 2;
        }
        std::printf("holding %s exclusively for the timed run\n", lockFile.c_str());
    }
    std::atomic<long> sent{0};
    const auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::vector<Samples> samples(static_cast<std::size_t>(clients));
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    for (int ci = 0; ci < clients; ++ci) {
        threads.emplace_back([&, ci] {
            httplib::Client c("127.0.0.1", port);
            c.set_keep_alive(true);
            c.set_tcp_nodelay(true);
            std::mt19937_64 rng(static_cast<unsigned>(ci) * 7919 + 3);
            Samples& s = samples[static_cast<std::size_t>(ci)];
            auto& mine = accounts[static_cast<std::size_t>(ci)];
            // Each client's own schedule, the clients spread over one interval.
            const auto interval = std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(rate > 0 ? clients / rate : 0));
            auto due = start + interval * ci / clients;
            while (Clock::now() < deadline && sent.fetch_add(1) < maxRequests) {
                const auto roll = rng() % 100;
                const Kind kind = roll < 50 ? WRITE : roll < 75 ? TOP : RANK;
                auto t = Clock::now();
                if (rate > 0) {
                    std::this_thread::sleep_until(due);
                    t = due;
                    due += interval;
                }
                auto send = [&]() -> httplib::Result {
                    if (kind == WRITE) {
                        auto& [id, token] = mine[rng() % mine.size()];
                        return c.Put("/v1/db/" + id + "/" + SONG, {{"Authorization", "Bearer " + token}},
                                     std::to_string(longTailScore(rng)), "application/json");
                    }
                    if (kind == TOP) {
                        return c.Get(std::string("/v1/query?orderBy=") + SONG + "&limitToLast=100");
                    }
                    return c.Get(std::string("/v1/rank?orderBy=") + SONG +
                                 "&key=" + seededId(rng() % players));
                };
                httplib::Result r = send();
                double ms = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
                if (std::chrono::duration<double>(t - start).count() < warmup) {
                    continue;
                }
                if (!r || r->status != 200) {
                    ++s.errors[kind];
                } else {
                    s.ms[kind].add(ms);
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const double counted = std::max(1e-9, elapsed - std::min(warmup, elapsed));
    server.stop();
    if (lockFd >= 0) {
        ::close(lockFd);  // the figures are taken; the rest is printing
    }

    std::printf("%d clients, %.1f s, 50%% writes / 25%% top-100 / 25%% own rank", clients, elapsed);
    if (rate > 0) {
        std::printf(", %.0f requests per second offered", rate);
    }
    if (warmup > 0) {
        std::printf(", the first %.1f s not counted", warmup);
    }
    std::printf("\n");
    std::printf("%-14s %9s %10s %9s %9s %9s %7s\n", "kind", "requests", "per second", "p50 ms", "p99 ms",
                "max ms", "errors");
    for (int k = 0; k < KINDS; ++k) {
        bench::Latencies all;
        long errors = 0;
        for (auto& s : samples) {
            all.add(s.ms[k]);
            errors += s.errors[k];
        }
        const std::size_t n = all.count();
        std::printf("%-14s %9zu %10.0f %9.2f %9.2f %9.2f %7ld\n", KIND_NAMES[k], n,
                    static_cast<double>(n) / counted, all.percentile(0.5), all.percentile(0.99),
                    all.percentile(1.0), errors);
    }
    return 0;
}
