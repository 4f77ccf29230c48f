#include "engine/frame_pacer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace sc::detail {

namespace {
// Seconds of headroom over the lateness seen, for a wake-up a little later
// than the latest.
constexpr double HEADROOM = 0.00005;
// How fast a past late wake-up is forgotten: its weight left after a sleep.
constexpr double FORGET = 0.98;
}  // namespace

FramePacer::FramePacer(Clock now, Sleep sleep) : now_(std::move(now)), sleep_(std::move(sleep)) {}

double FramePacer::margin() const { return std::clamp(lateness_ + HEADROOM, MIN_MARGIN, MAX_MARGIN); }

double FramePacer::waitUntil(double deadline) {
    double t = now_();
    for (double left = deadline - t; left > margin(); left = deadline - t) {
        const double asked = left - margin();
        sleep_(asked);
        const double woke = now_();
        const double late = std::max(0.0, (woke - t) - asked);
        // A peak that decays: one late wake-up widens the margin at once,
        // and it narrows again over the next hundred or so sleeps.
        lateness_ = late > lateness_ ? late : lateness_ * FORGET + late * (1.0 - FORGET);
        t = woke;
    }
    const double pollFrom = t;
    while (t < deadline) {
        t = now_();
    }
    lastPolled_ = t - pollFrom;
    return t;
}

void FramePacer::sleepPrecisely(double seconds) {
    if (!(seconds > 0.0)) {
        return;
    }
#ifdef __linux__
    // The default slack of 50 microseconds lets the kernel wake the loop that
    // much late to batch timers; the loop asks for its own deadline.
    thread_local const bool finest = prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
    (void)finest;
#endif
    timespec left{};
    left.tv_sec = static_cast<time_t>(seconds);
    left.tv_nsec = static_cast<long>(std::lround((seconds - static_cast<double>(left.tv_sec)) * 1e9));
    if (left.tv_nsec >= 1000000000L) {
        ++left.tv_sec;
        left.tv_nsec -= 1000000000L;
    }
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

}  // namespace sc::detail
