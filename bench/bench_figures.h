#pragma once
// What the leaderboard benchmarks share: latency samples and their
// percentiles, and the players and long-tail scores of a seeded song.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace bench {

// Latencies in milliseconds.
struct Latencies {
    std::vector<double> ms;

    void add(double v) { ms.push_back(v); }
    void add(const Latencies& other) { ms.insert(ms.end(), other.ms.begin(), other.ms.end()); }
    std::size_t count() const { return ms.size(); }
    // The sample below which the fraction p of the samples lie (1 gives the
    // largest); 0 when there are none.
    double percentile(double p) {
        if (ms.empty()) return 0;
        std::sort(ms.begin(), ms.end());
        return ms[std::min(ms.size() - 1, static_cast<std::size_t>(p * static_cast<double>(ms.size())))];
    }
};

// The id of seeded player i: as long as real ones, spread over the key space.
inline std::string seededId(const char* prefix, std::uint64_t i) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s_%016llx", prefix,
                  static_cast<unsigned long long>(i * 0x9E3779B97F4A7C15ull));
    return buf;
}

// Most players score low and a few high, so a song has many ties and some
// thousands of distinct scores.
inline int longTailScore(std::mt19937_64& rng) {
    std::exponential_distribution<double> tail(1.0 / 900.0);
    return std::min(200000, static_cast<int>(tail(rng)));
}

}  // namespace bench
