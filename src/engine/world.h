#pragma once
// The engine's state behind the platform headers: clocks, scenes, the
// component registry, the routine scheduler, physics and input. One World is
// current at a time (the one of the running Engine).

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/scheduler.h"
#include "engine/tick_list.h"
#include "platform/engine.h"

namespace sc::detail {

class PhysicsWorld;
class World;

// Calls fn on an object and its descendants that are active and not being
// destroyed, parents first.
template <class Fn>
void visitActive(GameObject& o, Fn& fn) {
    if (!o.activeSelf() || o.isDestroying()) {
        return;
    }
    fn(o);
    for (std::size_t i = 0; i < o.childCount(); ++i) {
        visitActive(o.child(i), fn);
    }
}

// Builds a scene with its objects marked as under construction.
void buildScene(Scene& scene, const std::function<void(Scene&)>& build);
// Sends the frame's press and release to the UI widget under the pointer.
void dispatchPointer(World& world, Ref<GameObject>& pressedOn);

struct ComponentAccess {
    static void awake(Component& c);
    static void enable(Component& c);
    static void disable(Component& c);
    static void start(Component& c);
    static void destroy(Component& c);
    static void fixedUpdate(Component& c) { c.fixedUpdate(); }
    static void update(Component& c) { c.update(); }
    static bool wantsUpdate(const Component& c) { return !c.noUpdate_; }
    static bool wantsFixedUpdate(const Component& c) { return !c.noFixedUpdate_; }
    static void triggerEnter(Component& c, GameObject& other) { c.onTriggerEnter(other); }
    static bool started(const Component& c) { return c.started_; }
    static bool destroyed(const Component& c) { return c.destroyed_; }
    static bool awoken(const Component& c) { return c.awoken_; }
    static bool enabledCalled(const Component& c) { return c.enabledCalled_; }
    static void setOwner(Component& c, GameObject& o) { c.owner_ = &o; }
    static std::size_t& registryIndex(Component& c) { return c.registryIndex_; }
    static std::vector<RoutineId>& routines(Component& c) { return c.routines_; }
    static std::vector<RoutineId>& invokes(Component& c) { return c.invokes_; }
    static void stopBackground(Component& c);
};

struct InputEvent {
    enum class Kind { Press, Move, Release, Key, KeyUp, Wheel, Stick } kind;
    Vec2 position;
    Key key = Key::Escape;
    float wheel = 0.0f;
    float stick = 0.0f;  // a Stick event's x, -1 to 1
};

struct InputState {
    bool held = false;
    bool pressed = false;
    bool released = false;
    Vec2 position;
    std::set<Key> keysHeld;
    std::set<Key> keysPressed;
    float wheel = 0.0f;   // steps this frame
    float stickX = 0.0f;  // -1 to 1, until the stick moves again
};

// What a backend gives the frame loop: its input and its screen, and a place
// to draw.
class Backend {
public:
    virtual ~Backend() = default;
    // Input events since the last frame, in order.
    virtual void pollEvents(std::vector<InputEvent>& out) = 0;
    virtual void present(World& world) = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;

    // Scripted input, kept for the next frame.
    std::vector<InputEvent> scripted;
    int scriptedWidth = 0;
    int scriptedHeight = 0;
};

class World {
public:
    explicit World(const EngineConfig& config);
    ~World();

    static World& current();
    static World* currentOrNull();

    void frame(double realSeconds, Backend& backend);

    // Clocks (seconds).
    double time = 0.0;
    double frameTime = 0.0;  // the frame's game time, also during its physics steps
    // Game seconds from a frame's time to when its picture is shown (the
    // window sets it as it starts to draw): moving bodies are drawn that far on.
    double drawAhead = 0.0;
    double deltaTime = 0.0;
    double unscaledDeltaTime = 0.0;
    double realTime = 0.0;
    double fixedDeltaTime = 0.02;
    double fixedTime = 0.0;
    double stepAccumulator = 0.0;
    bool inFixedStep = false;
    float timeScale = 1.0f;
    long long frameCount = 0;
    double maxFrameSeconds = 0.1;
    int maxStepsPerFrame = 8;

    InputState input;
    std::vector<InputEvent> heldOverInput;  // events for the next frame
    int screenWidth = 540;
    int screenHeight = 960;

    Scheduler scheduler;
    std::unique_ptr<PhysicsWorld> physics;
    std::vector<Camera*> cameras;

    // Objects and components.
    std::uint64_t nextObjectId = 1;
    void registerComponent(Component& c);
    void unregisterComponent(Component& c);
    // A component's enabled and disabled steps put it on and take it off
    // the frame loop's lists.
    void startTicking(Component& c);
    void stopTicking(Component& c);
    void queueStart(Component& c) { pendingStart_.push_back(Ref<Component>(c)); }
    void queueDestroy(GameObject& o) { destroyQueue_.push_back(Ref<GameObject>(o)); }
    // Runs created/enabled for a subtree that just became active, or disabled
    // for one that just became inactive.
    void activate(GameObject& root);
    void deactivate(GameObject& root);

    // Scenes.
    struct SceneEntry {
        std::string name;
        SceneBuilder build;
    };
    std::map<int, SceneEntry> registeredScenes;
    std::vector<std::unique_ptr<Scene>> scenes;
    Scene& newScene(std::string name, int buildIndex);
    // The scene of the objects that outlive scene loads; made when first asked.
    Scene& persistentScene();
    static constexpr int PERSISTENT_SCENE = -2;
    void markLoaded(Scene& s) { s.loaded_ = true; }
    std::shared_ptr<SceneLoad> requestLoad(int buildIndex, bool additive);
    void flushDestroyQueue();

    std::vector<GameObject*> allObjects() const;
    // Objects by tag, in the order they took it, so finding by tag does not
    // walk every scene.
    struct TagHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, std::vector<GameObject*>, TagHash, std::equal_to<>> tagged;
    void retag(GameObject& o, const std::string& from, const std::string& to);
    template <class Fn>
    void forEachObject(Fn&& fn) const {
        for (const auto& s : scenes) {
            for (std::size_t i = 0; i < s->rootCount(); ++i) {
                visit(s->root(i), fn);
            }
        }
    }

private:
    template <class Fn>
    static void visit(GameObject& o, Fn& fn) {
        fn(o);
        for (std::size_t i = 0; i < o.childCount(); ++i) {
            visit(o.child(i), fn);
        }
    }
    void runStarts();
    void physicsStep();
    // A press that follows a release within one frame waits for the next
    // frame, so the UI sees the first touch end before the second begins.
    void takeInput(Backend& backend);
    void runSceneLoads();
    void destroyNow(GameObject& o);
    void destroyAll(bool keepPersistent = false);

    std::vector<Component*> registry_;  // creation order; null where removed
    TickList updating_;                 // enabled and active, for update()
    TickList stepping_;                 // enabled and active, for fixedUpdate()
    std::size_t removedCount_ = 0;
    std::vector<Ref<Component>> pendingStart_;
    std::vector<Ref<GameObject>> destroyQueue_;
    struct PendingLoad {
        int buildIndex;
        bool additive;
        std::shared_ptr<SceneLoad> load;
    };
    std::vector<PendingLoad> pendingLoads_;
    World* previous_ = nullptr;

public:
    // The widget the pointer went down on, until it goes up (a scroll drag
    // takes it away).
    Ref<GameObject> pointerPressedOn;
};

}  // namespace sc::detail
