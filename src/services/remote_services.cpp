#include "services/remote_services.h"

#include <fcntl.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/refusal.h"
#include "services/local_profile.h"
#include "treestore/text.h"

namespace sc::services {

namespace {

constexpr std::size_t SERVER_NAME_CHARS = 32;

std::string& configuredUrl() {
    static std::string url;
    return url;
}

std::string encode(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string encodedPath(const Database::Path& path) {
    std::string out;
    for (const auto& k : path) {
        out += "/" + encode(k);
    }
    return out;
}

// The name as the server takes it: controls, separators and text-direction
// controls left out, at most 32 characters, never blank.
std::string serverName(const std::string& name) {
    const std::string clean = treestore::withoutForbidden(name);
    std::string out;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < clean.size() && chars < SERVER_NAME_CHARS;) {
        const std::size_t at = i;
        if (treestore::nextCodePoint(clean, i) < 0) {
            break;  // cannot happen: the clean text is UTF-8
        }
        out.append(clean, at, i - at);
        ++chars;
    }
    return treestore::checkName(out) == treestore::NameCheck::Ok ? out : std::string("Player");
}

std::unique_ptr<httplib::Client> clientFor(const std::string& url) {
    auto c = std::make_unique<httplib::Client>(url);
    c->set_connection_timeout(2, 0);
    c->set_read_timeout(5, 0);
    c->set_write_timeout(5, 0);
    c->set_keep_alive(true);
    c->set_tcp_nodelay(true);
    return c;
}

// The server's answer as JSON, or a discarded value when it is not JSON (or
// nested deeper than any answer of the server). Never throws.
Json answerJson(const std::string& body) {
    Result<Json> parsed = parseJson(body, "the server's answer");
    return parsed ? std::move(parsed).value() : Json(Json::value_t::discarded);
}

// The refusal text of a server answer.
std::string answerError(const httplib::Result& r, const std::string& what) {
    if (!r) {
        return what + ": the server cannot be reached (" + httplib::to_string(r.error()) + ")";
    }
    const Json body = answerJson(r->body);
    std::string why = body.is_object() && body.contains("error") && body["error"].is_string()
                          ? body["error"].get<std::string>()
                          : r->body;
    return what + ": the server answered " + std::to_string(r->status) + ": " + validUtf8(why.substr(0, 200));
}

// Jobs run one after another on a thread of their own. At the end of a run
// nothing waits on the network: the destructor drops the jobs still queued
// and calls `abort` (which cuts the running request short) before it joins,
// so the game's exit is never held by a server that does not answer.
class Worker {
public:
    explicit Worker(std::function<void()> abort = nullptr)
        : abort_(std::move(abort)), thread_([this] { loop(); }) {}
    ~Worker() {
        std::deque<std::function<void()>> dropped;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            dropped.swap(jobs_);
        }
        cv_.notify_one();
        // Cut the running request short; again, in case it had not begun
        // sending when first told.
        while (abort_ && !exited_.load()) {
            abort_();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        thread_.join();
    }
    void post(std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            jobs_.push_back(std::move(job));
        }
        cv_.notify_one();
    }

private:
    void loop() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                cv_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
                if (stopping_ || jobs_.empty()) {
                    exited_ = true;
                    return;
                }
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            // An exception that left this thread would end the game: the
            // job's operation is logged as failed and the game goes on.
            try {
                job();
            } catch (const std::exception& e) {
                Log::error("online: a request failed: {}", validUtf8(e.what()));
            } catch (...) {
                Log::error("online: a request failed");
            }
        }
    }
    std::function<void()> abort_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::atomic<bool> exited_{false};
    std::thread thread_;
};

// Whether a refusal is one that asking again will never change: a 4xx
// other than "too slow" (408) and "too many" (429).
bool refusalForGood(int status) { return status >= 400 && status < 500 && status != 408 && status != 429; }

std::int64_t secondsNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// The account on one server, shared by the database and the games service.
//
// The device keeps its player id, its token and a device secret. The token
// is renewed once half of its life has passed. A token the server refuses
// (expired, or forgotten) is replaced by signing in again with the secret,
// as the same player. Only a device with no account becomes a new player;
// one whose secret the server no longer knows stays signed out for the run
// (its account file kept aside), never silently someone new.
class ServerAccount {
public:
    ServerAccount(std::string url, std::filesystem::path folder)
        : url_(std::move(url)), folder_(std::move(folder)) {
        load();
    }

