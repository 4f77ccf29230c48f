// The shell's open panel and playing flag, the panels that follow them, the
// back key, and the loading of the stage scene beside the menu.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "menu/master.h"
#include "menu/panel.h"
#include "platform/services.h"
#include "support/headless.h"

namespace sc {
namespace {

using P = Master::Panel;

// Drives the menu's static open-panel and playing state and compares it with real Panel components
// in a headless scene. The first fixture builds one object per panel and records each toggle
// event, so a test writes through Master and then reads back the value, the events raised and the
// panels still active. The second builds Master as a component with its curtain, camera and
// loading indicator, and steps frames to follow the stage scene from load request to lifted
// curtain. Both reset Master before and after each test, because its state is static and would
// otherwise leak into the next one.
class MenuTest : public test::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        Master::resetForTests();
        // The handler writes into this fixture, so it must not be called once the fixture is gone.
        Master::togglePanel += [this](P p) { raised.push_back(p); };
        for (P p : {P::Music, P::Character, P::Store, P::Setting, P::Ranking}) {
            panels.push_back(addPanel(p));
        }
    }
    void TearDown() override { Master::resetForTests(); }

    // The name is set in the initializer, together with adding the component, so that a panel
    // deciding on creation whether to show can already read it. The result is a Ref because a test
    // may destroy the object later.
    Ref<GameObject> addPanel(P name) {
        GameObject& o =
            scene->instantiate([name](GameObject& root) { root.addComponent<Panel>().panelName = name; },
                               Master::memberName(name));
        return &o;
    }
    // The panels showing now.
    std::vector<P> shown() const {
        // Follows the order in which SetUp added the panels and collects each active one, so two
        // panels open at once show up as two entries. It reads through each Ref, so it is for
        // tests whose panels are all still alive.
        std::vector<P> out;
        for (const auto& o : panels) {
            if (o->activeSelf()) {
                out.push_back(o->getComponent<Panel>()->panelName);
            }
        }
        return out;
    }

    std::vector<Ref<GameObject>> panels;
    // Events in the order raised, repeats kept, so a needless second event fails a comparison.
    std::vector<P> raised;
};

// The last argument of instantiate builds the object inactive, so its own creation step has not
// run yet. Binding by hand in the initializer is what lets it hear the event and show itself.
TEST_F(MenuTest, APanelBuiltHiddenFollowsTheOpenPanelOnceBound) {
    GameObject& o = scene->instantiate(
        [](GameObject& root) {
            auto& p = root.addComponent<Panel>();
            p.panelName = P::Store;
            p.BindUIControl();
            p.BindUIControl();  // twice subscribes once
        },
        "HiddenStore", false);
    Ref<GameObject> hidden(o);
    Master::setOpenedPanel("Store");
    EXPECT_TRUE(hidden->activeSelf());
    Master::setOpenedPanel("Music");
    EXPECT_FALSE(hidden->activeSelf());
    Master::setOpenedPanel("Store");
    EXPECT_TRUE(hidden->activeSelf());
    frames(1);  // its creation runs now and keeps it shown: Store is open
    EXPECT_TRUE(hidden->activeSelf());
    Master::setOpenedPanel("Closed");
    EXPECT_FALSE(hidden->activeSelf());
}

// No frame is run before the checks, so the panels have to hide while they are being created.
TEST_F(MenuTest, PanelsStartHidden) {
    EXPECT_EQ(Master::openedPanel(), std::nullopt);
    EXPECT_TRUE(shown().empty());
}

// One write and what must hold right after it. An empty read means no panel is open.
struct WriteStep {
    const char* write;
    std::optional<std::string> read;
    std::vector<P> raised;  // by this write
    std::vector<P> shown;
};

// The rows are one sequence, each starting from the state the previous one left, so their order
// matters. Closed raises nothing in the first row, where no panel is open, but raises an event
// near the end, where Setting still is.
const WriteStep kWriteSteps[] = {
    {"Closed", std::nullopt, {}, {}},          {"Music", "Music", {P::Music}, {P::Music}},
    {"Music", "Music", {}, {P::Music}},        {"Setting", "Setting", {P::Setting}, {P::Setting}},
    {"setting", "Setting", {}, {P::Setting}},  // names are case-sensitive
    {"Shop", "Setting", {}, {P::Setting}},     // no such panel: ignored
    {"Closed", std::nullopt, {P::Closed}, {}}, {"Ranking", "Ranking", {P::Ranking}, {P::Ranking}},
};

