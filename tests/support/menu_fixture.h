#pragma once
// The whole game headless from a saved game of the test's own, driven with
// the pointer and the back key through the same driver as the --actions
// runner.

#include <string>

#include "app/actions.h"
#include "menu/master.h"
#include "platform/files.h"
#include "save/data_manager.h"
#include "scenes/scenes.h"
#include "stage/stage.h"
#include "support/headless.h"

namespace sc::test {

class MenuGameTest : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        Stage::resetShared();
        Master::resetForTests();
    }
    void TearDown() override {
        Stage::resetShared();
        Master::resetForTests();
    }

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
