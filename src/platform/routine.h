#pragma once
// Routines: C++20 coroutines driven by the frame loop, on the main thread.
//
//   Routine Blink(Image& img) {
//       while (true) { img.setAlpha(0); co_await wait(0.5); img.setAlpha(1); co_await wait(0.5); }
//   }
//   component.startRoutine(Blink(image));
//
// A routine runs at once up to its first wait. A component's routines wait in
// game time: they stand still while the time scale is 0 and stop with
// stopAllRoutines or when the component is destroyed. Background routines wait
// in real time and run on while the game is frozen. A routine may co_await
// another Routine (it runs as part of the same routine) and a Completion<T>,
// a value delivered later, possibly from another thread; it resumes on the
// main thread on the frame after the value arrives.

#include <atomic>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace sc {

namespace detail {
struct RoutineContext;  // shared by a routine and the routines it awaits
}

class Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle h) noexcept;
        void await_resume() const noexcept {}
    };

    struct promise_type {
        std::coroutine_handle<> continuation;
        detail::RoutineContext* context = nullptr;
        std::exception_ptr error;

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };

    Routine() = default;
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            reset();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { reset(); }

    bool valid() const { return static_cast<bool>(h_); }
    // Hands the coroutine to the scheduler.
    Handle release() { return std::exchange(h_, {}); }

    // Awaiting a routine runs it inside the awaiting one.
    bool await_ready() const noexcept { return !h_ || h_.done(); }
    std::coroutine_handle<> await_suspend(Handle parent) noexcept;
    void await_resume() const {
        if (h_ && h_.promise().error) {
            std::rethrow_exception(h_.promise().error);
        }
    }

private:
    explicit Routine(Handle h) : h_(h) {}
    void reset() {
        if (h_) {
            h_.destroy();
            h_ = {};
        }
    }
    Handle h_;
};

// Waits the given seconds on the routine's clock: game time for a component's
// routine, real time for a background routine.
struct WaitSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};
// Waits the given seconds of real time, whatever the routine's clock.
struct WaitRealSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};
// Waits until the next frame.
struct WaitFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};
// Checks the condition once a frame and goes on when it holds.
struct WaitUntil {
    std::function<bool()> condition;
    bool await_ready() const { return condition(); }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

inline WaitSeconds wait(double seconds) { return {seconds}; }
inline WaitRealSeconds waitRealtime(double seconds) { return {seconds}; }
inline WaitFrame nextFrame() { return {}; }
inline WaitUntil waitUntil(std::function<bool()> condition) { return {std::move(condition)}; }

namespace detail {
// Registers a suspended routine to resume once ready() is true.
void waitForSignal(Routine::Handle h, std::function<bool()> ready);
}  // namespace detail

// A value delivered later, possibly from another thread. Copies share one
// state; the first value set wins.
template <class T>
class Completion {
public:
    Completion() : s_(std::make_shared<State>()) {}

    void set(T value) const {
        std::lock_guard lock(s_->mutex);
        if (!s_->value) {
            s_->value = std::move(value);
            s_->ready.store(true, std::memory_order_release);
        }
    }
    bool ready() const { return s_->ready.load(std::memory_order_acquire); }
    // The value; only when ready().
    T get() const {
        std::lock_guard lock(s_->mutex);
        return *s_->value;
    }

    bool await_ready() const noexcept { return ready(); }
    void await_suspend(Routine::Handle h) const {
        auto s = s_;
        detail::waitForSignal(h, [s] { return s->ready.load(std::memory_order_acquire); });
    }
    T await_resume() const { return get(); }

private:
    struct State {
        std::mutex mutex;
        std::optional<T> value;
        std::atomic<bool> ready{false};
    };
    std::shared_ptr<State> s_;
};

using RoutineId = std::uint64_t;

// Starts a background routine that waits in real time and runs while the game
// is frozen. With a keep-alive token it stops when the token expires (the
// object or component that owned it is gone).
RoutineId startBackgroundRoutine(Routine routine, std::weak_ptr<const void> keepAlive = {});
void stopRoutine(RoutineId id);

}  // namespace sc