    const std::string& url() const { return url_; }
    bool signedIn() const {
        std::lock_guard lock(mutex_);
        return !token_.empty();
    }
    std::string playerId() const {
        std::lock_guard lock(mutex_);
        return playerId_;
    }
    std::string token() const {
        std::lock_guard lock(mutex_);
        return token_;
    }

    // Signs in (blocking: run it on a worker): with the saved token, renewed
    // when due; with the device secret when the token was refused; as a new
    // player when the device has no account.
    Status signIn(httplib::Client& client) {
        std::lock_guard flow(signInFlow_);
        if (signedIn()) {
            renewIfDue(client);
            return Status::ok();
        }
        if (hasSecret()) {
            return signInWithSecret(client);
        }
        if (lost()) {
            return Status::error("sign-in at " + url_ + ": the server no longer knows this device's player");
        }
        auto r = client.Post("/v1/signin", "{}", "application/json");
        if (!r || r->status != 200) {
            return Status::error(answerError(r, "sign-in at " + url_));
        }
        if (!take(answerJson(r->body), "")) {
            return Status::error("sign-in at " + url_ + ": the server's answer is not an account");
        }
        Log::info("online: signed in at {} as a new player", url_);
        return save();
    }

    // After the server refused `refused`: signs in again as the same player,
    // with the device secret (nothing to do when another request already did).
    Status signInAgain(httplib::Client& client, const std::string& refused) {
        std::lock_guard flow(signInFlow_);
        {
            std::lock_guard lock(mutex_);
            if (!token_.empty() && token_ != refused) {
                return Status::ok();
            }
            token_.clear();
        }
        if (!hasSecret()) {
            loseAccount("the server refused its token and the device holds no secret to sign in again");
            return Status::error("sign-in at " + url_ + ": the token was refused");
        }
        return signInWithSecret(client);
    }

    // Signs in again with the secret when a refused token left the device
    // signed out (never as a new player).
    Status resume(httplib::Client& client) {
        std::lock_guard flow(signInFlow_);
        if (signedIn()) {
            return Status::ok();
        }
        if (!hasSecret()) {
            return Status::error("not signed in to " + url_);
        }
        return signInWithSecret(client);
    }

private:
    std::filesystem::path file() const { return folder_ / SERVER_ACCOUNT_FILE; }
    bool hasSecret() const {
        std::lock_guard lock(mutex_);
        return !lost_ && !playerId_.empty() && !secret_.empty();
    }
    bool lost() const {
        std::lock_guard lock(mutex_);
        return lost_;
    }

    // Takes an account answer; false when it is not one (or, with `sameAs`,
    // not that player's).
    bool take(const Json& body, const std::string& sameAs) {
        if (!body.is_object() || !body.contains("playerId") || !body["playerId"].is_string() ||
            !body.contains("token") || !body["token"].is_string() ||
            (!sameAs.empty() && body["playerId"].get<std::string>() != sameAs)) {
            return false;
        }
        std::lock_guard lock(mutex_);
        playerId_ = body["playerId"].get<std::string>();
        token_ = body["token"].get<std::string>();
        if (body.contains("secret") && body["secret"].is_string()) {
            secret_ = body["secret"].get<std::string>();
        }
        // Renewed once half of the token's life has passed, by this device's clock.
        const std::int64_t life = body.contains("expiresIn") && body["expiresIn"].is_number_integer()
                                      ? body["expiresIn"].get<std::int64_t>()
                                      : 0;
        renewAt_ = secondsNow() + life / 2;
        return true;
    }

    Status signInWithSecret(httplib::Client& client) {
        Json ask;
        {
            std::lock_guard lock(mutex_);
            ask = {{"playerId", playerId_}, {"secret", secret_}};
        }
        auto r = client.Post("/v1/signin", ask.dump(), "application/json");
        if (r && refusalForGood(r->status)) {
            loseAccount(answerError(r, "signing in again"));
            return Status::error(answerError(r, "sign-in at " + url_));
        }
        if (!r || r->status != 200 || !take(answerJson(r->body), ask["playerId"])) {
            return Status::error(answerError(r, "sign-in at " + url_));
        }
        Log::info("online: signed in again at {} as the same player", url_);
        return save();
    }

