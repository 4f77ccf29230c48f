// What an operator reads off a server: the /metrics text (checked against
// the exposition format's rules, line by line), the request log's lines, and
// where reads go when there are replicas.

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "metrics.h"
#include "read_routing.h"
#include "request_log.h"

namespace {

using scserver::Metrics;

// Every sample line of a scrape: "name{labels}" -> value; throws on a line
// that is neither a comment nor a sample.
std::map<std::string, double> samplesOf(const std::string& text) {
    // Group 1 is the name with its labels, which becomes the map key, and group 3 is the value.
    // Group 2, the labels alone, is there only to make them optional.
    static const std::regex sample(R"(([a-zA-Z_:][a-zA-Z0-9_:]*(\{[^}]*\})?) ([-+0-9.eE]+|\+Inf|NaN))");
    std::map<std::string, double> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Only these two comment forms are skipped. An empty line or another kind of comment falls
        // through to the match below and throws.
        if (line.rfind("# HELP ", 0) == 0 || line.rfind("# TYPE ", 0) == 0) {
            continue;
        }
        std::smatch m;
        // The whole line must match, so trailing text such as a timestamp is refused too.
        if (!std::regex_match(line, m, sample)) {
            throw std::runtime_error("not a sample line: " + line);
        }
        // A series may occur once in a scrape. Without this check the assignment below would
        // quietly keep the last of two values.
        EXPECT_EQ(out.count(m[1]), 0u) << "twice: " << line;
        // std::stod also reads the "+Inf" and "NaN" that the pattern lets through.
        out[m[1]] = std::stod(m[3]);
    }
    return out;
}

// Feeds in a fixed set of requests, renders once, and checks the parsed samples. A missing series
// makes s.at throw, which fails the test as well.
TEST(Metrics, RequestsAndLatenciesInTheTextFormat) {
    Metrics metrics;
    struct Request {
        const char* method;
        const char* path;
        int status;
        double seconds;
    };
    // Three requests go to db (two answered 200, one 503), and the last two have paths that belong
    // to no endpoint. The seconds are picked to fall into different histogram buckets.
    const Request requests[] = {
        {"PUT", "/v1/db/u_1/s_happy_family", 200, 0.0008},
        {"PUT", "/v1/db/u_2/s_happy_family", 200, 0.003},
        {"PUT", "/v1/db/u_3/s_happy_family", 503, 2.0},
        {"GET", "/v1/query", 200, 0.0004},
        {"GET", "/v1/rank", 400, 0.02},
        {"GET", "/no/such/thing/../../etc", 404, 0.0001},  // no path becomes a label
        {"GET", "/v1/unknown", 404, 0.0001},
    };
    for (const Request& r : requests) {
        metrics.observe(r.method, r.path, r.status, r.seconds);
    }
    metrics.cacheHit("top");
    metrics.cacheHit("top");
    metrics.cacheMiss("top");
    // The reading's lambda holds this variable by reference, so it must outlive the last render of
    // metrics.
    int poolInUse = 3;
    metrics.addReading("shelfcats_db_pool_in_use", "Connections lent out now.", Metrics::Type::Gauge,
                       [&] { return poolInUse; });
    poolInUse = 5;  // read at scrape time, not when registered

    const std::string text = metrics.render();
    const auto s = samplesOf(text);
    // The paths for u_1 and u_2 differ, yet both count under endpoint "db": 1 + 1 = 2.
    EXPECT_EQ(s.at(R"(shelfcats_http_requests_total{endpoint="db",status="200"})"), 2);
    EXPECT_EQ(s.at(R"(shelfcats_http_requests_total{endpoint="db",status="503"})"), 1);
    // Both unknown paths share the label "other", so made-up paths cannot add series without
    // limit.
    EXPECT_EQ(s.at(R"(shelfcats_http_requests_total{endpoint="other",status="404"})"), 2);
    EXPECT_EQ(s.at(R"(shelfcats_cache_requests_total{cache="top",result="hit"})"), 2);
    EXPECT_EQ(s.at(R"(shelfcats_cache_requests_total{cache="top",result="miss"})"), 1);
    EXPECT_EQ(s.at("shelfcats_db_pool_in_use"), 5);
    // Searches the raw text, so a path leaking into a label, a name or a comment would be found.
    EXPECT_EQ(text.find("etc"), std::string::npos);

    // The db histogram: 0.8 ms and 3 ms and 2 s, cumulative per bound.
    const std::string bucket = R"(shelfcats_http_request_duration_seconds_bucket{endpoint="db",le=")";
    // Each bound counts all requests up to it. 0.0008 is over 0.0005 and first counts at 0.001,
    // 0.003 joins at 0.005, and 2.0 is past 1 and joins at 2.5. "+Inf" therefore equals the count
    // of 3.
    const std::pair<const char*, double> expected[] = {
        {"0.0005", 0}, {"0.001", 1}, {"0.0025", 1}, {"0.005", 2}, {"1", 2}, {"2.5", 3}, {"+Inf", 3}};
    for (const auto& [le, n] : expected) {
        SCOPED_TRACE(le);
        // The prefix stops inside the quoted le value, so the bound and the closing quote and
        // brace complete the key.
        EXPECT_EQ(s.at(bucket + le + "\"}"), n);
    }
    EXPECT_EQ(s.at(R"(shelfcats_http_request_duration_seconds_count{endpoint="db"})"), 3);
    // 0.0008 + 0.003 + 2.0 = 2.0038, with the refused 503 request included. The tolerance allows
    // for rounding in the floating-point sum.
    EXPECT_NEAR(s.at(R"(shelfcats_http_request_duration_seconds_sum{endpoint="db"})"), 2.0038, 1e-9);
    // Each family is typed once, before its samples.
    EXPECT_NE(text.find("# TYPE shelfcats_http_request_duration_seconds histogram\n"), std::string::npos);
    // Reaching Type::Gauge here shows that the type given to addReading ends up in the text.
    EXPECT_NE(text.find("# TYPE shelfcats_db_pool_in_use gauge\n"), std::string::npos);
}

