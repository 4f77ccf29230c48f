#include "leaderboard_server.h"

#include <httplib.h>
#include <spdlog/spdlog.h>

#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "accounts.h"
#include "rate_limiter.h"
#include "top_cache.h"
#include "treestore/tree_store.h"
#include "write_rules.h"

namespace scserver {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::size_t MAX_BODY_BYTES = 16 * 1024;
constexpr std::size_t MAX_PATH_BYTES = 256;
constexpr long MAX_LIMIT = 1000;
constexpr std::size_t MAX_READ_NODES = 1000;

void reply(httplib::Response& res, int status, const Json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

void refuse(httplib::Response& res, int status, const std::string& why) {
    reply(res, status, {{"error", why}});
}

// The tree path of a request, checked; false (and the answer made) when bad.
bool treePath(const std::string& raw, std::vector<std::string>& segs, httplib::Response& res) {
    if (raw.size() > MAX_PATH_BYTES) {
        refuse(res, 414, "the path is longer than 256 bytes");
        return false;
    }
    try {
        segs = treestore::Store::splitPath(raw);
    } catch (const treestore::StoreError& e) {
        refuse(res, 400, e.what());
        return false;
    }
    return true;
}

// The tree path of a read (the slash after the endpoint's name dropped),
// checked; false (and the answer made) when bad. Players' feedback is never
// read back, nor counted.
bool readPath(std::string raw, std::vector<std::string>& segs, httplib::Response& res) {
    if (!raw.empty() && raw.front() == '/') {
        raw.erase(0, 1);
    }
    if (!treePath(raw, segs, res)) {
        return false;
    }
    if (!segs.empty() && segs[0] == "feedback") {
        refuse(res, 403, "feedback is not read back");
        return false;
    }
    return true;
}

std::string joined(const std::vector<std::string>& segs) {
    std::string out;
    for (const auto& s : segs) {
        out += out.empty() ? s : "/" + s;
    }
    return out;
}

// Answers a store failure without passing on more than the kind of trouble.
void storeFailed(httplib::Response& res, const std::exception& e) {
    if (auto* se = dynamic_cast<const treestore::StoreError*>(&e)) {
        switch (se->kind()) {
            case treestore::StoreError::Kind::BadPath:
            case treestore::StoreError::Kind::BadValue: refuse(res, 400, se->what()); return;
            case treestore::StoreError::Kind::TooLarge: refuse(res, 413, se->what()); return;
            default: break;
        }
    }
    spdlog::error("server: store: {}", e.what());
    refuse(res, 503, "the leaderboard store failed; try again later");
}

std::string bearer(const httplib::Request& req) {
    const std::string h = req.get_header_value("Authorization");
    constexpr std::string_view PREFIX = "Bearer ";
    if (h.size() <= PREFIX.size() || h.compare(0, PREFIX.size(), PREFIX) != 0) {
        return {};
    }
    return h.substr(PREFIX.size());
}

}  // namespace

LeaderboardServer::LeaderboardServer(Options options) : options_(std::move(options)) {
    if (!options_.clock) {
        options_.clock = [] {
            return std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                .count();
        };
    }
    if (!options_.postgresUrl.empty()) {
        store_ = treestore::Store::openPostgres(options_.postgresUrl, options_.dbConnections);
    } else {
        if (options_.dataDir.empty()) {
            throw std::runtime_error("server: give --data DIR or --postgres URL");
        }
        std::filesystem::create_directories(options_.dataDir);
        store_ = treestore::Store::openSqlite(
            (std::filesystem::path(options_.dataDir) / "leaderboard.db").string(), options_.dbConnections);
    }
    // Opened now, so that the first requests do not wait for connections.
    store_->openAllConnections();
    accounts_ = std::make_unique<Accounts>(*store_, options_.tokenLifetimeSeconds, options_.clock);
    addressLimit_ = std::make_unique<RateLimiter>(options_.addressRate, options_.addressBurst);
    tokenLimit_ = std::make_unique<RateLimiter>(options_.tokenRate, options_.tokenBurst);
    signInLimit_ = std::make_unique<RateLimiter>(options_.signInRate, options_.signInBurst);
    topCache_ = std::make_unique<TopCache>(std::chrono::milliseconds(options_.topCacheMs));
    http_ = std::make_unique<httplib::Server>();
    routes();
}

LeaderboardServer::~LeaderboardServer() { stop(); }

void LeaderboardServer::routes() {
    httplib::Server& http = *http_;
    const int threads = options_.threads;
    http.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
    http.set_socket_options([this](socket_t sock) {
        httplib::default_socket_options(sock);
        listenSocket_ = sock;
    });
    http.set_payload_max_length(MAX_BODY_BYTES);
    http.set_keep_alive_max_count(100000);
    http.set_tcp_nodelay(true);  // small answers go out at once, not after a delayed ACK
    http.set_keep_alive_timeout(5);
    http.set_read_timeout(5, 0);
    http.set_write_timeout(5, 0);

    // Every request first passes the per-address budget.
    http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (!addressLimit_->allow("addr:" + req.remote_addr)) {
            res.set_header("Retry-After", "1");
            refuse(res, 429, "too many requests from this address; slow down");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) {
            const char* why = res.status == 413   ? "the request body is larger than 16 KiB"
                              : res.status == 404 ? "no such endpoint"
                                                  : "the request was refused";
            refuse(res, res.status, why);
        }
    });
    http.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        try {
            std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            storeFailed(res, e);
        } catch (...) {
            refuse(res, 500, "internal error");
        }
    });

    http.Get("/v1/health", [](const httplib::Request&, httplib::Response& res) {
        reply(res, 200, {{"ok", true}});
    });

    http.Post("/v1/signin", [this](const httplib::Request& req, httplib::Response& res) {
        if (!signInLimit_->allow("signin:" + req.remote_addr)) {
            res.set_header("Retry-After", "5");
            refuse(res, 429, "too many sign-ins from this address; slow down");
            return;
        }
        SignIn s = accounts_->signIn();
        reply(res, 200, {{"playerId", s.playerId}, {"token", s.token}, {"expiresAt", s.expiresAt}});
    });

    http.Put(R"(/v1/db/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
        std::vector<std::string> segs;
        if (!treePath(req.matches[1], segs, res)) {
            return;
        }
        const std::string token = bearer(req);
        if (token.empty()) {
            refuse(res, 401, "sign in first: this write has no token (Authorization: Bearer ...)");
            return;
        }
        Accounts::Found who = accounts_->check(token);
        if (who.check == Accounts::Check::Unknown) {
            refuse(res, 401, "the token is not known here; sign in again");
            return;
        }
        if (who.check == Accounts::Check::Expired) {
            refuse(res, 401, "the token has expired; sign in again");
            return;
        }
        if (!tokenLimit_->allow("token:" + who.playerId)) {
            res.set_header("Retry-After", "1");
            refuse(res, 429, "too many writes for this player; slow down");
            return;
        }
        Json value = Json::parse(req.body, nullptr, false);
        if (value.is_discarded()) {
            refuse(res, 400, "/" + joined(segs) + ": the body is not JSON");
            return;
        }
        Verdict v = checkWrite(segs, value, who.playerId);
        if (!v.ok()) {
            refuse(res, v.status, v.error);
            return;
        }
        if (v.createOnly) {
            if (!store_->create(joined(segs), value)) {
                refuse(res, 409, "/" + joined(segs) + " exists already; feedback is never overwritten");
                return;
            }
        } else {
            store_->set(joined(segs), value);
        }
        topCache_->wrote(segs, value);
        reply(res, 200, {{"ok", true}});
    });

    http.Get(R"(/v1/db/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
        std::vector<std::string> segs;
        if (!readPath(req.matches[1], segs, res)) {
            return;
        }
        if (segs.empty()) {
            refuse(res, 400, "the whole tree is not read at once; use /v1/query");
            return;
        }
        reply(res, 200, store_->get(joined(segs), MAX_READ_NODES));
    });

    http.Get(R"(/v1/query(/.*)?)", [this](const httplib::Request& req, httplib::Response& res) {
        std::vector<std::string> segs;
        if (!readPath(req.matches[1], segs, res)) {
            return;
        }
        const std::string orderBy = req.get_param_value("orderBy");
        const std::string limitText = req.get_param_value("limitToLast");
        long limit = 0;
        try {
            std::size_t used = 0;
            limit = std::stol(limitText, &used);
            if (used != limitText.size()) {
                limit = 0;
            }
        } catch (const std::exception&) {
            limit = 0;
        }
        if (limit < 1 || limit > MAX_LIMIT) {
            refuse(res, 400, "limitToLast must be a whole number from 1 to 1000");
            return;
        }
        if (!orderBy.empty() && !treestore::Store::validKey(orderBy)) {
            refuse(res, 400, "orderBy \"" + orderBy + "\" is not a valid key");
            return;
        }
        const bool cached = segs.empty() && !orderBy.empty() && topCache_->enabled();
        if (cached) {
            if (auto body = topCache_->find(orderBy, limit)) {
                res.status = 200;
                res.set_content(*body, "application/json");
                return;
            }
        }
        const std::uint64_t ticket = cached ? topCache_->ticket() : 0;
        Json children = Json::array();
        for (auto& c : store_->lastN(joined(segs), orderBy, static_cast<std::size_t>(limit))) {
            if (segs.empty() && c.key == "feedback") {
                continue;  // private: players' messages are not listed
            }
            children.push_back({{"key", c.key}, {"value", std::move(c.value)}});
        }
        Json answer{{"children", children}};
        std::string body = answer.dump();
        if (cached) {
            topCache_->store(ticket, orderBy, limit, children, body);
        }
        res.status = 200;
        res.set_content(std::move(body), "application/json");
    });

    http.Get(R"(/v1/rank(/.*)?)", [this](const httplib::Request& req, httplib::Response& res) {
        std::vector<std::string> segs;
        if (!readPath(req.matches[1], segs, res)) {
            return;
        }
        const std::string orderBy = req.get_param_value("orderBy");
        const std::string key = req.get_param_value("key");
        if ((!orderBy.empty() && !treestore::Store::validKey(orderBy)) || !treestore::Store::validKey(key)) {
            refuse(res, 400, "rank needs a valid orderBy and key");
            return;
        }
        if (!orderBy.empty()) {
            if (auto r = store_->rank(joined(segs), orderBy, key)) {
                reply(res, 200, {{"after", r->position - 1}, {"position", r->position}, {"of", r->of}});
                return;
            }
        }
        reply(res, 200, {{"after", store_->countAfter(joined(segs), orderBy, key)}, {"position", nullptr}});
    });
}

