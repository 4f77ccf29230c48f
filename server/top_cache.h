#pragma once
// A short-lived cache of the ordered reads of the root: a song's top N, the
// hottest request of the leaderboard. An answer is kept for `ttl` and dropped
// at once when a write through this server could change it: a value under
// its ordering key that is not below the lowest one it lists (any value while
// it lists fewer than its limit), or any write under a player it lists (a
// lowered score, a new name, another song). Writes through other servers on
// the same database show once the ttl has passed.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace scserver {

class TopCache {
public:
    using Clock = std::chrono::steady_clock;
    using Json = nlohmann::ordered_json;

    explicit TopCache(std::chrono::milliseconds ttl) : ttl_(ttl) {}

    bool enabled() const { return ttl_.count() > 0; }

    // The answer kept for the root ordered by `orderBy`, last `limit`.
    std::optional<std::string> find(const std::string& orderBy, long limit) {
        std::lock_guard lock(mutex_);
        auto it = entries_.find({orderBy, limit});
        if (it == entries_.end() || Clock::now() - it->second.at > ttl_) {
            return std::nullopt;
        }
        return it->second.body;
    }

    // Taken before the database is read; store() keeps the answer only when
    // nothing was dropped in between (a write may have raced the read).
    std::uint64_t ticket() const {
        std::lock_guard lock(mutex_);
        return drops_;
    }

    // children: the answer's list, first (lowest) to last.
    void store(std::uint64_t ticket, const std::string& orderBy, long limit, const Json& children,
               std::string body) {
        Entry e;
        e.body = std::move(body);
        e.at = Clock::now();
        for (const Json& c : children) {
            e.keys.insert(c["key"].get<std::string>());
        }
        if (static_cast<long>(children.size()) == limit && !children.empty()) {
            const Json& v = children.front()["value"];
            if (v.is_object() && v.contains(orderBy) && v[orderBy].is_number()) {
                e.full = true;
                e.lowest = v[orderBy].get<double>();
            }
        }
        std::lock_guard lock(mutex_);
        if (ticket == drops_) {
            entries_[{orderBy, limit}] = std::move(e);
        }
    }

    // A write of `value` at the path `segs` went through.
    void wrote(const std::vector<std::string>& segs, const Json& value) {
        std::lock_guard lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (changes(it->first.first, it->second, segs, value)) {
                it = entries_.erase(it);
                ++drops_;
            } else {
                ++it;
            }
        }
    }

private:
    struct Entry {
        std::string body;
        std::set<std::string> keys;
        bool full = false;  // lists its limit, the lowest of them with a number
        double lowest = 0;
        Clock::time_point at;
    };

    static bool changes(const std::string& orderBy, const Entry& e, const std::vector<std::string>& segs,
                        const Json& value) {
        if (!e.full) {
            return true;  // players without a value are listed too: anything may enter
        }
        if (segs.size() == 2 && segs[0] == "feedback") {
            return false;  // never listed
        }
        if (segs.size() != 2) {
            return true;
        }
        if (e.keys.count(segs[0])) {
            return true;
        }
        if (segs[1] != orderBy) {
            return false;
        }
        return !value.is_number() || value.get<double>() >= e.lowest;
    }

    std::chrono::milliseconds ttl_;
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, long>, Entry> entries_;
    std::uint64_t drops_ = 0;
};

}  // namespace scserver
