#pragma once
// Box2D behind the Rigidbody2D and collider components.
//
// Design note: bodies follow their objects both ways. The game moves objects;
// a moved object marks itself dirty, and before each step every dirty body is
// placed where its object is. After the step every moving body's object takes
// the body's pose, without marking it dirty. Trigger touches are collected in
// BeginContact while the world is locked and delivered after the step, when
// callbacks may create and destroy bodies freely.

#include <box2d/box2d.h>

#include <memory>
#include <vector>

#include "platform/physics.h"

namespace sc::detail {

struct BodyState {
    b2Body* body = nullptr;
    Vec2 pendingForce;
    // The poses of the last three physics steps, newest first, for drawing
    // between steps; `steps` of them are on one unbroken path.
    Vec2 at[3];
    float angle[2] = {0.0f, 0.0f};
    int steps = 0;
};

class PhysicsWorld : public b2ContactListener {
public:
    PhysicsWorld();
    ~PhysicsWorld() override;

    b2World& world() { return world_; }
    // Moved by the game since the last physics step.
    static bool movedByGame(const GameObject& o) { return o.physicsDirty_; }
    void step(double seconds);
    void dispatchTouches();

    void addBody(Rigidbody2D& rb) { bodies_.push_back(&rb); }
    void removeBody(Rigidbody2D& rb);
    void addStatic(Collider2D& c) { statics_.push_back(&c); }
    void removeStatic(Collider2D& c);

    void BeginContact(b2Contact* contact) override;

    // Raised after every step, once the objects have taken their bodies'
    // places and before the step's trigger touches are delivered.
    Event<> stepped;

private:
    void syncToBodies();
    void syncFromBodies();

    b2World world_;
    std::vector<Rigidbody2D*> bodies_;
    std::vector<Collider2D*> statics_;
    std::vector<std::pair<Ref<Collider2D>, Ref<Collider2D>>> touches_;
};

// Where the renderer draws an object at the frame's own time. Physics steps
// trail the frame by up to a step; a moving body (and what hangs on it) is
// drawn carried on from its last step along the path of its last three
// (a parabola under steady forces: exact for a falling object), so at a
// frame between two steps it lies between their positions. In the window it
// is drawn at the moment the picture is shown, a little after the frame's
// time (World::drawAhead).
Vec2 drawnPosition(const GameObject& o);
float drawnRotation(const GameObject& o);

}  // namespace sc::detail
