// The frame loop and the lifecycle of components.

#include "engine/world.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>

#include "engine/physics_world.h"

namespace sc::detail {

namespace {
// The World most recently built and still alive. The constructor stores the former value in
// previous_ and the destructor puts it back, so nested Worlds must be destroyed in reverse order
// of creation.
World* g_current = nullptr;
}

World& World::current() {
    assert(g_current && "no engine is running");
    if (!g_current) {
        // Also in a release build: stop here with a reason rather than
        // dereference null somewhere later.
        std::fputs("World::current() with no engine running\n", stderr);
        std::abort();
    }
    return *g_current;
}

World* World::currentOrNull() { return g_current; }

World::World(const EngineConfig& config)
    : fixedDeltaTime(config.fixedDeltaTime), maxFrameSeconds(config.maxFrameSeconds),
      maxStepsPerFrame(config.maxStepsPerFrame), screenWidth(config.screenWidth),
      screenHeight(config.screenHeight), previous_(g_current) {
    g_current = this;
    physics = std::make_unique<PhysicsWorld>();
}

// Routines stop first so that none runs on objects being torn down. The onDisable and onDestroy
// calls made by destroyAll can still use World::current() and physics, because both are given up
// only afterwards.
World::~World() {
    scheduler.stopAll();
    destroyAll();
    scheduler.stopAll();  // routines started by onDestroy
    physics.reset();
    g_current = previous_;
}

// Destroys the roots of every scene that is not kept, flushes the queue at once instead of at the
// end of the frame, then drops the emptied scenes. The flush must come before the erase, since
// destroyNow releases a root through its scene.
void World::destroyAll(bool keepPersistent) {
    auto kept = [keepPersistent](const std::unique_ptr<Scene>& s) {
        return keepPersistent && s->buildIndex() == PERSISTENT_SCENE;
    };
    for (auto& s : scenes) {
        if (kept(s)) {
            continue;
        }
        for (std::size_t i = 0; i < s->rootCount(); ++i) {
            s->root(i).destroy();
        }
    }
    flushDestroyQueue();
    std::erase_if(scenes, [&kept](const std::unique_ptr<Scene>& s) { return !kept(s); });
}

// The returned reference stays valid when scenes grows, because the vector holds pointers to the
// scenes. The flag loaded_ is set here since this scene never passes through runSceneLoads.
Scene& World::persistentScene() {
    for (auto& s : scenes) {
        if (s->buildIndex() == PERSISTENT_SCENE) {
            return *s;
        }
    }
    Scene& s = newScene("DontDestroyOnLoad", PERSISTENT_SCENE);
    s.loaded_ = true;
    return s;
}

// --- components -------------------------------------------------------------------

void World::registerComponent(Component& c) {
    // The index is both the slot in registry_ and the sort key in the two tick lists, so
    // components tick in creation order.
    ComponentAccess::registryIndex(c) = registry_.size();
    registry_.push_back(&c);
}

// The slot is set to null rather than erased, so the indices held by other components stay right;
// flushDestroyQueue closes the gaps later. The pointer comparison turns a second call for the same
// component into a no-op.
void World::unregisterComponent(Component& c) {
    const std::size_t i = ComponentAccess::registryIndex(c);
    if (i < registry_.size() && registry_[i] == &c) {
        stopTicking(c);
        registry_[i] = nullptr;
        ++removedCount_;
    }
}

void World::startTicking(Component& c) {
    const std::size_t order = ComponentAccess::registryIndex(c);
    if (ComponentAccess::wantsUpdate(c)) {
        updating_.add(c, order);
    }
    if (ComponentAccess::wantsFixedUpdate(c)) {
        stepping_.add(c, order);
    }
}

// destroyNow reaches this twice for an enabled component, once through disable and once through
// unregisterComponent, so remove must accept an order that is no longer on the list.
void World::stopTicking(Component& c) {
    const std::size_t order = ComponentAccess::registryIndex(c);
    updating_.remove(order);
    stepping_.remove(order);
}

}  // namespace sc::detail

