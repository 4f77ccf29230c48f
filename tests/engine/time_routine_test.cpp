// Clocks, routines, delayed calls and completions.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/headless.h"

namespace sc {
namespace {

// Runs the engine for set spans of time and checks what its clocks, routines and delayed calls
// have done by then. Most tests hang their work on a Host component, because routines and delayed
// calls belong to a component and end with it. The counters they write are locals of the test,
// reached by pointer or reference. Spans are often chosen a little past a due time, so that
// rounding to whole frames cannot change the count.
class TimeTest : public test::HeadlessTest {};

// Has no behaviour of its own; it only gives routines and delayed calls an owner.
struct Host : Component {};

// Never ends by itself, so its owner has to stop it, and ticks must stay valid until then. It
// waits before it counts: with 0.1 the first tick comes at 0.1 s, not at the start. The clock it
// follows depends on how it was started.
Routine countTicks(int* ticks, double every) {
    while (true) {
        co_await wait(every);
        ++*ticks;
    }
}

TEST_F(TimeTest, GameTimeFollowsTheTimeScale) {
    run(1.0);
    EXPECT_NEAR(Time::time(), 1.0, 1e-9);
    Time::setTimeScale(0.5f);
    run(1.0);
    // One second at half speed adds 0.5 to the 1.0 already there; real time keeps its full pace,
    // hence 3.0 at the end.
    EXPECT_NEAR(Time::time(), 1.5, 1e-9);
    Time::setTimeScale(0.0f);
    run(1.0);
    EXPECT_NEAR(Time::time(), 1.5, 1e-9);
    EXPECT_NEAR(Time::realtimeSinceStartup(), 3.0, 1e-9);
}

TEST_F(TimeTest, PhysicsStepsSeeThePhysicsClock) {
    struct Stepper : Component {
        std::vector<double> seen;
        void fixedUpdate() override { seen.push_back(Time::time()); }
    };
    auto& s = scene->createObject("s").addComponent<Stepper>();
    run(0.1);
    ASSERT_EQ(s.seen.size(), 5u);
    for (std::size_t i = 0; i < s.seen.size(); ++i) {
        // Within a step Time::time() gives the step's own time, 0.02, 0.04 and so on to 0.10, and
        // not that of the frame it runs in.
        EXPECT_NEAR(s.seen[i], 0.02 * (i + 1), 1e-9);
    }
}

TEST_F(TimeTest, ALongFrameIsClampedAndStepsAreCapped) {
    struct Stepper : Component {
        int steps = 0;
        void fixedUpdate() override { ++steps; }
    };
    auto& s = scene->createObject("s").addComponent<Stepper>();
    frames(1);
    s.steps = 0;
    engine->frame(2.0);  // a two-second hitch
    EXPECT_NEAR(Time::deltaTime(), 0.1, 1e-9);
    // The frame counts as 0.1 s. With the 1/120 s left from the frame before, that is 0.108 s,
    // enough for five steps of 0.02 s but not a sixth.
    EXPECT_EQ(s.steps, 5);
}

TEST_F(TimeTest, FrozenGameStopsPhysicsAndGameRoutinesButNotBackgroundOnes) {
    auto& host = scene->createObject("h").addComponent<Host>();
    auto& body = scene->createObject("b").addComponent<Rigidbody2D>();
    int game = 0;
    int real = 0;
    host.startRoutine(countTicks(&game, 0.1));
    host.startBackgroundRoutine(countTicks(&real, 0.1));
    // Ticks fall due at 0.1 to 0.5 s, and stopping halfway to the next keeps the count clear of a
    // boundary.
    run(0.55);
    EXPECT_EQ(game, 5);
    EXPECT_EQ(real, 5);
    const float y = body.gameObject().position().y;
    EXPECT_LT(y, 0.0f) << "the body falls";

    Time::setTimeScale(0.0f);
    run(1.0);
    EXPECT_EQ(game, 5);
    // A lower bound, because each wait can end only on a frame and the small delays add up over
    // 1.55 s.
    EXPECT_GE(real, 14);
    EXPECT_FLOAT_EQ(body.gameObject().position().y, y);

    Time::setTimeScale(1.0f);
    run(0.2);
    // Game time resumes from 0.55 s and reaches 0.75 s, passing the ticks at 0.6 and 0.7 s.
    EXPECT_EQ(game, 7);
}

TEST_F(TimeTest, StopAllRoutinesAndDestroyStopRoutines) {
    auto& host = scene->createObject("h").addComponent<Host>();
    int a = 0;
    int b = 0;
    host.startRoutine(countTicks(&a, 0.05));
    host.startRoutine(countTicks(&b, 0.05));
    run(0.11);
    host.stopAllRoutines();
    run(0.5);
    // 0.11 s covers the ticks at 0.05 and 0.10 s, and the half second after the stop adds none.
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 2);

