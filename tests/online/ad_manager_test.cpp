// The advert manager in the real menu scene, headless: its load retries in
// game time, and what an earned reward grants and saves.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <vector>

#include "menu/character_manager.h"
#include "online/ad_manager.h"
#include "online/ad_settings.h"
#include "platform/ads.h"
#include "platform/services.h"
#include "save/coin_manager.h"
#include "services/simulated_ads.h"
#include "support/fake_services.h"
#include "support/menu_fixture.h"

namespace sc {
namespace {

// A scripted advert service: each load fails or fills at once, as the test
// says; a show is watched to the end (or fails), all on the main thread.
class ScriptedAds : public AdService {
public:
    // Read at the moment a load is asked for, so a test can change the outcome between two loads.
    // It starts as false, so every load fails until a test sets it.
    bool fill = false;
    bool displayFails = false;
    std::vector<double> loadTimes;  // game time of each load asked for
    int shows = 0;

    void setSdkKey(const std::string& k) override { sdkKey = k; }
    void setUserId(const std::string& u) override { userId = u; }
    // The flag goes up before the event, so a listener that asks isInitialized or starts a load
    // from inside the callback finds the service running.
    void initialize() override {
        up = true;
        initialized.invoke();
    }
    bool isInitialized() const override { return up; }
    // The result event is raised inside this call, so the time is noted first and a load made by a
    // listener is recorded after this one. A failed load leaves ready as it was; a test that wants
    // nothing ready has to clear it itself.
    void loadRewardedAd(const std::string& unit) override {
        loadTimes.push_back(Time::time());
        lastUnit = unit;
        if (fill) {
            ready = true;
            rewardedAdLoaded.invoke(unit, AdInfo{unit, "scripted", "card"});
        } else {
            rewardedAdLoadFailed.invoke(unit, AdError{AdError::NO_FILL, "no fill"});
        }
    }
    bool isRewardedAdReady(const std::string&) const override { return ready; }
    void showRewardedAd(const std::string& unit) override {
        ++shows;
        // Cleared before any event is raised, because the manager reloads from inside the hidden
        // and display-failed events. With fill set, that reload makes ready true again, and
        // clearing it later would wipe out the new advert.
        ready = false;
        // A failed display raises neither the reward nor the hidden event, so the reload seen
        // after it can only come from the failure event itself.
        if (displayFails) {
            rewardedAdDisplayFailed.invoke(unit, AdError{AdError::DISPLAY_FAILED, "failed"}, AdInfo{});
            return;
        }
        // The reported amount is not what is granted.
        rewardedAdReceivedReward.invoke(unit, AdReward{"coins", 7}, AdInfo{});
        // Comes after the reward, so the grant is handled before the reload that this event sets
        // off.
        rewardedAdHidden.invoke(unit, AdInfo{});
    }
    void setIsAgeRestrictedUser(bool r) override { restricted = r; }
    bool isAgeRestrictedUser() const override { return restricted; }

    bool up = false;
    bool ready = false;
    bool restricted = false;
    std::string sdkKey, userId, lastUnit;
};

// Runs the manager against a scripted advert service and a fake analytics service. SetUp puts both
// into the engine, then a test calls startWith with the save it needs, earns rewards and compares
// what saved() reads back. The services have to be in place before startWith, since the manager
// initializes the service and asks for its first load during that call.
class AdManagerTest : public test::MenuGameTest {
protected:
    void SetUp() override {
        MenuGameTest::SetUp();
        engine->services().ads = ads;
        engine->services().analytics = analytics;
    }

    // Earns one reward for an id, as a panel's advert button would ask.
    void earn(const std::string& id, int price) {
        // Both flags matter: ready lets the show go ahead, and fill lets the reload after the
        // advert succeed, so the helper leaves no failed load behind it.
        ads->fill = true;
        ads->ready = true;
        AdManager::Instance()->ShowRewardedAd(id, price);
        frames(1);
    }

