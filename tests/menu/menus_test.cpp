// The menu's button bar and panels in the real game, driven with the pointer
// and the back key.

#include <gtest/gtest.h>

#include "menu/panel.h"
#include "online/ad_manager.h"
#include "support/menu_fixture.h"

namespace sc {
namespace {

using P = Master::Panel;

// Plays the built menu with taps, swipes and the back key, and checks what a player would notice:
// which panel is open, which buttons can be reached, and what happens to the coins and the save.
// Each test first calls startWith to bring up the game on a given save. After that, tap is for
// presses that must work, while tryTap hands back a Status whose message tells why a press was
// refused. The last test loads the menu scene twice to check that the advert manager stays a
// single object.
class MenusTest : public test::MenuGameTest {};

// Ties a bar button to the scene object it shows and to the name Master reports for that panel.
struct BarCase {
    const char* button;
    const char* panel;  // the panel's object
    const char* member;
};

const BarCase kBar[] = {
    {"MusicButton", "MusicPanel", "Music"},       {"CharacterButton", "CharacterPanel", "Character"},
    {"StoreButton", "StorePanel", "Store"},       {"SettingButton", "SettingPanel", "Setting"},
    {"RankingButton", "RankingPanel", "Ranking"},
};

TEST_F(MenusTest, EachBarButtonOpensItsPanelAndTheCloseButtonAndBackKeyCloseIt) {
    startWith({});
    for (const BarCase& c : kBar) {
        SCOPED_TRACE(c.button);
        tap(c.button);
        EXPECT_EQ(Master::openedPanel(), std::optional<std::string>(c.member));
        for (const BarCase& other : kBar) {
            // Compares addresses, which works because both loops walk the same array by reference.
            // Only the panel just opened may show, and the other four must be hidden.
            EXPECT_EQ(shown(other.panel), &other == &c) << other.panel;
        }
        tap("CloseButton");
        EXPECT_EQ(Master::openedPanel(), std::nullopt);
        EXPECT_FALSE(shown(c.panel));
        // Opened a second time so that the back key is tested on its own, after the close button.
        tap(c.button);
        driver->pressEscape();
        EXPECT_EQ(Master::openedPanel(), std::nullopt);
        EXPECT_FALSE(shown(c.panel));
    }
    // The back key with every panel closed leaves them closed.
    driver->pressEscape();
    EXPECT_EQ(Master::openedPanel(), std::nullopt);
}

TEST_F(MenusTest, AnOpenPanelCoversTheBarButTheCoinsStayAbove) {
    startWith({});
    tap("StoreButton");
    const Status covered = tryTap("MusicButton");
    EXPECT_FALSE(covered.isOk());
    EXPECT_NE(covered.message().find("covered"), std::string::npos) << covered.message();
    GameObject* coins = GameObject::findWithTag("cointext");
    ASSERT_NE(coins, nullptr);
    EXPECT_TRUE(coins->activeInHierarchy());
    // A higher sorting order draws the coins over the panel.
    EXPECT_GT(UI::canvasOf(*coins)->sortingOrder, UI::canvasOf(*object("StorePanel"))->sortingOrder);
    // Nothing of the card lies under the coin display.
    const UI::CanvasRect card = UI::canvasRect(*object("StorePanel")->findChild("PanelUI"));
    const UI::CanvasRect shown = UI::canvasRect(*coins);
    // Canvas y grows upwards, so the card's top edge is its min.y plus its height, and the coins'
    // lower edge must lie above that.
    EXPECT_GT(shown.min.y, card.min.y + card.size.y);
}

TEST_F(MenusTest, APlayHidesTheBarAndTheEndOfPlayShowsItAgain) {
    startWith({});
    tap("MusicButton");
    tap("CloseButton");
    driver->swipe();
    EXPECT_TRUE(stage->isPlaying());
    // The refusal has to say hidden, not covered: during a play the bar is gone, not merely under
    // a panel.
    const Status hidden = tryTap("MusicButton");
    EXPECT_NE(hidden.message().find("hidden"), std::string::npos) << hidden.message();
    stage->finishGame();
    frames(2);
    EXPECT_FALSE(stage->isPlaying());
    tap("MusicButton");
    EXPECT_EQ(Master::openedPanel(), std::optional<std::string>("Music"));
}

TEST_F(MenusTest, TheStoreAsksForACoinAdvertAndWithNoneReadyNothingChanges) {
    SaveData save;
    save.coin = 120;
    startWith(save);
    // Leaves a price of 3 and another reward id behind, so the checks below can tell that the
    // store's request replaces the id and leaves the price.
    AdManager::Instance()->ShowRewardedAd("s_teacup_waltz", 3);  // none is ready
    const std::string before = saved().toJsonText();
    tap("StoreButton");
    tap("coin1000");
    EXPECT_EQ(AdManager::Instance()->rewardId(), "coin1000");
    EXPECT_EQ(AdManager::Instance()->adPrice(), 3) << "a coin advert leaves the price as it was";
    // Gives a reward that arrives late time to show up before the save is compared.
    frames(10);
    EXPECT_EQ(saved().toJsonText(), before);
    EXPECT_EQ(coinDisplay(), "120");
    EXPECT_EQ(Master::openedPanel(), std::optional<std::string>("Store"));
}

TEST_F(MenusTest, OneAdvertManagerLivesAcrossMenuLoads) {
    startWith({});
    AdManager* first = AdManager::Instance();
    ASSERT_NE(first, nullptr);
    // Loads a second copy of the menu beside the first. The frames let its objects start, and the
    // instance must still be the first one.
    SceneManager::loadSceneAdditive(scenes::MENU_SCENE);
    frames(3);
    EXPECT_EQ(AdManager::Instance(), first);
}

}  // namespace
}  // namespace sc
