// How a connection moves (all on its own strand of the I/O threads):
//
//   wait for a first byte (idle deadline) -> read the header (header deadline,
//   size and field limits) -> read the body (body deadline, body limit, also
//   for chunked bodies) -> hand the request to a handler thread, no deadline
//   while it runs -> write the answer (write deadline) -> wait again.
//
// A refusal the layer makes itself (too large, bad syntax, too many
// connections) is written with "Connection: close"; the sending side is then
// shut and what the client still sends is read and thrown away for a moment,
// so the client reads the refusal instead of a reset.

#include "http_server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace scserver {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

using Milliseconds = std::chrono::milliseconds;

// How long a refused client's remaining bytes are read and dropped, and how
// many at most, before the socket is closed.
constexpr Milliseconds DRAIN_TIME{1000};
constexpr std::size_t DRAIN_BYTES = 1 << 20;
// How often the I/O threads look at the stop flag.
constexpr Milliseconds STOP_POLL{20};
// A failed accept (out of descriptors) is tried again after this pause, not at once.
constexpr Milliseconds ACCEPT_PAUSE{50};

// The value of one hex digit, or -1 for any other character, since 0 is itself a valid digit.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX escapes decoded (a broken escape is kept as it is); '+' is a space in a query.
std::string percentDecoded(std::string_view s, bool plusIsSpace) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Both digits must lie inside the text, so a trailing "%4" is copied unchanged. "%41"
        // gives 4 * 16 + 1 = 65, the letter A.
        if (s[i] == '%' && i + 2 < s.size()) {
            const int hi = hexDigit(s[i + 1]);
            const int lo = hexDigit(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                // With the loop's own step this passes the whole escape. Decoded output is not
                // scanned again: "%2541" becomes "%41", not "A".
                i += 2;
                continue;
            }
        }
        out += plusIsSpace && s[i] == '+' ? ' ' : s[i];
    }
    return out;
}

// Keeps repeated names and skips empty pairs: "a=1&&b&a=2" gives a=1, a=2 and b with an empty
// value.
std::multimap<std::string, std::string> queryParams(std::string_view query) {
    std::multimap<std::string, std::string> out;
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty()) {
            continue;
        }
        // Split first and decode after, so an escaped & or = stays part of a name or value. Only
        // the first = divides: "a=b=c" is a with the value "b=c".
        const std::size_t eq = pair.find('=');
        out.emplace(percentDecoded(pair.substr(0, eq), true),
                    eq == std::string_view::npos ? std::string() : percentDecoded(pair.substr(eq + 1), true));
    }
    return out;
}

// Folds only A to Z, whatever the locale, which is enough for header names and the Expect value.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Handler threads with a bounded queue of jobs.
class HandlerPool {
public:
    HandlerPool(int threads, std::size_t maxQueued) : maxQueued_(maxQueued) {
        for (int i = 0; i < (threads < 1 ? 1 : threads); ++i) {
            threads_.emplace_back([this] { loop(); });
        }
    }
    ~HandlerPool() { stop(); }

    // False when the queue is full or the pool has stopped.
    bool post(std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            // Only waiting jobs count here, because a running one has left the queue. With 4
            // threads and a limit of 10, up to 14 jobs can be held at once.
            if (stopping_ || jobs_.size() >= maxQueued_) {
                return false;
            }
            jobs_.push_back(std::move(job));
        }
        cv_.notify_one();
        return true;
    }
    // Lets the running jobs finish, drops the waiting ones, joins.
    void stop() {
        // The waiting jobs are moved out under the lock but destroyed after it is released,
        // because destroying one can release the connection it holds and run that destructor.
        std::deque<std::function<void()>> dropped;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            dropped.swap(jobs_);
        }
        cv_.notify_all();
        for (auto& t : threads_) {
            // stop() is reached from run() and from both destructors; joinable() turns the later
            // calls into no-ops.
            if (t.joinable()) t.join();
        }
    }

