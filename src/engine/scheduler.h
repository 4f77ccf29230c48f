#pragma once
// Runs routines. A routine is a chain of coroutines (the one started and the
// ones it awaits); the scheduler owns the first and resumes whichever is
// waiting. Waits are checked once a frame, after update.

#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/routine.h"

namespace sc::detail {

enum class Clock { Game, Real };

struct RoutineContext {
    RoutineId id = 0;
    Clock clock = Clock::Game;
    Routine::Handle root;
    std::weak_ptr<const void> keepAlive;
    bool bound = false;    // stops when keepAlive expires
    bool running = false;  // inside resume
    bool stopped = false;  // stop asked while running
};

class Scheduler {
public:
    ~Scheduler();

    RoutineId start(Routine routine, Clock clock, std::weak_ptr<const void> keepAlive, bool bound);
    // start in two halves, so an owner can record the id before the routine
    // first runs (it may stop itself at once).
    RoutineId prepare(Routine routine, Clock clock, std::weak_ptr<const void> keepAlive, bool bound);
    void launch(RoutineId id);
    void stop(RoutineId id);
    void stopAll();
    bool isRunning(RoutineId id) const { return routines_.count(id) != 0; }
    std::size_t count() const { return routines_.size(); }

    // Registration by the awaiters.
    void waitUntilTime(Routine::Handle h, double seconds, bool realTime);
    void waitFrame(Routine::Handle h);
    void waitSignal(Routine::Handle h, std::function<bool()> ready);

    // Resumes every routine whose wait is over.
    void tick(double gameTime, double realTime, long long frame);

private:
    enum class WaitKind { GameTime, RealTime, Frame, Signal };
    struct Waiter {
        RoutineId id;
        std::coroutine_handle<> handle;
        WaitKind kind;
        double at = 0.0;
        long long frame = 0;
        std::function<bool()> ready;
    };
    void add(Routine::Handle h, Waiter w);
    void resume(RoutineContext& ctx, std::coroutine_handle<> h);
    void finish(RoutineId id);

    std::unordered_map<RoutineId, std::unique_ptr<RoutineContext>> routines_;
    std::vector<Waiter> waiters_;
    RoutineId nextId_ = 1;
    long long frame_ = 0;
    double gameTime_ = 0.0;
    double realTime_ = 0.0;
};

}  // namespace sc::detail
