/*
 * Turns an answered request into one line of JSON and hands it to the sink or to stdout. write()
 * takes the wall-clock time and builds the text through line() before it locks. The mutex covers
 * the output alone, so lines from several threads do not mix.
 */
#include "request_log.h"

#include "metrics.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace scserver {

RequestLog::RequestLog(Sink sink) : sink_(std::move(sink)) {}

std::string RequestLog::line(const LoggedRequest& r, long long unixMillis) {
    const std::time_t seconds = static_cast<std::time_t>(unixMillis / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char when[96];
    std::snprintf(when, sizeof when, "%04d-%02d-%02dT%02d:%02d:%02d.%03lldZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, unixMillis % 1000);
    nlohmann::ordered_json j;
    j["time"] = when;
    j["method"] = r.method;
    // Without a '?' find() gives npos and substr() keeps the whole path.
    const std::size_t query = r.path.find('?');
    const std::string path = r.path.substr(0, query);
    j["endpoint"] = endpointOf(path);
    j["path"] = path;
    j["status"] = r.status;
    // Keeps two decimals: 1.8372 becomes 183.72, rounds to 184 and is logged as 1.84.
    j["ms"] = std::round(r.ms * 100) / 100;
    j["bytes"] = r.bytes;
    j["remote"] = r.remote;
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void RequestLog::write(const LoggedRequest& r) {
    const long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    const std::string text = line(r, now);
    std::lock_guard lock(mutex_);
    if (sink_) {
        sink_(text);
    } else {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
}

}  // namespace scserver
