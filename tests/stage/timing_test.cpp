// Objects reach the catch line on their notes' moments in the song, at every
// playback speed, with the real physics.

#include <gtest/gtest.h>

#include "notes/falling.h"
#include "notes/thrower.h"
#include "support/stage_fixture.h"

namespace sc {
namespace {

class TimingTest : public test::StageTest, public ::testing::WithParamInterface<float> {};

TEST_P(TimingTest, EveryObjectReachesTheCatchLineWithinAMillisecondOfItsNote) {
    const float speed = GetParam();
    // Each note object's crossing of the catch line, with where the song's
    // audio stands at that moment and how fast it plays.
    struct Watch : PlayObserver {
        Watch() { PlayObservers::attach(*this); }
        ~Watch() override { PlayObservers::detach(*this); }
        void crossed(const Falling& f, double at, bool) override {
            const SongClock& song = SongClock::main();
            if (f.type == Falling::Type::trail || !song.playing()) return;
            heard.push_back(song.positionAt(at));
            rates.push_back(song.rate());
        }
        std::vector<double> heard, rates;
    };
    // Notes at awkward times, so throws fall between physics steps, on a
    // chart whose base tempo is not its tempo: a note at chart time t sounds
    // at t * bpm_base / bpm seconds into the song.
    constexpr float BPM = 117.0f;
    constexpr float BPM_BASE = 96.0f;
    std::vector<test::TestNote> notes;
    for (int i = 0; i < 24; ++i) {
        notes.push_back({1.0f + 0.37f * i + 0.013f * (i % 5), 0.1f, i % 3 == 0 ? 0.9f : 0.5f});
    }
    chartBpmBase = BPM_BASE;
    startOn(notes, BPM, 4, 0.5f);
    Watch watch;
    waitForSwipe();
    stage->play->speed = speed;
    swipe();
    ASSERT_TRUE(stage->isPlaying());
    // The catcher stays away and misses count nothing: every object falls to
    // the catch line and on through the floor.
    holdCatcherAt(4.2f);
    stage->play->handleMiss = nullptr;
    ASSERT_TRUE(runUntil([&] { return watch.heard.size() >= notes.size(); }, 30.0))
        << "crossings seen: " << watch.heard.size();
    // One shelf, one fall time: the objects cross in the order of their notes.
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const double due = static_cast<double>(notes[i].time) * BPM_BASE / BPM;
        ASSERT_GT(watch.rates[i], 0.0);
        // Song seconds over the song's rate: seconds of play.
        EXPECT_LT(std::abs(watch.heard[i] - due) / watch.rates[i], 0.001)
            << "note " << i << " at speed " << speed << ": heard at " << watch.heard[i] << " s, due at "
            << due;
    }
}

INSTANTIATE_TEST_SUITE_P(Speeds, TimingTest, ::testing::Values(1.0f, 1.25f, 2.0f, 3.0f, 5.0f));

// The fall itself against the parabola worked out here, from the throwers'
// height, gravity and the speed: the shelf's measured fall time is the
// closed-form time from rest to the catch line, and every note object
// crosses the line that long (over the speed) after it left its thrower, so
// it meets its note in the song.
TEST_P(TimingTest, TheFallTakesTheTimeOfTheParabolaFromTheThrowerToTheCatchLine) {
    const float speed = GetParam();
    struct Watch : PlayObserver {
        Watch() {
            PlayObservers::attach(*this);
            // Where each object stands a step after the one that threw it,
            // well on its way down its parabola.
            stepped = Physics::stepped().add([this] {
                for (auto& [f, steps] : pending) {
                    if (f && ++steps == 2) {
                        released.push_back(Time::time());
                        releasedY.push_back(f->gameObject().position().y);
                    }
                }
                std::erase_if(pending, [](const auto& p) { return p.second >= 2; });
            });
        }
        ~Watch() override {
            PlayObservers::detach(*this);
            Physics::stepped().remove(stepped);
        }
        void thrown(const Falling& f) override {
            if (f.type != Falling::Type::trail) pending.emplace_back(const_cast<Falling*>(&f), 0);
        }
        void crossed(const Falling& f, double at, bool) override {
            if (f.type != Falling::Type::trail) crossings.push_back(at);
        }
        std::uint64_t stepped = 0;
        std::vector<std::pair<Ref<Falling>, int>> pending;
        std::vector<double> released, crossings;
        std::vector<float> releasedY;
    };
    std::vector<test::TestNote> notes;
    for (int i = 0; i < 12; ++i) {
        notes.push_back({1.0f + 0.41f * i + 0.007f * (i % 3), 0.1f, 0.5f});
    }
    startOn(notes, 117.0f, 4, 0.5f);
    Watch watch;
    waitForSwipe();
    stage->play->speed = speed;
    swipe();
    holdCatcherAt(4.2f);
    stage->play->handleMiss = nullptr;
    ASSERT_TRUE(runUntil([&] { return watch.crossings.size() >= 12; }, 30.0));

    const double throwerY = shelf().throwers[0]->gameObject().position().y;
    const double drop = throwerY - scenes::FALLING_RADIUS - scenes::CATCH_LINE_Y;
    const double g0 = -Physics::gravity().y * scenes::FALLING_GRAVITY_SCALE;
    const double fall0 = std::sqrt(2.0 * drop / g0);
    EXPECT_NEAR(shelf().delay(), fall0, 0.0002) << "the measured fall at speed 1";
    const double g = g0 * speed * speed;
    for (std::size_t i = 0; i < watch.crossings.size(); ++i) {
        // The release moment from the height it stood at after its first
        // step: h = g t^2 / 2 below the thrower.
        const double fallen = std::sqrt(std::max(0.0, 2.0 * (throwerY - watch.releasedY[i]) / g));
        const double releasedAt = watch.released[i] - fallen;
        EXPECT_NEAR(watch.crossings[i] - releasedAt, fall0 / speed, 0.0005) << "object " << i;
    }
}

}  // namespace
}  // namespace sc
