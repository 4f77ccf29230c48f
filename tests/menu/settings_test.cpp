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
    const sys_days t =
        sys_days{year{d.year} / month{static_cast<unsigned>(d.month)} / day{static_cast<unsigned>(d.day)}} -
        std::chrono::days{days};
    const year_month_day ymd{t};
    return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

class SettingsTest : public test::MenuGameTest {
protected:
    void SetUp() override {
        MenuGameTest::SetUp();
        installAds();
        Haptics::clearCalls();
    }
    void TearDown() override {
        Calendar::setToday(std::nullopt);
        MenuGameTest::TearDown();
    }

    void installAds() {
        ads = std::make_shared<SimulatedAds>(SimulatedAds::Config{});
        engine->services().ads = ads;
    }

    // A later start on the same data folder.
    void restart() {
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
    EXPECT_EQ(list("Year").options.front(), std::to_string(Calendar::today().year));
    EXPECT_EQ(list("Year").options.back(), "1900");
    EXPECT_EQ(list("Month").options.size(), 12u);
    EXPECT_EQ(list("Day").options.size(), 31u) << "January's days";
}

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
    auto pickRow = [&](int row) {
        const Vec2 at{box.min.x + box.size.x / 2, box.min.y - box.size.y * (row + 0.5f)};
        const Vec2 pixels = UI::canvasOf(month.gameObject())->toScreen(at);
        engine->controls().pointerPress(pixels);
        frames(1);
        engine->controls().pointerRelease();
        frames(1);
    };
    pickRow(1);
    EXPECT_EQ(month.value(), 1);
    ASSERT_EQ(list("Day").options.size(), 28u);
    EXPECT_EQ(list("Day").options.back(), "28");
    EXPECT_EQ(list("Day").value(), Dropdown::NONE) << "no day is chosen for the player";
    tap("Month");
    pickRow(2);
    EXPECT_EQ(list("Day").options.size(), 31u);
    // A chosen day stays while the month has it, and goes when it has not.
    list("Day").setValue(29);
    list("Month").setValue(3);  // April: 30 days
    EXPECT_EQ(list("Day").value(), 29);
    list("Month").setValue(1);  // February
    EXPECT_EQ(list("Day").value(), Dropdown::NONE);
}

// The gate starts on no date and OK waits for a whole one: OK at once must
// not record a birth date the player never gave.
TEST_F(SettingsTest, TheGateStartsOnNoDateAndOkWaitsForAWholeOne) {
    answeredAgeGate = false;
    Calendar::setToday(Date{2026, 12, 30});
    startWith({});
    for (const char* name : {"Year", "Month", "Day"}) {
        EXPECT_EQ(list(name).value(), Dropdown::NONE) << name;
    }
    Button& ok = *object("AgeOkButton")->getComponent<Button>();
    const std::pair<const char*, int> steps[] = {{"Year", 30}, {"Month", 6}, {"Day", 14}};
    for (const auto& [name, index] : steps) {
        frames(1);
        EXPECT_FALSE(ok.interactable()) << "before " << name;
        tap("AgeOkButton");
        EXPECT_TRUE(shown("AgeGate"));
        EXPECT_EQ(saved().birthYear, 0);
        list(name).setValue(index);
    }
    frames(1);
    EXPECT_TRUE(ok.interactable());
    tap("AgeOkButton");
    EXPECT_FALSE(shown("AgeGate"));
    EXPECT_EQ(saved().birthYear, 1996);
    EXPECT_EQ(saved().birthMonth, 7);
    EXPECT_EQ(saved().birthDay, 15);
}

// The settings open the gate again on the saved date; a corrected date is
// saved and its rule applies at once, either way.
TEST_F(SettingsTest, TheBirthDateCanBeCorrectedFromTheSettings) {
    Calendar::setToday(Date{2026, 12, 30});
    SaveData save;
    save.birthYear = 2020;  // a child
    save.birthMonth = 3;
    save.birthDay = 9;
    startWith(save);
    EXPECT_TRUE(ads->isAgeRestrictedUser());
    tap("SettingButton");
    tap("BirthDateButton");
    ASSERT_TRUE(shown("AgeGate"));
    EXPECT_EQ(list("Year").value(), 6);  // 2026 - 2020
    EXPECT_EQ(list("Month").value(), 2);
    EXPECT_EQ(list("Day").value(), 8);
    list("Year").setValue(26);  // 2000: the date was a slip
    frames(1);
    tap("AgeOkButton");
    EXPECT_FALSE(shown("AgeGate"));
    EXPECT_EQ(saved().birthYear, 2000);
    EXPECT_EQ(saved().birthMonth, 3);
    EXPECT_EQ(saved().birthDay, 9);
    EXPECT_FALSE(ads->isAgeRestrictedUser());
    tap("BirthDateButton");
    list("Year").setValue(10);  // 2016
    frames(1);
    tap("AgeOkButton");
    EXPECT_TRUE(ads->isAgeRestrictedUser());
}

