// The embedded tree store at leaderboard size: N players on one song (a
// name and a score each), then timed top-100 reads, single score writes and
// own-rank queries, and the size of the file. Prints one table.
//
//   bench_treestore [--players N] [--ops K] [--dir DIR] [--postgres URL]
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
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--players"))
            players = std::stoull(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--ops"))
            ops = std::stoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--dir"))
            dir = argv[i + 1];
        else if (!std::strcmp(argv[i], "--postgres"))
            postgres = argv[i + 1];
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
    double seedMs = timed([&] {
        constexpr std::uint64_t BATCH = 20000;
        std::vector<std::pair<std::string, treestore::Value>> batch;
        for (std::uint64_t i = 0; i < players; i += BATCH) {
            batch.clear();
            for (std::uint64_t j = i; j < std::min(players, i + BATCH); ++j) {
                batch.emplace_back(playerId(j), treestore::Value{{"name", "player " + std::to_string(j)},
                                                                 {SONG, longTailScore(rng)}});
            }
            store->setMany(batch);
        }
    });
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
