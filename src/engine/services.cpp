// The facades of the hosted services: each reaches the service installed on
// the running engine, or stands in for a missing one (fails, or does
// nothing), so the game goes on without it.

#include <algorithm>
#include <cmath>

#include "platform/database.h"
#include "platform/engine.h"
#include "platform/games_service.h"
#include "platform/log.h"
#include "platform/review.h"

namespace sc {

namespace {

// Null when no engine exists, so the facades can be called before one starts.
ServiceSet* installed() { return Engine::exists() ? &Engine::current().services() : nullptr; }

template <class T>
Completion<T> doneWith(T value) {
    // Set before it is returned, so the caller holds an answered completion and needs no separate
    // path for failures found at once.
    Completion<T> c;
    c.set(std::move(value));
    return c;
}

// Stands in when no database is installed, so Query and Reference can call their service without
// testing for null. Every call is answered at once with an error that names the path.
class MissingDatabase final : public Database::Service {
public:
    Completion<Status> setValue(const Database::Path& path, Json) override {
        return doneWith(
            Status::error("database: no database service for \"" + Database::toText(path) + "\""));
    }
    Completion<Result<Database::DataSnapshot>> read(const Database::Path& path,
                                                    const Database::QueryOrder&) override {
        return doneWith(Result<Database::DataSnapshot>(
            Error{"database: no database service for \"" + Database::toText(path) + "\""}));
    }
    Completion<Result<std::int64_t>> countAfter(const Database::Path& path, const Database::QueryOrder&,
                                                const std::string&) override {
        return doneWith(Result<std::int64_t>(
            Error{"database: no database service for \"" + Database::toText(path) + "\""}));
    }
};

int typeRank(const Json& v) {
    // Gives the order null, false, true, numbers, strings, maps. False and true have ranks of
    // their own, so compareValues() settles booleans by rank alone.
    if (v.is_null()) return 0;
    if (v.is_boolean()) return v.get<bool>() ? 2 : 1;
    if (v.is_number()) return 3;
    if (v.is_string()) return 4;
    return 5;  // maps (and anything else a service lets through)
}

}  // namespace

// --- Database -------------------------------------------------------------------------------

namespace Database {

DataSnapshot::DataSnapshot(std::string key, Json value) : key_(std::move(key)), value_(std::move(value)) {
    if (value_.is_object()) {
        // Children are built recursively and sorted by the bytes of their keys. A value that is
        // not a map has none.
        std::vector<std::string> keys;
        for (auto it = value_.begin(); it != value_.end(); ++it) {
            keys.push_back(it.key());
        }
        std::sort(keys.begin(), keys.end());
        for (auto& k : keys) {
            children_.emplace_back(k, value_[k]);
        }
    }
}

DataSnapshot::DataSnapshot(std::string key, std::vector<DataSnapshot> orderedChildren)
    : key_(std::move(key)), children_(std::move(orderedChildren)) {
    // The given order, such as that of a query, lives in children_; value_ is rebuilt from it for
    // look-ups by key. Without children the value stays null.
    if (!children_.empty()) {
        value_ = Json::object();
        for (const auto& c : children_) {
            value_[c.key()] = c.value();
        }
    }
}

bool DataSnapshot::hasChild(std::string_view key) const { return value_.is_object() && value_.contains(key); }

DataSnapshot DataSnapshot::child(std::string_view key) const {
    for (const auto& c : children_) {
        if (c.key() == key) {
            return c;
        }
    }
    // A missing child is a snapshot with a null value, not an error, so child("a").child("b")
    // works even where "a" does not exist.
    return DataSnapshot(std::string(key), Json());
}

std::map<std::string, Json> DataSnapshot::valueAsMap() const {
    // The result is sorted by key, so the order of a query is lost here.
    std::map<std::string, Json> out;
    if (value_.is_object()) {
        for (auto it = value_.begin(); it != value_.end(); ++it) {
            out.emplace(it.key(), it.value());
        }
    }
    return out;
}

Status checkKey(std::string_view key) {
    if (key.empty()) {
        return Status::error("database: an empty key");
    }
    if (key.size() > MAX_KEY_BYTES) {
        return Status::error("database: a key of " + std::to_string(key.size()) + " bytes (at most " +
                             std::to_string(MAX_KEY_BYTES) + ")");
    }
    for (char c : key) {
        // Made unsigned because a plain char may be negative: the bytes of Hangul in UTF-8 would
        // then compare below 0x20 and be refused. The length limit counts bytes, and a Hangul
        // syllable takes three.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || c == '/' || c == '.' || c == '#' || c == '$' || c == '[' || c == ']') {
            return Status::error("database: the key \"" + std::string(key) +
                                 "\" holds a character keys may not hold");
        }
    }
    return Status::ok();
}

Status checkValue(const Json& value) {
    if (value.is_array()) {
        return Status::error("database: lists are not stored");
    }
    if (value.is_number_float() && !std::isfinite(value.get<double>())) {
        return Status::error("database: a number that is not finite");
    }
    if (value.is_object()) {
        // Goes down through nested maps and returns the first problem found, so a list or a bad
        // key is refused at any depth. Null passes.
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (Status k = checkKey(it.key()); !k) {
                return k;
            }
            if (Status v = checkValue(it.value()); !v) {
                return v;
            }
        }
    }
    return Status::ok();
}

std::string toText(const Path& path) {
    std::string out;
    for (const auto& k : path) {
        out += "/" + k;
    }
    // Keys "a" and "b" give "/a/b"; the empty path is the root.
    return out.empty() ? "/" : out;
}