private:
    void loop() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                cv_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
                // Stopping wins over waiting jobs, so a thread leaves after its current job even
                // if more were queued.
                if (stopping_) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            // Run without the lock, so other threads can take jobs and post() does not wait for a
            // handler.
            job();
        }
    }
    std::size_t maxQueued_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace

// A missing name and an empty value both give an empty string. If the name was repeated, which of
// its values comes back is not specified.
std::string HttpRequest::param(const std::string& name) const {
    auto it = params.find(name);
    return it == params.end() ? std::string() : it->second;
}

// Takes the first field whose name matches in any letter case, or an empty string when there is
// none.
std::string HttpRequest::header(const std::string& name) const {
    for (const auto& [k, v] : headers) {
        if (equalsIgnoringCase(k, name)) return v;
    }
    return {};
}

struct HttpServer::Impl {
    Impl(HttpServer& owner, HttpLimits lim, int handlerThreads, int ioThreadCount)
        : server(owner), limits(lim), ioThreads(ioThreadCount < 1 ? 1 : ioThreadCount), acceptor(io),
          stopTimer(io), acceptTimer(io), pool(handlerThreads, lim.maxQueuedRequests) {}

    class Connection;

    // Takes a connection's place in the counts; false when it is one too many.
    bool admit(const std::string& address) {
        // The place is counted even when the answer is false, because the refused connection still
        // exists while its 429 is written. Each admit() must therefore be paired with one leave(),
        // which the Connection destructor makes. With a limit of 2, the third connection counts 3
        // and is refused.
        const std::int64_t open = ++openConnections;
        std::lock_guard lock(countMutex);
        const int mine = ++byAddress[address];
        return mine <= limits.maxConnectionsPerAddress && open <= limits.maxConnections;
    }
    void leave(const std::string& address) {
        --openConnections;
        std::lock_guard lock(countMutex);
        auto it = byAddress.find(address);
        if (it != byAddress.end() && --it->second <= 0) {
            // Entries at zero are removed, so the map holds only addresses with an open connection
            // and does not grow with every client ever seen.
            byAddress.erase(it);
        }
    }

    void accept();
    // stop() only sets a flag; this timer notices it on an I/O thread, within about 20 ms, and
    // does the closing there. It arms itself again until then, which also keeps the I/O context
    // supplied with work.
    void pollStop() {
        stopTimer.expires_after(STOP_POLL);
        stopTimer.async_wait([this](beast::error_code ec) {
            if (ec) return;
            if (stopRequested.load()) {
                beast::error_code ignored;
                acceptor.close(ignored);
                io.stop();
                return;
            }
            pollStop();
        });
    }

    // The default text is filled in first, so the refusal handler sees the status and reason and
    // may replace the body or its type.
    void refusal(HttpResponse& res, int status, const std::string& why) const {
        res.status = status;
        res.body = why;
        res.contentType = "text/plain";
        if (server.refusalHandler_) {
            server.refusalHandler_(res);
        }
    }

    // Routes and answers one request (on a handler thread).
    HttpResponse handle(HttpRequest& req) const {
        HttpResponse res;
        try {
            // A gate that returns true has already filled in the answer, so no route is tried.
            if (server.gate_ && server.gate_(req, res)) {
                return res;
            }
            for (const Route& r : server.routes_) {
                // Routes are tried in the order they were added and the first match wins. A path
                // known only under another method falls through to the 404.
                if (r.method != req.method) continue;
                std::smatch m;
                // The pattern must match the whole decoded path, not a part of it. matches[0] is
                // then the full path and the groups start at 1.
                if (std::regex_match(req.path, m, r.pattern)) {
                    req.matches.assign(m.begin(), m.end());
                    r.handler(req, res);
                    return res;
                }
            }
            refusal(res, 404, "no such endpoint");
        } catch (...) {
            // Start from an empty answer, so headers or a body set before the throw do not end up
            // in the error reply. Catching here also matters because an exception leaving a pool
            // thread would end the process.
            res = HttpResponse{};
            if (server.exceptionHandler_) {
                server.exceptionHandler_(req, res, std::current_exception());
            } else {
                refusal(res, 500, "internal error");
            }
        }
        return res;
    }