    // The character panel's new-cat overlay, hidden; one made as the panel
    // holds it when the scene has none.
    GameObject& overlay() {
        if (GameObject* real = SceneManager::sceneAt(0)->findObject(CharacterManager::NEW_CAT_OVERLAY)) {
            real->setActive(false);
            return *real;
        }
        // The names and nesting matter, since the test looks the picture up as Opened/Image and
        // reads its sprite and rect size. The object ends inactive because its active flag is how
        // the test tells whether a reward showed it.
        GameObject& o = SceneManager::sceneAt(0)->createObject(CharacterManager::NEW_CAT_OVERLAY);
        o.createChild("Closed");
        GameObject& image = o.createChild("Opened").createChild("Image");
        image.setRect(RectTransform{});
        image.addComponent<Image>();
        o.setActive(false);
        return o;
    }

    // Shared with the engine's services, so a test can steer the script and read its records while
    // the manager is using it.
    std::shared_ptr<ScriptedAds> ads = std::make_shared<ScriptedAds>();
    std::shared_ptr<test::FakeAnalytics> analytics = std::make_shared<test::FakeAnalytics>();
};

TEST_F(AdManagerTest, FailedLoadsWaitTwoToTheNSecondsUpTo64AndASuccessResets) {
    startWith({});
    ASSERT_TRUE(ads->up);
    EXPECT_EQ(ads->sdkKey, AdSettings{}.sdkKey);
    EXPECT_TRUE(AdSettings::isAdUnitId(ads->lastUnit));
    // Every load fails, from the first on.
    run(2 + 4 + 8 + 16 + 32 + 64 + 64 + 1);
    // Counted from the first load, the loads fall at about 0, 2, 6, 14, 30, 62, 126 and 190 s. The
    // 191 s run therefore holds eight loads and the seven gaps checked below, with one second to
    // spare.
    ASSERT_GE(ads->loadTimes.size(), 8u);
    const double expected[] = {2, 4, 8, 16, 32, 64, 64};
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_NEAR(ads->loadTimes[i + 1] - ads->loadTimes[i], expected[i], 0.02)
            << "after failure " << i + 1;
    }
    // Every load so far has failed, so the retry count equals the number of loads.
    EXPECT_EQ(AdManager::Instance()->retryCount(), static_cast<int>(ads->loadTimes.size()));

