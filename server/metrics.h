#pragma once
// What an operator scrapes from /metrics, in Prometheus' text format
// (version 0.0.4): requests by endpoint and status, a latency histogram per
// endpoint, and figures read when scraped (database pool, retried
// transactions, cache hits) from functions the server registers.
//
// Endpoints are the API's own few names ("db", "query", "rank", "signin",
// "health", ...), never a path, so a client cannot grow the number of
// series; statuses are the three-digit code.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace scserver {

// The endpoint a request path belongs to: "db" for /v1/db/..., "other" for
// anything that is not one of the API's.
std::string endpointOf(const std::string& path);

class Metrics {
public:
    // Upper bounds of the latency buckets, in seconds.
    static constexpr std::array<double, 12> LATENCY_BOUNDS = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                              0.05,   0.1,   0.25,   0.5,   1,    2.5};

    // One answered request.
    void observe(const std::string& method, const std::string& path, int status, double seconds);

    // A figure read when scraped: a counter (only grows) or a gauge.
    enum class Type { Counter, Gauge };
    void addReading(std::string name, std::string help, Type type, std::function<double()> read);

    // A cache's hits and misses, counted here.
    void cacheHit(const std::string& cache);
    void cacheMiss(const std::string& cache);

    // Everything, in the text format.
    std::string render() const;

private:
    struct Histogram {
        std::array<std::uint64_t, LATENCY_BOUNDS.size()> buckets{};  // not cumulative here
        std::uint64_t count = 0;
        double sum = 0;
    };
    struct Reading {
        std::string name;
        std::string help;
        Type type;
        std::function<double()> read;
    };

    mutable std::mutex mutex_;
    std::map<std::pair<std::string, int>, std::uint64_t> requests_;  // (endpoint, status)
    std::map<std::string, Histogram> latency_;                       // by endpoint
    std::map<std::pair<std::string, bool>, std::uint64_t> cache_;    // (cache, hit)
    std::vector<Reading> readings_;
};

}  // namespace scserver
