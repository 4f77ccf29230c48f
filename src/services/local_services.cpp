// The local bootstrap: every dependency of the embedded services ships with
// the game, so the check passes at once. It still finishes on a worker thread,
// as a networked check would, so callers see the same threading either way.

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/log.h"
#include "platform/services.h"

namespace sc {

namespace {

std::atomic<bool> g_up{false};

// Workers are joined at exit, so none runs on while the process tears down.
struct Workers {
    std::mutex mutex;
    std::vector<std::jthread> threads;

    void start(std::function<void()> fn) {
        std::lock_guard lock(mutex);
        threads.emplace_back(std::move(fn));
    }
};

Workers& workers() {
    static Workers w;
    return w;
}

}  // namespace

Completion<int> Services::checkAndFixDependencies(std::function<void(int status)> continuation) {
    Completion<int> done;
    workers().start([done, continuation = std::move(continuation)] {
        done.set(DEPENDENCIES_AVAILABLE);
        if (continuation) {
            continuation(DEPENDENCIES_AVAILABLE);
        }
    });
    return done;
}

void Services::bringUp() {
    if (!g_up.exchange(true)) {
        Log::info("services: up (local)");
    }
}

bool Services::isUp() { return g_up.load(); }

}  // namespace sc