    // Members in this order: the counts outlive the I/O context, whose
    // destruction releases the last connections; the pool is stopped first.
    HttpServer& server;
    const HttpLimits limits;
    const int ioThreads;
    std::atomic<std::int64_t> openConnections{0};
    // Requests waiting for a handler or running in one. dispatch() raises it; it falls when the
    // answer reaches the strand, or at once if the pool takes no job.
    std::atomic<std::int64_t> busyRequests{0};
    std::mutex countMutex;
    std::unordered_map<std::string, int> byAddress;
    std::atomic<bool> stopRequested{false};
    bool bound = false;
    asio::io_context io;
    tcp::acceptor acceptor;
    asio::steady_timer stopTimer;
    asio::steady_timer acceptTimer;
    HandlerPool pool;
};

class HttpServer::Impl::Connection : public std::enable_shared_from_this<Connection> {
public:
    // The buffer has 64 KiB beyond the header limit, room for body bytes or a following request
    // that arrive in the same read.
    Connection(Impl& impl, tcp::socket socket, std::string address)
        : impl_(impl), stream_(std::move(socket)), buffer_(impl.limits.maxHeaderBytes + 64 * 1024),
          address_(std::move(address)) {}
    // Every pending read, write or job holds a shared pointer to the connection, so its place in
    // the counts is given back only when the last of them is gone.
    ~Connection() { impl_.leave(address_); }

    auto executor() { return stream_.get_executor(); }

