// The audio offset and its calibration screen: the median of the taps, the
// settings file beside the save, and the screen played headless.

#include <gtest/gtest.h>

#include <fstream>

#include "menu/audio_offset.h"
#include "menu/calibration_screen.h"
#include "scenes/scenes.h"
#include "support/headless.h"
#include "support/menu_fixture.h"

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

// The calibration as the menu offers it, from the settings panel.
class CalibrationFromSettingsTest : public test::MenuGameTest {
protected:
    void TearDown() override {
        Audio::setListenerDelay(0.0);
        MenuGameTest::TearDown();
    }

    // Found while it is shown, kept while hidden.
    CalibrationScreen& screen() {
        if (!screen_) {
            GameObject* clicks = GameObject::find("Clicks");
            EXPECT_NE(clicks, nullptr) << "the calibration is not shown";
            screen_ = clicks ? clicks->getComponent<CalibrationScreen>() : nullptr;
        }
        return *screen_;
    }
    CalibrationScreen* screen_ = nullptr;

    // Taps the screen `late` seconds after each of `taps` clicks (heard
    // position of the click track), once `wild` seconds late at the fifth.
    void tapAlong(int taps, double late, double wild) {
        CalibrationScreen& s = screen();
        const double beat = 60.0 / s.bpm;
        const double bar = s.clicks->clip().length();
        const Vec2 at = UI::screenCentre(*object("Calibration")) + Vec2{0.0f, 60.0f};
        const double from = s.clicks->time();
        for (int k = 1; k <= taps; ++k) {
            const double due = std::fmod(
                std::floor(from / beat + 1.0) * beat + (k - 1) * beat + (k == 5 ? wild : late), bar);
            for (int i = 0; i < 2000 && !(s.clicks->time() >= due && s.clicks->time() < due + 0.1); ++i) {
                frames(1);
            }
            engine->controls().pointerPress(at);
            frames(1);
            engine->controls().pointerRelease();
        }
    }
};

// Settings, the calibration, 16 taps 40 ms after the clicks, Accept: the
// settings are shown again, and the offset is saved and played with at once.
TEST_F(CalibrationFromSettingsTest, TheSettingsOpenItAndAcceptSavesAndAppliesTheOffset) {
    startWith({});
    tap("SettingButton");
    ASSERT_TRUE(shown("CalibrateButton"));
    tap("CalibrateButton");
    ASSERT_TRUE(shown("Calibration"));
    EXPECT_TRUE(screen().clicks->isPlaying());
    EXPECT_FALSE(shown("OffsetAcceptButton"));
    tapAlong(CalibrationScreen::TAPS, 0.04, 0.22);
    EXPECT_EQ(screen().tapErrors().size(), static_cast<std::size_t>(CalibrationScreen::TAPS));
    EXPECT_FALSE(screen().clicks->isPlaying());
    tap("OffsetAcceptButton");
    EXPECT_FALSE(shown("Calibration"));
    EXPECT_TRUE(shown("SettingPanel"));
    // The press lands on the frame after the wait; the wild tap does not
    // pull the median.
    auto saved = AudioOffset::load();
    ASSERT_TRUE(saved);
    EXPECT_GE(saved.value(), 40);
    EXPECT_LE(saved.value(), 58);
    EXPECT_NEAR(Audio::listenerDelay(), saved.value() / 1000.0, 1e-9);
}

struct LeaveCase {
    const char* name;
    bool backKey;           // the back key, or the Back button
    bool settingsStayOpen;  // the back key closes the settings panel as well
};

constexpr LeaveCase LEAVES[] = {{"Back button", false, true}, {"back key", true, false}};

// A player who leaves the calibration, measured or not, keeps the offset they
// had; Retry measures afresh.
TEST_F(CalibrationFromSettingsTest, LeavingKeepsTheOffsetAndRetryMeasuresAfresh) {
    ASSERT_TRUE(AudioOffset::save(25));
    AudioOffset::apply(25);
    startWith({});
    for (const LeaveCase& c : LEAVES) {
        SCOPED_TRACE(c.name);
        if (!shown("SettingPanel")) tap("SettingButton");
        tap("CalibrateButton");
        EXPECT_EQ(Audio::listenerDelay(), 0.0);     // set aside while measuring
        EXPECT_TRUE(screen().tapErrors().empty());  // listens from the start
        tapAlong(CalibrationScreen::TAPS, -0.06, -0.06);
        ASSERT_TRUE(shown("OffsetRetryButton"));
        tap("OffsetRetryButton");
        EXPECT_TRUE(screen().tapErrors().empty());
        EXPECT_FALSE(shown("OffsetAcceptButton"));
        EXPECT_TRUE(screen().clicks->isPlaying());
        tapAlong(3, 0.1, 0.1);
        if (c.backKey) {
            engine->controls().keyPress(Key::Escape);
            frames(2);
        } else {
            tap("OffsetBackButton");
        }
        EXPECT_FALSE(shown("Calibration"));
        EXPECT_EQ(shown("SettingPanel"), c.settingsStayOpen);
        EXPECT_FALSE(screen().clicks->isPlaying());
        EXPECT_EQ(AudioOffset::load().value(), 25);
        EXPECT_NEAR(Audio::listenerDelay(), 0.025, 1e-9);
    }
}

}  // namespace
}  // namespace sc
