// Objects and components: the order of the lifecycle steps, templates,
// destruction at the end of the frame, finding, references and transforms.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/headless.h"

namespace sc {
namespace {

// Checks the engine by driving a headless scene and comparing what its callbacks left behind.
// Recorder components append name and step to the shared g_log, and a test empties it with take()
// between actions, so each comparison covers only what happened since the last one. Nothing
// advances until frames() is called, so a check before it shows what a call does at once, and one
// after it what waits for the frame. Later tests use small local components or read positions,
// tags and references directly.
std::vector<std::string> g_log;

class Recorder : public Component {
public:
    explicit Recorder(std::string name) : name_(std::move(name)) {}
    int updates = 0;
    int fixedUpdates = 0;

protected:
    void awake() override { g_log.push_back(name_ + ".awake"); }
    void onEnable() override { g_log.push_back(name_ + ".enable"); }
    void start() override { g_log.push_back(name_ + ".start"); }
    void fixedUpdate() override {
        // Every call is counted but only the first is logged, so a test can run several frames and
        // still compare a short, exact log. Tests that need the number of calls read the counter
        // instead.
        if (fixedUpdates++ == 0) {
            g_log.push_back(name_ + ".fixed");
        }
    }
    void update() override {
        if (updates++ == 0) {
            g_log.push_back(name_ + ".update");
        }
    }
    void onDisable() override { g_log.push_back(name_ + ".disable"); }
    void onDestroy() override { g_log.push_back(name_ + ".destroy"); }

private:
    std::string name_;
};

class LifecycleTest : public test::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        // The log is a global that outlives each test, so it is emptied last, once the base set-up
        // is done and nothing from it or an earlier test can show up in the first take().
        g_log.clear();
    }
    // Hands over the entries and leaves the log empty in one step. A test that ignores the result
    // uses it to drop entries it does not care about.
    std::vector<std::string> take() { return std::exchange(g_log, {}); }
};

using Log = std::vector<std::string>;

TEST_F(LifecycleTest, StepsRunInOrderOverAnObjectsLife) {
    Template build = [](GameObject& root) {
        // The root's component is added before the child's, and that creation order is what puts a
        // ahead of b in every log below.
        root.addComponent<Recorder>("a");
        root.createChild("child").addComponent<Recorder>("b");
    };
    GameObject& o = scene->instantiate(build, "thing");
    // Created steps for the whole tree come before the enabled steps.
    EXPECT_EQ(take(), (Log{"a.awake", "b.awake", "a.enable", "b.enable"}));

    frames(3);  // 3 frames at 120 fps: the first physics step of 0.02 s comes in the third
    EXPECT_EQ(take(), (Log{"a.start", "b.start", "a.update", "b.update", "a.fixed", "b.fixed"}));

    o.destroy();
    EXPECT_TRUE(take().empty()) << "destroying waits for the end of the frame";
    EXPECT_EQ(GameObject::find("thing"), &o);
    frames(1);
    EXPECT_EQ(take(), (Log{"a.disable", "b.disable", "a.destroy", "b.destroy"}));
    EXPECT_EQ(GameObject::find("thing"), nullptr);
    EXPECT_EQ(GameObject::find("child"), nullptr) << "children go with their parent";
}

TEST_F(LifecycleTest, InactiveCopyIsCreatedAtFirstActivation) {
    GameObject& o =
        scene->instantiate([](GameObject& r) { r.addComponent<Recorder>("a"); }, "thing", /*active=*/false);
    // The copy has no awake yet, so these frames must leave no trace at all, neither start nor
    // update.
    frames(2);
    EXPECT_TRUE(take().empty());
    o.setActive(true);
    // Both steps ran inside setActive itself, as no frame passes between the call and this check.
    EXPECT_EQ(take(), (Log{"a.awake", "a.enable"}));
    o.setActive(false);
    o.setActive(true);
    EXPECT_EQ(take(), (Log{"a.disable", "a.enable"})) << "created runs once only";
    frames(1);
    // Only the first entry is compared, because the same frame goes on to log the component's
    // update as well.
    EXPECT_EQ(take().front(), "a.start");
}

TEST_F(LifecycleTest, DisabledComponentStartsWhenEnabled) {
    GameObject& o = scene->createObject("thing");
    auto& r = o.addComponent<Recorder>("a");
    // The object is active, so addComponent has already run awake and enable. Switching off here
    // therefore logs a disable, and start stays pending through the next three frames.
    r.setEnabled(false);
    frames(3);
    EXPECT_EQ(take(), (Log{"a.awake", "a.enable", "a.disable"}));
    r.setEnabled(true);
    frames(1);
    // No a.fixed appears because this is the fourth frame: 4/120 s is 0.033 s, past the step at
    // 0.02 s but short of the next at 0.04 s.
    EXPECT_EQ(take(), (Log{"a.enable", "a.start", "a.update"}));
}