int LeaderboardServer::bind() {
    port_ = options_.port == 0 ? http_->bind_to_any_port(options_.host)
                               : (http_->bind_to_port(options_.host, options_.port) ? options_.port : -1);
    if (port_ < 0) {
        throw std::runtime_error("server: cannot listen on " + options_.host + ":" +
                                 std::to_string(options_.port));
    }
    // The library listens with a queue of its own length (5, fixed when it
    // was built); listening again on the bound socket sets ours, so players
    // connecting at once are not kept waiting for a retransmission.
    if (listenSocket_ >= 0 && ::listen(listenSocket_, options_.backlog) != 0) {
        spdlog::warn("server: the listen queue stays at the library's length: {}", std::strerror(errno));
    }
    return port_;
}

int LeaderboardServer::start() {
    bind();
    thread_ = std::thread([this] { http_->listen_after_bind(); });
    // A stop() before the loop runs would be lost: wait until it runs.
    while (!http_->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return port_;
}

bool LeaderboardServer::run() {
    bind();
    spdlog::info("server: listening on {}:{} ({})", options_.host, port_,
                 options_.postgresUrl.empty() ? "sqlite in " + options_.dataDir : std::string("postgresql"));
    return http_->listen_after_bind();
}

void LeaderboardServer::stop() {
    if (http_) {
        http_->stop();
    }
    if (thread_.joinable()) {
        thread_.join();
    }
}

}  // namespace scserver