    // Kept out of the constructor because shared_from_this() needs a shared pointer that already
    // owns the object. accept() runs it on the connection's strand.
    void begin(bool admitted) {
        if (!admitted) {
            HttpResponse res;
            impl_.refusal(res, 429, "too many connections from this address");
            res.setHeader("Retry-After", "5");
            write(std::move(res), false, true);
            return;
        }
        readNext();
    }

private:
    void readNext() {
        // A parser handles one message, so each request gets a new one, and its limits must be set
        // before any byte is parsed.
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(impl_.limits.maxHeaderBytes));
        parser_->body_limit(impl_.limits.maxBodyBytes);
        if (buffer_.size() > 0) {
            readHeader();  // the next request came with the last one
            return;
        }
        stream_.expires_after(Milliseconds(impl_.limits.idleTimeoutMs));
        // A plain read, not a header read, so the idle deadline covers only the silence between
        // requests; the header deadline starts once bytes have come. The buffer is empty here, so
        // 4096 bytes fit within its maximum.
        stream_.async_read_some(buffer_.prepare(4096),
                                [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                    if (ec) {
                                        // No request had begun, so a timeout or a departed client
                                        // gets no answer.
                                        self->close();
                                        return;
                                    }
                                    self->buffer_.commit(n);
                                    self->readHeader();
                                });
    }

    void readHeader() {
        // One deadline for the entire header: it is not renewed as bytes come in, so a client
        // sending one byte at a time runs out of time as well.
        stream_.expires_after(Milliseconds(impl_.limits.headerTimeoutMs));
        http::async_read_header(
            stream_, buffer_, *parser_,
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onHeader(ec); });
    }

    // A read error: refused with its reason, or closed when the client went.
    void readFailed(beast::error_code ec) {
        // Either limit can be hit first by an oversized header, and both mean the same to the
        // client.
        if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
            refuse(431, "the request header is larger than " + std::to_string(impl_.limits.maxHeaderBytes) +
                            " bytes");
        } else if (ec == http::error::body_limit) {
            refuse(413,
                   "the request body is larger than " + std::to_string(impl_.limits.maxBodyBytes) + " bytes");
        } else if (ec == beast::error::timeout || ec == http::error::end_of_stream ||
                   ec == asio::error::eof || ec == asio::error::connection_reset ||
                   ec == asio::error::operation_aborted || ec == http::error::partial_message) {
            // The client has left or run out of time, so the socket is closed without an answer.
            close();
        } else {
            refuse(400, "the request is not well-formed HTTP/1.1 (" + ec.message() + ")");
        }
    }

    void onHeader(beast::error_code ec) {
        if (ec) {
            readFailed(ec);
            return;
        }
        const auto& header = parser_->get();
        // Repeated fields count separately, so ten lines with the same name are ten fields.
        if (static_cast<std::size_t>(std::distance(header.begin(), header.end())) >
            impl_.limits.maxHeaderFields) {
            refuse(431, "the request has more than " + std::to_string(impl_.limits.maxHeaderFields) +
                            " header fields");
            return;
        }
        // A request without a body is complete after its header; reading on would only wait for
        // bytes that are not coming.
        if (parser_->is_done()) {
            dispatch();
            return;
        }
        const auto expect = header[http::field::expect];
        // Such a client holds its body back until told to go on, so the interim answer must be
        // sent before readBody() or both sides would wait.
        if (equalsIgnoringCase(std::string_view(expect.data(), expect.size()), "100-continue")) {
            // 11 stands for HTTP/1.1. The message is shared with the completion handler because it
            // must live until the write has finished.
            auto go = std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
            stream_.expires_after(Milliseconds(impl_.limits.writeTimeoutMs));
            http::async_write(stream_, *go,
                              [self = shared_from_this(), go](beast::error_code e, std::size_t) {
                                  if (e) {
                                      self->close();
                                      return;
                                  }
                                  self->readBody();
                              });
            return;
        }
        readBody();
    }

    void readBody() {
        stream_.expires_after(Milliseconds(impl_.limits.bodyTimeoutMs));
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             if (ec) {
                                 self->readFailed(ec);
                                 return;
                             }
                             self->dispatch();
                         });
    }

    void dispatch() {
        stream_.expires_never();  // the handler has deadlines of its own
        // This moves the message out, so parser_ is not used again until readNext() replaces it.
        http::request<http::string_body> msg = parser_->release();
        auto req = std::make_shared<HttpRequest>();
        req->method = std::string(msg.method_string());
        req->target = std::string(msg.target());
        const std::string_view target(req->target);
        // The query is cut off before decoding, so an escaped question mark stays in the path:
        // "/a%3Fb?x=1" gives the path "/a?b" and x=1. An escaped slash is decoded before the
        // routes see it.
        const std::size_t q = target.find('?');
        req->path = percentDecoded(target.substr(0, q), false);
        if (q != std::string_view::npos) {
            req->params = queryParams(target.substr(q + 1));
        }
        for (const auto& f : msg) {
            req->headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
        }
        req->body = std::move(msg.body());
        req->remoteAddr = address_;
        const bool keepAlive = msg.keep_alive();
        ++impl_.busyRequests;
        const auto readAt = std::chrono::steady_clock::now();
        // No read is started while the job is pending, so a connection has one request in work at
        // a time and its answers keep the order of its requests.
        const bool queued = impl_.pool.post([self = shared_from_this(), req, keepAlive, readAt] {
            const auto began = std::chrono::steady_clock::now();
            HttpResponse res;
            // A job that waited too long is answered without running its handler, which helps the
            // queue catch up. With a limit of 2000, a wait of 2500 ms gets the 503; 0 turns the
            // check off.
            if (self->impl_.limits.maxQueueWaitMs > 0 &&
                began - readAt > Milliseconds(self->impl_.limits.maxQueueWaitMs)) {
                self->impl_.refusal(res, 503, "the server is too busy; try again later");
                res.setHeader("Retry-After", "1");
            } else {
                res = self->impl_.handle(*req);
            }
            // Runs on the handler thread before the answer is sent. The time excludes the wait in
            // the queue. Requests answered late with 503 are reported too, but not those the pool
            // did not accept.
            if (self->impl_.server.observer_) {
                self->impl_.server.observer_(
                    *req, res,
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began)
                        .count());
            }
            // Back to the connection's strand, because the stream must not be used from a handler
            // thread while I/O threads may be working on it.
            asio::post(self->stream_.get_executor(), [self, res = std::move(res), keepAlive]() mutable {
                --self->impl_.busyRequests;
                self->write(std::move(res), keepAlive, false);
            });
        });
        // The request was read in full, so the connection is still at a message boundary and can
        // stay open after this 503.
        if (!queued) {
            --impl_.busyRequests;
            HttpResponse res;
            impl_.refusal(res, 503, "the server is too busy; try again later");
            res.setHeader("Retry-After", "1");
            write(std::move(res), keepAlive, false);
        }
    }

    // Used when reading stopped partway: the rest of the request may still be arriving and cannot
    // be told from a next one, so the connection is not kept.
    void refuse(int status, const std::string& why) {
        HttpResponse res;
        impl_.refusal(res, status, why);
        write(std::move(res), false, true);
    }

    // Writes an answer; then waits for the next request, or closes (after a
    // refusal, with the client's remaining bytes drained).
    void write(HttpResponse res, bool keepAlive, bool drainAfter) {
        // The write refers to this message until it completes, so the handler below holds a share
        // of it.
        auto msg = std::make_shared<http::response<http::string_body>>();
        msg->version(11);
        msg->result(static_cast<unsigned>(res.status));
        msg->set(http::field::content_type, res.contentType);
        for (auto& [k, v] : res.headers) {
            // insert() adds a field beside one of the same name where set() would replace it, so a
            // header given twice is sent twice.
            msg->insert(k, v);
        }
        msg->body() = std::move(res.body);
        msg->keep_alive(keepAlive);
        // Works out Content-Length from the body, so it has to come after the body is set.
        msg->prepare_payload();
        stream_.expires_after(Milliseconds(impl_.limits.writeTimeoutMs));
        http::async_write(
            stream_, *msg,
            [self = shared_from_this(), msg, keepAlive, drainAfter](beast::error_code ec, std::size_t) {
                if (ec) {
                    self->close();
                } else if (keepAlive) {
                    self->readNext();
                } else if (drainAfter) {
                    self->drain();
                } else {
                    self->closeGracefully();
                }
            });
    }

    void drain() {
        beast::error_code ignored;
        // Ends only the sending side: the client sees the answer is complete while its own bytes
        // can still be read. Closing with unread bytes could reset the connection and lose the
        // answer.
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        drainUntil_ = std::chrono::steady_clock::now() + DRAIN_TIME;
        drainMore();
    }
    void drainMore() {
        // The same fixed moment on every round, so a client that keeps sending cannot stretch the
        // second.
        stream_.expires_at(drainUntil_);
        stream_.async_read_some(asio::buffer(scratch_),
                                [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                    self->drained_ += n;
                                    // Checked after adding, so the last read may go past the limit
                                    // by up to 4096 bytes before the socket closes.
                                    if (ec || self->drained_ > DRAIN_BYTES) {
                                        self->close();
                                        return;
                                    }
                                    self->drainMore();
                                });
    }
    void closeGracefully() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        close();
    }
    void close() {
        beast::error_code ignored;
        // Only the socket closes here; the object itself goes when the last handler holding it is
        // released.
        stream_.socket().close(ignored);
    }

    Impl& impl_;
    beast::tcp_stream stream_;
    // Kept across requests, since it may already hold the start of the next one when an answer has
    // been written.
    beast::flat_buffer buffer_;
    std::string address_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::array<char, 4096> scratch_{};
    std::chrono::steady_clock::time_point drainUntil_;
    std::size_t drained_ = 0;
};

