// Scene objects: the tree, transforms, rectangle layout and activation.

#include <algorithm>

#include "engine/physics_world.h"
#include "engine/world.h"
#include "platform/log.h"

namespace sc {

using detail::World;

// --- Component --------------------------------------------------------------

Component::~Component() = default;

// The enable and disable hooks run here only for a live component on an active, fully built
// object; otherwise just the flag changes.
void Component::setEnabled(bool enabled) {
    if (enabled_ == enabled) {
        return;
    }
    enabled_ = enabled;
    if (!owner_ || owner_->constructing() || !owner_->activeInHierarchy() || destroyed_) {
        return;
    }
    if (enabled) {
        detail::ComponentAccess::enable(*this);
    } else {
        detail::ComponentAccess::disable(*this);
    }
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && !destroyed_ && owner_ && owner_->activeInHierarchy() && !owner_->constructing();
}

namespace {
// Starts a routine and notes its id in the component's list. Ended ids are dropped first so that
// the list does not grow with every start, and the new id is added before the launch so that a
// stop made during it finds the routine.
RoutineId startOwned(std::vector<RoutineId>& owned, Routine routine, detail::Clock clock,
                     const std::shared_ptr<const int>& life) {
    auto& s = World::current().scheduler;
    std::erase_if(owned, [&s](RoutineId id) { return !s.isRunning(id); });
    const RoutineId id = s.prepare(std::move(routine), clock, life, true);
    owned.push_back(id);
    s.launch(id);
    return id;
}
}  // namespace

RoutineId Component::startRoutine(Routine routine) {
    return startOwned(routines_, std::move(routine), detail::Clock::Game, life_);
}

RoutineId Component::startBackgroundRoutine(Routine routine) {
    return startOwned(background_, std::move(routine), detail::Clock::Real, life_);
}

void Component::stopRoutine(RoutineId id) {
    World::current().scheduler.stop(id);
    // The caller need not know which list holds the id; erasing an absent one does nothing.
    std::erase(routines_, id);
    std::erase(background_, id);
}

void Component::stopAllRoutines() {
    // The list is emptied before the first stop, so code run by a stop can change it without
    // disturbing this loop. Background routines and pending invokes carry on.
    const auto ids = std::move(routines_);
    routines_.clear();
    for (RoutineId id : ids) {
        World::current().scheduler.stop(id);
    }
}

namespace {
// fn is taken by value so that it lives in the coroutine's frame; a reference would dangle once
// the wait suspends.
Routine callLater(std::function<void()> fn, double seconds) {
    co_await wait(seconds);
    fn();
}
}  // namespace

void Component::invoke(std::function<void()> fn, double seconds) {
    startOwned(invokes_, callLater(std::move(fn), seconds), detail::Clock::Game, life_);
}

void Component::cancelInvokes() {
    const auto ids = std::move(invokes_);
    invokes_.clear();
    for (RoutineId id : ids) {
        World::current().scheduler.stop(id);
    }
}

// --- GameObject -------------------------------------------------------------

GameObject::GameObject(Scene& scene, std::string name, GameObject* parent)
    : id_(World::current().nextObjectId++), name_(std::move(name)), scene_(&scene), parent_(parent),
      activeInHierarchy_(parent ? parent->activeInHierarchy_ : true) {
    // Enters the object under its starting tag; the destructor makes the opposite change.
    World::current().retag(*this, "", tag_);
}

GameObject::~GameObject() {
    // An object can outlive the world at shutdown, and then there is no tag index left to update.
    if (World* w = World::currentOrNull()) {
        w->retag(*this, tag_, "");
    }
}

void GameObject::setTag(std::string tag) {
    if (tag == tag_) {
        return;
    }
    // The index needs both the old and the new tag, so this comes before tag_ is overwritten.
    World::current().retag(*this, tag_, tag);
    tag_ = std::move(tag);
}

namespace {
// How many templates and scenes are being built right now: when none is, no
// object is under construction and the walk up the tree can be skipped.
int g_building = 0;
// Marks one object or scene as being built for the length of a scope. The destructor undoes both
// the flag and the count even when the build throws.
struct Building {
    bool& flag;
    explicit Building(bool& f) : flag(f) {
        flag = true;
        ++g_building;
    }
    ~Building() {
        flag = false;
        --g_building;
    }
};
}  // namespace

// An object counts as under construction while it, any ancestor or its scene is being built, which
// is what holds back the hooks of parts added inside a template.
bool GameObject::constructing() const {
    if (g_building == 0) {
        return false;
    }
    for (const GameObject* o = this; o; o = o->parent_) {
        if (o->constructing_) {
            return true;
        }
    }
    return scene_->constructing_;
}

bool GameObject::activeInHierarchy() const { return activeInHierarchy_; }

void GameObject::refreshActive() {
    // Kept up to date on every change of the tree, so the per-frame loops ask
    // in constant time.
    activeInHierarchy_ = activeSelf_ && (parent_ ? parent_->activeInHierarchy_ : true);
    // Children read this object's fresh value, so it has to be set before they are visited.
    for (auto& c : children_) {
        c->refreshActive();
    }
}

void GameObject::setActive(bool active) {
    if (activeSelf_ == active) {
        return;
    }
    const bool was = activeInHierarchy();
    activeSelf_ = active;
    refreshActive();
    // During a build only the flags change; build activates the finished object at its end.
    if (constructing() || destroying_) {
        return;
    }
    const bool now = activeInHierarchy();
    // Under an inactive parent the switch changes activeSelf_ but not the effective state, so no
    // component wakes or sleeps.
    if (was == now) {
        return;
    }
    if (now) {
        World::current().activate(*this);
    } else {
        World::current().deactivate(*this);
    }
}

void GameObject::setParent(GameObject* parent) {
    if (parent == parent_ || parent == this) {
        return;
    }
    // Read before the tree changes and put back at the end, so the object stays where it was in
    // the world. The local scale is kept, so the world scale may change with the parent.
    const Vec2 worldPos = position();
    const float worldRot = rotation();
    const bool wasActive = activeInHierarchy();
    std::unique_ptr<GameObject> self;
    if (parent_) {
        auto& siblings = parent_->children_;
        auto it =
            std::find_if(siblings.begin(), siblings.end(), [this](const auto& c) { return c.get() == this; });
        // Ownership moves out before the erase; erasing the entry while it still owned this object
        // would destroy it.
        self = std::move(*it);
        siblings.erase(it);
    } else {
        self = scene_->release(*this);
    }
    parent_ = parent;
    if (parent) {
        scene_ = parent->scene_;
        parent->children_.push_back(std::move(self));
    } else {
        // Without a parent the object becomes a root of the scene it is already in.
        scene_->adopt(std::move(self));
    }
    refreshActive();
    setPosition(worldPos);
    setRotation(worldRot);
    // Moved into or out of an inactive tree: its components wake or sleep
    // as if it had been switched on or off.
    if (wasActive != activeInHierarchy() && !constructing() && !destroying_) {
        if (activeInHierarchy()) {
            World::current().activate(*this);
        } else {
            World::current().deactivate(*this);
        }
    }
}

// Follows names separated by slashes, one level each: "panel/title" looks for "title" only among
// the children of "panel". Just the first child with a matching name is followed, even if a later
// namesake holds the rest of the path.
GameObject* GameObject::findChild(std::string_view path) const {
    const auto slash = path.find('/');
    const std::string_view first = path.substr(0, slash);
    for (const auto& c : children_) {
        if (c->name_ == first) {
            if (slash == std::string_view::npos) {
                return c.get();
            }
            return c->findChild(path.substr(slash + 1));
        }
    }
    return nullptr;
}

// Searches depth first, so a match deep under an earlier child comes before a later direct child.
GameObject* GameObject::findDescendant(std::string_view name) const {
    for (const auto& c : children_) {
        if (c->name_ == name) {
            return c.get();
        }
        if (auto* d = c->findDescendant(name)) {
            return d;
        }
    }
    return nullptr;
}

GameObject& GameObject::createChild(std::string name) {
    auto o = std::unique_ptr<GameObject>(new GameObject(*scene_, std::move(name), this));
    GameObject& ref = *o;
    children_.push_back(std::move(o));
    return ref;
}

GameObject& GameObject::createChild(std::string name, Vec2 at, Vec2 size) {
    GameObject& o = createChild(std::move(name));
    RectTransform r;
    r.anchoredPosition = at;
    r.sizeDelta = size;
    o.setRect(r);
    return o;
}

GameObject& GameObject::instantiate(const Template& build, std::string name, bool active) {
    GameObject& o = createChild(std::move(name));
    o.build(build, active);
    return o;
}

void GameObject::build(const Template& build, bool active) {
    {
        // The inner scope ends the construction mark before the checks below; otherwise
        // constructing() would still be true and the object would never be activated.
        Building building(constructing_);
        build(*this);
    }
    if (!active) {
        // The parts were built with their hooks held back, so switching off now needs only the
        // flags.
        activeSelf_ = false;
        refreshActive();
    } else if (!constructing() && activeInHierarchy()) {
        // A copy made inside another template's build waits for that build.
        World::current().activate(*this);
    }
}

// The owner is set and the component stored and registered before any hook runs, so awake can
// already reach its object. Awake comes before enable, and awake runs even for a disabled
// component.
void GameObject::attach(std::unique_ptr<Component> c) {
    detail::ComponentAccess::setOwner(*c, *this);
    Component& ref = *c;
    components_.push_back(std::move(c));
    World::current().registerComponent(ref);
    if (!constructing() && activeInHierarchy() && !destroying_) {
        detail::ComponentAccess::awake(ref);
        if (ref.enabled()) {
            detail::ComponentAccess::enable(ref);
        }
    }
}

void GameObject::dontDestroyOnLoad() {
    if (parent_) {
        Log::warn("{}: only a root object can outlive scene loads", name_);
        return;
    }
    Scene& target = World::current().persistentScene();
    if (scene_ == &target) {
        return;
    }
    auto self = scene_->release(*this);
    // The whole subtree has to point at the new scene, since createChild and constructing read
    // scene_ from the object itself.
    std::function<void(GameObject&)> move = [&move, &target](GameObject& o) {
        o.scene_ = &target;
        for (auto& c : o.children_) {
            move(*c);
        }
    };
    move(*this);
    target.adopt(std::move(self));
}

void GameObject::destroy() {
    if (destroying_) {
        return;
    }
    // The subtree is marked at once while the removal is queued. From here on setActive, setParent
    // and attach run no hooks for these objects, and a second destroy does nothing.
    std::function<void(GameObject&)> mark = [&mark](GameObject& o) {
        o.destroying_ = true;
        for (auto& c : o.children_) {
            mark(*c);
        }
    };
    mark(*this);
    World::current().queueDestroy(*this);
}

void GameObject::destroy(double seconds) {
    // The target and delay are parameters, not captures: the coroutine copies parameters into its
    // frame, while captures would die with the lambda. The Ref is tested after the wait because
    // the object may have been destroyed meanwhile.
    auto later = [](Ref<GameObject> target, double s) -> Routine {
        co_await wait(s);
        if (target) {
            target->destroy();
        }
    };
    World::current().scheduler.start(later(Ref<GameObject>(this), seconds), detail::Clock::Game, life_, true);
}

GameObject* GameObject::find(std::string_view name) {
    GameObject* found = nullptr;
    World::current().forEachObject([&](GameObject& o) {
        // Inactive objects are passed over, and among namesakes the first one visited wins.
        if (!found && o.name_ == name && o.activeInHierarchy()) {
            found = &o;
        }
    });
    return found;
}

GameObject* GameObject::findWithTag(std::string_view tag) {
    auto& index = World::current().tagged;
    auto it = index.find(tag);
    if (it == index.end()) {
        return nullptr;
    }
    // Objects under the tag may be inactive, so the first active one is returned, or null when
    // there is none.
    for (GameObject* o : it->second) {
        if (o->activeInHierarchy()) {
            return o;
        }
    }
    return nullptr;
}

std::vector<GameObject*> GameObject::findAllWithTag(std::string_view tag) {
    std::vector<GameObject*> out;
    auto& index = World::current().tagged;
    auto it = index.find(tag);
    if (it == index.end()) {
        return out;
    }
    for (GameObject* o : it->second) {
        if (o->activeInHierarchy()) {
            out.push_back(o);
        }
    }
    return out;
}

// --- transform ----------------------------------------------------------------

void GameObject::transformChanged() {
    physicsDirty_ = true;
    for (auto& c : children_) {
        c->transformChanged();
    }
}

void GameObject::setLocalPosition(Vec2 p) {
    // Writing the same value again, as a per-frame update may do, must not walk the subtree or
    // mark it dirty.
    if (p == localPosition_) {
        return;
    }
    localPosition_ = p;
    transformChanged();
}

void GameObject::setLocalRotation(float degrees) {
    if (degrees == localRotation_) {
        return;
    }
    localRotation_ = degrees;
    transformChanged();
}

void GameObject::setLocalScale(Vec2 s) {
    if (s == localScale_) {
        return;
    }
    localScale_ = s;
    transformChanged();
}

Vec2 GameObject::transformPoint(Vec2 local) const {
    // Scale first, then rotation, then translation, and the parent's transform last. With scale 2,
    // rotation 180 and position (5, 0), the point (1, 0) becomes (2, 0), then (-2, 0), then (3,
    // 0).
    Vec2 p = localPosition_ + rotated(local.scaled(localScale_), localRotation_);
    return parent_ ? parent_->transformPoint(p) : p;
}

// Undoes transformPoint in reverse order, from the outermost parent inwards. An axis with zero
// scale has no inverse and gives 0 instead of a division by zero.
Vec2 GameObject::inverseTransformPoint(Vec2 world) const {
    const Vec2 inParent = parent_ ? parent_->inverseTransformPoint(world) : world;
    const Vec2 r = rotated(inParent - localPosition_, -localRotation_);
    return {localScale_.x != 0 ? r.x / localScale_.x : 0.0f, localScale_.y != 0 ? r.y / localScale_.y : 0.0f};
}

Vec2 GameObject::position() const {
    return parent_ ? parent_->transformPoint(localPosition_) : localPosition_;
}

void GameObject::setPosition(Vec2 worldPosition) {
    setLocalPosition(parent_ ? parent_->inverseTransformPoint(worldPosition) : worldPosition);
}

// Angles add up without wrapping: 350 under a parent at 20 reads 370.
float GameObject::rotation() const { return parent_ ? parent_->rotation() + localRotation_ : localRotation_; }

void GameObject::setRotation(float worldDegrees) {
    setLocalRotation(parent_ ? worldDegrees - parent_->rotation() : worldDegrees);
}

// Multiplies the scales axis by axis and leaves rotation out, so below a rotated, unevenly scaled
// parent it is only an approximation.
Vec2 GameObject::lossyScale() const {
    return parent_ ? parent_->lossyScale().scaled(localScale_) : localScale_;
}

// --- rectangle layout ------------------------------------------------------------

Vec2 GameObject::rectSize() const {
    if (!hasRect_) {
        return {0.0f, 0.0f};
    }
    const Vec2 parentSize = parent_ ? parent_->rectSize() : Vec2{};
    // The anchors give a share of the parent's size and sizeDelta adds to it: a parent 400 wide,
    // anchors at 0.25 and 0.75 and a delta of 20 give 220. Where the anchors coincide, sizeDelta
    // is the size.
    return {parentSize.x * (rect_.anchorMax.x - rect_.anchorMin.x) + rect_.sizeDelta.x,
            parentSize.y * (rect_.anchorMax.y - rect_.anchorMin.y) + rect_.sizeDelta.y};
}

void GameObject::updateRectPosition() {
    // The anchors' reference point in the parent's local space, whose origin
    // is the parent's pivot.
    Vec2 ref;
    if (parent_ && parent_->hasRect_) {
        const Vec2 ps = parent_->rectSize();
        const Vec2 pivot = parent_->rect_.pivot;
        const Vec2 anchor = Vec2::lerp(rect_.anchorMin, rect_.anchorMax, 0.5f);
        // In a parent 200 wide with its pivot at 0.5, anchors at 1 put the reference 100 to the
        // right; an anchored x of -10 then gives a local x of 90.
        ref = {(anchor.x - pivot.x) * ps.x, (anchor.y - pivot.y) * ps.y};
    }
    setLocalPosition(ref + rect_.anchoredPosition);
    // The children's reference points depend on this rectangle's size and pivot, so they are laid
    // out again after it.
    for (auto& c : children_) {
        if (c->hasRect_) {
            c->updateRectPosition();
        }
    }
}

void GameObject::setRect(const RectTransform& r) {
    hasRect_ = true;
    rect_ = r;
    updateRectPosition();
}

void GameObject::setAnchoredPosition(Vec2 p) {
    hasRect_ = true;
    rect_.anchoredPosition = p;
    updateRectPosition();
}

void GameObject::setSize(Vec2 size) {
    hasRect_ = true;
    // The size asked for, whatever the anchors span.
    const Vec2 parentSize = parent_ ? parent_->rectSize() : Vec2{};
    // The inverse of rectSize: to be 220 wide with anchors spanning half of a 400 wide parent, the
    // delta is 20.
    rect_.sizeDelta = {size.x - parentSize.x * (rect_.anchorMax.x - rect_.anchorMin.x),
                       size.y - parentSize.y * (rect_.anchorMax.y - rect_.anchorMin.y)};
    // The object's own position does not depend on its sizeDelta, so only the children need a new
    // layout.
    for (auto& c : children_) {
        if (c->hasRect_) {
            c->updateRectPosition();
        }
    }
}

// --- Scene ----------------------------------------------------------------------

Scene::Scene(std::string name, int buildIndex) : name_(std::move(name)), buildIndex_(buildIndex) {}

Scene::~Scene() = default;

// Takes ownership as a root but leaves scene_ alone; callers pass an object that already points at
// this scene.
GameObject& Scene::adopt(std::unique_ptr<GameObject> o) {
    GameObject& ref = *o;
    roots_.push_back(std::move(o));
    return ref;
}

// Hands ownership to the caller, who must keep the pointer or the object is destroyed. Gives null
// when the object is not a root here.
std::unique_ptr<GameObject> Scene::release(GameObject& o) {
    auto it = std::find_if(roots_.begin(), roots_.end(), [&o](const auto& r) { return r.get() == &o; });
    if (it == roots_.end()) {
        return nullptr;
    }
    auto out = std::move(*it);
    roots_.erase(it);
    return out;
}

GameObject& Scene::createObject(std::string name) {
    return adopt(std::unique_ptr<GameObject>(new GameObject(*this, std::move(name), nullptr)));
}

GameObject& Scene::instantiate(const Template& build, std::string name, bool active) {
    GameObject& o = createObject(std::move(name));
    o.build(build, active);
    return o;
}

// Each root is followed by its descendants before the next root is tried. Inactive objects are
// found too, unlike with GameObject::find.
GameObject* Scene::findObject(std::string_view name) const {
    for (const auto& r : roots_) {
        if (r->name() == name) {
            return r.get();
        }
        if (auto* d = r->findDescendant(name)) {
            return d;
        }
    }
    return nullptr;
}

}  // namespace sc

namespace sc::detail {
void buildScene(Scene& scene, const std::function<void(Scene&)>& build) {
    // While the scene is marked, objects made by the build hold their hooks back. Nothing is
    // activated here when the build ends.
    Building building(scene.constructing_);
    build(scene);
}
}  // namespace sc::detail
