/*
 * Picks the primary or a replica for a read by comparing the time of the last relevant write with
 * a window. wrote() and topChanged() stamp that time; forPlayer() and forTop() read it back under
 * the same mutex. Without a replica these four return before they touch clock or lock.
 */
#include "read_routing.h"

namespace scserver {

namespace {
// Past this many remembered writers the old ones are swept out.
constexpr std::size_t SWEEP_AT = 4096;
}  // namespace

ReadRouting::ReadRouting(bool hasReplica, std::chrono::milliseconds window,
                         std::function<Clock::time_point()> now)
    : hasReplica_(hasReplica), window_(window), now_(std::move(now)) {}

void ReadRouting::wrote(const std::string& playerId) {
    if (!hasReplica_) {
        return;
    }
    const auto now = now_();
    std::lock_guard lock(mutex_);
    // Entries inside the window survive the sweep, as dropping one would send its player to a
    // replica too early, so the map can outgrow SWEEP_AT.
    if (writers_.size() >= SWEEP_AT) {
        for (auto it = writers_.begin(); it != writers_.end();) {
            it = recent(it->second, now) ? std::next(it) : writers_.erase(it);
        }
    }
    writers_[playerId] = now;
}

void ReadRouting::topChanged() {
    if (!hasReplica_) {
        return;
    }
    const auto now = now_();
    std::lock_guard lock(mutex_);
    topChangedAt_ = now;
    topEverChanged_ = true;
}

ReadRouting::Target ReadRouting::forPlayer(const std::string& playerId) {
    if (!hasReplica_) {
        return Target::Primary;
    }
    const auto now = now_();
    std::lock_guard lock(mutex_);
    auto it = writers_.find(playerId);
    if (it == writers_.end()) {
        return Target::Replica;
    }
    if (recent(it->second, now)) {
        return Target::Primary;
    }
    writers_.erase(it);
    return Target::Replica;
}

ReadRouting::Target ReadRouting::forTop() {
    if (!hasReplica_) {
        return Target::Primary;
    }
    const auto now = now_();
    std::lock_guard lock(mutex_);
    // The flag keeps the initial topChangedAt_ from counting as a change.
    return topEverChanged_ && recent(topChangedAt_, now) ? Target::Primary : Target::Replica;
}

}  // namespace scserver
