#pragma once
// Token buckets by name ("token:<hash>", "addr:<ip>"): each allows `burst`
// requests at once and `perSecond` on average; a client over its budget is
// told to come back later (429). Buckets live in this process only, so with
// several server instances each one limits on its own.

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace scserver {

class RateLimiter {
public:
    RateLimiter(double perSecond, double burst) : perSecond_(perSecond), burst_(burst) {}

    // Takes one request from the bucket; false when it is empty.
    bool allow(const std::string& who) {
        if (perSecond_ <= 0) {
            return true;  // unlimited
        }
        const double now = seconds();
        std::lock_guard lock(mutex_);
        if (buckets_.size() > 200000) {
            buckets_.clear();  // forgetting is the generous side
        }
        auto [it, fresh] = buckets_.try_emplace(who, Bucket{burst_, now});
        Bucket& b = it->second;
        if (!fresh) {
            b.tokens = std::min(burst_, b.tokens + (now - b.last) * perSecond_);
            b.last = now;
        }
        if (b.tokens < 1.0) {
            return false;
        }
        b.tokens -= 1.0;
        return true;
    }

private:
    struct Bucket {
        double tokens;
        double last;
    };
    static double seconds() {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    double perSecond_;
    double burst_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace scserver
