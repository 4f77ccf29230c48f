#pragma once
// The client side of bench_server: many keep-alive HTTP clients on 127.0.0.1
// sending a mix of score writes, top-100 reads and own-rank reads, each as
// the accounts it signed in with. Latencies are kept per kind; a request that
// got no answer at all (the connection closed or timed out before it) is
// counted apart from one that got an error status.

#include <httplib.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench_figures.h"

namespace bench {

enum Kind { WRITE, TOP, RANK, KINDS };
inline const char* const KIND_NAMES[] = {"score write", "top-100 read", "own rank"};

struct Samples {
    Latencies ms[KINDS];
    long refused[KINDS] = {};     // answered, but not with 200
    long unanswered[KINDS] = {};  // no answer: closed, reset or timed out
};

// Percentages of each kind of request (the rest are own-rank reads).
struct Mix {
    int writes = 50;
    int tops = 25;
};

using Account = std::pair<std::string, std::string>;  // player id, token

struct Load {
    std::vector<int> ports;  // the servers; client i talks to ports[i % size]
    int readPort = 0;        // reads go here when set (another balancer port)
    int clients = 32;
    double seconds = 10;
    long maxRequests = 2000000;
    double rate = 0;    // requests per second offered by all clients; 0: as fast as answered
    double warmup = 0;  // seconds at the start that are not counted
    Mix mix;
    std::string song = "s_happy_family";
    std::uint64_t players = 0;  // seeded players whose ranks are asked
    std::string (*seededId)(std::uint64_t) = nullptr;
};

// Signs in `perClient` accounts for each of `clients` clients.
inline std::vector<std::vector<Account>> signInAccounts(int port, int clients, int perClient) {
    std::vector<std::vector<Account>> accounts(static_cast<std::size_t>(clients));
    httplib::Client c("127.0.0.1", port);
    for (auto& list : accounts) {
        for (int a = 0; a < perClient; ++a) {
            auto r = c.Post("/v1/signin", "{}", "application/json");
            if (!r || r->status != 200) {
                std::fprintf(stderr, "bench_server: sign-in failed\n");
                std::exit(1);
            }
            auto j = nlohmann::json::parse(r->body);
            list.emplace_back(j["playerId"], j["token"]);
        }
    }
    return accounts;
}

struct Result {
    std::vector<Samples> perClient;
    double countedSeconds = 0;

    Samples total() const {
        Samples all;
        for (const auto& s : perClient) {
            for (int k = 0; k < KINDS; ++k) {
                all.ms[k].add(s.ms[k]);
                all.refused[k] += s.refused[k];
                all.unanswered[k] += s.unanswered[k];
            }
        }
        return all;
    }
    double perSecond(Kind k) const { return static_cast<double>(total().ms[k].count()) / countedSeconds; }
};

inline Result runLoad(const Load& load, const std::vector<std::vector<Account>>& accounts) {
    using Clock = std::chrono::steady_clock;
    std::atomic<long> sent{0};
    const auto start = Clock::now();
    const auto deadline =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(load.seconds));
    Result result;
    result.perClient.resize(static_cast<std::size_t>(load.clients));
    std::vector<std::thread> threads;
    for (int ci = 0; ci < load.clients; ++ci) {
        threads.emplace_back([&, ci] {
            const int port = load.ports[static_cast<std::size_t>(ci) % load.ports.size()];
            httplib::Client writer("127.0.0.1", port);
            httplib::Client reader("127.0.0.1", load.readPort ? load.readPort : port);
            for (auto* c : {&writer, &reader}) {
                c->set_keep_alive(true);
                c->set_tcp_nodelay(true);
            }
            std::mt19937_64 rng(static_cast<unsigned>(ci) * 7919 + 3);
            Samples& s = result.perClient[static_cast<std::size_t>(ci)];
            const auto& mine = accounts[static_cast<std::size_t>(ci) % accounts.size()];
            // Each client's own schedule, the clients spread over one interval.
            const auto interval = std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(load.rate > 0 ? load.clients / load.rate : 0));
            auto due = start + interval * ci / load.clients;
            while (Clock::now() < deadline && sent.fetch_add(1) < load.maxRequests) {
                const auto roll = static_cast<int>(rng() % 100);
                const Kind kind = roll < load.mix.writes                   ? WRITE
                                  : roll < load.mix.writes + load.mix.tops ? TOP
                                                                           : RANK;
                auto t = Clock::now();
                if (load.rate > 0) {
                    std::this_thread::sleep_until(due);
                    t = due;
                    due += interval;
                }
                httplib::Result r = [&]() -> httplib::Result {
                    if (kind == WRITE) {
                        const auto& [id, token] = mine[rng() % mine.size()];
                        return writer.Put("/v1/db/" + id + "/" + load.song,
                                          {{"Authorization", "Bearer " + token}},
                                          std::to_string(longTailScore(rng)), "application/json");
                    }
                    if (kind == TOP) {
                        return reader.Get("/v1/query?orderBy=" + load.song + "&limitToLast=100");
                    }
                    return reader.Get("/v1/rank?orderBy=" + load.song +
                                      "&key=" + load.seededId(rng() % load.players));
                }();
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
                if (std::chrono::duration<double>(t - start).count() < load.warmup) {
                    continue;
                }
                if (!r) {
                    ++s.unanswered[kind];
                } else if (r->status != 200) {
                    ++s.refused[kind];
                } else {
                    s.ms[kind].add(ms);
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    result.countedSeconds = std::max(1e-9, elapsed - std::min(load.warmup, elapsed));
    return result;
}

inline void printTable(const Result& result) {
    std::printf("%-14s %9s %10s %9s %9s %9s %8s %10s\n", "kind", "requests", "per second", "p50 ms", "p99 ms",
                "max ms", "refused", "unanswered");
    Samples all = result.total();
    for (int k = 0; k < KINDS; ++k) {
        const std::size_t n = all.ms[k].count();
        if (n == 0 && all.refused[k] == 0 && all.unanswered[k] == 0) continue;
        std::printf("%-14s %9zu %10.0f %9.2f %9.2f %9.2f %8ld %10ld\n", KIND_NAMES[k], n,
                    static_cast<double>(n) / result.countedSeconds, all.ms[k].percentile(0.5),
                    all.ms[k].percentile(0.99), all.ms[k].percentile(1.0), all.refused[k], all.unanswered[k]);
    }
}

}  // namespace bench
