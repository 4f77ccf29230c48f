#pragma once
// One JSON line per answered request, for an operator's log pipeline:
//   {"time":"2026-12-30T13:02:58.123Z","method":"PUT","endpoint":"db",
//    "path":"/v1/db/u_ab12/s_happy_family","status":200,"ms":1.84,
//    "bytes":11,"remote":"127.0.0.1"}
// Only these fields: never a header (the token travels in one), a query
// string or a body. A path that is not valid UTF-8 is written with its bad
// bytes replaced, so every line is JSON.

#include <functional>
#include <mutex>
#include <string>

namespace scserver {

struct LoggedRequest {
    std::string method;
    std::string path;  // without the query
    int status = 0;
    double ms = 0;
    std::size_t bytes = 0;  // of the answer's body
    std::string remote;
};

class RequestLog {
public:
    using Sink = std::function<void(const std::string& line)>;

    // Lines go to `sink` (without their newline); by default to stdout.
    explicit RequestLog(Sink sink = {});

    void write(const LoggedRequest& r);
    static std::string line(const LoggedRequest& r, long long unixMillis);

private:
    Sink sink_;
    std::mutex mutex_;
};

}  // namespace scserver