    host.startRoutine(countTicks(&a, 0.05));
    host.gameObject().destroy();
    run(0.5);
    EXPECT_EQ(a, 2) << "no tick after its component went";
}

TEST_F(TimeTest, ARoutineThatStopsAllRunsOnToItsNextWait) {
    auto& host = scene->createObject("h").addComponent<Host>();
    int steps = 0;
    // The host and counter are parameters, not captures: a coroutine keeps its parameters in its
    // own frame, while captures stay in the lambda object.
    auto selfStopping = [](Host& h, int* n) -> Routine {
        ++*n;
        // Stops the very routine that is running. It cannot be torn down in mid-run, so the next
        // line still counts and only the one after the wait is lost.
        h.stopAllRoutines();
        ++*n;
        co_await wait(0.01);
        ++*n;
    };
    host.startRoutine(selfStopping(host, &steps));
    run(0.1);
    EXPECT_EQ(steps, 2);
}

TEST_F(TimeTest, RoutinesAwaitRoutinesAndWaitInOrder) {
    auto& host = scene->createObject("h").addComponent<Host>();
    std::vector<std::string> log;
    auto inner = [](std::vector<std::string>* l) -> Routine {
        l->push_back("inner start");
        co_await wait(0.1);
        l->push_back("inner end");
    };
    // inner is captured, so the lambda object must outlive the routine's use of it; as a local of
    // the test it does.
    auto outer = [inner](std::vector<std::string>* l) -> Routine {
        l->push_back("outer start");
        co_await inner(l);
        l->push_back("outer after inner");
        // The log never gets near 100 entries, so the routine stays parked here until it is
        // stopped.
        co_await waitUntil([l] { return l->size() > 100; });
    };
    host.startRoutine(outer(&log));
    EXPECT_EQ(log, (std::vector<std::string>{"outer start", "inner start"}))
        << "runs to its first wait at once";
    run(0.2);
    EXPECT_EQ(log.back(), "outer after inner");
    host.stopAllRoutines();  // the chain, with the routine it waits in
    run(0.1);
    // The four lines are the start and end of inner and the two from outer.
    EXPECT_EQ(log.size(), 4u);
}

TEST_F(TimeTest, CompletionFromAnotherThreadResumesOnTheMainThread) {
    auto& host = scene->createObject("h").addComponent<Host>();
    Completion<int> done;
    const auto mainThread = std::this_thread::get_id();
    int got = 0;
    bool onMain = false;
    auto waiter = [&](Completion<int> c) -> Routine {
        got = co_await c;
        onMain = std::this_thread::get_id() == mainThread;
    };
    host.startBackgroundRoutine(waiter(done));
    // The worker sets its own copy of the completion, and the waiter holds another, so copies
    // share one result.
    std::thread worker([done] { done.set(42); });
    // Joining first makes the next check exact: the value is already set, yet the routine has not
    // resumed.
    worker.join();
    EXPECT_EQ(got, 0) << "resumes in the frame loop, not on the worker";
    frames(1);
    EXPECT_EQ(got, 42);
    EXPECT_TRUE(onMain);
}

TEST_F(TimeTest, DelayedCallsRunAfterGameSecondsAndGoWithTheirComponent) {
    auto& host = scene->createObject("h").addComponent<Host>();
    int calls = 0;
    host.invoke([&calls] { ++calls; }, 0.5);
    Time::setTimeScale(0.0f);
    run(1.0);
    // The frozen second does not count towards the delay, so the full 0.5 s is still to come.
    EXPECT_EQ(calls, 0);
    Time::setTimeScale(1.0f);
    run(0.51);
    EXPECT_EQ(calls, 1);
    host.invoke([&calls] { ++calls; }, 0.5);
    host.gameObject().destroy();
    run(1.0);
    // The second call was still pending when its component went, so it is dropped.
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace sc