namespace sc::detail {

void ComponentAccess::stopBackground(Component& c) {
    for (RoutineId id : std::exchange(c.background_, {})) {
        World::current().scheduler.stop(id);
    }
}

void ComponentAccess::awake(Component& c) {
    if (c.awoken_ || c.destroyed_) {
        return;
    }
    // Set before the call, so that an activation triggered from inside awake() does not run it a
    // second time.
    c.awoken_ = true;
    c.awake();
}

// The flag enabledCalled_ pairs the callbacks: onEnable cannot run again until disable has cleared
// it. Whether the object is active in its hierarchy is not tested here; activate checks that
// before calling.
void ComponentAccess::enable(Component& c) {
    if (c.enabledCalled_ || c.destroyed_ || !c.enabled_) {
        return;
    }
    c.enabledCalled_ = true;
    World::current().startTicking(c);
    c.onEnable();
    // Enabling, disabling and enabling again before the next runStarts queues the component twice.
    // The second entry does nothing, because start() returns once started_ is set.
    if (!c.started_) {
        World::current().queueStart(c);
    }
}

void ComponentAccess::disable(Component& c) {
    if (!c.enabledCalled_) {
        return;
    }
    c.enabledCalled_ = false;
    World::current().stopTicking(c);
    c.onDisable();
}

void ComponentAccess::start(Component& c) {
    if (c.started_ || c.destroyed_) {
        return;
    }
    c.started_ = true;
    c.start();
}

// The flag destroyed_ goes up after disable but before onDestroy, so nothing done in onDestroy can
// awake, enable or start the component again, and a nested destroy returns at once.
void ComponentAccess::destroy(Component& c) {
    if (c.destroyed_) {
        return;
    }
    disable(c);
    c.destroyed_ = true;
    c.stopAllRoutines();
    stopBackground(c);
    c.cancelInvokes();
    // A component whose object never became active has not run awake(), so it gets no onDestroy
    // either.
    if (c.awoken_) {
        c.onDestroy();
    }
    c.stopAllRoutines();  // any that onDestroy started
    stopBackground(c);
}

// Created steps for the whole subtree first, then the enabled steps, so a
// component's onEnable can rely on every object of the tree being set up.
void World::activate(GameObject& root) {
    // Callbacks may destroy or deactivate parts of the tree, so the walk finishes before the first
    // one runs. Each entry is then checked again for being alive and active just before its own
    // call.
    std::vector<Ref<Component>> comps;
    auto collect = [&comps](GameObject& o) {
        for (const auto& c : o.components()) {
            comps.emplace_back(c.get());
        }
    };
    visitActive(root, collect);
    for (auto& c : comps) {
        if (c && c->gameObject().activeInHierarchy()) {
            ComponentAccess::awake(*c);
        }
    }
    for (auto& c : comps) {
        if (c && c->enabled() && c->gameObject().activeInHierarchy()) {
            ComponentAccess::enable(*c);
        }
    }
}

void World::deactivate(GameObject& root) {
    std::vector<Ref<Component>> comps;
    std::function<void(GameObject&)> collect = [&](GameObject& o) {
        // The root's own flag is already off when this runs, so it is exempt from the test. A
        // descendant with its flag off was inactive before, and its whole subtree is skipped.
        if (!o.activeSelf() && &o != &root) {
            return;  // was not active
        }
        for (const auto& c : o.components()) {
            comps.emplace_back(c.get());
        }
        for (std::size_t i = 0; i < o.childCount(); ++i) {
            collect(o.child(i));
        }
    };
    collect(root);
    for (auto& c : comps) {
        if (c) {
            ComponentAccess::disable(*c);
        }
    }
}

// --- destruction ----------------------------------------------------------------------

void World::destroyNow(GameObject& o) {
    // Disabled steps for the whole subtree, then destroyed steps, then the
    // memory goes with the parent's unique_ptr.
    std::vector<Component*> comps;
    // Inactive objects are collected too, unlike in activate, because each component must leave
    // the registry before its memory is freed.
    std::function<void(GameObject&)> collect = [&](GameObject& g) {
        for (const auto& c : g.components()) {
            comps.push_back(c.get());
        }
        for (std::size_t i = 0; i < g.childCount(); ++i) {
            collect(g.child(i));
        }
    };
    collect(o);
    for (auto* c : comps) {
        ComponentAccess::disable(*c);
    }
    for (auto* c : comps) {
        ComponentAccess::destroy(*c);
    }
    for (auto* c : comps) {
        unregisterComponent(*c);
    }
    if (GameObject* parent = o.parent()) {
        auto& siblings = parent->children_;
        auto it =
            std::find_if(siblings.begin(), siblings.end(), [&o](const auto& ch) { return ch.get() == &o; });
        if (it != siblings.end()) {
            // Ownership moves out before the slot is erased, so the object's destructor runs at
            // the end of this block, when the list of siblings is consistent again. The reference
            // o is dangling after that.
            auto doomed = std::move(*it);
            siblings.erase(it);
        }
    } else {
        auto doomed = o.scene().release(o);
    }
}

void World::flushDestroyQueue() {
    // onDestroy may destroy further objects: go until the queue is empty.
    while (!destroyQueue_.empty()) {
        // Taking the queue out lets callbacks add to destroyQueue_ without disturbing this loop;
        // the outer loop picks up what they add. An object queued twice, or one whose parent went
        // earlier, shows up as a null ref.
        auto queue = std::move(destroyQueue_);
        destroyQueue_.clear();
        for (auto& ref : queue) {
            if (ref) {
                destroyNow(*ref);
            }
        }
    }
    // Compacts only when there are more than 64 gaps and they fill over half the slots: 100 gaps
    // in 180 slots qualify, 100 in 250 do not. Order is kept, and the components' indices must be
    // rewritten before the tick lists are renumbered from them.
    if (removedCount_ > 64 && removedCount_ * 2 > registry_.size()) {
        std::erase(registry_, nullptr);
        for (std::size_t i = 0; i < registry_.size(); ++i) {
            ComponentAccess::registryIndex(*registry_[i]) = i;
        }
        removedCount_ = 0;
        auto orderOf = [](Component& c) { return ComponentAccess::registryIndex(c); };
        updating_.renumber(orderOf);
        stepping_.renumber(orderOf);
    }
}

// --- scenes -------------------------------------------------------------------------------

Scene& World::newScene(std::string name, int buildIndex) {
    scenes.push_back(std::unique_ptr<Scene>(new Scene(std::move(name), buildIndex)));
    return *scenes.back();
}

// Only records the request. The scene is built by runSceneLoads at the end of a frame, and the
// shared handle tells the caller when that has happened.
std::shared_ptr<SceneLoad> World::requestLoad(int buildIndex, bool additive) {
    auto load = std::make_shared<SceneLoad>();
    pendingLoads_.push_back({buildIndex, additive, load});
    return load;
}

void World::runSceneLoads() {
    // Loads requested by callbacks during this loop land in the emptied pendingLoads_ and wait for
    // the next frame.
    auto loads = std::move(pendingLoads_);
    pendingLoads_.clear();
    for (auto& p : loads) {
        auto it = registeredScenes.find(p.buildIndex);
        // Tested before destroyAll, so a request for an unknown index leaves the present scenes
        // standing.
        if (it == registeredScenes.end()) {
            Log::error("no scene with build index {}", p.buildIndex);
            continue;
        }
        if (!p.additive) {
            destroyAll(/*keepPersistent=*/true);
        }
        Scene& scene = newScene(it->second.name, p.buildIndex);
        buildScene(scene, it->second.build);
        scene.loaded_ = true;
        // Over a snapshot: a created step may move its object to another scene.
        std::vector<Ref<GameObject>> roots;
        for (std::size_t i = 0; i < scene.rootCount(); ++i) {
            roots.emplace_back(scene.root(i));
        }
        for (auto& root : roots) {
            if (root && root->activeSelf()) {
                activate(*root);
            }
        }
        // Set after activation, so a finished handle means that the awake and enable passes are
        // over. The start() calls queued by them come in the next frame's runStarts.
        p.load->scene_ = &scene;
        p.load->done_ = true;
    }
}

// An empty name on either side means no tag there, so one function covers setting, changing and
// clearing a tag.
void World::retag(GameObject& o, const std::string& from, const std::string& to) {
    if (!from.empty()) {
        auto it = tagged.find(from);
        if (it != tagged.end()) {
            std::erase(it->second, &o);
        }
    }
    if (!to.empty()) {
        tagged[to].push_back(&o);
    }
}

std::vector<GameObject*> World::allObjects() const {
    std::vector<GameObject*> out;
    forEachObject([&out](GameObject& o) { out.push_back(&o); });
    return out;
}

// --- the frame ----------------------------------------------------------------------------

void World::takeInput(Backend& backend) {
    // Events held over from the last frame go ahead of the new ones, so pollEvents must append.
    // The fields reset below describe a single frame; held, position, keysHeld and stickX carry
    // over.
    std::vector<InputEvent> events = std::move(heldOverInput);
    heldOverInput.clear();
    backend.pollEvents(events);
    input.pressed = false;
    input.released = false;
    input.keysPressed.clear();
    input.wheel = 0.0f;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const InputEvent& e = events[i];
        // With press, release, press, release in one poll, this frame takes the first two and the
        // next frame the others. Everything after the cut waits as well, which keeps the events in
        // order.
        if (e.kind == InputEvent::Kind::Press && input.released) {
            heldOverInput.assign(events.begin() + static_cast<std::ptrdiff_t>(i), events.end());
            break;
        }
        switch (e.kind) {
            case InputEvent::Kind::Press:
                input.held = true;
                input.pressed = true;
                input.position = e.position;
                break;
            case InputEvent::Kind::Move: input.position = e.position; break;
            case InputEvent::Kind::Release:
                input.held = false;
                input.released = true;
                break;
            case InputEvent::Kind::Key:
                input.keysPressed.insert(e.key);
                input.keysHeld.insert(e.key);
                break;
            // Leaves keysPressed alone, so a key that goes down and up within one frame is still
            // seen as pressed.
            case InputEvent::Kind::KeyUp: input.keysHeld.erase(e.key); break;
            case InputEvent::Kind::Wheel: input.wheel += e.wheel; break;
            case InputEvent::Kind::Stick: input.stickX = std::clamp(e.stick, -1.0f, 1.0f); break;
        }
    }
    screenWidth = backend.width();
    screenHeight = backend.height();
}

