/*
 * Runs coroutines that suspend on a time, a frame or a condition and are resumed from one tick. An
 * awaiter registers a waiter holding the coroutine to resume and the id of its routine; tick picks
 * out the waiters that are due and resumes them. A routine may await others, and the whole chain
 * shares one context, which the scheduler owns until the routine ends or is stopped. Waiters refer
 * to routines by id and look them up again, since any resumed routine may stop another.
 */
#include "engine/scheduler.h"

#include <algorithm>

#include "engine/world.h"
#include "platform/log.h"

namespace sc {

// --- awaiters ---------------------------------------------------------------

namespace {
detail::Scheduler& scheduler() { return detail::World::current().scheduler; }
}  // namespace

// Control passes straight to the coroutine that awaited this one. The root has none, so the no-op
// handle returns control to Scheduler::resume.
std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(Handle h) noexcept {
    if (h.promise().continuation) {
        return h.promise().continuation;
    }
    return std::noop_coroutine();
}

std::coroutine_handle<> Routine::await_suspend(Handle parent) noexcept {
    h_.promise().continuation = parent;
    // The child's waits need the context for the routine's id and clock. Returning the child's
    // handle then starts it at once.
    h_.promise().context = parent.promise().context;
    return h_;
}

void WaitSeconds::await_suspend(Routine::Handle h) const {
    const auto* ctx = h.promise().context;
    // Follows the clock the routine was started with, whereas WaitRealSeconds uses real time
    // whatever that was.
    const bool real = ctx && ctx->clock == detail::Clock::Real;
    scheduler().waitUntilTime(h, seconds, real);
}

void WaitRealSeconds::await_suspend(Routine::Handle h) const { scheduler().waitUntilTime(h, seconds, true); }

void WaitFrame::await_suspend(Routine::Handle h) const { scheduler().waitFrame(h); }

void WaitUntil::await_suspend(Routine::Handle h) const { scheduler().waitSignal(h, condition); }

void detail::waitForSignal(Routine::Handle h, std::function<bool()> ready) {
    scheduler().waitSignal(h, std::move(ready));
}

RoutineId startBackgroundRoutine(Routine routine, std::weak_ptr<const void> keepAlive) {
    // An empty weak_ptr also reads as expired; without this flag tick would end a routine that was
    // given no owner.
    const bool bound = !keepAlive.expired();
    return scheduler().start(std::move(routine), detail::Clock::Real, std::move(keepAlive), bound);
}

void stopRoutine(RoutineId id) { scheduler().stop(id); }

// --- scheduler --------------------------------------------------------------

namespace detail {

namespace {
// Frame times are sums of frame lengths; a wait of exactly twelve frames must
// not slip to the thirteenth for the last bit of a double.
constexpr double kTimeSlack = 1e-9;
}  // namespace

Scheduler::~Scheduler() { stopAll(); }

RoutineId Scheduler::start(Routine routine, Clock clock, std::weak_ptr<const void> keepAlive, bool bound) {
    const RoutineId id = prepare(std::move(routine), clock, std::move(keepAlive), bound);
    launch(id);
    // The routine may already have finished inside launch; stop then finds no such id and does
    // nothing.
    return id;
}

void Scheduler::launch(RoutineId id) {
    auto it = routines_.find(id);
    if (it != routines_.end()) {
        // A routine runs at once up to its first wait.
        resume(*it->second, it->second->root);
    }
}

RoutineId Scheduler::prepare(Routine routine, Clock clock, std::weak_ptr<const void> keepAlive, bool bound) {
    if (!routine.valid()) {
        return 0;
    }
    auto ctx = std::make_unique<RoutineContext>();
    ctx->id = nextId_++;
    ctx->clock = clock;
    // From here the scheduler must destroy the coroutine, which finish and stopAll do.
    ctx->root = routine.release();
    ctx->keepAlive = std::move(keepAlive);
    ctx->bound = bound;
    // Set before the first resume, because a wait without a context is refused. The context is on
    // the heap, so its address survives the move into the map.
    ctx->root.promise().context = ctx.get();
    const RoutineId id = ctx->id;
    routines_.emplace(id, std::move(ctx));
    return id;
}

// The handle may be a coroutine deep in the chain, but whether the routine is over is judged by
// its root.
void Scheduler::resume(RoutineContext& ctx, std::coroutine_handle<> h) {
    const RoutineId id = ctx.id;
    ctx.running = true;
    h.resume();
    // The resumed code may have removed this routine, so ctx is not used again until the id is
    // found.
    auto it = routines_.find(id);
    if (it == routines_.end()) {
        return;
    }
    RoutineContext& c = *it->second;
    c.running = false;
    if (c.root.done()) {
        if (c.root.promise().error) {
            try {
                std::rethrow_exception(c.root.promise().error);
            } catch (const std::exception& e) {
                Log::error("routine failed: {}", e.what());
            } catch (...) {
                Log::error("routine failed");
            }
        }
        finish(id);
    } else if (c.stopped) {
        finish(id);
    }
}

void Scheduler::finish(RoutineId id) {
    auto it = routines_.find(id);
    if (it == routines_.end()) {
        return;
    }
    // These waiters hold handles into the frames about to be destroyed.
    std::erase_if(waiters_, [id](const Waiter& w) { return w.id == id; });
    auto ctx = std::move(it->second);
    // Removed before the frames go, so a destructor in them that calls stop with this id finds
    // nothing.
    routines_.erase(it);
    // Destroying the first coroutine of the chain destroys the ones it awaits.
    ctx->root.destroy();
}

void Scheduler::stop(RoutineId id) {
    auto it = routines_.find(id);
    if (it == routines_.end()) {
        return;
    }
    // A coroutine may be destroyed only while suspended, so a running one is just marked and
    // resume finishes it.
    if (it->second->running) {
        it->second->stopped = true;  // goes at its next wait
        return;
    }
    finish(id);
}

void Scheduler::stopAll() {
    // Starts from the beginning each time, because destructors run by destroy may change the map.
    while (!routines_.empty()) {
        auto it = routines_.begin();
        auto ctx = std::move(it->second);
        routines_.erase(it);
        ctx->root.destroy();
    }
    waiters_.clear();
}

void Scheduler::add(Routine::Handle h, Waiter w) {
    auto* ctx = h.promise().context;
    if (!ctx) {
        Log::error("a routine waited without being started");
        return;
    }
    w.id = ctx->id;
    w.handle = h;
    waiters_.push_back(std::move(w));
}

void Scheduler::waitUntilTime(Routine::Handle h, double seconds, bool realTime) {
    World& world = World::current();
    Waiter w{};
    w.kind = realTime ? WaitKind::RealTime : WaitKind::GameTime;
    // Kept as a moment, not a countdown: 2.5 seconds asked for at 10 is due at 12.5.
    w.at = (realTime ? world.realTime : world.time) + seconds;
    add(h, std::move(w));
}

void Scheduler::waitFrame(Routine::Handle h) {
    Waiter w{};
    w.kind = WaitKind::Frame;
    // Due once the frame number is greater: a wait made in frame 7 ends in frame 8.
    w.frame = World::current().frameCount;
    add(h, std::move(w));
}

void Scheduler::waitSignal(Routine::Handle h, std::function<bool()> ready) {
    Waiter w{};
    w.kind = WaitKind::Signal;
    w.ready = std::move(ready);
    add(h, std::move(w));
}

void Scheduler::tick(double gameTime, double realTime, long long frame) {
    gameTime_ = gameTime;
    realTime_ = realTime;
    frame_ = frame;
    // Waits registered while resuming are checked on the next tick.
    std::vector<Waiter> current;
    current.swap(waiters_);
    // Sorting comes before resuming, so no routine runs while the waiters are being gone through.
    // Those not due go back in their old order, ahead of new ones.
    std::vector<Waiter> due;
    for (auto& w : current) {
        bool ready = false;
        switch (w.kind) {
            case WaitKind::GameTime: ready = gameTime + kTimeSlack >= w.at; break;
            case WaitKind::RealTime: ready = realTime + kTimeSlack >= w.at; break;
            case WaitKind::Frame: ready = frame > w.frame; break;
            // The condition is called once a tick until it holds.
            case WaitKind::Signal: ready = w.ready(); break;
        }
        if (ready) {
            due.push_back(std::move(w));
        } else {
            waiters_.push_back(std::move(w));
        }
    }
    for (auto& w : due) {
        auto it = routines_.find(w.id);
        if (it == routines_.end()) {
            continue;  // stopped by an earlier routine of this tick
        }
        RoutineContext& ctx = *it->second;
        // The owner is checked when a wait comes due; if it is gone, the routine is destroyed
        // instead of resumed.
        if (ctx.bound && ctx.keepAlive.expired()) {
            finish(w.id);
            continue;
        }
        resume(ctx, w.handle);
    }
}

}  // namespace detail
}  // namespace sc