TEST_F(MenuTest, WritingTheOpenPanelRaisesTheEventOnlyForAChange) {
    for (const WriteStep& step : kWriteSteps) {
        SCOPED_TRACE(std::string("write ") + step.write);
        raised.clear();
        Master::setOpenedPanel(step.write);
        EXPECT_EQ(Master::openedPanel(), step.read);
        EXPECT_EQ(raised, step.raised);
        EXPECT_EQ(shown(), step.shown);
    }
}

// Ending the play brings the bar back but does not reopen Store, which was open when the play
// began.
TEST_F(MenuTest, PlayingHidesTheButtonBarAndClosesThePanels) {
    GameObject& bar = scene->createObject("Buttons");
    Master::Buttons = &bar;
    Master::setOpenedPanel("Store");

    Master::setIsPlaying(true);
    EXPECT_TRUE(Master::isPlaying());
    EXPECT_FALSE(bar.activeSelf());
    EXPECT_EQ(Master::openedPanel(), std::nullopt);
    EXPECT_TRUE(shown().empty());

    Master::setIsPlaying(false);
    EXPECT_FALSE(Master::isPlaying());
    EXPECT_TRUE(bar.activeSelf());
    EXPECT_TRUE(shown().empty());
}

// No bar is assigned here, so setIsPlaying must do the rest of its work without one.
TEST_F(MenuTest, PlayingWithoutAButtonBarStillClosesThePanels) {
    Master::setOpenedPanel("Music");
    Master::setIsPlaying(true);
    EXPECT_TRUE(Master::isPlaying());
    EXPECT_TRUE(shown().empty());
}

TEST_F(MenuTest, BackKeyClosesTheOpenPanel) {
    frames(1);
    // A key press is only noticed when a frame runs, so a frame follows each one before the result
    // is read.
    engine->controls().keyPress(Key::Escape);
    frames(1);
    EXPECT_TRUE(raised.empty()) << "nothing open, nothing to close";

    Master::setOpenedPanel("Character");
    frames(1);
    engine->controls().keyPress(Key::Escape);
    frames(1);
    EXPECT_EQ(Master::openedPanel(), std::nullopt);
    EXPECT_TRUE(shown().empty());

    // It keeps following after being opened and closed.
    Master::setOpenedPanel("Character");
    EXPECT_EQ(shown(), std::vector<P>{P::Character});
}

// These are second Store and Ranking objects beside those from SetUp, and shown() does not list
// them. They are checked without running a frame, so the open panel must be consulted at creation.
TEST_F(MenuTest, PanelCreatedWhileOneIsOpenShowsOnlyIfItIsThatOne) {
    Master::setOpenedPanel("Store");
    Ref<GameObject> store = addPanel(P::Store);
    Ref<GameObject> ranking = addPanel(P::Ranking);
    EXPECT_TRUE(store->activeSelf());
    EXPECT_FALSE(ranking->activeSelf());
}

// The first panel is Music, the very one opened next, so the event is raised for a panel that no
// longer exists. The frame in between lets the destruction finish.
TEST_F(MenuTest, PanelGoneBeforeTheMenuDoesNotBreakTheEvent) {
    panels[0]->destroy();
    frames(1);
    Master::setOpenedPanel("Music");
    Master::setOpenedPanel("Setting");
    EXPECT_EQ(raised, (std::vector<P>{P::Music, P::Setting}));
}

// The shell with a tiny stage scene registered at build index 1.
class ShellTest : public test::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        Master::resetForTests();
        // The builder runs once per load of the scene, so the counter tells whether the stage was
        // loaded twice.
        SceneManager::registerScene(Master::STAGE_SCENE_INDEX, "stage", [this](Scene& s) {
            ++stageBuilds;
            s.createObject("StageRoot");
        });
    }
    void TearDown() override { Master::resetForTests(); }

    // Gives the object an animator that knows a single state, the one the shell is expected to
    // play on it.
    static Ref<Animator> animatorWith(GameObject& o, const char* state) {
        auto controller = std::make_shared<AnimationController>();
        AnimationState s;
        s.name = state;
        s.length = 1.0f;
        controller->add(std::move(s));
        Animator& a = o.addComponent<Animator>();
        a.setController(controller);
        return &a;
    }
    // Searches the history instead of the current state, so the answer stays true after the
    // animation has ended.
    static bool played(const Ref<Animator>& a, const std::string& state) {
        const auto& h = a->history();
        return std::find(h.begin(), h.end(), state) != h.end();
    }

    // The fields are filled after the component is added. That works because Master reads them in
    // its start, which runs with the next frame, and it also lets a test change a field after this
    // call.
    Master& addShell() {
        Master& m = scene->createObject("Master").addComponent<Master>();
        loading = &scene->createObject("Loading");
        bar = &scene->createObject("Buttons");
        GameObject& curtainObject = scene->createObject("Curtain");
        curtain = animatorWith(curtainObject, "fade_out_slow");
        camera = animatorWith(scene->createObject("Camera"), "zoom_in");
        m.LoadingUI = loading;
        m.stageCurtain = &curtainObject;
        m.cameraObj = camera;
        m._buttons = bar;
        return m;
    }
    // Needs all three effects: the indicator hidden, the curtain faded and the camera zoomed. A
    // shell that stops halfway does not count as lifted.
    bool curtainLifted() const {
        return !loading->activeSelf() && played(curtain, "fade_out_slow") && played(camera, "zoom_in");
    }

    int stageBuilds = 0;
    Ref<GameObject> loading, bar;
    Ref<Animator> curtain, camera;
};

