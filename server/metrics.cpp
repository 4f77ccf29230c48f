#include "metrics.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace scserver {

namespace {

constexpr const char* ENDPOINTS[] = {"db", "query", "rank", "signin", "renew", "health", "ready", "metrics"};

std::string number(double v) {
    if (std::isinf(v)) {
        return v > 0 ? "+Inf" : "-Inf";
    }
    // The shortest text that reads back as the same double ("0.0005", not
    // "0.00050000000000000001").
    char buf[32];
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, v);
        if (std::strtod(buf, nullptr) == v) {
            break;
        }
    }
    return buf;
}

void header(std::string& out, const std::string& name, const std::string& help, const char* type) {
    out += "# HELP " + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

}  // namespace

std::string endpointOf(const std::string& path) {
    constexpr std::string_view PREFIX = "/v1/";
    if (path.compare(0, PREFIX.size(), PREFIX) != 0) {
        return "other";
    }
    const std::string rest = path.substr(PREFIX.size());
    const std::string first = rest.substr(0, rest.find('/'));
    for (const char* e : ENDPOINTS) {
        if (first == e) {
            return first;
        }
    }
    return "other";
}

void Metrics::observe(const std::string& method, const std::string& path, int status, double seconds) {
    (void)method;
    const std::string endpoint = endpointOf(path);
    std::lock_guard lock(mutex_);
    ++requests_[{endpoint, status}];
    Histogram& h = latency_[endpoint];
    std::size_t i = 0;
    while (i < LATENCY_BOUNDS.size() && seconds > LATENCY_BOUNDS[i]) {
        ++i;
    }
    if (i < LATENCY_BOUNDS.size()) {
        ++h.buckets[i];
    }
    ++h.count;
    h.sum += seconds;
}

void Metrics::addReading(std::string name, std::string help, Type type, std::function<double()> read) {
    std::lock_guard lock(mutex_);
    readings_.push_back({std::move(name), std::move(help), type, std::move(read)});
}

void Metrics::cacheHit(const std::string& cache) {
    std::lock_guard lock(mutex_);
    ++cache_[{cache, true}];
}

void Metrics::cacheMiss(const std::string& cache) {
    std::lock_guard lock(mutex_);
    ++cache_[{cache, false}];
}

std::string Metrics::render() const {
    std::lock_guard lock(mutex_);
    std::string out;
    header(out, "shelfcats_http_requests_total", "Requests answered, by endpoint and status.", "counter");
    for (const auto& [key, n] : requests_) {
        out += "shelfcats_http_requests_total{endpoint=\"" + key.first + "\",status=\"" +
               std::to_string(key.second) + "\"} " + std::to_string(n) + "\n";
    }
    header(out, "shelfcats_http_request_duration_seconds",
           "Time from a request read whole to its answer, by endpoint.", "histogram");
    for (const auto& [endpoint, h] : latency_) {
        const std::string name = "shelfcats_http_request_duration_seconds";
        std::uint64_t below = 0;
        for (std::size_t i = 0; i < LATENCY_BOUNDS.size(); ++i) {
            below += h.buckets[i];
            out += name + "_bucket{endpoint=\"" + endpoint + "\",le=\"" + number(LATENCY_BOUNDS[i]) + "\"} " +
                   std::to_string(below) + "\n";
        }
        out += name + "_bucket{endpoint=\"" + endpoint + "\",le=\"+Inf\"} " + std::to_string(h.count) + "\n";
        out += name + "_sum{endpoint=\"" + endpoint + "\"} " + number(h.sum) + "\n";
        out += name + "_count{endpoint=\"" + endpoint + "\"} " + std::to_string(h.count) + "\n";
    }
    header(out, "shelfcats_cache_requests_total", "Reads a cache answered (hit) or passed on (miss).",
           "counter");
    for (const auto& [key, n] : cache_) {
        out += "shelfcats_cache_requests_total{cache=\"" + key.first + "\",result=\"" +
               (key.second ? "hit" : "miss") + "\"} " + std::to_string(n) + "\n";
    }
    for (const Reading& r : readings_) {
        header(out, r.name, r.help, r.type == Type::Counter ? "counter" : "gauge");
        out += r.name + " " + number(r.read()) + "\n";
    }
    return out;
}

}  // namespace scserver
