// Load test of shelfcats-server: N players seeded on one song (a name and a
// score each), then many concurrent clients send a mix of score writes,
// top-100 reads and own-rank reads over HTTP/1.1 keep-alive connections.
// Prints throughput and p50/p99/max latency per kind.
//
//   bench_server [--store sqlite|postgres] [--postgres URL] [--players N]
//                [--clients C] [--seconds S] [--max-requests R]
//                [--rate R] [--warmup W] [--quiet-lock FILE]
//                [--slowloris N] [--idle M] [--rounds K]
//
// With --slowloris and --idle the load runs in K pairs of rounds of S
// seconds each, alternately without and with N slow-loris sockets (a header
// that never ends, one byte a second, opened again whenever the server
// drops it) and M idle keep-alive connections (one answered request, then
// silence, opened again when dropped) held open beside it; every round also
// probes /v1/health 50 times a second. The figures are the medians of the
// rounds of each kind, side by side, with their ratio. The server's
// per-address connection cap is lifted for this, since every socket comes
// from 127.0.0.1 (raise `ulimit -n` first).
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

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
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

// Sockets that hold the server's attention for nothing: slow-loris headers
// and idle keep-alive connections, kept at their number until stopped.
class IdleCrowd {
public:
    IdleCrowd(int port, int slow, int idle) : port_(port), slow_(slow), idle_(idle) {}
    ~IdleCrowd() { stop(); }
    void start() {
        running_ = true;
        thread_ = std::thread([this] { loop(); });
    }
    void stop() {
        running_ = false;
        if (thread_.joinable()) thread_.join();
        for (auto& c : conns_) ::close(c.fd);
        conns_.clear();
    }
    long reopened() const { return reopened_; }
    std::size_t open() const { return open_; }

private:
    struct Conn {
        int fd;
        bool slow;
        bool answered;
    };
    int connect() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port_));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        return fd;
    }
    void add(bool slow) {
        const int fd = connect();
        if (fd < 0) return;
        conns_.push_back({fd, slow, false});
        const std::string first =
            slow ? "GET /v1/health HTTP/1.1\r\nHost: x\r\n" : "GET /v1/health HTTP/1.1\r\nHost: x\r\n\r\n";
        pendingFirst_.push_back(first);
    }
    void loop() {
        for (int i = 0; i < slow_; ++i) add(true);
        for (int i = 0; i < idle_; ++i) add(false);
        auto nextByte = Clock::now();
        while (running_) {
            // First bytes once connected (non-blocking connects).
            for (std::size_t i = 0; i < conns_.size() && i < pendingFirst_.size(); ++i) {
                if (!pendingFirst_[i].empty()) {
                    const ssize_t n =
                        ::send(conns_[i].fd, pendingFirst_[i].data(), pendingFirst_[i].size(), MSG_NOSIGNAL);
                    if (n > 0) pendingFirst_[i].erase(0, static_cast<std::size_t>(n));
                }
            }
            const bool trickle = Clock::now() >= nextByte;
            if (trickle) nextByte = Clock::now() + std::chrono::seconds(1);
            std::vector<pollfd> fds(conns_.size());
            for (std::size_t i = 0; i < conns_.size(); ++i) fds[i] = {conns_[i].fd, POLLIN, 0};
            ::poll(fds.data(), fds.size(), 50);
            std::size_t openNow = 0;
            for (std::size_t i = 0; i < conns_.size(); ++i) {
                Conn& c = conns_[i];
                bool dropped = false;
                if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                    char buf[4096];
                    const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
                    if (n == 0 || (n < 0 && errno != EAGAIN)) dropped = true;
                    if (n > 0) c.answered = true;
                }
                if (!dropped && c.slow && trickle && pendingFirst_[i].empty()) {
                    dropped = ::send(c.fd, "X", 1, MSG_NOSIGNAL) < 0 && errno != EAGAIN;
                }
                if (dropped) {
                    ::close(c.fd);
                    c.fd = connect();
                    c.answered = false;
                    pendingFirst_[i] = c.slow ? "GET /v1/health HTTP/1.1\r\nHost: x\r\nX-Slow: "
                                              : "GET /v1/health HTTP/1.1\r\nHost: x\r\n\r\n";
                    ++reopened_;
                } else {
                    ++openNow;
                }
            }
            open_ = openNow;
        }
    }
    int port_;
    int slow_;
    int idle_;
    std::atomic<bool> running_{false};
    std::atomic<long> reopened_{0};
    std::atomic<std::size_t> open_{0};
    std::vector<Conn> conns_;
    std::vector<std::string> pendingFirst_;
    std::thread thread_;
};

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
    int slowloris = 0;
    int idle = 0;
    int rounds = 1;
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
        else if (!std::strcmp(argv[i], "--slowloris"))
            slowloris = std::max(0, std::stoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--idle"))
            idle = std::max(0, std::stoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--rounds"))
            rounds = std::clamp(std::stoi(argv[i + 1]), 1, 10);
    }
    const bool paired = slowloris + idle > 0;
    if (paired) {
        rlimit lim{};
        getrlimit(RLIMIT_NOFILE, &lim);
        lim.rlim_cur = lim.rlim_max;
        setrlimit(RLIMIT_NOFILE, &lim);
        getrlimit(RLIMIT_NOFILE, &lim);
        if (lim.rlim_cur < static_cast<rlim_t>(2 * (slowloris + idle) + 1000)) {
            std::fprintf(stderr, "bench_server: %d sockets need ulimit -n of at least %d (it is %llu)\n",
                         slowloris + idle, 2 * (slowloris + idle) + 1000,
                         static_cast<unsigned long long>(lim.rlim_cur));
            return 2;
        }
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
    o.http.maxConnectionsPerAddress = 1000000;       // every socket comes from 127.0.0.1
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
    struct Round {
        double perSecond[KINDS] = {};
        double p50[KINDS] = {};
        double p99[KINDS] = {};
        long errors[KINDS] = {};
        double healthP99 = 0;
        long healthErrors = 0;
        double elapsed = 0;
    };
    auto runRound = [&](double roundSeconds) {
        std::atomic<long> sent{0};
        const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(roundSeconds));
        std::vector<Samples> samples(static_cast<std::size_t>(clients));
        std::vector<std::thread> threads;
        const auto start = Clock::now();
        bench::Latencies health;
        long healthErrors = 0;
        std::thread prober([&] {
            httplib::Client c("127.0.0.1", port);
            c.set_keep_alive(true);
            c.set_read_timeout(5, 0);
            auto due = start;
            while (Clock::now() < deadline) {
                std::this_thread::sleep_until(due);
                due += std::chrono::milliseconds(20);
                const auto t = Clock::now();
                auto r = c.Get("/v1/health");
                if (std::chrono::duration<double>(t - start).count() < warmup) continue;
                if (!r || r->status != 200) {
                    ++healthErrors;
                } else {
                    health.add(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
                }
            }
        });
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
        prober.join();
        Round out;
        out.elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        const double counted = std::max(1e-9, out.elapsed - std::min(warmup, out.elapsed));
        for (int k = 0; k < KINDS; ++k) {
            bench::Latencies all;
            for (auto& sm : samples) {
                all.add(sm.ms[k]);
                out.errors[k] += sm.errors[k];
            }
            out.perSecond[k] = static_cast<double>(all.count()) / counted;
            out.p50[k] = all.percentile(0.5);
            out.p99[k] = all.percentile(0.99);
        }
        out.healthP99 = health.percentile(0.99);
        out.healthErrors = healthErrors;
        return out;
    };

    if (!paired) {
        const Round r = runRound(seconds);
        server.stop();
        if (lockFd >= 0) {
            ::close(lockFd);  // the figures are taken; the rest is printing
        }
        std::printf("%d clients, %.1f s, 50%% writes / 25%% top-100 / 25%% own rank", clients, r.elapsed);
        if (rate > 0) {
            std::printf(", %.0f requests per second offered", rate);
        }
        if (warmup > 0) {
            std::printf(", the first %.1f s not counted", warmup);
        }
        std::printf("\n");
        std::printf("%-14s %10s %9s %9s %7s\n", "kind", "per second", "p50 ms", "p99 ms", "errors");
        for (int k = 0; k < KINDS; ++k) {
            std::printf("%-14s %10.0f %9.2f %9.2f %7ld\n", KIND_NAMES[k], r.perSecond[k], r.p50[k], r.p99[k],
                        r.errors[k]);
        }
        std::printf("%-14s %10s %9s %9.2f %7ld\n", "/v1/health", "50", "", r.healthP99, r.healthErrors);
        return 0;
    }

    // Paired rounds: without, then with the idle crowd, K times.
    std::vector<Round> plain, crowded;
    long reopened = 0;
    std::size_t heldOpen = 0;
    for (int round = 0; round < rounds; ++round) {
        plain.push_back(runRound(seconds));
        IdleCrowd crowd(port, slowloris, idle);
        crowd.start();
        std::this_thread::sleep_for(std::chrono::seconds(2));  // all of them open
        heldOpen = crowd.open();
        crowded.push_back(runRound(seconds));
        reopened += crowd.reopened();
        crowd.stop();
    }
    server.stop();
    if (lockFd >= 0) {
        ::close(lockFd);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    auto med = [&](const std::vector<Round>& rs, auto field) {
        std::vector<double> v;
        for (const Round& r : rs) v.push_back(field(r));
        return median(v);
    };
    std::printf(
        "%d clients, %d pairs of %.0f s rounds, 50%% writes / 25%% top-100 / 25%% own rank;"
        " beside: %d slow-loris sockets and %d idle keep-alive connections (%zu open at the start of the"
        " last round, %ld opened again after the server dropped them)\n",
        clients, rounds, seconds, slowloris, idle, heldOpen, reopened);
    std::printf("%-22s %12s %12s %8s\n", "median of rounds", "alone", "with crowd", "ratio");
    for (int k = 0; k < KINDS; ++k) {
        const double a = med(plain, [k](const Round& r) { return r.perSecond[k]; });
        const double b = med(crowded, [k](const Round& r) { return r.perSecond[k]; });
        std::printf("%-22s %12.0f %12.0f %8.3f\n", (std::string(KIND_NAMES[k]) + " /s").c_str(), a, b,
                    a > 0 ? b / a : 0.0);
        const double pa = med(plain, [k](const Round& r) { return r.p99[k]; });
        const double pb = med(crowded, [k](const Round& r) { return r.p99[k]; });
        std::printf("%-22s %12.2f %12.2f %8.3f\n", (std::string(KIND_NAMES[k]) + " p99 ms").c_str(), pa, pb,
                    pa > 0 ? pb / pa : 0.0);
    }
    const double ha = med(plain, [](const Round& r) { return r.healthP99; });
    const double hb = med(crowded, [](const Round& r) { return r.healthP99; });
    std::printf("%-22s %12.2f %12.2f %8.3f\n", "/v1/health p99 ms", ha, hb, ha > 0 ? hb / ha : 0.0);
    long errA = 0, errB = 0;
    for (const Round& r : plain) errA += r.errors[0] + r.errors[1] + r.errors[2] + r.healthErrors;
    for (const Round& r : crowded) errB += r.errors[0] + r.errors[1] + r.errors[2] + r.healthErrors;
    std::printf("%-22s %12ld %12ld\n", "errors", errA, errB);
    return 0;
}
