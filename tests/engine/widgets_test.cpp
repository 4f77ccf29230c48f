// UI pointer events, animation states and the headless audio clock.

#include <gtest/gtest.h>

#include <algorithm>

#include "support/headless.h"

namespace sc {
namespace {

// Plays UI widgets, animation, audio and input through a headless engine and checks the results a
// player would notice. Input goes in through engine->controls() and takes effect when frames(n)
// steps the engine, so the checks come after a step; run(seconds) does the same for behaviour that
// depends on time. Tests build their objects in the fixture's scene, under a Canvas where hits
// matter. Canvas offsets count from the centre with y upwards, while pointer pixels count from the
// top left with y downwards, so offset (0,-100) is pixel (270,580).
class WidgetsTest : public test::HeadlessTest {
protected:
    GameObject& canvas() {
        GameObject& c = scene->createObject("canvas");
        c.addComponent<Canvas>();
        return c;
    }
    // The offset runs from the parent's centre to the button's centre: {50, 0} with size {200,
    // 100} on the canvas covers pixels 220..420 x 430..530. The returned reference lets a test
    // hook onClick on the spot.
    static Button& button(GameObject& parent, const std::string& name, Vec2 at, Vec2 size) {
        GameObject& b = parent.createChild(name);
        b.setAnchoredPosition(at);
        b.setSize(size);
        return b.addComponent<Button>();
    }
    // Press and release each get a frame of their own, so the widget is seen pressed before it is
    // let go, and the click has been raised when this returns.
    void tap(Vec2 px) {
        engine->controls().pointerPress(px);
        frames(1);
        engine->controls().pointerRelease();
        frames(1);
    }
};

TEST_F(WidgetsTest, AClickReachesTheTopMostButtonOnly) {
    GameObject& c = canvas();
    int below = 0;
    int above = 0;
    button(c, "below", {0, 0}, {200, 100}).onClick += [&] { ++below; };
    // Made after its sibling, so it lies on top where they overlap: x 220..370 belongs to both,
    // and 170..220 to the lower one alone.
    button(c, "above", {50, 0}, {200, 100}).onClick += [&] { ++above; };
    // The screen is 540 x 960 and the canvas 540 x 960: canvas (0,0) is pixel (270,480).
    tap({330, 480});  // inside both
    EXPECT_EQ(above, 1);
    EXPECT_EQ(below, 0);
    tap({190, 480});  // inside the lower one only
    EXPECT_EQ(below, 1);
    tap({20, 20});  // nothing there
    EXPECT_EQ(above + below, 2);
}

TEST_F(WidgetsTest, ANonInteractableButtonAndAReleaseElsewhereDoNotClick) {
    GameObject& c = canvas();
    int clicks = 0;
    Button& b = button(c, "b", {0, 0}, {100, 100});
    b.onClick += [&] { ++clicks; };
    engine->controls().pointerPress({270, 480});
    frames(1);
    EXPECT_TRUE(b.pressed());
    // The button covers pixels 220..320 x 430..530, so the release happens well outside the button
    // that took the press.
    engine->controls().pointerMove({500, 900});
    engine->controls().pointerRelease();
    frames(1);
    EXPECT_EQ(clicks, 0);
    b.setInteractable(false);
    // The same tap at the button's centre would click if the button were still interactable.
    tap({270, 480});
    EXPECT_EQ(clicks, 0);
}

TEST_F(WidgetsTest, ALiftAndANewTouchInOneFrameAreTwoTouches) {
    GameObject& c = canvas();
    int first = 0;
    int second = 0;
    // The two buttons cover x 20..220 and 320..520, so the touches at 120 and 420 cannot be taken
    // for one another.
    button(c, "first", {-150, 0}, {200, 100}).onClick += [&] { ++first; };
    button(c, "second", {150, 0}, {200, 100}).onClick += [&] { ++second; };
    engine->controls().pointerPress({120, 480});
    frames(1);
    // Quicker than a frame: the finger lifts off the first and lands on the
    // second.
    engine->controls().pointerRelease();
    engine->controls().pointerPress({420, 480});
    // Only the release is delivered in this frame. The press queued behind it waits for the next
    // one, otherwise the first button would lose its click or the second its press.
    frames(1);
    EXPECT_EQ(first, 1);
    EXPECT_TRUE(Input::pointerReleased());
    frames(1);
    EXPECT_TRUE(Input::pointerPressed());
    EXPECT_TRUE(Input::pointerHeld());
    EXPECT_EQ(Input::pointerPosition(), (Vec2{420, 480}));
    engine->controls().pointerRelease();
    frames(1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(first, 1);
}

// A 200 x 200 viewport at the canvas centre (pixels 170..370 x 380..580)
// over a list of ten 100-pixel rows, row i's centre 50 + 100 i below the top.
struct ScrollList {
    ScrollRect* scroll = nullptr;
    // One counter per row, sized up front: the row handlers hold references to the elements, so
    // the vector must not grow later.
    std::vector<int> clicks = std::vector<int>(10, 0);
};

ScrollList scrollList(GameObject& canvas) {
    ScrollList list;
    GameObject& view = canvas.createChild("View");
    view.setSize({200, 200});
    GameObject& content = view.createChild("Content");
    RectTransform r;
    // Anchor and pivot both sit at the top centre, so at scroll 0 the content's top edge meets the
    // viewport's and the 1000 pixels hang down from there.
    r.anchorMin = r.anchorMax = {0.5f, 1.0f};
    r.pivot = {0.5f, 1.0f};
    r.sizeDelta = {200, 1000};
    content.setRect(r);
    for (int i = 0; i < 10; ++i) {
        GameObject& row = content.createChild("Row" + std::to_string(i));
        RectTransform rr;
        rr.anchorMin = rr.anchorMax = {0.5f, 1.0f};
        rr.anchoredPosition = {0, -50.0f - 100.0f * i};
        rr.sizeDelta = {200, 100};
        row.setRect(rr);
        // The handler refers to the counter in the vector's heap buffer, not to the local struct.
        // Returning the list by elision or move keeps that buffer, so the reference stays good; a
        // copy would leave the handlers counting elsewhere.
        row.addComponent<Button>().onClick += [&c = list.clicks[i]] { ++c; };
    }
    list.scroll = &view.addComponent<ScrollRect>();
    list.scroll->content = content;
    return list;
}

TEST_F(WidgetsTest, HitTestsFollowTheScrollAndStopAtTheViewport) {
    GameObject& c = canvas();
    ScrollList list = scrollList(c);
    frames(1);
    // 1000 pixels of content less the 200 of the viewport.
    EXPECT_FLOAT_EQ(list.scroll->maxScroll(), 800.0f);
    // The viewport's top is pixel 380, so 430 is 50 into the content (row 0) and 530 is 150 into
    // it (row 1).
    EXPECT_EQ(UI::hitTest({270, 430})->name(), "Row0");
    EXPECT_EQ(UI::hitTest({270, 530})->name(), "Row1");
    // Row 2 lies below the viewport: not hit there, and not reachable.
    EXPECT_EQ(UI::hitTest({270, 630}), nullptr);
    EXPECT_FALSE(UI::isReachable(*c.findChild("View/Content/Row2")));
    list.scroll->setScroll(220);
    EXPECT_EQ(UI::hitTest({270, 430})->name(), "Row2");  // 50 + 220 pixels into the content
    // Row 2 covers 200..300 of the content. At scroll 220 its lower 80 pixels are in view, and
    // that is enough to be reachable; row 0 ends at 100 and is gone.
    EXPECT_TRUE(UI::isReachable(*c.findChild("View/Content/Row2")));
    EXPECT_FALSE(UI::isReachable(*c.findChild("View/Content/Row0")));
    list.scroll->setScroll(5000);  // clamped to the end
    EXPECT_FLOAT_EQ(list.scroll->scroll(), 800.0f);
    // 150 below the viewport's top plus 800 scrolled is 950, the centre of the last row.
    EXPECT_EQ(UI::hitTest({270, 530})->name(), "Row9");
    tap({270, 530});
    EXPECT_EQ(list.clicks[9], 1);
}

TEST_F(WidgetsTest, ADragScrollsWithoutClickingAndTheWheelScrolls) {
    GameObject& c = canvas();
    ScrollList list = scrollList(c);
    frames(1);
    // Press on row 1 and drag up by 150 pixels: the content follows the finger.
    engine->controls().pointerPress({270, 530});
    frames(1);
    // Five moves of 30 pixels, each with its own frame, end at 380. The scroll must equal the
    // whole 150 from the press, so nothing is lost to telling a drag from a tap.
    for (int y = 500; y >= 380; y -= 30) {
        engine->controls().pointerMove({270, static_cast<float>(y)});
        frames(1);
    }
    engine->controls().pointerRelease();
    frames(1);
    EXPECT_FLOAT_EQ(list.scroll->scroll(), 150.0f);
    EXPECT_EQ(std::count(list.clicks.begin(), list.clicks.end(), 0), 10) << "a drag is no click";
    // A small wobble is still a tap.
    engine->controls().pointerPress({270, 420});
    frames(1);
    // Two pixels across and six down stay a tap, and the scroll stays at 150, as the wheel check
    // below relies on.
    engine->controls().pointerMove({272, 426});
    frames(1);
    engine->controls().pointerRelease();
    frames(1);
    EXPECT_EQ(list.clicks[1], 1);  // 40 + 150 pixels into the content
    // Two wheel steps towards the player scroll down by two steps.
    engine->controls().pointerMove({270, 480});
    engine->controls().wheel(-2);
    frames(1);
    EXPECT_FLOAT_EQ(list.scroll->scroll(), 150.0f + 2 * list.scroll->wheelPixels);
    // Off the viewport the wheel does nothing.
    engine->controls().pointerMove({20, 20});
    engine->controls().wheel(5);
    frames(1);
    EXPECT_FLOAT_EQ(list.scroll->scroll(), 150.0f + 2 * list.scroll->wheelPixels);
}

TEST_F(WidgetsTest, ADropdownOpensTakesAPickAndRaisesItsChange) {
    GameObject& c = canvas();
    int under = 0;
    // Covers pixels 120..420 x 430..730, behind both the box and its open rows, so a click that
    // leaks through the list would be counted.
    button(c, "under", {0, -100}, {300, 300}).onClick += [&] { ++under; };
    GameObject& box = c.createChild("Year");
    box.setSize({200, 50});  // pixels 170..370 x 455..505; rows of 50 below it
    auto& list = box.addComponent<Dropdown>();
    list.options = {"2000", "2001", "2002", "2003"};
    std::vector<int> changes;
    list.onValueChanged += [&](int v) { changes.push_back(v); };
    tap({270, 480});
    EXPECT_TRUE(list.expanded);
    tap({270, 630});  // the third row: 505 + 100 .. 505 + 150
    EXPECT_FALSE(list.expanded);
    EXPECT_EQ(list.value(), 2);
    EXPECT_EQ(changes, std::vector<int>{2});
    EXPECT_EQ(under, 0) << "the open list covers what lies under it";
    // Picking the same row again raises nothing; a click off the rows closes it.
    tap({270, 480});
    tap({270, 630});
    EXPECT_EQ(changes, std::vector<int>{2});
    tap({270, 480});
    // Outside the rows and the button behind them, so closing is the only effect to be seen.
    tap({30, 900});
    EXPECT_FALSE(list.expanded);
    EXPECT_EQ(list.value(), 2);
    EXPECT_EQ(under, 0);
    // Pixel 600 would be the second row (555..605) if the list were still open.
    tap({270, 600});  // closed: the button under the rows takes it again
    EXPECT_EQ(under, 1);
}

TEST_F(WidgetsTest, AnimationStateEndsAndItsEndCallRuns) {
    GameObject& o = scene->createObject("sign");
    o.addComponent<SpriteRenderer>();
    auto& anim = o.addComponent<Animator>();
    auto controller = std::make_shared<AnimationController>();
    AnimationState fade{"fade_out", 0.5f, false, "", {}};
    // Alpha goes from 1 at 0 s to 0 at 0.5 s, so half the time gives 0.5. It falls by 2 a second,
    // and the tolerance of 0.02 stands for 0.01 s.
    fade.tracks.push_back({AnimationTrack::Property::Alpha, {{0, 1}, {0.5f, 0}}, {}, "", false});
    controller->add(fade);
    anim.setController(controller);
    std::vector<std::string> ended;
    anim.onStateEnd += [&](const std::string& s) { ended.push_back(s); };
    anim.play("fade_out");
    run(0.25);
    EXPECT_NEAR(o.getComponent<SpriteRenderer>()->color.a, 0.5f, 0.02f);
    EXPECT_TRUE(ended.empty());
    // 0.25 + 0.3 passes the end at 0.5 s: the end is raised once and alpha stays at its last key.
    run(0.3);
    EXPECT_EQ(ended, std::vector<std::string>{"fade_out"});
    EXPECT_FLOAT_EQ(o.getComponent<SpriteRenderer>()->color.a, 0.0f);
}

TEST_F(WidgetsTest, HeadlessSongClockFollowsGameTimeAndHoldsWhilePaused) {
    auto& src = scene->createObject("song").addComponent<AudioSource>();
    // Ten seconds of silent stereo, longer than the 3 seconds the test plays, so the clip does not
    // run out.
    src.setClip(AudioClip::fromSamples(std::vector<float>(44100 * 10 * 2), 2, 44100));
    src.pitch = 1.5f;
    src.play();
    run(1.0);
    // The source's time is a position in the clip: one second of game time at pitch 1.5 moves it
    // by 1.5.
    EXPECT_NEAR(src.time(), 1.5, 1e-6);
    src.pause();
    run(1.0);
    EXPECT_NEAR(src.time(), 1.5, 1e-6);
    src.unPause();
    run(1.0);
    EXPECT_NEAR(src.time(), 3.0, 1e-6);
    EXPECT_TRUE(src.isPlaying());
}

TEST_F(WidgetsTest, AKeyIsHeldFromItsDownToItsUpAndPressedInItsFirstFrame) {
    engine->controls().keyDown(Key::Escape);
    frames(1);
    EXPECT_TRUE(Input::keyHeld(Key::Escape));
    EXPECT_TRUE(Input::keyPressed(Key::Escape));
    frames(1);
    EXPECT_TRUE(Input::keyHeld(Key::Escape)) << "still down";
    EXPECT_FALSE(Input::keyPressed(Key::Escape));
    engine->controls().keyUp(Key::Escape);
    frames(1);
    EXPECT_FALSE(Input::keyHeld(Key::Escape));
    engine->controls().keyPress(Key::Escape);
    frames(1);
    EXPECT_TRUE(Input::keyPressed(Key::Escape));
    EXPECT_FALSE(Input::keyHeld(Key::Escape)) << "a press lets go in its frame";
}

TEST_F(WidgetsTest, TheSongClockSaysWhereTheFollowedSourceIs) {
    auto& src = scene->createObject("song").addComponent<AudioSource>();
    src.setClip(AudioClip::fromSamples(std::vector<float>(44100 * 10 * 2), 2, 44100));
    src.pitch = 2.0f;
    SongClock& clock = SongClock::main();
    // Following a source that has not started is allowed; the clock reports not playing until it
    // does.
    clock.follow(&src);
    EXPECT_FALSE(clock.playing());
    src.play();
    run(1.0);
    EXPECT_TRUE(clock.playing());
    EXPECT_NEAR(clock.position(), 2.0, 1e-6);
    EXPECT_NEAR(clock.gamePosition(), 2.0, 1e-6);
    EXPECT_DOUBLE_EQ(clock.rate(), 2.0);
    // A moment a quarter second behind now: half a second of audio earlier.
    EXPECT_NEAR(clock.positionAt(Time::time() - 0.25), 1.5, 1e-6);
    src.pause();
    run(1.0);
    EXPECT_FALSE(clock.playing());
    // While paused, the position holds for other moments too; a second ahead still reads 2.0, not
    // 4.0.
    EXPECT_NEAR(clock.positionAt(Time::time() + 1.0), 2.0, 1e-6);
    // The clock was given a plain pointer, so it has to let go when the source is destroyed. src
    // must not be used after this.
    src.gameObject().destroy();
    run(0.1);
    EXPECT_EQ(clock.source(), nullptr);
    EXPECT_DOUBLE_EQ(clock.position(), 0.0);
}

TEST_F(WidgetsTest, AMixerGroupSetsItsPitchShiftThroughTheExposedName) {
    AudioMixerGroup group("Song");
    group.setFloat("Bend", 0.5f);  // not exposed: a plain value only
    EXPECT_FLOAT_EQ(group.pitchShift(), 1.0f);
    EXPECT_FLOAT_EQ(group.getFloat("Bend"), 0.5f);
    // From here on, setFloat on this name also drives the pitch shift; before, the value was
    // stored and the shift stayed at 1.
    group.expose("Bend", AudioMixerGroup::Setting::PitchShift);
    group.setFloat("Bend", 0.8f);
    EXPECT_FLOAT_EQ(group.pitchShift(), 0.8f);
    EXPECT_FLOAT_EQ(group.getFloat("Bend"), 0.8f);
    group.setFloat("Bend", 0.0f);  // no key is a factor of 0
    EXPECT_FLOAT_EQ(group.pitchShift(), 1.0f);
}

TEST_F(WidgetsTest, LocalizedTextFillsItsParameters) {
    GameObject& o = scene->createObject("sign");
    o.addComponent<Text>();
    auto& l = o.addComponent<LocalizedText>();
    // The x stands outside the token and stays, and one parameter fills both places.
    l.term = "x{[mul]} speed {[mul]}";  // an unknown term reads as itself
    l.setParameter("mul", "1.25");
    l.apply();
    EXPECT_EQ(o.getComponent<Text>()->text(), "x1.25 speed 1.25");
}

}  // namespace
}  // namespace sc