void HttpServer::Impl::accept() {
    // Each socket gets its own strand, so one connection's handlers do not overlap even with
    // several I/O threads, and the connection needs no lock.
    acceptor.async_accept(asio::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
        // The acceptor was closed for stopping, so no new accept is started.
        if (ec == asio::error::operation_aborted || !acceptor.is_open()) {
            return;
        }
        if (ec) {
            // Out of descriptors or memory: wait a moment instead of spinning.
            acceptTimer.expires_after(ACCEPT_PAUSE);
            acceptTimer.async_wait([this](beast::error_code e) {
                if (!e) accept();
            });
            return;
        }
        beast::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);  // small answers go out at once
        const auto remote = socket.remote_endpoint(ignored);
        // The client may already be gone, and then its address cannot be read. All such
        // connections share the "?" entry and its limit.
        std::string address = ignored ? std::string("?") : remote.address().to_string();
        const bool admitted = admit(address);
        auto conn = std::make_shared<Connection>(*this, std::move(socket), std::move(address));
        // A connection over the limit gets an object too, so that begin() can write the 429 and
        // the destructor can give its place back.
        asio::dispatch(conn->executor(), [conn, admitted] { conn->begin(admitted); });
        // Asks for the next client only now, so one accept is outstanding at a time.
        accept();
    });
}