// The year list shows only rows that fit above the bottom of the screen, and
// a drag scrolls it without picking or closing it.
TEST_F(SettingsTest, TheYearListFitsTheScreenAndScrollsByADrag) {
    answeredAgeGate = false;
    startWith({});
    tap("Year");
    Dropdown& year = list("Year");
    ASSERT_TRUE(year.expanded);
    const UI::CanvasRect box = UI::canvasRect(year.gameObject());
    const Canvas& canvas = *UI::canvasOf(year.gameObject());
    const float bottom = -canvas.gameObject().rectSize().y / 2;
    EXPECT_GE(year.shownRows(), 3);
    EXPECT_GE(box.min.y - box.size.y * static_cast<float>(year.shownRows()), bottom)
        << "rows past the screen";
    const int firstBefore = year.firstRow;
    const Vec2 from = canvas.toScreen({box.min.x + box.size.x / 2, box.min.y - box.size.y * 2.5f});
    const float rowPixels = box.size.y * canvas.pixelsPerUnit();
    engine->controls().pointerPress(from);
    frames(1);
    for (int step = 1; step <= 4; ++step) {
        engine->controls().pointerMove({from.x, from.y - rowPixels * static_cast<float>(step)});
        frames(1);
    }
    engine->controls().pointerRelease();
    frames(1);
    EXPECT_TRUE(year.expanded) << "a drag does not close the list";
    EXPECT_EQ(year.value(), Dropdown::NONE) << "nor pick a row";
    EXPECT_EQ(year.firstRow, firstBefore + 4) << "four rows up, four later years shown";
}

TEST_F(SettingsTest, SavingTheSecondYearFifthMonthTenthDayKeepsThatDateAndHidesTheGate) {
    answeredAgeGate = false;
    Calendar::setToday(Date{2026, 12, 30});
    startWith({});
    list("Year").setValue(1);
    list("Month").setValue(4);
    list("Day").setValue(9);
    tap("AgeOkButton");
    const SaveData d = saved();
    EXPECT_EQ(d.birthYear, 2025);
    EXPECT_EQ(d.birthMonth, 5);
    EXPECT_EQ(d.birthDay, 10);
    EXPECT_FALSE(shown("AgeGate"));
    EXPECT_TRUE(ads->isAgeRestrictedUser()) << "a child's date counts at once";
    restart();
    EXPECT_TRUE(ads->isAgeRestrictedUser());
    EXPECT_FALSE(shown("AgeGate"));
}

TEST_F(SettingsTest, TheSwitchesAreSavedCopiedToTheirFlagsAndShownByTheirIcons) {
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
    auto constants = [] {
        return std::count_if(Haptics::calls().begin(), Haptics::calls().end(),
                             [](const Haptics::Call& c) { return c.kind == "constant"; });
    };
    auto pulses = [] {
        return std::count_if(Haptics::calls().begin(), Haptics::calls().end(),
                             [](const Haptics::Call& c) { return c.kind == "emphasis"; });
    };
    Haptics::clearCalls();
    tap("HapticToggle");  // off: the press is felt, as haptics were on
    EXPECT_EQ(constants(), 0);
    EXPECT_EQ(pulses(), 1);
    Haptics::clearCalls();
    tap("MusicToggle");
    EXPECT_EQ(pulses(), 0) << "no button pulse while haptics are off";
    tap("HapticToggle");  // on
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
    EXPECT_EQ(store, nullptr) << "hidden until opened";
    restart();
    EXPECT_EQ(Localization::language(), "Korean") << "kept across starts";
    Localization::setLanguage("English");
    restart();
    EXPECT_EQ(Localization::language(), "English");
}

