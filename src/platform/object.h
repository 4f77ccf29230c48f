#pragma once
// Scene objects and their components.
//
// Lifecycle of a component, in order:
//   awake        once, at the first activation of its object (for an object
//                built by a template: after the whole tree is built)
//   onEnable     after awake, and whenever it becomes active and enabled again
//   start        once, at the beginning of the first frame in which it is
//                active and enabled, before that frame's physics steps
//   fixedUpdate  every physics step (the clock is the physics clock)
//   onTriggerEnter  after the physics step in which a trigger touch began,
//                to components of both objects
//   update       every frame; then the routines waiting on this frame resume
//   onDisable    when it stops being active and enabled, and before onDestroy
//   onDestroy    at the end of the frame in which it or its object was
//                destroyed; children go with their parent
// Loops over objects run over snapshots, so any callback may create or destroy
// objects. A destroyed object stays usable until the end of the frame.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.h"
#include "platform/routine.h"

namespace sc {

class GameObject;
class Component;
class Scene;
class Rigidbody2D;

namespace detail {
class World;
class PhysicsWorld;
struct ComponentAccess;
void buildScene(Scene& scene, const std::function<void(Scene&)>& build);
}  // namespace detail

// A checked weak reference to an object or a component: get() is null once
// the target is gone.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(T* target) : ptr_(target) {  // NOLINT: implicit on purpose
        if (target) {
            token_ = target->lifeToken();
        }
    }
    Ref(T& target) : Ref(&target) {}  // NOLINT

    T* get() const { return token_.expired() ? nullptr : ptr_; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }

    template <class U>
    Ref<U> as() const {
        return Ref<U>(dynamic_cast<U*>(get()));
    }

private:
    T* ptr_ = nullptr;
    std::weak_ptr<const void> token_;
};

// Layout of a UI element within its parent's rectangle (pixels of the UI
// canvas), or of a world object within a parent laid out the same way.
struct RectTransform {
    Vec2 anchorMin{0.5f, 0.5f};  // fractions of the parent's rectangle
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};          // fraction of this rectangle
    Vec2 anchoredPosition;           // pivot from the anchors' reference point
    Vec2 sizeDelta{100.0f, 100.0f};  // size beyond the anchors' span
};

class Component {
public:
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component();

    GameObject& gameObject() const { return *owner_; }
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isActiveAndEnabled() const;

    template <class T>
    T* getComponent() const;

    // A routine waiting in game time, stopped with this component.
    RoutineId startRoutine(Routine routine);
    // A routine waiting in real time, running while the game is frozen. It
    // stops with this component (or stopRoutine), not with stopAllRoutines.
    RoutineId startBackgroundRoutine(Routine routine);
    void stopRoutine(RoutineId id);
    // Stops every game-time routine this component started; a routine that
    // calls it runs on to its next wait and stops there.
    void stopAllRoutines();
    // Calls fn after the given seconds of game time, unless this component is
    // gone by then or cancelInvokes was called.
    void invoke(std::function<void()> fn, double seconds);
    void cancelInvokes();

    std::weak_ptr<const void> lifeToken() const { return life_; }

protected:
    virtual void awake() {}
    virtual void onEnable() {}
    virtual void start() {}
    // The defaults note that they were not overridden, so the frame loop
    // stops calling them: most components have no per-frame work.
    virtual void fixedUpdate() { noFixedUpdate_ = true; }
    virtual void update() { noUpdate_ = true; }
    virtual void onTriggerEnter(GameObject& /*other*/) {}
    virtual void onDisable() {}
    virtual void onDestroy() {}

private:
    friend class GameObject;
    friend struct detail::ComponentAccess;
    GameObject* owner_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledCalled_ = false;  // onEnable ran without a matching onDisable
    bool destroyed_ = false;
    bool noUpdate_ = false;
    bool noFixedUpdate_ = false;
    std::vector<RoutineId> routines_;
    std::vector<RoutineId> background_;
    std::vector<RoutineId> invokes_;
    std::size_t registryIndex_ = 0;
    std::shared_ptr<const int> life_ = std::make_shared<const int>(0);
};

// Builds an object tree under the root it is given: the game's templates.
using Template = std::function<void(GameObject& root)>;

class GameObject {
public:
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;
    ~GameObject();

