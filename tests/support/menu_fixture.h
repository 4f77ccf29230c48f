#pragma once
// The whole game headless from a saved game of the test's own, driven with
// the pointer and the back key through the same driver as the --actions
// runner.

#include <string>

#include "app/actions.h"
#include "menu/master.h"
#include "platform/ads.h"
#include "platform/files.h"
#include "platform/services.h"
#include "platform/ui.h"
#include "save/data_manager.h"
#include "scenes/scenes.h"
#include "stage/stage.h"
#include "support/headless.h"

namespace sc::test {

// An advert network that never has an advert: asking for one does nothing.
class NoAds : public AdService {
public:
    void setSdkKey(const std::string&) override {}
    void setUserId(const std::string&) override {}
    void initialize() override { up_ = true; }
    bool isInitialized() const override { return up_; }
    void loadRewardedAd(const std::string& unit) override {
        rewardedAdLoadFailed.invoke(unit, AdError{AdError::NO_FILL, "no fill"});
    }
    bool isRewardedAdReady(const std::string&) const override { return false; }
    void showRewardedAd(const std::string& unit) override {
        rewardedAdDisplayFailed.invoke(unit, AdError{AdError::NOT_READY, "not ready"}, AdInfo{});
    }
    void setIsAgeRestrictedUser(bool r) override { restricted_ = r; }
    bool isAgeRestrictedUser() const override { return restricted_; }

private:
    bool up_ = false;
    bool restricted_ = false;
};

class MenuGameTest : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        engine->services().ads = std::make_shared<NoAds>();
        Master::resetForTests();
    }
    void TearDown() override { Master::resetForTests(); }

    // Writes the saved game and starts the game on it, up to the swipe.
    void startWith(SaveData save) {
        save.showCartoon = false;
        if (answeredAgeGate && save.birthYear + save.birthMonth + save.birthDay == 0) {
            save.birthYear = 2000;
            save.birthMonth = 1;
            save.birthDay = 1;
        }
        ASSERT_TRUE(Files::writeTextAtomic(Files::dataFolder() / "mirou.json", save.toJsonText()));
        scenes::registerAll();
        SceneManager::loadScene(scenes::MENU_SCENE);
        for (int i = 0; i < 120 * 10; ++i) {
            frames(1);
            stage = Stage::current();
            if (stage && stage->swipeToPlay && stage->swipeToPlay->activeInHierarchy()) {
                break;
            }
        }
        ASSERT_NE(stage, nullptr);
        driver = std::make_unique<MenuDriver>(*engine);
    }

    // Taps as a player would; a failure names what was not there.
    void tap(const std::string& name) {
        const Status s = driver->tap(name);
        ASSERT_TRUE(s.isOk()) << s.message();
    }
    Status tryTap(const std::string& name) { return driver->tap(name); }

    SaveData saved() { return DataManager::Instance()->Load(); }
    // The shown object of that name, or null.
    GameObject* object(const std::string& name) {
        auto o = MenuDriver::findTarget(name);
        return o ? o.value() : nullptr;
    }
    bool shown(const std::string& name) {
        auto o = MenuDriver::findTarget(name);
        return o.isOk();
    }
    // The short message on screen now; empty when none shows.
    std::string toastShown() {
        GameObject* o = GameObject::findWithTag(Toast::TAG);
        Toast* toast = o ? o->getComponent<Toast>() : nullptr;
        return toast && toast->isShowing() ? toast->message->text() : std::string();
    }
    // The question of the confirm dialog, or empty when it is not asking.
    std::string question() {
        GameObject* q = object("ConfirmDialog");
        GameObject* text = q ? q->findDescendant("Question") : nullptr;
        return text ? text->getComponent<Text>()->text() : std::string();
    }
    std::string coinDisplay() {
        GameObject* coins = GameObject::findWithTag("cointext");
        GameObject* t = coins ? coins->findChild("Text") : nullptr;
        return t ? t->getComponent<Text>()->text() : "<none>";
    }

    Stage* stage = nullptr;
    std::unique_ptr<MenuDriver> driver;
    // The saved game says the age gate was answered, unless it gives a date
    // or this is set false.
    bool answeredAgeGate = true;
};

}  // namespace sc::test
