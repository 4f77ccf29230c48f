// The coin display counts up by 20 a frame with its effect shown, and drops
// to a smaller total at once.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "save/coin_manager.h"
#include "save/data_manager.h"
#include "support/headless.h"

namespace sc {
namespace {

// Checks frame by frame how the coin display moves to a new total. The save file is the display's
// source: a test writes it with setCoins, builds the display, and after another write calls
// UpdateCoin to make it take the new total as its target. The table pairs a start and a target
// with the text and effect expected in the following frames. CoinManager keeps its count in
// statics, which SetUp clears between tests.
struct Frame {
    int shown;
    bool effect;
};

struct CoinCase {
    const char* name;
    int from, to;
    std::vector<Frame> frames;  // what each frame after UpdateCoin shows
};

// 100 to 600 takes 500 / 20 = 25 steps with the effect shown; the effect goes off one frame after
// the total is reached, not with it.
std::vector<Frame> riseFrom100To600() {
    std::vector<Frame> out;
    for (int shown = 120; shown <= 600; shown += 20) {
        out.push_back({shown, true});  // 600 in the 25th frame
    }
    out.push_back({600, false});
    return out;
}

// The count does not overshoot: 100 to 105 lands on 105, not 120. A fall is shown in one frame
// with no effect.
const CoinCase kCoinCases[] = {
    {"a rise of 500", 100, 600, riseFrom100To600()},
    {"a rise smaller than a step", 100, 105, {{105, true}, {105, false}}},
    {"a purchase", 600, 100, {{100, false}, {100, false}}},
    {"no change", 300, 300, {{300, false}, {300, false}}},
};

class CoinManagerTest : public test::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        CoinManager::tmpCoin = 0;
        CoinManager::_data = SaveData{};
        GameObject& dataObject = scene->createObject("data");
        setCoins(0);  // a later start: no cartoon
        // Added after the save exists, because the manager reads it on creation.
        manager = &dataObject.addComponent<DataManager>();
    }

    // Writes the file without going through DataManager, so a running display learns of the new
    // total only through UpdateCoin.
    void setCoins(int coins) {
        SaveData data;
        data.showCartoon = false;
        data.coin = coins;
        ASSERT_TRUE(Files::writeTextAtomic(DataManager::savePath(), data.toJsonText()));
    }

    // The display as the scene builds it: tagged, with its text child and
    // its effect hidden.
    void buildDisplay() {
        scene->instantiate(
            [this](GameObject& root) {
                root.setTag("cointext");
                text = &root.createChild("Text").addComponent<Text>();
                GameObject& fx = root.createChild("Particles");
                fx.setActive(false);
                effect = &fx;
                display = &root;
                root.addComponent<CoinManager>().particleSystem = &fx;
            },
            "CoinDisplay");
    }

    Frame now() const { return {std::stoi(text->text()), effect->activeSelf()}; }

    DataManager* manager = nullptr;
    Ref<Text> text;
    Ref<GameObject> effect;
    Ref<GameObject> display;
};

TEST_F(CoinManagerTest, ShowsTheSavedCoinsBeforeItsFirstFrame) {
    setCoins(1234);
    buildDisplay();
    frames(1);
    EXPECT_EQ(text->text(), "1234");
    EXPECT_FALSE(effect->activeSelf());
}

TEST_F(CoinManagerTest, CountsFrameByFrameToTheNewTotal) {
    for (const CoinCase& c : kCoinCases) {
        SCOPED_TRACE(c.name);
        SetUp();  // a fresh engine and data folder for each case
        setCoins(c.from);
        buildDisplay();
        frames(1);
        ASSERT_EQ(text->text(), std::to_string(c.from));

        setCoins(c.to);
        CoinManager::UpdateCoin();
        for (std::size_t i = 0; i < c.frames.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i + 1));
            frames(1);
            EXPECT_EQ(now().shown, c.frames[i].shown);
            EXPECT_EQ(now().effect, c.frames[i].effect);
        }
    }
}

TEST_F(CoinManagerTest, TargetChangesOnlyWhenUpdateCoinRereadsTheSave) {
    setCoins(100);
    buildDisplay();
    frames(1);
    setCoins(900);
    frames(3);
    EXPECT_EQ(text->text(), "100");
}

TEST_F(CoinManagerTest, HiddenDisplayHoldsItsCountAndResumes) {
    setCoins(100);
    buildDisplay();
    frames(1);
    setCoins(600);
    CoinManager::UpdateCoin();
    // Five steps of 20 from 100 make 200. Ten more would reach 400, so 200 after the pause shows
    // that a hidden display does not count.
    frames(5);
    ASSERT_EQ(text->text(), "200");

    display->setActive(false);
    frames(10);
    EXPECT_EQ(CoinManager::tmpCoin, 200);
    display->setActive(true);
    frames(1);
    EXPECT_EQ(text->text(), "220");
}

}  // namespace
}  // namespace sc