int compareValues(const Json& a, const Json& b) {
    const int ra = typeRank(a);
    const int rb = typeRank(b);
    if (ra != rb) {
        return ra < rb ? -1 : 1;
    }
    if (ra == 3) {
        // Integers are compared as integers, since a double cannot tell 9007199254740993 from
        // 9007199254740992. A mix of integer and float is compared as doubles.
        if (a.is_number_integer() && b.is_number_integer()) {
            const auto x = a.get<std::int64_t>();
            const auto y = b.get<std::int64_t>();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        const double x = a.get<double>();
        const double y = b.get<double>();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (ra == 4) {
        const int c = a.get_ref<const std::string&>().compare(b.get_ref<const std::string&>());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // Two values of equal rank that are neither numbers nor strings count as equal, so two maps
    // tie whatever they hold.
    return 0;
}

Query Query::limitToLast(int n) const {
    // Works on a copy, so the query it is called on keeps its own limit. A negative n becomes 0.
    QueryOrder order = order_;
    order.limitToLast = std::max(n, 0);
    return Query(service_, path_, order, badKey_);
}

Completion<Result<DataSnapshot>> Query::getValue() const {
    // A bad key noted while the path was built is reported here, before the service is reached.
    if (!badKey_.empty()) {
        return doneWith(Result<DataSnapshot>(Error{"database: \"" + badKey_ + "\" is not a valid key"}));
    }
    return service_->read(path_, order_);
}

Completion<Result<std::int64_t>> Query::countAfter(const std::string& key) const {
    if (!badKey_.empty()) {
        return doneWith(Result<std::int64_t>(Error{"database: \"" + badKey_ + "\" is not a valid key"}));
    }
    if (Status k = checkKey(key); !k) {
        return doneWith(Result<std::int64_t>(Error{k.message()}));
    }
    return service_->countAfter(path_, order_, key);
}

Reference Reference::child(std::string key) const {
    Path path = path_;
    std::string bad = badKey_;
    // Building a path does not fail; the bad key is carried along and reported by the call that
    // reads or writes. The first one wins: child("a.b").child("c") reports "a.b". An empty badKey_
    // means all is well, so an empty key is noted as "(empty)".
    if (bad.empty() && !checkKey(key)) {
        bad = key.empty() ? std::string("(empty)") : key;
    }
    path.push_back(std::move(key));
    return Reference(service_, std::move(path), std::move(bad));
}

Completion<Status> Reference::setValue(Json value) const {
    if (!badKey_.empty()) {
        return doneWith(Status::error("database: \"" + badKey_ + "\" is not a valid key"));
    }
    if (path_.empty()) {
        return doneWith(Status::error("database: the root is not written as a whole"));
    }
    // Checked before the service sees it, with the path added to the message. The checks run from
    // key to root to value, so a bad key is reported first.
    if (Status v = checkValue(value); !v) {
        return doneWith(Status::error(v.message() + " (at \"" + toText(path_) + "\")"));
    }
    return service_->setValue(path_, std::move(value));
}

Completion<Result<DataSnapshot>> Reference::getValue() const {
    if (!badKey_.empty()) {
        return doneWith(Result<DataSnapshot>(Error{"database: \"" + badKey_ + "\" is not a valid key"}));
    }
    // Read with the default order. Unlike setValue(), this accepts the root.
    return service_->read(path_, {});
}

Query Reference::orderByChild(std::string child) const {
    std::string bad = badKey_;
    // The child's name follows the same rules as a key, so one holding "/" is refused when the
    // query is run. An earlier bad key in the path still comes first.
    if (bad.empty() && !checkKey(child)) {
        bad = child.empty() ? std::string("(empty)") : child;
    }
    QueryOrder order;
    order.orderByChild = std::move(child);
    return Query(service_, path_, std::move(order), std::move(bad));
}

Reference root() {
    ServiceSet* s = installed();
    if (s && s->database) {
        return Reference(s->database, {});
    }
    static const auto missing = std::make_shared<MissingDatabase>();
    return Reference(missing, {});
}

}  // namespace Database

// --- Games service --------------------------------------------------------------------------

namespace {
GamesService::Service* games() {
    ServiceSet* s = installed();
    return s ? s->gamesService.get() : nullptr;
}
}  // namespace

void GamesService::activate() {
    if (auto* g = games()) g->activate();
}
bool GamesService::isSignedIn() {
    auto* g = games();
    return g && g->isSignedIn();
}
std::string GamesService::playerId() {
    auto* g = games();
    // The service is asked for an id only when signed in; otherwise the result is empty, the same
    // as without a service.
    return g && g->isSignedIn() ? g->playerId() : std::string();
}
std::string GamesService::playerName() {
    auto* g = games();
    return g && g->isSignedIn() ? g->playerName() : std::string();
}
Completion<bool> GamesService::signIn() {
    if (auto* g = games()) return g->signIn();
    // Without a service the answer is an immediate false, so a caller waiting on the completion is
    // not left hanging.
    return doneWith(false);
}
Status GamesService::setPlayerName(const std::string& name) {
    if (auto* g = games()) return g->setPlayerName(name);
    return Status::error("games service: none is installed");
}

// --- Review flow ----------------------------------------------------------------------------

Completion<ReviewFlow::ReviewInfo> ReviewFlow::requestReviewInfo() {
    ServiceSet* s = installed();
    if (s && s->reviewFlow) return s->reviewFlow->requestReviewInfo();
    // Answered at once with an error code, so the caller can go on as after any other failed
    // request.
    return doneWith(ReviewInfo{ERROR_UNAVAILABLE, {}});
}

void ReviewFlow::launchReviewFlow(const ReviewInfo& info) {
    ServiceSet* s = installed();
    // Nothing is returned, so the caller cannot tell from this call whether a service was there.
    if (s && s->reviewFlow) s->reviewFlow->launchReviewFlow(info);
}

}  // namespace sc
