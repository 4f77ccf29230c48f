#pragma once
// Paces the windowed loop to its frame deadlines without keeping a core
// busy. Waiting for a deadline sleeps until just before it and polls the
// clock only for the last fraction, so the frame still starts on time.
//
// How early to stop sleeping is learnt from the sleeps themselves: each one
// wakes a little after it was asked to (the kernel's timer slack, the
// scheduler), and the margin before the deadline is the lateness seen
// lately plus a little, at least MIN_MARGIN and at most MAX_MARGIN. On a
// quiet machine a wait polls for some tens of microseconds; on a loaded one
// the margin grows to MAX_MARGIN and a wake-up later than that makes the
// frame start late rather than burn the core.
//
// The loop's clock is the caller's: the times given and returned are its
// seconds. The drawn-frame timing of the loop (Window::run measuring the
// frame's start after the wait, the backend drawing for the moment the
// picture is shown) reads the time this returns as the frame's start.

#include <functional>

namespace sc::detail {

class FramePacer {
public:
    // Seconds on a steady clock.
    using Clock = std::function<double()>;
    // Sleeps for about the given seconds (at least that, usually a little more).
    using Sleep = std::function<void(double)>;

    static constexpr double MIN_MARGIN = 0.0001;  // seconds polled before a deadline, at least
    static constexpr double MAX_MARGIN = 0.001;   // seconds polled before a deadline, at most

    explicit FramePacer(Clock now, Sleep sleep = sleepPrecisely);

    // Waits until the clock reads `deadline` or later and returns its
    // reading then. Returns at once when the deadline has passed.
    double waitUntil(double deadline);

    // Seconds before a deadline at which the next wait stops sleeping.
    double margin() const;
    // Seconds spent polling the clock in the last wait.
    double lastPolled() const { return lastPolled_; }

    // A sleep on the system's monotonic timer with the calling thread's
    // timer slack at its finest.
    static void sleepPrecisely(double seconds);

private:
    Clock now_;
    Sleep sleep_;
    double lateness_ = MIN_MARGIN;  // how late sleeps wake, seconds (a decaying peak)
    double lastPolled_ = 0.0;
};

}  // namespace sc::detail