TEST(RequestLog, OneJsonLineWithoutQueryOrSecrets) {
    std::vector<std::string> lines;
    // The log hands each finished line to this function, so the test collects lines in memory
    // instead of writing them out.
    scserver::RequestLog log([&](const std::string& l) { lines.push_back(l); });
    log.write({"PUT", "/v1/db/u_1/s_happy_family", 200, 1.23456, 11, "127.0.0.1"});
    // The query string holds a token. Everything from the question mark on must be gone from the
    // logged path.
    log.write({"GET", "/v1/rank?orderBy=s_x&key=u_1&token=not-for-the-log", 400, 0.5, 40, "127.0.0.1"});
    // The bytes FF and FE are not UTF-8, and JSON text must be. The line still has to be written
    // and still has to parse.
    log.write({"GET", std::string("/v1/db/u_\xff\xfe/x"), 400, 0.1, 5, "::1"});
    ASSERT_EQ(lines.size(), 3u);
    for (const auto& l : lines) {
        // The text passed to the function carries no line break, neither inside nor at its end.
        EXPECT_EQ(l.find('\n'), std::string::npos);
        EXPECT_EQ(l.find("not-for-the-log"), std::string::npos);
        EXPECT_TRUE(nlohmann::json::accept(l)) << l;
    }
    const auto first = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(first["method"], "PUT");
    EXPECT_EQ(first["endpoint"], "db");
    EXPECT_EQ(first["path"], "/v1/db/u_1/s_happy_family");
    EXPECT_EQ(first["status"], 200);
    // Milliseconds are rounded to two decimals: 1.23456 becomes 1.23.
    EXPECT_DOUBLE_EQ(first["ms"].get<double>(), 1.23);
    EXPECT_EQ(first["bytes"], 11);
    EXPECT_EQ(nlohmann::json::parse(lines[1])["path"], "/v1/rank");
    // 2026-12-30 13:02:58.123 UTC
    const auto at = nlohmann::json::parse(
        scserver::RequestLog::line({"GET", "/v1/health", 200, 0, 0, ""}, 1798635778123LL));
    // The second argument is milliseconds since 1970. Its last three digits, 123, become the
    // fraction, and the rest gives the date and time in UTC.
    EXPECT_EQ(at["time"], "2026-12-30T13:02:58.123Z");
}

TEST(ReadRouting, AWritersOwnReadsGoToThePrimaryForTheWindow) {
    using Target = scserver::ReadRouting::Target;
    // A hand-moved clock. The lambda below reads it by reference, so adding to now moves time for
    // routing without any waiting.
    auto now = scserver::ReadRouting::Clock::time_point{} + std::chrono::hours(1);
    scserver::ReadRouting routing(true, std::chrono::milliseconds(500), [&] { return now; });
    // With replicas and no write yet, both kinds of read start out on a replica.
    EXPECT_EQ(routing.forPlayer("u_1"), Target::Replica);
    EXPECT_EQ(routing.forTop(), Target::Replica);
    routing.wrote("u_1");
    // Player reads and top reads are tracked apart, so each needs its own call to start its
    // window.
    routing.topChanged();
    EXPECT_EQ(routing.forPlayer("u_1"), Target::Primary);
    EXPECT_EQ(routing.forPlayer("u_2"), Target::Replica);  // another player's reads stay on replicas
    EXPECT_EQ(routing.forTop(), Target::Primary);
    // The window is half open: 499 ms after the write still reads from the primary, and at exactly
    // 500 ms the replica takes over.
    now += std::chrono::milliseconds(499);
    EXPECT_EQ(routing.forPlayer("u_1"), Target::Primary);
    now += std::chrono::milliseconds(1);
    EXPECT_EQ(routing.forPlayer("u_1"), Target::Replica);
    EXPECT_EQ(routing.forTop(), Target::Replica);
    // Many writers: old ones are swept, recent ones kept.
    for (int i = 0; i < 10000; ++i) {
        // Writers w0 to w5000 are stamped before the jump of one second, and w5001 to w9999 after
        // it.
        routing.wrote("w" + std::to_string(i));
        if (i == 5000) now += std::chrono::seconds(1);
    }
    // w9999 wrote at the present time, so it must survive any sweep. w10 wrote a second ago, twice
    // the window, and is back on a replica whether or not it was swept.
    EXPECT_EQ(routing.forPlayer("w9999"), Target::Primary);
    EXPECT_EQ(routing.forPlayer("w10"), Target::Replica);

    // With false as the first argument there are no replicas, so every read goes to the primary
    // even though nothing was written.
    scserver::ReadRouting single(false, std::chrono::milliseconds(500));
    EXPECT_EQ(single.forPlayer("u_1"), Target::Primary);
    EXPECT_EQ(single.forTop(), Target::Primary);
}

}  // namespace
