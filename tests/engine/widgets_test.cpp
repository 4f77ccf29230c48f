// UI pointer events, animation states and the headless audio clock.

#include <gtest/gtest.h>

#include "support/headless.h"

namespace sc {
namespace {

class WidgetsTest : public test::HeadlessTest {
protected:
    GameObject& canvas() {
        GameObject& c = scene->createObject("canvas");
        c.addComponent<Canvas>();
        return c;
    }
    static Button& button(GameObject& parent, const std::string& name, Vec2 at, Vec2 size) {
        GameObject& b = parent.createChild(name);
        b.setAnchoredPosition(at);
        b.setSize(size);
        return b.addComponent<Button>();
    }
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
    engine->controls().pointerMove({500, 900});
    engine->controls().pointerRelease();
    frames(1);
    EXPECT_EQ(clicks, 0);
    b.setInteractable(false);
    tap({270, 480});
    EXPECT_EQ(clicks, 0);
}

TEST_F(WidgetsTest, AnimationStateEndsAndItsEndCallRuns) {
    GameObject& o = scene->createObject("sign");
    o.addComponent<SpriteRenderer>();
    auto& anim = o.addComponent<Animator>();
    auto controller = std::make_shared<AnimationController>();
    AnimationState fade{"fade_out", 0.5f, false, "", {}};
    fade.tracks.push_back({AnimationTrack::Property::Alpha, {{0, 1}, {0.5f, 0}}, {}, "", false});
    controller->add(fade);
    anim.setController(controller);
    std::vector<std::string> ended;
    anim.onStateEnd += [&](const std::string& s) { ended.push_back(s); };
    anim.play("fade_out");
    run(0.25);
    EXPECT_NEAR(o.getComponent<SpriteRenderer>()->color.a, 0.5f, 0.02f);
    EXPECT_TRUE(ended.empty());
    run(0.3);
    EXPECT_EQ(ended, std::vector<std::string>{"fade_out"});
    EXPECT_FLOAT_EQ(o.getComponent<SpriteRenderer>()->color.a, 0.0f);
}

TEST_F(WidgetsTest, HeadlessSongClockFollowsGameTimeAndHoldsWhilePaused) {
    auto& src = scene->createObject("song").addComponent<AudioSource>();
    src.setClip(AudioClip::fromSamples(std::vector<float>(44100 * 10 * 2), 2, 44100));
    src.pitch = 1.5f;
    src.play();
    run(1.0);
    EXPECT_NEAR(src.time(), 1.5, 1e-6);
    src.pause();
    run(1.0);
    EXPECT_NEAR(src.time(), 1.5, 1e-6);
    src.unPause();
    run(1.0);
    EXPECT_NEAR(src.time(), 3.0, 1e-6);
    EXPECT_TRUE(src.isPlaying());
}

TEST_F(WidgetsTest, TheSongClockSaysWhereTheFollowedSourceIs) {
    auto& src = scene->createObject("song").addComponent<AudioSource>();
    src.setClip(AudioClip::fromSamples(std::vector<float>(44100 * 10 * 2), 2, 44100));
    src.pitch = 2.0f;
    SongClock& clock = SongClock::main();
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
    EXPECT_NEAR(clock.positionAt(Time::time() + 1.0), 2.0, 1e-6);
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
    l.term = "x{[mul]} speed {[mul]}";  // an unknown term reads as itself
    l.setParameter("mul", "1.25");
    l.apply();
    EXPECT_EQ(o.getComponent<Text>()->text(), "x1.25 speed 1.25");
}

}  // namespace
}  // namespace sc