    // A token past half of its life buys a fresh one; a device without a
    // secret (an account from before secrets) asks for one too. Failing is
    // fine: the old token still holds, and the next start tries again.
    void renewIfDue(httplib::Client& client) {
        std::string token;
        bool wantSecret = false;
        {
            std::lock_guard lock(mutex_);
            if (secondsNow() < renewAt_ && !secret_.empty()) {
                return;
            }
            token = token_;
            wantSecret = secret_.empty();
        }
        auto r = client.Post("/v1/renew", {{"Authorization", "Bearer " + token}},
                             Json{{"secret", wantSecret}}.dump(), "application/json");
        if (r && r->status == 401) {
            lockedSignInAgain(client, token);
            return;
        }
        if (!r || r->status != 200 || !take(answerJson(r->body), playerId())) {
            Log::warn("{}", answerError(r, "renewing the sign-in at " + url_));
            return;
        }
        if (Status s = save(); !s) {
            Log::error("{}", s.message());
        }
    }
    // signInAgain for a caller that already holds the sign-in flow.
    void lockedSignInAgain(httplib::Client& client, const std::string& refused) {
        {
            std::lock_guard lock(mutex_);
            if (token_ == refused) token_.clear();
        }
        if (hasSecret()) {
            (void)signInWithSecret(client);
        }
    }

    void loseAccount(const std::string& why) {
        {
            std::lock_guard lock(mutex_);
            lost_ = true;
            token_.clear();
        }
        Log::error("online: {}: {} is kept aside and the device stays signed out", why, file().string());
        (void)Files::keepAside(file(), ".refused");
    }

    void load() {
        std::error_code ec;
        if (!std::filesystem::exists(file(), ec)) {
            return;
        }
        auto text = Files::readText(file(), Files::SETTINGS_FILE);
        Result<Json> parsed =
            text ? parseJson(text.value(), file().string()) : Result<Json>(Error{text.error()});
        if (!parsed) {
            Log::error("online: {}; signing in anew", parsed.error());
            return;
        }
        const Json& j = parsed.value();
        auto isText = [&](const char* key) { return j.contains(key) && j[key].is_string(); };
        if (!j.is_object() || !isText("server") || !isText("token") || !isText("playerId")) {
            Log::error(
                "online: {}: not an account (\"server\", \"playerId\" and \"token\" as texts); "
                "signing in anew",
                validUtf8(file().string()));
            return;
        }
        if (j["server"].get<std::string>() != url_) {
            return;  // an account of another server: sign in anew
        }
        playerId_ = j["playerId"].get<std::string>();
        token_ = j["token"].get<std::string>();
        if (j.contains("secret") && j["secret"].is_string()) {
            secret_ = j["secret"].get<std::string>();
        }
        if (j.contains("renewAt") && j["renewAt"].is_number_integer()) {
            renewAt_ = j["renewAt"].get<std::int64_t>();
        }
        ::chmod(file().c_str(), 0600);  // readable by the user only, whatever it was
    }

    // Written through a temporary file made with mode 0600, then renamed.
    Status save() const {
        Json j;
        {
            std::lock_guard lock(mutex_);
            j = {{"server", url_},
                 {"playerId", playerId_},
                 {"token", token_},
                 {"secret", secret_},
                 {"renewAt", renewAt_}};
        }
        std::error_code ec;
        std::filesystem::create_directories(folder_, ec);
        const std::string tmp = file().string() + ".tmp";
        int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            return Status::error("sign-in: cannot write " + tmp);
        }
        ::fchmod(fd, 0600);
        const std::string text = j.dump();
        const bool written =
            ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
        ::close(fd);
        if (!written || std::rename(tmp.c_str(), file().c_str()) != 0) {
            return Status::error("sign-in: cannot write " + file().string());
        }
        return Status::ok();
    }

    std::string url_;
    std::filesystem::path folder_;
    std::mutex signInFlow_;  // one sign-in, renewal or new sign-in at a time
    mutable std::mutex mutex_;
    std::string playerId_;
    std::string token_;   // never logged
    std::string secret_;  // never logged
    std::int64_t renewAt_ = 0;
    bool lost_ = false;
};

namespace {

class RemoteGamesService final : public GamesService::Service {
public:
    RemoteGamesService(std::shared_ptr<ServerAccount> account, const std::filesystem::path& folder)
        : account_(std::move(account)), profile_(folder), client_(clientFor(account_->url())) {}

    bool isSignedIn() const override { return account_->signedIn() && profile_.isSignedIn(); }
    std::string playerId() const override { return isSignedIn() ? account_->playerId() : std::string(); }
    std::string playerName() const override { return isSignedIn() ? profile_.playerName() : std::string(); }