TEST_F(SettingsTest, TheCartoonPagesThroughItsPicturesWithAPulseEachAndHidesAfterTheLast) {
    // A first start shows it.
    answeredAgeGate = false;
    ASSERT_TRUE(Files::writeTextAtomic(Files::dataFolder() / "mirou.json", SaveData{}.toJsonText()));
    scenes::registerAll();
    SceneManager::loadScene(scenes::MENU_SCENE);
    frames(10);
    driver = std::make_unique<MenuDriver>(*engine);
    ASSERT_TRUE(shown("Cartoon"));
    test::saveSwitch(&SaveData::isHapticAvailable, false);  // the page pulses play anyway
    GameObject& cartoon = *object("Cartoon");
    auto picture = [&] { return cartoon.findChild("Image")->getComponent<Image>()->sprite->path; };
    EXPECT_EQ(picture(), "Cartoon/cartoon1");
    Haptics::clearCalls();
    for (int page = 2; page <= 14; ++page) {
        tap("Cartoon");
        EXPECT_EQ(picture(), "Cartoon/cartoon" + std::to_string(page));
        EXPECT_EQ(Haptics::calls().size(), static_cast<std::size_t>(page - 1));
    }
    EXPECT_NE(cartoon.findChild("Caption")->getComponent<Text>()->text(), "cartoon_14")
        << "every caption is in the table";
    tap("Cartoon");
    EXPECT_FALSE(shown("Cartoon"));
    EXPECT_EQ(Haptics::calls().size(), 13u) << "the last tap only closes it";

    // The settings' intro button shows it again from the first picture.
    test::saveSwitch(&SaveData::isHapticAvailable, true);
    list("Year").setValue(30);
    list("Month").setValue(0);
    list("Day").setValue(0);
    frames(1);
    tap("AgeOkButton");
    tap("SettingButton");
    tap("CartoonButton");
    ASSERT_TRUE(shown("Cartoon"));
    EXPECT_EQ(picture(), "Cartoon/cartoon1");
    EXPECT_EQ(cartoon.getComponent<CartoonEvent>()->page, 1);
}

// From its first page the cartoon says where the player is, and Skip or the
// back key closes it at any page, at the first start and when replayed.
TEST_F(SettingsTest, TheCartoonCountsItsPagesAndSkipOrTheBackKeyClosesIt) {
    answeredAgeGate = false;
    ASSERT_TRUE(Files::writeTextAtomic(Files::dataFolder() / "mirou.json", SaveData{}.toJsonText()));
    scenes::registerAll();
    SceneManager::loadScene(scenes::MENU_SCENE);
    frames(10);
    driver = std::make_unique<MenuDriver>(*engine);
    ASSERT_TRUE(shown("Cartoon"));
    auto count = [&] { return object("PageCount")->getComponent<Text>()->text(); };
    EXPECT_EQ(count(), "1 / 14");
    tap("Cartoon");
    tap("Cartoon");
    EXPECT_EQ(count(), "3 / 14");
    driver->pressEscape();
    EXPECT_FALSE(shown("Cartoon"));
    EXPECT_TRUE(shown("AgeGate")) << "the gate under it still asks";

    list("Year").setValue(30);
    list("Month").setValue(0);
    list("Day").setValue(0);
    frames(1);
    tap("AgeOkButton");
    tap("SettingButton");
    tap("CartoonButton");
    EXPECT_EQ(count(), "1 / 14");
    tap("SkipButton");
    EXPECT_FALSE(shown("Cartoon"));
    EXPECT_EQ(Master::openedPanel(), std::optional<std::string>("Setting")) << "the panel under it stays";
    tap("CartoonButton");
    driver->pressEscape();
    EXPECT_FALSE(shown("Cartoon"));
    EXPECT_EQ(Master::openedPanel(), std::optional<std::string>("Setting"))
        << "the back key closed only the cartoon";
}

TEST_F(SettingsTest, TheContactButtonAsksTheStoresReviewFlowThroughTheRatingDialog) {
    auto review = std::make_shared<test::FakeReviewFlow>();
    engine->services().reviewFlow = review;
    startWith({});
    tap("SettingButton");
    tap("ContactButton");
    frames(3);
    EXPECT_EQ(review->requests, 1);
    EXPECT_EQ(review->launched, std::vector<std::string>{"review-info"});
}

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