TEST_F(ShellTest, StartPacesFramesAndCopiesTheButtonBar) {
    // Starts from another rate, so the 120 read below can only come from the shell's start.
    engine->setTargetFps(60);
    addShell();
    frames(1);
    EXPECT_EQ(engine->config().targetFps, 120);
    EXPECT_EQ(Master::Buttons, bar);
}

TEST_F(ShellTest, StageSceneLoadsBesideTheMenuAndIsCheckedEveryQuarterSecond) {
    Time::setTimeScale(0.0f);  // the poll runs on real time
    addShell();
    frames(1);  // start: the load is asked for and checked at once
    ASSERT_NE(SceneManager::sceneByIndex(Master::STAGE_SCENE_INDEX), nullptr);
    // The fixture's own scene was not registered under a build index and is found as -1.
    EXPECT_NE(SceneManager::sceneByIndex(-1), nullptr) << "the menu stays loaded";
    EXPECT_FALSE(curtainLifted()) << "the next check comes 250 ms later";

    // At 120 frames a second, 250 ms is 30 frames after the check in frame 1, so frame 31. Frame
    // 29 is still too early and frame 32 is past it, which leaves a frame of slack on either side.
    frames(28);  // 29 frames, 0.242 s
    EXPECT_FALSE(curtainLifted());
    frames(3);  // 0.267 s
    EXPECT_TRUE(curtainLifted());

    // Two more seconds leave room for several further checks, none of which may load the stage
    // again.
    run(2.0);
    EXPECT_EQ(stageBuilds, 1);
    EXPECT_EQ(SceneManager::sceneCount(), 2);
}

// The stage is already there at the first check, so the curtain lifts in the shell's first frame,
// without the 250 ms wait.
TEST_F(ShellTest, StageSceneAlreadyLoadedIsNotLoadedAgain) {
    SceneManager::loadSceneAdditive(Master::STAGE_SCENE_INDEX);
    frames(1);
    ASSERT_EQ(stageBuilds, 1);

    addShell();
    frames(1);
    EXPECT_TRUE(curtainLifted()) << "no wait when there is nothing to load";
    run(1.0);
    EXPECT_EQ(stageBuilds, 1);
}

// Half a second covers the one wait of 250 ms. The animations are checked directly, since
// curtainLifted() also wants the indicator hidden and the shell no longer knows it.
TEST_F(ShellTest, UnsetLoadingIndicatorIsSkipped) {
    Master& m = addShell();
    m.LoadingUI = {};
    run(0.5);
    EXPECT_TRUE(played(curtain, "fade_out_slow"));
    EXPECT_TRUE(played(camera, "zoom_in"));
}

TEST(ServicesBootstrap, ContinuationRunsOnAWorkerThreadWithTheStatus) {
    std::promise<std::pair<int, std::thread::id>> ran;
    auto seen = ran.get_future();
    const Completion<int> status = Services::checkAndFixDependencies([&ran](int s) {
        ran.set_value({s, std::this_thread::get_id()});
    });

    // The wait is bounded and asserted, so a continuation that never runs fails the test instead
    // of blocking it in get().
    ASSERT_EQ(seen.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    const auto [value, thread] = seen.get();
    EXPECT_EQ(value, Services::DEPENDENCIES_AVAILABLE);
    EXPECT_NE(thread, std::this_thread::get_id());
    // Read without another wait, so the returned status must already be set by the time the
    // continuation has run.
    EXPECT_TRUE(status.ready());
    EXPECT_EQ(status.get(), Services::DEPENDENCIES_AVAILABLE);
}

}  // namespace
}  // namespace sc