HttpServer::HttpServer(HttpLimits limits, int handlerThreads, int ioThreads)
    : impl_(std::make_unique<Impl>(*this, limits, handlerThreads, ioThreads)) {}

HttpServer::~HttpServer() {
    stop();
    // run() stops the pool as well, but it may never have been called, and the handler threads
    // exist from construction.
    impl_->pool.stop();
}

// Handler threads read the routes without a lock, so all must be added before the server runs. A
// malformed pattern throws here, not at the first request.
void HttpServer::route(const std::string& method, const std::string& pattern, Handler handler) {
    routes_.push_back({method, std::regex(pattern), std::move(handler)});
}

int HttpServer::bind(const std::string& host, int port, int backlog) {
    beast::error_code ec;
    const auto address = asio::ip::make_address(host, ec);
    if (ec) {
        throw std::runtime_error("server: \"" + host + "\" is not an address to listen on");
    }
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
    auto& a = impl_->acceptor;
    a.open(endpoint.protocol(), ec);
    // Each step runs only if the one before it succeeded, so ec keeps the first error for the
    // message below.
    if (!ec) a.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) a.bind(endpoint, ec);
    if (!ec) a.listen(backlog, ec);
    if (ec) {
        beast::error_code ignored;
        a.close(ignored);
        throw std::runtime_error("server: cannot listen on " + host + ":" + std::to_string(port) + ": " +
                                 ec.message());
    }
    impl_->bound = true;
    // With port 0 the system picks a free port, and this returns the one it chose.
    return a.local_endpoint().port();
}

bool HttpServer::run() {
    if (!impl_->bound) {
        return false;
    }
    // Both must be queued before the threads start, because io.run() returns at once when there is
    // no work.
    impl_->accept();
    impl_->pollStop();
    std::vector<std::thread> more;
    // Counts from 1 because the calling thread is one of the I/O threads.
    for (int i = 1; i < impl_->ioThreads; ++i) {
        more.emplace_back([this] { impl_->io.run(); });
    }
    impl_->io.run();
    for (auto& t : more) {
        t.join();
    }
    // Comes after the I/O threads have ended: running handlers finish, but the I/O context has
    // stopped and their answers are no longer written.
    impl_->pool.stop();
    return true;
}

void HttpServer::start() {
    if (!impl_->bound) {
        throw std::runtime_error("server: start() before bind()");
    }
    // run() blocks until the server stops, so it gets a thread of its own, which stop() joins.
    thread_ = std::thread([this] { run(); });
}

void HttpServer::stop() {
    impl_->stopRequested.store(true);
    // A thread cannot join itself, so a call from the server's own thread only sets the flag and
    // returns.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
    }
}

std::int64_t HttpServer::openConnections() const { return impl_->openConnections.load(); }
std::int64_t HttpServer::busyRequests() const { return impl_->busyRequests.load(); }

}  // namespace scserver