// Components that switch others on and off in the middle of a frame: the
// frame's calls keep creation order; one switched on ahead of the frame's
// walk is reached in it, one behind it waits for the next frame, one
// switched off ahead of it is left out.
TEST_F(LifecycleTest, UpdatesKeepCreationOrderWhileComponentsSwitchMidFrame) {
    struct Switcher : Component {
        std::string name;
        // Must be set before the first frame, since update() uses it without a null check.
        std::vector<std::string>* calls = nullptr;
        std::vector<std::pair<Component*, bool>> onFirstUpdate;  // what it switches, once
        void update() override {
            calls->push_back(name);
            // The list is emptied before the loop walks it, so the switching happens in one update
            // only, and the loop runs over the moved-out copy rather than the member.
            for (auto [other, on] : std::exchange(onFirstUpdate, {})) {
                other->setEnabled(on);
            }
        }
    };
    std::vector<std::string> calls;
    std::vector<Switcher*> s;
    // Creation order equals index order, so s[i] with a lower index than the running one is behind
    // the walk and a higher one ahead of it.
    for (const char* name : {"s0", "s1", "s2", "s3", "s4", "s5"}) {
        auto& c = scene->createObject(name).addComponent<Switcher>();
        c.name = name;
        c.calls = &calls;
        s.push_back(&c);
    }
    frames(2);  // all started
    s[0]->setEnabled(false);
    s[4]->setEnabled(false);
    calls.clear();
    // s2 turns on s0 (behind it) and s4 (ahead), turns off s3 (ahead) and
    // s1 (behind).
    s[2]->onFirstUpdate = {{s[0], true}, {s[4], true}, {s[3], false}, {s[1], false}};
    frames(1);
    // s1 is here although it ends up switched off: its update had already run when s2 reached it.
    EXPECT_EQ(calls, (std::vector<std::string>{"s1", "s2", "s4", "s5"}));
    calls.clear();
    frames(1);
    // s0 comes back at the front, in its creation place and not at the end, while s1 and s3 stay
    // out.
    EXPECT_EQ(calls, (std::vector<std::string>{"s0", "s2", "s4", "s5"}));
}

// An object moved out of an inactive tree wakes as if switched on, and
// moved back into one it sleeps.
TEST_F(LifecycleTest, ReparentingAcrossAnInactiveTreeSwitchesComponents) {
    GameObject& hidden = scene->createObject("hidden");
    hidden.setActive(false);
    GameObject& o = hidden.createChild("thing");
    // Added inside an inactive tree, the component gets no awake until the object leaves that
    // tree.
    o.addComponent<Recorder>("a");
    frames(2);
    EXPECT_TRUE(take().empty());
    o.setParent(nullptr);
    EXPECT_EQ(take(), (Log{"a.awake", "a.enable"}));
    frames(1);
    EXPECT_EQ(o.getComponent<Recorder>()->updates, 1);
    // Drops the start and update entries of the frame just run, so the next check sees only what
    // setParent causes.
    take();
    o.setParent(&hidden);
    EXPECT_EQ(take(), (Log{"a.disable"}));
    // The count is taken after the move, so any later update would show as a difference.
    const int updates = o.getComponent<Recorder>()->updates;
    frames(2);
    EXPECT_EQ(o.getComponent<Recorder>()->updates, updates) << "no updates inside an inactive tree";
}

TEST_F(LifecycleTest, DestroyInsideCallbacksIsSafe) {
    // A component that destroys its object and spawns another every frame.
    struct Spawner : Component {
        // Shared by the whole chain of copies, so it counts updates across all of them.
        int* spawned;
        explicit Spawner(int* s) : spawned(s) {}
        void update() override {
            ++*spawned;
            gameObject().destroy();
            // gameObject() can still be used after destroy(), because the object is only removed
            // at the end of the frame.
            GameObject& next = gameObject().scene().createObject("next");
            next.addComponent<Spawner>(spawned);
        }
    };
    int spawned = 0;
    scene->createObject("first").addComponent<Spawner>(&spawned);
    frames(5);
    EXPECT_EQ(spawned, 5) << "each copy updates from the frame after it was made";
    // Each spawner went at the end of its own frame, so only the one made in the fifth frame is
    // left, not yet updated.
    EXPECT_EQ(scene->rootCount(), 1u);
}

TEST_F(LifecycleTest, FindByNameAndTagSeesActiveObjectsOnly) {
    GameObject& a = scene->createObject("a");
    a.setTag("falling");
    GameObject& b = scene->createObject("b");
    b.setTag("falling");
    GameObject& c = b.createChild("c");
    c.setTag("floor");
    // c keeps its own state but counts as inactive through its parent, which the floor search
    // below depends on.
    b.setActive(false);
    EXPECT_EQ(GameObject::findWithTag("falling"), &a);
    EXPECT_EQ(GameObject::findAllWithTag("falling"), std::vector<GameObject*>{&a});
    EXPECT_EQ(GameObject::findWithTag("floor"), nullptr) << "c is inactive with its parent";
    EXPECT_EQ(GameObject::find("c"), nullptr);
    EXPECT_EQ(b.findChild("c"), &c) << "a child is found active or not";
    b.setActive(true);
    EXPECT_EQ(GameObject::findAllWithTag("falling").size(), 2u);
    EXPECT_EQ(GameObject::findWithTag("floor"), &c);
}