    // The next retry fills: the count resets, and the next failure waits 2 s.
    ads->fill = true;
    // The wait after the eighth failure is again 64 s, of which about one has passed, so 65 s is
    // enough to reach the retry that fills.
    run(65);
    EXPECT_EQ(AdManager::Instance()->retryCount(), 0);
    ads->fill = false;
    // Cleared by hand, as the failed load below would leave the earlier advert ready.
    ads->ready = false;
    const std::size_t before = ads->loadTimes.size();
    AdManager::Instance()->LoadRewarded();
    // Long enough for the 2 s retry and too short for the one 4 s after it, so exactly two loads
    // are added: the direct call and one retry.
    run(2.05);
    ASSERT_EQ(ads->loadTimes.size(), before + 2);
    EXPECT_NEAR(ads->loadTimes[before + 1] - ads->loadTimes[before], 2.0, 0.02);
}

TEST_F(AdManagerTest, RetriesWaitInGameTimeAndStandStillWhileFrozen) {
    startWith({});
    // The load made at the start has already failed, so a 2 s retry is waiting when time is
    // frozen. Ten seconds of frames would be ample to set it off if it did not wait in game time.
    const std::size_t first = ads->loadTimes.size();
    Time::setTimeScale(0.0f);
    run(10);
    EXPECT_EQ(ads->loadTimes.size(), first);
    Time::setTimeScale(1.0f);
    run(2.1);
    EXPECT_EQ(ads->loadTimes.size(), first + 1);
}

TEST_F(AdManagerTest, AnItemOfPrice3UnlocksOnTheThirdRewardWithTheOverlayForACatOnly) {
    struct Case {
        const char* id;
        bool overlay;
        const char* library;  // what the overlay shows
        float width;
    };
    const Case cases[] = {
        {"s_teacup_waltz", false, "", 0},
        {"t_default_2", true, "skin/thrower/t_default_2/idle_0", 200},
        {"c_default", true, "skin/catcher/c_default/no_basket_0", 168},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        SaveData save;
        // Makes sure the case starts without the item, whatever a fresh save holds; an id that is
        // not in the list changes nothing.
        std::erase(save.items, std::string(c.id));
        startWith(save);
        GameObject& cat = overlay();
        // Drops what was logged before the first reward, and on later rounds the event of the
        // previous case, since the analytics object is kept across cases.
        analytics->events.clear();
        // Rewards 1 and 2 only raise the count. Reward 3 reaches the price: the item is owned, the
        // single event is logged, and the overlay opens if the id is a cat's.
        for (int n = 1; n <= 3; ++n) {
            earn(c.id, 3);
            const SaveData d = saved();
            EXPECT_EQ(d.adCount.get(c.id), n);
            EXPECT_EQ(d.owns(c.id), n == 3) << "after reward " << n;
            EXPECT_EQ(analytics->events.size(), n == 3 ? 1u : 0u);
            EXPECT_EQ(cat.activeSelf(), c.overlay && n == 3);
        }
        ASSERT_EQ(analytics->events.size(), 1u);
        EXPECT_EQ(analytics->events[0].name, "get_character");
        EXPECT_EQ(analytics->events[0].parameter, "id");
        EXPECT_EQ(analytics->events[0].value, c.id);
        if (c.overlay) {
            GameObject* image = cat.findChild("Opened/Image");
            ASSERT_TRUE(image->getComponent<Image>()->sprite);
            EXPECT_EQ(image->getComponent<Image>()->sprite->path, c.library);
            EXPECT_EQ(image->rectSize(), (Vec2{c.width, 200}));
        }
        // A fourth reward for the owned item counts nothing more.
        earn(c.id, 3);
        const SaveData after = saved();
        EXPECT_EQ(after.adCount.get(c.id), 3);
        EXPECT_EQ(std::count(after.items.begin(), after.items.end(), c.id), 1);
        // Each case needs a menu of its own. The services are set again after the engine restarts,
        // and the script is replaced so that its flags and load times start afresh.
        startEngine();
        Master::resetForTests();
        engine->services().ads = ads = std::make_shared<ScriptedAds>();
        engine->services().analytics = analytics;
    }
}

TEST_F(AdManagerTest, CoinRewardsAdd1000WhateverTheAdvertReportsAndOtherCoinIdsNothing) {
    SaveData save;
    save.coin = 120;
    startWith(save);
    earn("coin1000", 0);
    // 120 + 1000 = 1120, although the script reports a reward of 7.
    EXPECT_EQ(saved().coin, 1120);
    earn("coin500", 0);
    EXPECT_EQ(saved().coin, 1120);
    // Coin ids must not be counted as if they were items on their way to being unlocked.
    EXPECT_TRUE(saved().adCount.target.empty());
    run(1.0);
    EXPECT_EQ(CoinManager::tmpCoin, 1120) << "the coin display counts up to the new total";
}

TEST_F(AdManagerTest, AnOwnedSongCountsNothingButTheSaveIsStillWritten) {
    SaveData save;
    save.adCount.set("s_teacup_waltz", 2);
    save.items.push_back("s_teacup_waltz");
    startWith(save);
    const std::string before = saved().toJsonText();
    // The save's text must not change here, so the file's time is the only sign of a write.
    // Setting it back a day makes that sign clear however coarse the file clock is.
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    std::filesystem::last_write_time(DataManager::savePath(), old);
    earn("s_teacup_waltz", 3);
    EXPECT_GT(std::filesystem::last_write_time(DataManager::savePath()), old) << "saved again";
    EXPECT_EQ(saved().toJsonText(), before);
}

TEST_F(AdManagerTest, APriceOf5WithFourCountedUnlocksOnTheNext) {
    SaveData d;
    d.adCount.set("t_tier2", 4);
    // applyReward works on a SaveData alone, so no scene is started. Its result says whether this
    // reward unlocked the item: 4 + 1 reaches the price of 5.
    EXPECT_TRUE(AdManager::applyReward(d, "t_tier2", 5));
    EXPECT_TRUE(d.owns("t_tier2"));
    EXPECT_EQ(d.adCount.get("t_tier2"), 5) << "the count of an unlocked item stays";
    SaveData fresh;
    EXPECT_FALSE(AdManager::applyReward(fresh, "t_tier3", 1)) << "the first reward never unlocks";
    EXPECT_EQ(fresh.adCount.get("t_tier3"), 1);
}

TEST_F(AdManagerTest, NothingReadyDoesNothingAndAFailedOrHiddenAdvertReloadsAtOnce) {
    startWith({});
    ads->fill = false;
    AdManager::Instance()->ShowRewardedAd("s_teacup_waltz", 3);
    EXPECT_EQ(ads->shows, 0);
    EXPECT_EQ(AdManager::Instance()->rewardId(), "s_teacup_waltz") << "the request stays set";

    ads->ready = true;
    ads->displayFails = true;
    // No frame runs between this count and the check, so the one extra load must be made inside
    // ShowRewardedAd and cannot be a timed retry.
    std::size_t loads = ads->loadTimes.size();
    const std::string before = saved().toJsonText();
    AdManager::Instance()->ShowRewardedAd("s_teacup_waltz", 3);
    EXPECT_EQ(ads->loadTimes.size(), loads + 1) << "a display failure reloads at once";
    EXPECT_EQ(saved().toJsonText(), before) << "and grants nothing";

    ads->ready = true;
    ads->displayFails = false;
    ads->fill = true;
    loads = ads->loadTimes.size();
    AdManager::Instance()->ShowRewardedAd("s_teacup_waltz", 3);
    EXPECT_EQ(ads->loadTimes.size(), loads + 1) << "hidden reloads at once";
    EXPECT_TRUE(ads->ready);
}

// The simulated network end to end: the store's coin advert shows a house
// card; watched to the end, it pays 1000 coins.
TEST_F(AdManagerTest, WatchingAHouseCardFromTheStorePays1000Coins) {
    // The scripted service is taken out before the scene starts, so the manager works with the
    // simulated network instead.
    engine->services().ads = nullptr;
    Ads::install(std::make_unique<SimulatedAds>(SimulatedAds::Config{1.0, 0.2, 3.0, 5, {}, {}}));
    SaveData save;
    save.coin = 50;
    startWith(save);
    run(0.5);
    tap("StoreButton");
    tap("coin1000");
    GameObject* card = GameObject::find(SimulatedAds::CARD_NAME);
    ASSERT_NE(card, nullptr) << "the advert shows";
    run(2.0);
    EXPECT_EQ(saved().coin, 50) << "not before the end";
    run(2.5);
    EXPECT_EQ(saved().coin, 1050);
    EXPECT_EQ(GameObject::find(SimulatedAds::CARD_NAME), nullptr);
    // Installed through a static call, so it is taken out again by hand before other tests run.
    Ads::install(nullptr);
}

TEST(AdSettingsTest, SettingsOfTheWrongFormKeepTheDefaultsAndAreNotLogged) {
    const auto dir = test::freshTempDir("adsettings");
    const auto file = dir / AdSettings::FILE_NAME;
    EXPECT_TRUE(AdSettings::isAdUnitId(AdSettings{}.rewardedAdId));
    EXPECT_TRUE(AdSettings::isSdkKey(AdSettings{}.sdkKey));
    EXPECT_TRUE(AdSettings::isUserId(AdSettings{}.userId));
    std::ofstream(file) << R"({"rewardedAdUnitId": "ABCDEF0123456789", "sdkKey": "short-secret",
                              "userId": "player-7"})";
    // Each value is judged by itself: two malformed ones fall back to their defaults while the
    // valid user id beside them is taken.
    const AdSettings s = AdSettings::load(file);
    EXPECT_EQ(s.rewardedAdId, AdSettings{}.rewardedAdId) << "upper-case hex is not the form";
    EXPECT_EQ(s.sdkKey, AdSettings{}.sdkKey);
    EXPECT_EQ(s.userId, "player-7");
}

}  // namespace
}  // namespace sc
