#pragma once
// The leaderboard's HTTP/1.1 layer: event-driven on Asio with Beast's parser.
//
// A connection costs a socket and a small buffer while it is idle, slow or
// half-open: a few I/O threads wait on every socket at once, and a request
// reaches a handler thread only once it has been read whole. Handlers may
// block (they talk to the database); they run on a pool of their own whose
// queue is bounded, so a stalled database answers 503 instead of piling up
// requests.
//
// Every read has a deadline and a size bound however the request is sent:
// an idle keep-alive connection is closed after idleTimeoutMs, the header
// must arrive within headerTimeoutMs of its first byte and the body within
// bodyTimeoutMs of the header; the header is at most maxHeaderBytes with at
// most maxHeaderFields fields, and the body at most maxBodyBytes whether it
// is sent with a Content-Length or chunked (413 at the byte that passes it,
// nothing kept beyond it). An address holds at most maxConnectionsPerAddress
// connections at once, the server at most maxConnections.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace scserver {

struct HttpLimits {
    int idleTimeoutMs = 5000;    // between requests on a kept-alive connection
    int headerTimeoutMs = 5000;  // from the first byte of a request to the end of its header
    int bodyTimeoutMs = 5000;    // from the end of the header to the end of the body
    int writeTimeoutMs = 5000;   // to hand the whole answer to a client
    std::size_t maxHeaderBytes = 8 * 1024;
    std::size_t maxHeaderFields = 64;
    std::size_t maxBodyBytes = 16 * 1024;
    int maxConnectionsPerAddress = 256;
    int maxConnections = 20000;
    // Requests read whole and waiting for a handler thread; past it a request
    // is answered 503 at once, as is one that waited longer than maxQueueWaitMs
    // (the handlers are stuck: the client hears so instead of waiting on).
    std::size_t maxQueuedRequests = 4096;
    int maxQueueWaitMs = 500;
};

struct HttpRequest {
    std::string method;                              // "GET", "PUT", ...
    std::string target;                              // as sent: path and query
    std::string path;                                // the path, percent-decoded
    std::multimap<std::string, std::string> params;  // the query, decoded
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string remoteAddr;
    // The route pattern's groups; [0] is the whole path.
    std::vector<std::string> matches;

    // The first value of a query parameter, or "".
    std::string param(const std::string& name) const;
    // The first header of that name (case-insensitive), or "".
    std::string header(const std::string& name) const;
};

struct HttpResponse {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;

    void setHeader(std::string name, std::string value) {
        headers.emplace_back(std::move(name), std::move(value));
    }
};

class HttpServer {
public:
    using Handler = std::function<void(const HttpRequest&, HttpResponse&)>;
    // Runs before routing; true when it has answered the request itself.
    using Gate = std::function<bool(const HttpRequest&, HttpResponse&)>;
    // Answers a request whose handler threw.
    using ExceptionHandler = std::function<void(const HttpRequest&, HttpResponse&, std::exception_ptr)>;
    // Answers a request the layer refused itself (no route, too large, bad
    // syntax); the response carries the status and an English reason in body.
    using RefusalHandler = std::function<void(HttpResponse&)>;
    // Called on a handler thread after each answered request, with the time
    // from the end of its reading to its answer (milliseconds).
    using Observer = std::function<void(const HttpRequest&, const HttpResponse&, double ms)>;

    HttpServer(HttpLimits limits, int handlerThreads, int ioThreads = 2);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Routes by method and a regular expression over the whole decoded path.
    void route(const std::string& method, const std::string& pattern, Handler handler);
    void setGate(Gate gate) { gate_ = std::move(gate); }
    void setExceptionHandler(ExceptionHandler handler) { exceptionHandler_ = std::move(handler); }
    void setRefusalHandler(RefusalHandler handler) { refusalHandler_ = std::move(handler); }
    void setObserver(Observer observer) { observer_ = std::move(observer); }

    // Binds (port 0: any free port); returns the port. Throws when it cannot.
    int bind(const std::string& host, int port, int backlog = 1024);
    // Serves until stop(); false when bind() was not called.
    bool run();
    // Serves on a thread of its own.
    void start();
    // Stops serving. Safe from a signal handler when serving through run()
    // (it only raises a flag that the server looks at every few
    // milliseconds); after start() it also waits for the thread.
    void stop();

    // Connections open now, and requests being handled or waiting for a
    // handler thread (for an operator's figures).
    std::int64_t openConnections() const;
    std::int64_t busyRequests() const;

    struct Impl;

private:
    struct Route {
        std::string method;
        std::regex pattern;
        Handler handler;
    };

    friend struct Impl;
    std::vector<Route> routes_;
    Gate gate_;
    ExceptionHandler exceptionHandler_;
    RefusalHandler refusalHandler_;
    Observer observer_;
    std::unique_ptr<Impl> impl_;
    std::thread thread_;
};

}  // namespace scserver