TEST_F(LifecycleTest, ReferencesTurnNullOnceTheTargetIsGone) {
    GameObject& o = scene->createObject("thing");
    auto& r = o.addComponent<Recorder>("a");
    Ref<GameObject> obj(o);
    Ref<Recorder> comp(r);
    o.destroy();
    EXPECT_TRUE(obj) << "still there until the end of the frame";
    // From here only the Refs may be read: o and r are plain references to things that no longer
    // exist.
    frames(1);
    EXPECT_FALSE(obj);
    // The component goes with its object, so a reference to it turns null without the component
    // being destroyed on its own.
    EXPECT_FALSE(comp);
    EXPECT_EQ(comp.get(), nullptr);
}

TEST_F(LifecycleTest, WorldTransformFollowsParents) {
    GameObject& parent = scene->createObject("p");
    parent.setLocalPosition({2, 1});
    parent.setLocalRotation(90);
    parent.setLocalScale({2, 2});
    GameObject& child = parent.createChild("c");
    child.setLocalPosition({1, 0});
    // The parent's scale, rotation and position apply in that order: (1, 0) becomes (2, 0), then
    // (0, 2) after a quarter turn, then (2, 3) once (2, 1) is added.
    EXPECT_NEAR(child.position().x, 2.0f, 1e-5);
    EXPECT_NEAR(child.position().y, 3.0f, 1e-5);
    EXPECT_FLOAT_EQ(child.rotation(), 90.0f);
    // Sets the world position, so the local one has to be worked back through the parent: (-2, -1)
    // turned back is (-1, 2), and halved it is (-0.5, 1).
    child.setPosition({0, 0});
    EXPECT_NEAR(child.position().x, 0.0f, 1e-5);
    EXPECT_NEAR(child.position().y, 0.0f, 1e-5);
    child.setParent(nullptr);
    EXPECT_NEAR(child.position().x, 0.0f, 1e-5) << "reparenting keeps the world position";
    EXPECT_EQ(scene->rootCount(), 2u);
}

TEST_F(LifecycleTest, AnchoredPositionLaysOutWithinTheParentRectangle) {
    GameObject& wall = scene->createObject("wall");
    RectTransform r;
    r.sizeDelta = {9, 4};
    r.pivot = {0.5f, 1.0f};  // the top edge
    wall.setRect(r);
    // With the pivot on the top edge and a height of 4, the wall covers y from 3 to 7.
    wall.setLocalPosition({0, 7});
    GameObject& shelf = wall.createChild("shelf");
    RectTransform s;
    // Equal anchors make a single point, here the middle of the wall's top edge.
    s.anchorMin = s.anchorMax = {0.5f, 1.0f};
    shelf.setRect(s);
    shelf.setAnchoredPosition({0, -2.5f});
    // The anchor lies at y 7, and 2.5 below it is 4.5.
    EXPECT_NEAR(shelf.position().y, 4.5f, 1e-5);
    shelf.setSize({200, 50});
    // With both anchors at one point the size owes nothing to the parent, so 200 holds although
    // the wall is 9 wide.
    EXPECT_FLOAT_EQ(shelf.rectSize().x, 200.0f);
}

}  // namespace
}  // namespace sc

namespace sc {
namespace {

TEST_F(LifecycleTest, AnObjectKeptAcrossLoadsSurvivesASceneLoadedAlone) {
    struct Keeper : Component {
        // Runs while the scene's objects are being woken, so it takes a root out of the scene in
        // the middle of that work.
        void awake() override { gameObject().dontDestroyOnLoad(); }
    };
    SceneManager::registerScene(0, "first", [](Scene& s) {
        s.createObject("kept").addComponent<Keeper>();
        // Made right after the kept object, so it is the one a walk over the roots would miss if
        // removing its neighbour shifted the list.
        s.createObject("left behind").addComponent<Recorder>("x");
    });
    SceneManager::registerScene(1, "second", [](Scene& s) { s.createObject("new"); });
    SceneManager::loadScene(0);
    frames(1);
    ASSERT_NE(GameObject::find("kept"), nullptr);
    const auto log = take();
    // Searched for rather than compared whole, as the same frame logs further steps of x.
    EXPECT_NE(std::find(log.begin(), log.end(), "x.awake"), log.end()) << "moving one root skips no other";
    SceneManager::loadScene(1);
    frames(1);
    EXPECT_NE(GameObject::find("kept"), nullptr);
    EXPECT_EQ(GameObject::find("left behind"), nullptr);
    EXPECT_NE(GameObject::find("new"), nullptr);
}

}  // namespace
}  // namespace sc
