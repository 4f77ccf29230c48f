// The embedded tree store at leaderboard size: N players on one song (a
// name and a score each), then timed top-100 reads, single score writes and
// own-rank queries, and the size of the file. Prints one table.
//
//   bench_treestore [--players N] [--ops K] [--dir DIR] [--postgres URL]
//   bench_treestore --growth [--ops K] [--dir DIR] [--postgres URL]
//
// --growth seeds 10^4 players, times K own-rank reads, grows the same song to
// 10^5 and 10^6 players and times them again, and prints each size's p50 and
// p99 with its ratio to the 10^4 figure: an own rank should not grow with the
// number of players.
//
// Scores follow a long tail (most players low, a few high), so there are
// many ties and some thousands of distinct scores, as a real song would have.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_figures.h"
#include "treestore/sql.h"
#include "treestore/tree_store.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* SONG = "s_happy_family";

std::string playerId(std::uint64_t i) { return bench::seededId("p", i); }

using bench::longTailScore;
using Stats = bench::Latencies;

template <class Fn>
double timed(Fn&& fn) {
    auto t0 = Clock::now();
    fn();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t players = 1000000;
    int ops = 2000;
    std::string dir = "/tmp/shelfcats-bench-treestore";
    std::string postgres;
    bool growth = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--growth")) {
            growth = true;
            continue;
        }
        if (i + 1 >= argc) break;
        if (!std::strcmp(argv[i], "--players"))
            players = std::stoull(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--ops"))
            ops = std::stoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--dir"))
            dir = argv[i + 1];
        else if (!std::strcmp(argv[i], "--postgres"))
            postgres = argv[i + 1];
        ++i;
    }
    std::unique_ptr<treestore::Store> store;
    std::string file = dir + "/tree.db";
    if (postgres.empty()) {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        store = treestore::Store::openSqlite(file, 2);
    } else {
        store = treestore::Store::openPostgres(postgres, 2);
        store->set("", nullptr);
    }

    std::mt19937_64 rng(1);
    auto seed = [&](std::uint64_t from, std::uint64_t to) {
        constexpr std::uint64_t BATCH = 20000;
        std::vector<std::pair<std::string, treestore::Value>> batch;
        for (std::uint64_t i = from; i < to; i += BATCH) {
            batch.clear();
            for (std::uint64_t j = i; j < std::min(to, i + BATCH); ++j) {
                batch.emplace_back(playerId(j), treestore::Value{{"name", "player " + std::to_string(j)},
                                                                 {SONG, longTailScore(rng)}});
            }
            store->setMany(batch);
        }
        if (!postgres.empty()) {
            store->withConnection([](treestore::Connection& c) { c.run("VACUUM ANALYZE", {}); });
        }
    };
    if (growth) {
        std::printf("%-10s %10s %10s %10s %10s\n", "players", "p50 ms", "p99 ms", "p50 ratio", "p99 ratio");
        std::uint64_t seeded = 0;
        double baseP50 = 0, baseP99 = 0;
        for (std::uint64_t size : {10000ull, 100000ull, 1000000ull}) {
            seed(seeded, size);
            seeded = size;
            Stats rank;
            for (int i = 0; i < ops / 10; ++i) {  // settles caches and plans
                (void)store->rank("", SONG, playerId(rng() % size));
            }
            for (int i = 0; i < ops; ++i) {
                const std::string q = playerId(rng() % size);
                rank.add(timed([&] { (void)store->rank("", SONG, q); }));
            }
            const double p50 = rank.percentile(0.5), p99 = rank.percentile(0.99);
            if (baseP50 == 0) {
                baseP50 = p50;
                baseP99 = p99;
            }
            std::printf("%-10llu %10.3f %10.3f %9.2fx %9.2fx\n", static_cast<unsigned long long>(size), p50,
                        p99, p50 / baseP50, p99 / baseP99);
        }
        return 0;
    }
    double seedMs = timed([&] { seed(0, players); });
    std::printf("seeded %llu players in %.1f s (%s)\n", static_cast<unsigned long long>(players),
                seedMs / 1000, postgres.empty() ? "sqlite" : "postgres");

    Stats top, write, rank;
    std::size_t rows = 0;
    for (int i = 0; i < ops; ++i) {
        top.add(timed([&] { rows = store->lastN("", SONG, 100).size(); }));
        std::string p = playerId(rng() % players);
        int s = longTailScore(rng);
        write.add(timed([&] { store->set(p + "/" + SONG, s); }));
        std::string q = playerId(rng() % players);
        rank.add(timed([&] { (void)store->rank("", SONG, q); }));
    }
    std::uintmax_t bytes = 0;
    if (postgres.empty()) {
        for (const char* ext : {"", "-wal", "-shm"}) {
            std::error_code ec;
            auto n = std::filesystem::file_size(file + ext, ec);
            if (!ec) bytes += n;
        }
    }
    std::printf("%-22s %10s %10s %10s\n", "operation", "p50 ms", "p99 ms", "max ms");
    auto line = [](const char* name, Stats& s) {
        std::printf("%-22s %10.3f %10.3f %10.3f\n", name, s.percentile(0.50), s.percentile(0.99),
                    s.percentile(1.0));
    };
    line("top-100 read", top);
    line("score write", write);
    line("own rank", rank);
    std::printf("top-100 rows: %zu; ops per kind: %d\n", rows, ops);
    if (postgres.empty()) {
        std::printf("file size: %.1f MB (%s)\n", static_cast<double>(bytes) / 1e6, file.c_str());
    }
    return 0;
}
