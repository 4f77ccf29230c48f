// The audio offset and its calibration screen: the median of the taps, the
// settings file beside the save, and the screen played headless.

#include <gtest/gtest.h>

#include <fstream>

#include "menu/audio_offset.h"
#include "menu/calibration_screen.h"
#include "scenes/scenes.h"
#include "support/headless.h"

namespace sc {
namespace {

struct TapCase {
    const char* name;
    std::vector<double> errorsMs;
    int offsetMs;
};

const TapCase TAP_CASES[] = {
    {"steady taps", {31, 29, 30, 32, 28, 30, 31, 29}, 30},
    {"one wild tap", {31, 29, 30, 32, 28, 30, 31, 29, 240}, 30},
    {"one tap a beat early", {-12, -10, -11, -9, -480, -10, -11}, -11},
    {"past the allowed range", {260, 255, 250}, AudioOffset::MAX_MS},
};

TEST(CalibrationTest, TheOffsetIsTheMedianOfTheTaps) {
    for (const TapCase& c : TAP_CASES) {
        SCOPED_TRACE(c.name);
        const Calibration r = calibrate(c.errorsMs);
        EXPECT_EQ(r.offsetMs, c.offsetMs);
        EXPECT_EQ(r.taps, static_cast<int>(c.errorsMs.size()));
        EXPECT_LE(r.spreadMs, 2.0 + (c.offsetMs == AudioOffset::MAX_MS ? 3.0 : 0.0));
    }
    EXPECT_EQ(calibrate({}).taps, 0);
}

TEST(CalibrationTest, ATapIsMeasuredFromTheNearestClick) {
    EXPECT_NEAR(tapError(1.02, 0.5), 20.0, 1e-9);    // late
    EXPECT_NEAR(tapError(0.98, 0.5), -20.0, 1e-9);   // early
    EXPECT_NEAR(tapError(1.26, 0.5), -240.0, 1e-9);  // nearer the next click
}

class CalibrationScreenTest : public test::HeadlessTest {};

TEST_F(CalibrationScreenTest, TheFileKeepsTheOffsetAndRefusesBadOnes) {
    EXPECT_EQ(AudioOffset::load().value(), 0);  // no file yet
    ASSERT_TRUE(AudioOffset::save(-35));
    EXPECT_EQ(AudioOffset::load().value(), -35);
    const char* bad[] = {"{", "[]", "{\"offsetMs\": \"x\"}", "{\"offsetMs\": 900}"};
    for (const char* text : bad) {
        std::ofstream(AudioOffset::file()) << text;
        auto r = AudioOffset::load();
        ASSERT_FALSE(r) << text;
        EXPECT_NE(r.error().find(AudioOffset::file().string()), std::string::npos) << r.error();
        EXPECT_EQ(AudioOffset::loadAndApply(), 0);
        EXPECT_EQ(Audio::listenerDelay(), 0.0);
    }
}

// The player taps 40 ms after every click, once far off; accepts; the
// offset is saved and played with.
TEST_F(CalibrationScreenTest, TapsOnTheClicksGiveTheOffsetAndAcceptSavesIt) {
    Audio::setListenerDelay(0.0);
    int accepted = -1000;
    scenes::buildCalibration(*scene, [&](int ms) { accepted = ms; });
    frames(2);
    auto* screen = GameObject::find("Clicks")->getComponent<CalibrationScreen>();
    ASSERT_TRUE(screen);
    const double beat = 60.0 / screen->bpm;
    ASSERT_TRUE(screen->clicks->isPlaying());
    for (int k = 1; k <= CalibrationScreen::TAPS; ++k) {
        const double late = k == 5 ? 0.2 : 0.04;
        while (screen->clicks->time() < std::fmod(k * beat + late, screen->clicks->clip().length()) ||
               screen->clicks->time() > std::fmod(k * beat + late, screen->clicks->clip().length()) + 0.1) {
            frames(1);
        }
        engine->controls().keyPress(Key::Space);
        frames(1);
    }
    EXPECT_EQ(screen->tapErrors().size(), static_cast<std::size_t>(CalibrationScreen::TAPS));
    ASSERT_TRUE(screen->acceptButton->gameObject().activeInHierarchy());
    screen->acceptButton->click();
    // A key press lands on the frame after the wait (one to two frames
    // later than 40 ms); the wild tap does not pull it (a mean would be
    // about 10 ms later).
    EXPECT_GE(accepted, 47);
    EXPECT_LE(accepted, 58);
    EXPECT_EQ(AudioOffset::load().value(), accepted);
    EXPECT_NEAR(Audio::listenerDelay(), accepted / 1000.0, 1e-9);
    Audio::setListenerDelay(0.0);
}

}  // namespace
}  // namespace sc
