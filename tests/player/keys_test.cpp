// Steering and choosing by keys and a game controller: held keys move the
// catcher's destination steadily, the stick places it, the pointer wins;
// Space or Enter swipe; a panel's buttons are walked and pressed by keys.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "player/button_keys.h"
#include "player/catcher.h"
#include "player/swipe_to_play.h"
#include "support/headless.h"

namespace sc {
namespace {

class KeySteeringTest : public test::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        scene->createObject("Camera").addComponent<Camera>().orthographicSize = 8.0f;
        GameObject& o = scene->createObject("Catcher");
        o.setPosition({0, -6.5f});
        o.addComponent<Rigidbody2D>().setGravityScale(0.0f);
        catcher = &o.addComponent<Catcher>();
        frames(1);
    }
    // Frames of `seconds` each, steering after each as the stage does.
    void steer(int count, double seconds) {
        for (int i = 0; i < count; ++i) {
            engine->frame(seconds);
            catcher->updateDestination();
        }
    }
    Catcher* catcher = nullptr;
};

TEST_F(KeySteeringTest, HeldKeysMoveTheDestinationAtASteadySpeed) {
    struct Case {
        std::vector<Key> held;
        float start;
        float after;  // after 0.25 s at 12 units a second
    };
    const Case cases[] = {
        {{Key::Right}, 0.0f, 3.0f},
        {{Key::D}, -1.0f, 2.0f},
        {{Key::Left}, 0.5f, -2.5f},
        {{Key::A}, 0.0f, -3.0f},
        {{Key::Left, Key::Right}, 1.0f, 1.0f},  // both held: stays
        {{Key::Right}, 3.0f, 4.2f},             // held at the range's end
        {{Key::A}, -4.0f, -4.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("from " + std::to_string(c.start));
        catcher->setDestination(c.start);
        for (Key k : c.held) {
            engine->controls().keyDown(k);
        }
        steer(25, 0.01);  // the same whatever the frame rate: 25 short frames
        EXPECT_NEAR(catcher->destination(), c.after, 1e-3f);
        for (Key k : c.held) {
            engine->controls().keyUp(k);
        }
        steer(1, 0.01);  // let go: the destination stays
        EXPECT_NEAR(catcher->destination(), c.after, 1e-3f);
    }
    // Five long frames: the same quarter second.
    catcher->setDestination(0.0f);
    engine->controls().keyDown(Key::Right);
    steer(5, 0.05);
    EXPECT_NEAR(catcher->destination(), 3.0f, 1e-3f);
}

TEST(StickTest, TheStickPlacesTheDestinationAcrossTheRangeBeyondItsDeadZone) {
    struct Case {
        float stick;
        bool steers;
        float destination;
    };
    const Case cases[] = {
        {0.0f, false, 0.0f}, {0.19f, false, 0.0f}, {-0.2f, false, 0.0f},  // the dead zone
        {0.6f, true, 2.1f},  {-0.6f, true, -2.1f},                        // halfway past it
        {1.0f, true, 4.2f},  {-1.0f, true, -4.2f}, {0.21f, true, 0.0525f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("stick " + std::to_string(c.stick));
        const auto place = Catcher::stickDestination(c.stick);
        ASSERT_EQ(place.has_value(), c.steers);
        if (place) {
            EXPECT_NEAR(*place, c.destination, 1e-4f);
        }
    }
}

TEST_F(KeySteeringTest, ThePointerWinsThenTheStickThenTheKeys) {
    engine->controls().keyDown(Key::Right);
    engine->controls().stick(-1.0f);
    steer(3, 0.01);
    EXPECT_FLOAT_EQ(catcher->destination(), -4.2f) << "the stick over a held key";
    // 60 pixels a world unit at 960 high; 270 is the middle.
    engine->controls().pointerPress({270 + 60, 400});
    steer(3, 0.01);
    EXPECT_NEAR(catcher->destination(), 1.0f, 1e-4f) << "the pointer over both";
    engine->controls().pointerRelease();
    engine->controls().stick(0.05f);  // back at rest: the key steers again
    steer(10, 0.01);
    EXPECT_NEAR(catcher->destination(), 2.2f, 1e-3f);
}

// Runs an action in the update of a frame where Enter went down, once: what
// a button pressed by Enter does mid-frame.
struct OnEnter : Component {
    std::function<void()> action;
    void update() override {
        if (action && Input::keyPressed(Key::Enter)) {
            std::exchange(action, nullptr)();
        }
    }
};

class SwipeKeyTest : public test::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        canvas = &scene->createObject("Canvas");
        canvas->addComponent<Canvas>();
        control = &canvas->createChild("Swipe");
        control->setSize({2000, 2000});
        control->addComponent<Image>().raycastTarget = true;
        swipe = &control->addComponent<SwipeToPlay>();
        swipe->onSwipe += [this] { ++fired; };
        frames(1);
    }
    GameObject* canvas = nullptr;
    GameObject* control = nullptr;
    SwipeToPlay* swipe = nullptr;
    int fired = 0;
};