    std::uint64_t id() const { return id_; }
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string tag);
    bool compareTag(std::string_view tag) const { return tag_ == tag; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const;
    void setActive(bool active);

    Scene& scene() const { return *scene_; }
    GameObject* parent() const { return parent_; }
    // Moves this object under another parent (null: a root of its scene),
    // keeping its world position.
    void setParent(GameObject* parent);
    std::size_t childCount() const { return children_.size(); }
    GameObject& child(std::size_t index) const { return *children_[index]; }
    // A direct child by name, or a path of names "a/b/c"; null if none.
    GameObject* findChild(std::string_view path) const;
    // Any descendant by name, depth first; null if none.
    GameObject* findDescendant(std::string_view name) const;

    // Creates a child; it is active, and lives from now.
    GameObject& createChild(std::string name);
    // Creates a UI child centred on its anchors at `at`, `size` pixels large.
    GameObject& createChild(std::string name, Vec2 at, Vec2 size);
    // Builds a template as a child of this object. An inactive copy does not
    // run its created step until it is first activated.
    GameObject& instantiate(const Template& build, std::string name, bool active = true);

    // Transform. Positions in world units, rotations in degrees about z.
    Vec2 localPosition() const { return localPosition_; }
    void setLocalPosition(Vec2 p);
    float localRotation() const { return localRotation_; }
    void setLocalRotation(float degrees);
    Vec2 localScale() const { return localScale_; }
    void setLocalScale(Vec2 s);
    Vec2 position() const;
    void setPosition(Vec2 worldPosition);
    float rotation() const;
    void setRotation(float worldDegrees);
    Vec2 lossyScale() const;
    Vec2 transformPoint(Vec2 local) const;
    Vec2 inverseTransformPoint(Vec2 world) const;

    // The rectangle layout. Using it makes the local position follow the
    // anchored position within the parent's rectangle.
    bool hasRect() const { return hasRect_; }
    const RectTransform& rect() const { return rect_; }
    void setRect(const RectTransform& r);
    void setAnchoredPosition(Vec2 p);
    Vec2 anchoredPosition() const { return rect_.anchoredPosition; }
    void setSize(Vec2 size);
    // Size of this object's rectangle in its own units.
    Vec2 rectSize() const;

    template <class T, class... A>
    T& addComponent(A&&... args) {
        auto c = std::make_unique<T>(std::forward<A>(args)...);
        T& ref = *c;
        attach(std::move(c));
        return ref;
    }
    template <class T>
    T* getComponent() const {
        for (const auto& c : components_) {
            if (auto* t = dynamic_cast<T*>(c.get())) {
                return t;
            }
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> getComponents() const {
        std::vector<T*> out;
        for (const auto& c : components_) {
            if (auto* t = dynamic_cast<T*>(c.get())) {
                out.push_back(t);
            }
        }
        return out;
    }
    template <class T>
    T* getComponentInChildren() const {
        if (auto* t = getComponent<T>()) {
            return t;
        }
        for (const auto& ch : children_) {
            if (auto* t = ch->getComponentInChildren<T>()) {
                return t;
            }
        }
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Keeps this root object (and its children) alive when another scene is
    // loaded alone: it moves to a scene that is never unloaded.
    void dontDestroyOnLoad();

    // Destroys this object and its children at the end of the frame.
    void destroy();
    // Destroys after the given seconds of game time.
    void destroy(double seconds);
    bool isDestroying() const { return destroying_; }
    // True while a template or scene builder is still building this object.
    bool constructing() const;

    // Active objects only, in every loaded scene.
    static GameObject* find(std::string_view name);
    static GameObject* findWithTag(std::string_view tag);
    static std::vector<GameObject*> findAllWithTag(std::string_view tag);

    std::weak_ptr<const void> lifeToken() const { return life_; }

    // Engine detail: the body that follows this object's transform.
    Rigidbody2D* body() const { return body_; }

private:
    friend class Scene;
    friend class detail::World;
    friend class detail::PhysicsWorld;
    friend class Rigidbody2D;
    GameObject(Scene& scene, std::string name, GameObject* parent);

    void attach(std::unique_ptr<Component> c);
    // Runs a template on this new object, then activates it unless asked not to.
    void build(const Template& build, bool active);
    void transformChanged();
    void updateRectPosition();
    void refreshActive();
    void visitActivation(bool wasActive);

    std::uint64_t id_ = 0;
    std::string name_;
    std::string tag_ = "Untagged";
    bool activeSelf_ = true;
    bool destroying_ = false;
    bool constructing_ = false;
    Scene* scene_ = nullptr;
    GameObject* parent_ = nullptr;
    std::vector<std::unique_ptr<GameObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    Vec2 localPosition_;
    float localRotation_ = 0.0f;
    Vec2 localScale_{1.0f, 1.0f};
    bool hasRect_ = false;
    RectTransform rect_;
    Rigidbody2D* body_ = nullptr;
    bool physicsDirty_ = false;      // moved by the game since the last physics sync
    bool activeInHierarchy_ = true;  // this and every parent active
    std::shared_ptr<const int> life_ = std::make_shared<const int>(0);
};

template <class T>
T* Component::getComponent() const {
    return owner_->getComponent<T>();
}

// A loaded scene: a tree of root objects.
class Scene {
public:
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    ~Scene();

    const std::string& name() const { return name_; }
    int buildIndex() const { return buildIndex_; }
    bool isLoaded() const { return loaded_; }

    GameObject& createObject(std::string name);
    // Builds a template as a root object of this scene.
    GameObject& instantiate(const Template& build, std::string name, bool active = true);
    std::size_t rootCount() const { return roots_.size(); }
    GameObject& root(std::size_t index) const { return *roots_[index]; }
    // A root or descendant by name, active or not; null if none.
    GameObject* findObject(std::string_view name) const;

private:
    friend class GameObject;
    friend class detail::World;
    friend void detail::buildScene(Scene&, const std::function<void(Scene&)>&);
    Scene(std::string name, int buildIndex);
    GameObject& adopt(std::unique_ptr<GameObject> o);
    std::unique_ptr<GameObject> release(GameObject& o);

    std::string name_;
    int buildIndex_ = -1;
    bool loaded_ = false;
    bool constructing_ = false;
    std::vector<std::unique_ptr<GameObject>> roots_;
};

}  // namespace sc
