#include "leaderboard_server.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <filesystem>

#include "accounts.h"
#include "http_server.h"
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

void reply(HttpResponse& res, int status, const Json& body) {
    res.status = status;
    // A refusal may quote what the client sent, which need not be UTF-8: such
    // bytes are shown as U+FFFD rather than failing the answer.
    res.body = body.dump(-1, ' ', false, Json::error_handler_t::replace);
    res.contentType = "application/json";
}

void refuse(HttpResponse& res, int status, const std::string& why) { reply(res, status, {{"error", why}}); }

// The tree path of a request, checked; false (and the answer made) when bad.
bool treePath(const std::string& raw, std::vector<std::string>& segs, HttpResponse& res) {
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
bool readPath(std::string raw, std::vector<std::string>& segs, HttpResponse& res) {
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
void storeFailed(HttpResponse& res, const std::exception& e) {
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

std::string bearer(const HttpRequest& req) {
    const std::string h = req.header("Authorization");
    constexpr std::string_view PREFIX = "Bearer ";
    if (h.size() <= PREFIX.size() || h.compare(0, PREFIX.size(), PREFIX) != 0) {
        return {};
    }
    return h.substr(PREFIX.size());
}

Json signInAnswer(const SignIn& s) {
    Json answer{
        {"playerId", s.playerId}, {"token", s.token}, {"expiresAt", s.expiresAt}, {"expiresIn", s.expiresIn}};
    if (!s.secret.empty()) {
        answer["secret"] = s.secret;
    }
    return answer;
}

}  // namespace

bool LeaderboardServer::authorized(const HttpRequest& req, HttpResponse& res, std::string& playerId) {
    const std::string token = bearer(req);
    if (token.empty()) {
        refuse(res, 401, "sign in first: this request has no token (Authorization: Bearer ...)");
        return false;
    }
    Accounts::Found who = accounts_->check(token);
    if (who.check == Accounts::Check::Unknown) {
        refuse(res, 401, "the token is not known here; sign in again");
        return false;
    }
    if (who.check == Accounts::Check::Expired) {
        refuse(res, 401, "the token has expired; sign in again");
        return false;
    }
    if (!tokenLimit_->allow("token:" + who.playerId)) {
        res.setHeader("Retry-After", "1");
        refuse(res, 429, "too many writes for this player; slow down");
        return false;
    }
    playerId = who.playerId;
    return true;
}

LeaderboardServer::LeaderboardServer(Options options) : options_(std::move(options)) {
    if (!options_.clock) {
        options_.clock = [] {
            return std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                .count();
        };
    }
    if (!options_.postgresUrl.empty()) {
        store_ =
            treestore::Store::openPostgres(options_.postgresUrl, options_.dbConnections, options_.database);
    } else {
        if (options_.dataDir.empty()) {
            throw std::runtime_error("server: give --data DIR or --postgres URL");
        }
        std::filesystem::create_directories(options_.dataDir);
        store_ = treestore::Store::openSqlite(
            (std::filesystem::path(options_.dataDir) / "leaderboard.db").string(), options_.dbConnections,
            options_.database);
    }
    // Opened now, so that the first requests do not wait for connections.
    store_->openAllConnections();
    accounts_ = std::make_unique<Accounts>(*store_, options_.tokenLifetimeSeconds, options_.clock);
    addressLimit_ = std::make_unique<RateLimiter>(options_.addressRate, options_.addressBurst);
    tokenLimit_ = std::make_unique<RateLimiter>(options_.tokenRate, options_.tokenBurst);
    signInLimit_ = std::make_unique<RateLimiter>(options_.signInRate, options_.signInBurst);
    topCache_ = std::make_unique<TopCache>(std::chrono::milliseconds(options_.topCacheMs));
    HttpLimits limits = options_.http;
    limits.maxBodyBytes = MAX_BODY_BYTES;
    http_ = std::make_unique<HttpServer>(limits, options_.threads);
    routes();
}

LeaderboardServer::~LeaderboardServer() { stop(); }

void LeaderboardServer::routes() {
    HttpServer& http = *http_;

    // Every request first passes the per-address budget.
    http.setGate([this](const HttpRequest& req, HttpResponse& res) {
        if (!addressLimit_->allow("addr:" + req.remoteAddr)) {
            res.setHeader("Retry-After", "1");
            refuse(res, 429, "too many requests from this address; slow down");
            return true;
        }
        return false;
    });
    http.setRefusalHandler([](HttpResponse& res) { refuse(res, res.status, res.body); });
    http.setExceptionHandler([](const HttpRequest&, HttpResponse& res, std::exception_ptr ep) {
        try {
            std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            storeFailed(res, e);
        } catch (...) {
            refuse(res, 500, "internal error");
        }
    });

    http.route("GET", "/v1/health", [](const HttpRequest&, HttpResponse& res) {
        reply(res, 200, {{"ok", true}});
    });

    // A new player ({} or no body), or the same player again by its device
    // secret ({"playerId", "secret"}).
    http.route("POST", "/v1/signin", [this](const HttpRequest& req, HttpResponse& res) {
        if (!signInLimit_->allow("signin:" + req.remoteAddr)) {
            res.setHeader("Retry-After", "5");
            refuse(res, 429, "too many sign-ins from this address; slow down");
            return;
        }
        const Json ask = req.body.empty() ? Json::object() : Json::parse(req.body, nullptr, false);
        if (!ask.is_object()) {
            refuse(res, 400, "a sign-in is {} or {\"playerId\", \"secret\"}");
            return;
        }
        if (ask.contains("playerId") || ask.contains("secret")) {
            const Json& id = ask.contains("playerId") ? ask["playerId"] : Json();
            const Json& secret = ask.contains("secret") ? ask["secret"] : Json();
            std::optional<SignIn> again;
            if (id.is_string() && secret.is_string()) {
                again = accounts_->signInAgain(id.get<std::string>(), secret.get<std::string>());
            }
            if (!again) {
                refuse(res, 401, "this device's secret is not known for that player");
                return;
            }
            reply(res, 200, signInAnswer(*again));
            return;
        }
        reply(res, 200, signInAnswer(accounts_->signIn()));
    });

    // A valid token buys a fresh one for the same player; {"secret": true}
    // asks for a device secret as well (a device that signed in before
    // secrets were handed out).
    http.route("POST", "/v1/renew", [this](const HttpRequest& req, HttpResponse& res) {
        std::string playerId;
        if (!authorized(req, res, playerId)) {
            return;
        }
        const Json ask = req.body.empty() ? Json::object() : Json::parse(req.body, nullptr, false);
        const bool withSecret = ask.is_object() && ask.contains("secret") && ask["secret"] == true;
        reply(res, 200, signInAnswer(accounts_->renew(playerId, withSecret)));
    });

    http.route("PUT", R"(/v1/db/(.*))", [this](const HttpRequest& req, HttpResponse& res) {
        std::vector<std::string> segs;
        if (!treePath(req.matches[1], segs, res)) {
            return;
        }
        std::string playerId;
        if (!authorized(req, res, playerId)) {
            return;
        }
        Json value = Json::parse(req.body, nullptr, false);
        if (value.is_discarded()) {
            refuse(res, 400, "/" + joined(segs) + ": the body is not JSON");
            return;
        }
        Verdict v = checkWrite(segs, value, playerId);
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

    http.route("GET", R"(/v1/db/(.*))", [this](const HttpRequest& req, HttpResponse& res) {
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

    http.route("GET", R"(/v1/query(/.*)?)", [this](const HttpRequest& req, HttpResponse& res) {
        std::vector<std::string> segs;
        if (!readPath(req.matches[1], segs, res)) {
            return;
        }
        const std::string orderBy = req.param("orderBy");
        const std::string limitText = req.param("limitToLast");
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
                res.body = *body;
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
        std::string body = answer.dump(-1, ' ', false, Json::error_handler_t::replace);
        if (cached) {
            topCache_->store(ticket, orderBy, limit, children, body);
        }
        res.status = 200;
        res.body = std::move(body);
    });

    http.route("GET", R"(/v1/rank(/.*)?)", [this](const HttpRequest& req, HttpResponse& res) {
        std::vector<std::string> segs;
        if (!readPath(req.matches[1], segs, res)) {
            return;
        }
        const std::string orderBy = req.param("orderBy");
        const std::string key = req.param("key");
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

int LeaderboardServer::start() {
    port_ = http_->bind(options_.host, options_.port, options_.backlog);
    http_->start();
    return port_;
}

bool LeaderboardServer::run() {
    try {
        port_ = http_->bind(options_.host, options_.port, options_.backlog);
    } catch (const std::exception& e) {
        spdlog::error("{}", e.what());
        return false;
    }
    spdlog::info("server: listening on {}:{} ({})", options_.host, port_,
                 options_.postgresUrl.empty() ? "sqlite in " + options_.dataDir : std::string("postgresql"));
    return http_->run();
}

void LeaderboardServer::stop() {
    if (http_) {
        http_->stop();
    }
}

}  // namespace scserver