    Completion<bool> signIn() override {
        Completion<bool> done;
        profile_.signIn();  // local and immediate: the display name
        auto account = account_;
        worker_.post([this, done, account] {
            Status s = account->signIn(*client_);
            if (!s) {
                Log::error("{}", s.message());
            }
            done.set(s.isOk());
        });
        return done;
    }
    Status setPlayerName(const std::string& name) override { return profile_.setPlayerName(name); }

private:
    std::shared_ptr<ServerAccount> account_;
    LocalProfile profile_;
    std::unique_ptr<httplib::Client> client_;     // used on the worker only
    Worker worker_{[this] { client_->stop(); }};  // last: joined first
};

class RemoteDatabase final : public Database::Service {
public:
    explicit RemoteDatabase(std::shared_ptr<ServerAccount> account) : account_(std::move(account)) {}

    // Acknowledged only by the server's own acknowledgement ({"ok": true});
    // a refusal that sending again cannot change is a permanent failure; a
    // refused token signs in again as the same player and the write goes
    // once more with the new token.
    Completion<Status> setValue(const Database::Path& path, Json value) override {
        Completion<Status> done;
        worker_.post([this, done, path, value = std::move(value)]() mutable {
            const std::string what = "database: /" + Database::toText(path);
            if (Status s = account_->resume(client()); !s) {
                done.set(Status::error(what + ": " + s.message()));
                return;
            }
            if (path.size() == 2 && path[1] == "name" && value.is_string()) {
                value = serverName(value.get<std::string>());
            }
            const std::string target = encodedPath(path).insert(0, "/v1/db");
            const std::string body = value.dump(-1, ' ', false, Json::error_handler_t::replace);
            std::string token = account_->token();
            auto r = client().Put(target, {{"Authorization", "Bearer " + token}}, body, "application/json");
            if (r && r->status == 401 && account_->signInAgain(client(), token).isOk()) {
                token = account_->token();
                r = client().Put(target, {{"Authorization", "Bearer " + token}}, body, "application/json");
            }
            if (r && r->status == 200) {
                const Json answer = answerJson(r->body);
                const bool acknowledged = answer.is_object() && answer.contains("ok") && answer["ok"] == true;
                done.set(acknowledged
                             ? Status::ok()
                             : Status::error(what + ": the server's answer is not an acknowledgement"));
                return;
            }
            if (r && refusalForGood(r->status)) {
                done.set(sc::refusedForGood(answerError(r, what)));
                return;
            }
            done.set(Status::error(answerError(r, what)));
        });
        return done;
    }

    Completion<Result<Database::DataSnapshot>> read(const Database::Path& path,
                                                    const Database::QueryOrder& query) override {
        Completion<Result<Database::DataSnapshot>> done;
        worker_.post([this, done, path, query] {
            const std::string what = "database: /" + Database::toText(path);
            const std::string key = path.empty() ? std::string() : path.back();
            const bool ordered = !query.orderByChild.empty() || query.limitToLast > 0;
            std::string target =
                ordered ? "/v1/query" + encodedPath(path) + "?orderBy=" + encode(query.orderByChild) +
                              "&limitToLast=" +
                              std::to_string(query.limitToLast > 0 ? std::min(query.limitToLast, 1000) : 1000)
                        : "/v1/db" + encodedPath(path);
            auto r = client().Get(target);
            if (!r || r->status != 200) {
                done.set(Result<Database::DataSnapshot>(Error{answerError(r, what)}));
                return;
            }
            Json body = answerJson(r->body);
            if (body.is_discarded()) {
                done.set(Result<Database::DataSnapshot>(Error{what + ": the server's answer is not JSON"}));
                return;
            }
            if (!ordered) {
                done.set(Result<Database::DataSnapshot>(Database::DataSnapshot(key, std::move(body))));
                return;
            }
            std::vector<Database::DataSnapshot> children;
            if (body.contains("children") && body["children"].is_array()) {
                for (auto& c : body["children"]) {
                    if (c.is_object() && c.contains("key") && c["key"].is_string()) {
                        children.emplace_back(c["key"].get<std::string>(), c.value("value", Json()));
                    }
                }
            }
            done.set(Result<Database::DataSnapshot>(children.empty()
                                                        ? Database::DataSnapshot(key, Json())
                                                        : Database::DataSnapshot(key, std::move(children))));
        });
        return done;
    }

