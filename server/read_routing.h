#pragma once
// Where a read goes when the server has replicas to read from: a replica,
// unless the one asking could miss their own write there. A replica is
// behind the primary by its replay lag (some milliseconds, seconds under a
// burst), so for `window` after a player's write through this server the
// reads about that player (their entry, their rank) go to the primary, and
// so do top lists for `window` after a write changed one. Everything else
// reads the replicas. A replica that fails is not the player's problem: the
// server reads the primary instead (and counts it).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace scserver {

class ReadRouting {
public:
    using Clock = std::chrono::steady_clock;
    enum class Target { Primary, Replica };

    // hasReplica false: every read goes to the primary.
    ReadRouting(
        bool hasReplica, std::chrono::milliseconds window,
        std::function<Clock::time_point()> now = [] { return Clock::now(); });

    // A write by this player went through.
    void wrote(const std::string& playerId);
    // A write went through that changed a top list.
    void topChanged();

    Target forPlayer(const std::string& playerId);
    Target forTop();

    // Counted as the server reads: where reads went, and replica failures
    // answered from the primary.
    void count(Target t) { (t == Target::Primary ? primaryReads_ : replicaReads_).fetch_add(1); }
    void replicaFailed() { replicaFailures_.fetch_add(1); }
    std::uint64_t primaryReads() const { return primaryReads_.load(); }
    std::uint64_t replicaReads() const { return replicaReads_.load(); }
    std::uint64_t replicaFailures() const { return replicaFailures_.load(); }

private:
    bool recent(Clock::time_point at, Clock::time_point now) const { return now - at < window_; }

    bool hasReplica_;
    std::chrono::milliseconds window_;
    std::function<Clock::time_point()> now_;
    std::mutex mutex_;
    std::unordered_map<std::string, Clock::time_point> writers_;
    Clock::time_point topChangedAt_{};
    bool topEverChanged_ = false;
    std::atomic<std::uint64_t> primaryReads_{0}, replicaReads_{0}, replicaFailures_{0};
};

}  // namespace scserver