void World::runStarts() {
    // Components enabled by a start() call are queued afresh and start in the next frame.
    auto pending = std::move(pendingStart_);
    pendingStart_.clear();
    for (auto& c : pending) {
        if (!c) {
            continue;
        }
        if (c->isActiveAndEnabled()) {
            ComponentAccess::start(*c);
        } else if (!ComponentAccess::started(*c)) {
            // Starts when it is next enabled; enable() queues it again.
        }
    }
}

// While the step runs, time and deltaTime show the fixed clock, so code called from it reads step
// time; both are restored at the end. Forces of order: fixedUpdate calls, the physics step, the
// stepped event, then touches.
void World::physicsStep() {
    inFixedStep = true;
    fixedTime += fixedDeltaTime;
    const double frameTime = time;
    const double frameDelta = deltaTime;
    time = fixedTime;
    deltaTime = fixedDeltaTime;
    // Components made during the walk wait for the next step.
    stepping_.forEach(registry_.size(), [this](Component& c) {
        if (ComponentAccess::started(c) && c.isActiveAndEnabled()) {
            ComponentAccess::fixedUpdate(c);
            // The call itself may have set noFixedUpdate_; such a component is then dropped from
            // the list.
            if (!ComponentAccess::wantsFixedUpdate(c)) {
                stepping_.remove(ComponentAccess::registryIndex(c));
            }
        }
    });
    physics->step(fixedDeltaTime);
    physics->stepped.invoke();
    physics->dispatchTouches();
    time = frameTime;
    deltaTime = frameDelta;
    inFixedStep = false;
}

