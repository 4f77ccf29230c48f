// Objects reach the catch line on their notes' moments in the song, at every
// playback speed, with the real physics.

#include <gtest/gtest.h>

#include "notes/falling.h"
#include "support/stage_fixture.h"

namespace sc {
namespace {

class TimingTest : public test::StageTest,
                   public ::testing::WithParamInterface<float> {};

TEST_P(TimingTest, EveryObjectReachesTheCatchLineWithinAMillisecondOfItsNote) {
    const float speed = GetParam();
    // Notes at awkward times, so throws fall between physics steps.
    std::vector<test::TestNote> notes;
    for (int i = 0; i < 24; ++i) {
        notes.push_back({1.0f + 0.37f * i + 0.013f * (i % 5), 0.1f, i % 3 == 0 ? 0.9f : 0.5f});
    }
    startOn(notes, 117.0f, 4, 0.5f);
    waitForSwipe();
    Stage::playbackSpeed = speed;
    swipe();
    ASSERT_TRUE(Stage::isPlaying());
    // The catcher stays away and misses count nothing: every object falls to
    // the catch line and on through the floor.
    holdCatcherAt(4.2f);
    Stage::handleMiss = nullptr;
    ASSERT_TRUE(runUntil([this] { return tally.arrivalErrors.size() >= 24; }, 30.0))
        << "arrivals seen: " << tally.arrivalErrors.size();
    for (double e : tally.arrivalErrors) {
        EXPECT_LT(std::abs(e), 0.001) << "at speed " << speed;
    }
}

INSTANTIATE_TEST_SUITE_P(Speeds, TimingTest, ::testing::Values(1.0f, 1.25f, 2.0f, 3.0f));

}  // namespace
}  // namespace sc
