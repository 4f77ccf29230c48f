// The windowed loop's pacer on a simulated clock: it starts every frame on
// or after its deadline, sleeps through most of the wait and polls the
// clock only for a short last stretch, however late the sleeps wake.

#include <gtest/gtest.h>

#include "engine/frame_pacer.h"

namespace sc {
namespace {

using detail::FramePacer;

// A clock that moves only when read (a read costs POLL seconds) or slept
// on (a sleep wakes `lateness` seconds after it was asked to).
struct SimulatedMachine {
    static constexpr double POLL = 1e-6;
    double now = 10.0;
    double lateness = 0.0;
    double slept = 0.0;
    FramePacer pacer{[this] { return now += POLL; },
                     [this](double s) {
                         now += s + lateness;
                         slept += s + lateness;
                     }};
};

TEST(FramePacerTest, FramesStartOnTimeAndTheWaitIsMostlySlept) {
    struct Case {
        double lateness;    // seconds each sleep wakes late
        double worstStart;  // seconds after a deadline a frame may start
        double mostPolled;  // seconds of polling a wait may take
    };
    constexpr double period = 1.0 / 120.0;
    constexpr double work = 0.002;  // seconds each frame runs before its wait
    const Case cases[] = {
        {0.0, 2e-6, 0.0002},
        {0.00005, 2e-6, 0.0002},  // the kernel's default timer slack
        {0.0004, 2e-6, 0.0002},
        // Later than the largest margin: the frame starts late, the rest of
        // the wait is still slept.
        {0.003, 0.003 - FramePacer::MAX_MARGIN + 2e-6, 2e-6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lateness);
        SimulatedMachine m;
        m.lateness = c.lateness;
        double frameStart = m.now;
        double polled = 0.0;
        for (int frame = 0; frame < 400; ++frame) {
            m.now += work;
            const double deadline = frameStart + period;
            const double started = m.pacer.waitUntil(deadline);
            ASSERT_GE(started, deadline) << "frame " << frame;
            if (frame >= 100) {  // once the pacer has seen how its sleeps wake
                EXPECT_LE(started - deadline, c.worstStart) << "frame " << frame;
                EXPECT_LE(m.pacer.lastPolled(), c.mostPolled) << "frame " << frame;
                polled += m.pacer.lastPolled();
            }
            frameStart = started;
        }
        // Over the frames watched, the core was busy polling for a small
        // share of the waiting.
        EXPECT_LT(polled / (300 * (period - work)), 0.04);
    }
}

TEST(FramePacerTest, APassedDeadlineReturnsAtOnce) {
    SimulatedMachine m;
    const double before = m.now;
    const double started = m.pacer.waitUntil(before - 0.005);
    EXPECT_LE(started - before, 2 * SimulatedMachine::POLL);
    EXPECT_EQ(m.slept, 0.0);
}

TEST(FramePacerTest, OneLateWakeUpWidensTheMarginAndItNarrowsAgain) {
    SimulatedMachine m;
    double t = m.now;
    for (int i = 0; i < 50; ++i) {
        t = m.pacer.waitUntil(t + 0.008);
    }
    const double quiet = m.pacer.margin();
    m.lateness = 0.0006;
    t = m.pacer.waitUntil(t + 0.008);
    EXPECT_GE(m.pacer.margin(), 0.0006) << "the next wait stops sleeping before such a wake-up";
    m.lateness = 0.0;
    for (int i = 0; i < 400; ++i) {
        t = m.pacer.waitUntil(t + 0.008);
    }
    EXPECT_NEAR(m.pacer.margin(), quiet, 0.00002);
}

}  // namespace
}  // namespace sc