    Completion<Result<std::int64_t>> countAfter(const Database::Path& path, const Database::QueryOrder& query,
                                                const std::string& key) override {
        Completion<Result<std::int64_t>> done;
        worker_.post([this, done, path, query, key] {
            const std::string what = "database: /" + Database::toText(path);
            auto r = client().Get("/v1/rank" + encodedPath(path) + "?orderBy=" + encode(query.orderByChild) +
                                  "&key=" + encode(key));
            const Json body = r && r->status == 200 ? answerJson(r->body) : Json();
            if (!body.is_object() || !body.contains("after") || !body["after"].is_number_integer()) {
                done.set(Result<std::int64_t>(Error{answerError(r, what)}));
                return;
            }
            done.set(Result<std::int64_t>(body["after"].get<std::int64_t>()));
        });
        return done;
    }

private:
    httplib::Client& client() { return *client_; }

    std::shared_ptr<ServerAccount> account_;
    std::unique_ptr<httplib::Client> client_ = clientFor(account_->url());  // used on the worker only
    Worker worker_{[this] { client_->stop(); }};                            // last: joined first
};

}  // namespace

ServerServices makeServerServices(const std::string& url, const std::filesystem::path& dataFolder) {
    auto account = std::make_shared<ServerAccount>(url, dataFolder);
    ServerServices s;
    s.database = std::make_shared<RemoteDatabase>(account);
    s.gamesService = std::make_shared<RemoteGamesService>(account, dataFolder);
    Log::info("online: leaderboard at {}", url);
    return s;
}

void setServerUrl(std::string url) { configuredUrl() = std::move(url); }

std::string serverUrlProblem(const std::string& url) {
    std::string_view rest = url;
    if (rest.starts_with("http://")) {
        rest.remove_prefix(7);
    } else if (rest.starts_with("https://")) {
        rest.remove_prefix(8);
    } else {
        return "must begin with http:// or https://";
    }
    if (rest.ends_with("/")) {
        rest.remove_suffix(1);
    }
    std::string_view host = rest;
    std::string_view port;
    if (rest.starts_with("[")) {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos) {
            return "an IPv6 host must end with ]";
        }
        host = rest.substr(1, close - 1);
        if (host.empty() || host.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos) {
            return "the IPv6 host is not an address";
        }
        rest.remove_prefix(close + 1);
        if (!rest.empty() && !rest.starts_with(":")) {
            return "only a port may follow the host";
        }
        port = rest.empty() ? rest : rest.substr(1);
        if (!rest.empty() && port.empty()) {
            return "the port is empty";
        }
    } else {
        const std::size_t colon = rest.find(':');
        if (colon != std::string_view::npos) {
            host = rest.substr(0, colon);
            port = rest.substr(colon + 1);
            if (port.empty()) {
                return "the port is empty";
            }
        }
        if (host.empty()) {
            return "has no host";
        }
        for (const char c : host) {
            const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                            c == '-' || c == '.' || c == '_';
            if (!ok) {
                return "the host may hold only letters, digits, '-', '.' and '_' (no path, user or query)";
            }
        }
    }
    if (!port.empty()) {
        if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos) {
            return "the port must be a number from 1 to 65535";
        }
        const int value = std::stoi(std::string(port));
        if (value < 1 || value > 65535) {
            return "the port must be a number from 1 to 65535";
        }
    }
    return {};
}

std::string serverUrl(const std::filesystem::path& dataFolder) {
    if (!configuredUrl().empty()) {
        return configuredUrl();
    }
    const std::filesystem::path file = dataFolder / "online.json";
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        return {};
    }
    const std::string where = validUtf8(file.string());
    auto text = Files::readText(file, Files::SETTINGS_FILE);
    Result<Json> parsed = text ? parseJson(text.value(), file.string()) : Result<Json>(Error{text.error()});
    if (!parsed) {
        Log::error("online: {}; playing on the embedded leaderboard", parsed.error());
        return {};
    }
    const Json& j = parsed.value();
    if (!j.is_object()) {
        Log::error("online: {}: not a JSON object; playing on the embedded leaderboard", where);
        return {};
    }
    if (!j.contains("server")) {
        return {};
    }
    if (!j["server"].is_string()) {
        Log::error(
            "online: {}: \"server\" must be a text (http://host:port); playing on the embedded "
            "leaderboard",
            where);
        return {};
    }
    const std::string url = j["server"].get<std::string>();
    if (const std::string problem = serverUrlProblem(url); !problem.empty()) {
        Log::error("online: {}: \"server\" {}; playing on the embedded leaderboard", where, problem);
        return {};
    }
    return url;
}

}  // namespace sc::services