void World::frame(double realSeconds, Backend& backend) {
    ++frameCount;
    realTime += realSeconds;
    unscaledDeltaTime = realSeconds;
    // The cap applies before the scale. With a cap of 0.1, a stall of 0.5 seconds moves game time
    // by 0.1 at scale 1 and by 0.2 at scale 2, while realTime gets the full 0.5.
    deltaTime = std::min(realSeconds, maxFrameSeconds) * timeScale;
    time += deltaTime;
    frameTime = time;

    takeInput(backend);
    dispatchPointer(*this, pointerPressedOn);
    runStarts();

    // Physics runs while game time moves; the step clock trails game time by
    // less than one step.
    stepAccumulator += deltaTime;
    int steps = 0;
    // The small tolerance lets a step run when rounding leaves the sum a hair short. With steps of
    // 0.02, a first frame of 0.05 runs two and keeps 0.01, so a second such frame runs three.
    while (stepAccumulator >= fixedDeltaTime - 1e-9) {
        if (steps == maxStepsPerFrame) {
            stepAccumulator = 0.0;  // drop the rest: slow down rather than spiral
            fixedTime = time;
            break;
        }
        stepAccumulator -= fixedDeltaTime;
        physicsStep();
        ++steps;
    }

    // Components made during the walk wait for the next frame.
    updating_.forEach(registry_.size(), [this](Component& c) {
        if (ComponentAccess::started(c) && c.isActiveAndEnabled()) {
            ComponentAccess::update(c);
            if (!ComponentAccess::wantsUpdate(c)) {
                updating_.remove(ComponentAccess::registryIndex(c));
            }
        }
    });
    scheduler.tick(time, realTime, frameCount);

    // Drawing comes before the flush, so objects destroyed in this frame still exist while it is
    // drawn. Scene loads come last, when no walk over the tick lists is under way.
    backend.present(*this);
    flushDestroyQueue();
    runSceneLoads();
}

}  // namespace sc::detail
