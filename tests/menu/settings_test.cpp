// The settings panel, the age gate and the intro cartoon in the real menu,
// headless, driven with the pointer.

#include <gtest/gtest.h>

#include <chrono>

#include "engine/haptics_internal.h"
#include "menu/age_manager.h"
#include "menu/cartoon_event.h"
#include "menu/setting_manager.h"
#include "platform/ads.h"
#include "platform/calendar.h"
#include "platform/haptics.h"
#include "services/simulated_ads.h"
#include "support/fake_services.h"
#include "support/menu_fixture.h"
#include "support/switches.h"

namespace sc {
namespace {

// The date `days` before `d`, by the standard library's calendar.
Date daysBefore(Date d, int days) {
    using namespace std::chrono;
    // sys_days counts whole days, so the subtraction gets month lengths and leap days right by
    // itself. For example, 4744 days before 2025-02-28 is 2012-03-04.
    const sys_days t =
        sys_days{year{d.year} / month{static_cast<unsigned>(d.month)} / day{static_cast<unsigned>(d.day)}} -
        std::chrono::days{days};
    const year_month_day ymd{t};
    // A chrono month or day converts only to unsigned, and the braces refuse to narrow that to
    // int, hence the two casts.
    return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

class SettingsTest : public test::MenuGameTest {
protected:
    // The base class comes first because it provides the engine whose services are filled in here.
    // The recorded haptic calls are static and would still hold those of an earlier test.
    void SetUp() override {
        MenuGameTest::SetUp();
        installAds();
        Haptics::clearCalls();
    }
    void TearDown() override {
        // The fixed date is static too, so it is lifted here or later tests would run on it.
        Calendar::setToday(std::nullopt);
        MenuGameTest::TearDown();
    }

    // Makes a new object each time, so an age flag seen after a restart was set by that start and
    // not carried over. Call it before the menu scene loads, and again for each new engine.
    void installAds() {
        ads = std::make_shared<SimulatedAds>(SimulatedAds::Config{});
        engine->services().ads = ads;
    }

    // A later start on the same data folder.
    void restart() {
        // The folder is read from the running engine before it is replaced, then handed to the new
        // one, so the save and the language choice are found again. The adverts go in before the
        // scene loads, so that the menu's start can set the age flag on them.
        const auto data = Files::dataFolder();
        detail::resetLanguage();  // as a new process would
        Master::resetForTests();
        EngineConfig c;
        c.dataDir = data;
        startEngine(c);
        installAds();
        scenes::registerAll();
        SceneManager::loadScene(scenes::MENU_SCENE);
        frames(10);
    }

    // Searches only below the age gate, by the name of the list. The gate must be in the scene.
    Dropdown& list(const char* name) {
        return *object("AgeGate")->findDescendant(name)->getComponent<Dropdown>();
    }
    const Sprite& icon(const char* toggle) {
        return *object(toggle)->findChild("Icon")->getComponent<Image>()->sprite;
    }

    std::shared_ptr<SimulatedAds> ads;
};

TEST_F(SettingsTest, ANewSaveShowsTheGateAndLeavesTheFlagAlone) {
    answeredAgeGate = false;
    startWith({});
    EXPECT_TRUE(shown("AgeGate"));
    EXPECT_FALSE(ads->isAgeRestrictedUser());
    // The years run downwards from today's, so row 0 is the current year and the last row is 1900.
    // Nothing has been answered yet, so the age flag keeps its initial false.
    EXPECT_EQ(list("Year").options.front(), std::to_string(Calendar::today().year));
    EXPECT_EQ(list("Year").options.back(), "1900");
    EXPECT_EQ(list("Month").options.size(), 12u);
    EXPECT_EQ(list("Day").options.size(), 31u) << "January's days";
}

// Pins the limit to a single day: 4744 days is still a child, 4745 is not. The three dates put
// different leap days into the span, so a count by calendar years would not give the same answer
// for all of them.
TEST_F(SettingsTest, ABirthDate4744DaysBackMeansAChildAtTheNextStartAnd4745DoesNot) {
    const Date todays[] = {{2026, 12, 30}, {2028, 3, 1}, {2025, 2, 28}};
    for (const Date& today : todays) {
        for (const int days : {4744, 4745}) {
            SCOPED_TRACE(std::to_string(today.year) + "-" + std::to_string(today.month) + "-" +
                         std::to_string(today.day) + ", " + std::to_string(days) + " days");
            Calendar::setToday(today);
            const Date birth = daysBefore(today, days);
            SaveData save;
            save.birthYear = birth.year;
            save.birthMonth = birth.month;
            save.birthDay = birth.day;
            startWith(save);
            EXPECT_EQ(ads->isAgeRestrictedUser(), days == 4744);
            EXPECT_FALSE(shown("AgeGate")) << "answered once, the gate stays away";
            // Prepares the next round: a new engine, new adverts without a flag, and Master's
            // static state cleared, so that one birth date cannot affect the next.
            startEngine();
            installAds();
            Master::resetForTests();
        }
    }
}

TEST_F(SettingsTest, FebruaryOffersTwentyEightDaysAndMarchThirtyOne) {
    answeredAgeGate = false;
    startWith({});
    // The player opens the month list and picks its second row.
    tap("Month");
    Dropdown& month = list("Month");
    ASSERT_TRUE(month.expanded);
    const UI::CanvasRect box = UI::canvasRect(month.gameObject());
    // The open list hangs below its box with rows as high as the box, so a row's middle is row +
    // 0.5 heights under the lower edge. With min.y at 100 and a height of 40, row 1 is tapped at y
    // = 40. The pointer works in screen pixels, hence the conversion.
    auto pickRow = [&](int row) {
        const Vec2 at{box.min.x + box.size.x / 2, box.min.y - box.size.y * (row + 0.5f)};
        const Vec2 pixels = UI::canvasOf(month.gameObject())->toScreen(at);
        // Press and release each get a frame of their own, so that the menu sees both.
        engine->controls().pointerPress(pixels);
        frames(1);
        engine->controls().pointerRelease();
        frames(1);
    };
    pickRow(1);
    EXPECT_EQ(month.value(), 1);
    // The year stays on its first row, the current one, and today is not fixed here, so 28 is
    // expected whether or not that year is a leap year.
    ASSERT_EQ(list("Day").options.size(), 28u);
    EXPECT_EQ(list("Day").options.back(), "28");
    EXPECT_EQ(list("Day").value(), 0) << "a refill selects the first day";
    tap("Month");
    pickRow(2);
    EXPECT_EQ(list("Day").options.size(), 31u);
}

TEST_F(SettingsTest, SavingTheSecondYearFifthMonthTenthDayKeepsThatDateAndHidesTheGate) {
    answeredAgeGate = false;
    Calendar::setToday(Date{2026, 12, 30});
    startWith({});
    // Rows count from 0: year row 1 is 2026 - 1 = 2025, month row 4 is May and day row 9 is the
    // 10th. The day comes last because choosing a month refills the day list and puts it back on
    // its first row.
    list("Year").setValue(1);
    list("Month").setValue(4);
    list("Day").setValue(9);
    tap("AgeOkButton");
    const SaveData d = saved();
    EXPECT_EQ(d.birthYear, 2025);
    EXPECT_EQ(d.birthMonth, 5);
    EXPECT_EQ(d.birthDay, 10);
    EXPECT_FALSE(shown("AgeGate"));
    EXPECT_FALSE(ads->isAgeRestrictedUser()) << "a child's date counts from the next start";
    // Today is still fixed at 2026-12-30, so the saved date is that of a one-year-old, and only
    // this new start turns it into the flag.
    restart();
    EXPECT_TRUE(ads->isAgeRestrictedUser());
    EXPECT_FALSE(shown("AgeGate"));
}

TEST_F(SettingsTest, TheSwitchesAreSavedCopiedToTheirFlagsAndShownByTheirIcons) {
    // Names one switch in the three places that must agree: the live flag, the field in the save
    // and the icon. The member pointers let one loop check all three switches.
    struct Case {
        const char* toggle;
        bool DataManager::Switches::*flag;
        bool SaveData::*saved;
        const char* on;
        const char* off;
    };
    const Case cases[] = {
        {"HapticToggle", &DataManager::Switches::haptics, &SaveData::isHapticAvailable, "UI/HapticOn",
         "UI/HapticOff"},
        {"MusicToggle", &DataManager::Switches::music, &SaveData::isMusicAvailable, "UI/MusicOn",
         "UI/MusicOff"},
        {"SfxToggle", &DataManager::Switches::sfx, &SaveData::isSoundAvailable, "UI/SfxOn", "UI/SfxOff"},
    };
    startWith({});
    tap("SettingButton");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toggle);
        EXPECT_EQ(icon(c.toggle).path, c.on);
        // The first tap turns the switch off and the second on again, so a new save is expected to
        // start with all three on.
        tap(c.toggle);
        EXPECT_FALSE(DataManager::switches().*c.flag);
        EXPECT_FALSE(saved().*c.saved);
        EXPECT_EQ(icon(c.toggle).path, c.off);
        tap(c.toggle);
        EXPECT_TRUE(DataManager::switches().*c.flag);
        EXPECT_TRUE(saved().*c.saved);
        EXPECT_EQ(icon(c.toggle).path, c.on);
    }
}

TEST_F(SettingsTest, TurningHapticsOnVibratesOnceAndButtonPulsesStopWhileOff) {
    startWith({});
    tap("SettingButton");
    // Counts the recorded calls by kind: constant is the vibration that confirms haptics were
    // turned on, emphasis is the short pulse of a button press.
    auto constants = [] {
        return std::count_if(Haptics::calls().begin(), Haptics::calls().end(),
                             [](const Haptics::Call& c) { return c.kind == "constant"; });
    };
    auto pulses = [] {
        return std::count_if(Haptics::calls().begin(), Haptics::calls().end(),
                             [](const Haptics::Call& c) { return c.kind == "emphasis"; });
    };
    // Opening the settings was itself a button press with a pulse, so the record is emptied before
    // counting.
    Haptics::clearCalls();
    tap("HapticToggle");  // off: the press is felt, as haptics were on
    EXPECT_EQ(constants(), 0);
    EXPECT_EQ(pulses(), 1);
    Haptics::clearCalls();
    tap("MusicToggle");
    EXPECT_EQ(pulses(), 0) << "no button pulse while haptics are off";
    tap("HapticToggle");  // on
    // The press is judged by the setting before it changes. Turning haptics on therefore gives no
    // button pulse, just the one vibration, in mirror image of turning them off.
    ASSERT_EQ(constants(), 1);
    EXPECT_EQ(pulses(), 0);
    const auto it = std::find_if(Haptics::calls().begin(), Haptics::calls().end(),
                                 [](const Haptics::Call& c) { return c.kind == "constant"; });
    EXPECT_FLOAT_EQ(it->amplitude, 0.5f);
    EXPECT_FLOAT_EQ(it->seconds, 0.3f);
    Haptics::clearCalls();
    tap("MusicToggle");
    EXPECT_EQ(pulses(), 1) << "a button press pulses while haptics are on";
}

TEST_F(SettingsTest, ALanguageButtonRedrawsVisibleTextsAtOnceAndTheChoiceIsKept) {
    // Whatever this machine's locale, the player chose English before.
    ASSERT_TRUE(Files::writeTextAtomic(Files::dataFolder() / "language", "English\n"));
    startWith({});
    ASSERT_EQ(Localization::language(), "English");
    tap("SettingButton");
    // Both references are taken before the switch and read after it, so the same text objects must
    // be redrawn in place. They belong to this menu and must not be used after restart().
    Text& title = *object("SettingPanel")->findDescendant("Title")->getComponent<Text>();
    Text& music = *object("MusicToggleLabel")->getComponent<Text>();
    EXPECT_EQ(title.text(), "Settings");
    EXPECT_EQ(music.text(), "Music");
    tap("LanguageButton");
    EXPECT_TRUE(shown("KoreanButton"));
    EXPECT_FALSE(shown("MusicToggle"));
    tap("KoreanButton");
    EXPECT_EQ(Localization::language(), "Korean");
    EXPECT_EQ(title.text(), "\xEC\x84\xA4\xEC\xA0\x95");  // 설정
    EXPECT_EQ(music.text(), "\xEC\x9D\x8C\xEC\x95\x85");  // 음악, redrawn though hidden under
    EXPECT_TRUE(shown("MusicToggle")) << "the default buttons come back";
    // The button bar follows too, and a panel shown later comes up in Korean.
    GameObject* songs = GameObject::find("MusicButton");
    ASSERT_TRUE(songs && songs->findChild("Label"));
    EXPECT_EQ(songs->findChild("Label")->getComponent<Text>()->text(),
              "\xEB\x85\xB8\xEB\x9E\x98");  // 노래
    GameObject* store = GameObject::find("StorePanel");
    // find() does not return an inactive object, so null is the expected answer for a panel that
    // has not been opened.
    EXPECT_EQ(store, nullptr) << "hidden until opened";
    restart();
    EXPECT_EQ(Localization::language(), "Korean") << "kept across starts";
    // Goes the other way as well, so that Korean being kept cannot be mistaken for a fixed default
    // of the machine.
    Localization::setLanguage("English");
    restart();
    EXPECT_EQ(Localization::language(), "English");
}

TEST_F(SettingsTest, TheCartoonPagesThroughItsPicturesWithAPulseEachAndHidesAfterTheLast) {
    // A first start shows it.
    answeredAgeGate = false;
    // Writes a new save and loads the menu by hand in place of startWith, which is why the driver
    // is also made here, before the first tap.
    ASSERT_TRUE(Files::writeTextAtomic(Files::dataFolder() / "mirou.json", SaveData{}.toJsonText()));
    scenes::registerAll();
    SceneManager::loadScene(scenes::MENU_SCENE);
    frames(10);
    driver = std::make_unique<MenuDriver>(*engine);
    ASSERT_TRUE(shown("Cartoon"));
    test::saveSwitch(&SaveData::isHapticAvailable, false);  // the page pulses play anyway
    GameObject& cartoon = *object("Cartoon");
    // Looks the sprite up on each call, because turning a page changes it.
    auto picture = [&] { return cartoon.findChild("Image")->getComponent<Image>()->sprite->path; };
    EXPECT_EQ(picture(), "Cartoon/cartoon1");
    Haptics::clearCalls();
    // The first tap leads to page 2, so thirteen taps reach page 14 and the pulse count is always
    // page - 1. With haptics switched off, ordinary button pulses cannot add to it.
    for (int page = 2; page <= 14; ++page) {
        tap("Cartoon");
        EXPECT_EQ(picture(), "Cartoon/cartoon" + std::to_string(page));
        EXPECT_EQ(Haptics::calls().size(), static_cast<std::size_t>(page - 1));
    }
    EXPECT_NE(cartoon.findChild("Caption")->getComponent<Text>()->text(), "cartoon_14")
        << "every caption is in the table";
    // The fourteenth tap has no further picture to show, so it hides the cartoon and the count
    // stays at 13.
    tap("Cartoon");
    EXPECT_FALSE(shown("Cartoon"));
    EXPECT_EQ(Haptics::calls().size(), 13u) << "the last tap only closes it";

    // The settings' intro button shows it again from the first picture.
    test::saveSwitch(&SaveData::isHapticAvailable, true);
    // The age gate was left unanswered and has to go before the settings button can be pressed.
    tap("AgeOkButton");
    tap("SettingButton");
    tap("CartoonButton");
    ASSERT_TRUE(shown("Cartoon"));
    EXPECT_EQ(picture(), "Cartoon/cartoon1");
    // The page number lives on in the component after closing, so reopening must set it back to 1.
    EXPECT_EQ(cartoon.getComponent<CartoonEvent>()->page, 1);
}

TEST_F(SettingsTest, TheContactButtonAsksTheStoresReviewFlowThroughTheRatingDialog) {
    auto review = std::make_shared<test::FakeReviewFlow>();
    // Put in place before the menu starts, so that the rating dialog finds the fake.
    engine->services().reviewFlow = review;
    startWith({});
    tap("SettingButton");
    tap("ContactButton");
    frames(3);
    EXPECT_EQ(review->requests, 1);
    // The launch must receive the very info that the request returned, and the frames above give
    // both steps time to finish.
    EXPECT_EQ(review->launched, std::vector<std::string>{"review-info"});
}

// Loads the same fourteen names that the paging test walks through, and requires each to be a 540
// by 960 picture.
TEST_F(SettingsTest, EveryCartoonPageIsAPictureOfItsOwn) {
    for (int page = 1; page <= 14; ++page) {
        SCOPED_TRACE(page);
        auto s = Sprite::load("Cartoon/cartoon" + std::to_string(page));
        ASSERT_TRUE(s) << s.error();
        EXPECT_EQ(s.value().pixelWidth, 540);
        EXPECT_EQ(s.value().pixelHeight, 960);
    }
}

}  // namespace
}  // namespace sc