TEST_F(SwipeKeyTest, SpaceOrEnterSwipeOncePerShowing) {
    engine->controls().keyPress(Key::Space);
    frames(1);
    EXPECT_EQ(fired, 1);
    engine->controls().keyPress(Key::Enter);
    frames(1);
    EXPECT_EQ(fired, 1) << "once per showing";
    control->setActive(false);
    control->setActive(true);
    engine->controls().keyPress(Key::Enter);
    frames(1);
    EXPECT_EQ(fired, 2);
    engine->controls().keyPress(Key::Escape);
    control->setActive(false);
    control->setActive(true);
    frames(1);
    EXPECT_EQ(fired, 2) << "no other key swipes";
}

TEST_F(SwipeKeyTest, AKeyDoesNotSwipeUnderAPanelNorInTheFrameThatShowsIt) {
    GameObject& panel = canvas->createChild("Panel");
    panel.setSize({400, 400});
    panel.addComponent<Image>().raycastTarget = true;
    frames(1);
    engine->controls().keyPress(Key::Space);
    frames(1);
    EXPECT_EQ(fired, 0) << "a panel over the middle takes the keys";
    panel.setActive(false);
    // Shown in the frame of an Enter (the one that closed a play, say).
    control->setActive(false);
    scene->createObject("Shower").addComponent<OnEnter>().action = [this] { control->setActive(true); };
    frames(1);  // the shower starts
    engine->controls().keyPress(Key::Enter);
    frames(1);
    EXPECT_EQ(fired, 0);
    engine->controls().keyPress(Key::Enter);
    frames(1);
    EXPECT_EQ(fired, 1);
}

class ButtonKeysTest : public test::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        GameObject& canvas = scene->createObject("Canvas");
        canvas.addComponent<Canvas>();
        panel = &canvas.createChild("Panel");
        keys = &panel->addComponent<ButtonKeys>();
        for (int i = 0; i < 3; ++i) {
            GameObject& b = panel->createChild("Button" + std::to_string(i));
            b.setSize({200, 80});
            Button& button = b.addComponent<Button>();
            button.onClick += [this, i] { clicked.push_back(i); };
            keys->buttons.emplace_back(&button);
        }
        panel->setActive(false);
        panel->setActive(true);
        frames(1);
    }
    void press(Key k) {
        engine->controls().keyPress(k);
        frames(1);
    }
    GameObject* panel = nullptr;
    ButtonKeys* keys = nullptr;
    std::vector<int> clicked;
};

TEST_F(ButtonKeysTest, ArrowsWalkTheButtonsAndEnterOrSpacePressesTheChosenOne) {
    struct Step {
        Key key;
        int chosen;
        std::vector<int> clicked;
    };
    const Step steps[] = {
        {Key::Enter, 0, {0}},   {Key::Down, 1, {0}},
        {Key::Right, 2, {0}},   {Key::Down, 0, {0}},  // round to the first
        {Key::Up, 2, {0}},      {Key::Space, 2, {0, 2}},
        {Key::Left, 1, {0, 2}}, {Key::Escape, 1, {0, 2}},  // not a key of the buttons
    };
    for (const Step& s : steps) {
        press(s.key);
        EXPECT_EQ(keys->chosen(), s.chosen);
        EXPECT_EQ(clicked, s.clicked);
    }
    // The chosen one stands larger, the others as they were.
    EXPECT_FLOAT_EQ(keys->buttons[1]->gameObject().localScale().x, ButtonKeys::CHOSEN_SCALE);
    EXPECT_FLOAT_EQ(keys->buttons[0]->gameObject().localScale().x, 1.0f);
}

TEST_F(ButtonKeysTest, EachShowingStartsAtTheFirstAndIgnoresTheKeyThatShowedIt) {
    press(Key::Down);
    panel->setActive(false);
    EXPECT_FLOAT_EQ(keys->buttons[1]->gameObject().localScale().x, 1.0f) << "hidden: none stands larger";
    scene->createObject("Shower").addComponent<OnEnter>().action = [this] { panel->setActive(true); };
    frames(1);  // the shower starts
    engine->controls().keyPress(Key::Enter);
    frames(1);
    EXPECT_EQ(keys->chosen(), 0);
    EXPECT_TRUE(clicked.empty()) << "the Enter that showed the panel";
    keys->buttons[0]->setInteractable(false);
    press(Key::Enter);
    EXPECT_TRUE(clicked.empty()) << "a button that cannot be pressed";
}

}  // namespace
}  // namespace sc
