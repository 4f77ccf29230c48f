/*
 * Runs a Box2D world in fixed steps and keeps it and the game's objects in agreement. A step
 * pushes moved objects and gathered forces into the bodies, lets Box2D solve, then writes the new
 * poses back to the objects and into a short history. The drawing functions extend that history to
 * the moment shown. Contacts with a sensor are queued while Box2D is busy and delivered later by a
 * separate call. A Rigidbody2D owns one body; a collider hangs its fixture on that body, or on a
 * static body of its own when there is none.
 */
#include <algorithm>

#include "engine/physics_world.h"
#include "engine/world.h"

// Box2D times every part of its step for b2World::GetProfile, with a clock
// read (gettimeofday) per island and phase: a tenth of a headless play's
// time, for figures nothing reads. Box2D is a shared library that calls its
// b2Timer through the symbol table, so the game's own definitions here take
// the place of its timer, and the step runs with no clock read. The profile
// reads zero.
b2Timer::b2Timer() = default;
void b2Timer::Reset() {}
float b2Timer::GetMilliseconds() const { return 0.0f; }

namespace sc {

using detail::BodyState;
using detail::PhysicsWorld;
using detail::World;

namespace {
// Needs a current world, so the destructors here ask World::currentOrNull before calling it.
PhysicsWorld& physicsWorld() { return *World::current().physics; }
b2Vec2 toB2(Vec2 v) { return {v.x, v.y}; }
Vec2 fromB2(b2Vec2 v) { return {v.x, v.y}; }
b2BodyType toB2(BodyType t) {
    switch (t) {
        case BodyType::Dynamic: return b2_dynamicBody;
        case BodyType::Kinematic: return b2_kinematicBody;
        case BodyType::Static: return b2_staticBody;
    }
    // A value that matches no case becomes a dynamic body.
    return b2_dynamicBody;
}
}  // namespace

namespace detail {

// As the listener, this object gets BeginContact from inside world_.Step.
PhysicsWorld::PhysicsWorld() : world_(b2Vec2(0.0f, -9.81f)) { world_.SetContactListener(this); }

// Members are destroyed in reverse order, so world_ outlives the lists. Detaching first leaves it
// no pointer to a listener that is half gone.
PhysicsWorld::~PhysicsWorld() { world_.SetContactListener(nullptr); }

namespace {

// A cap counted in steps: with a fixed step of 0.02 s, an object is drawn at most 0.06 s past its
// last step.
constexpr double MAX_STEPS_AHEAD = 3.0;

// The body an object moves with (its own or an ancestor's), while its path
// since the last step is known; and the game seconds since that step.
const Rigidbody2D* carriedBy(const GameObject& o, double& since) {
    const World* w = World::currentOrNull();
    if (!w) {
        return nullptr;
    }
    // Time passed since the last step plus the lead to the moment of display. At zero or below
    // there is nothing to extend, and the callers use the object's own pose.
    since = w->time - w->fixedTime + w->drawAhead;
    if (since <= 0.0) {
        return nullptr;
    }
    // Far past the step (a fast game drawn well ahead) it is drawn as far on
    // as its path is trusted, never back at the step.
    since = std::min(since, w->fixedDeltaTime * MAX_STEPS_AHEAD);
    // The nearest object with a body decides, even when the answer is null: a child with a static
    // body of its own is not carried by a moving parent.
    for (const GameObject* g = &o; g; g = g->parent()) {
        const Rigidbody2D* rb = g->body();
        if (!rb) {
            continue;
        }
        const BodyState* s = rb->state();
        // One difference needs two poses, hence the minimum of two steps.
        if (s->steps < 2 || rb->bodyType() != BodyType::Dynamic || !rb->isActiveAndEnabled() ||
            PhysicsWorld::movedByGame(*g)) {
            return nullptr;  // placed by the game since its step, or too new
        }
        return rb;
    }
    return nullptr;
}

}  // namespace

Vec2 drawnPosition(const GameObject& o) {
    double since = 0.0;
    const Rigidbody2D* rb = carriedBy(o, since);
    if (!rb) {
        return o.position();
    }
    const BodyState& s = *rb->state();
    const double dt = World::current().fixedDeltaTime;
    // The time as a fraction of a step: 0.01 s past a step of 0.02 s gives 0.5.
    const double u = since / dt;
    // Newton's form through the last steps: p0 + (p0 - p1) u + a u (u + 1) / 2,
    // a the second difference (none with two steps).
    Vec2 d = (s.at[0] - s.at[1]) * static_cast<float>(u);
    // Heights of 0, -1 and -3, newest last, give a first difference of -2 and a of -1. At u = 1
    // the shift is -2 - 1 = -3, so the object is drawn at -6, where the same fall would put it
    // next; at u = 0.5 it is -1 - 0.375 = -1.375.
    if (s.steps >= 3) {
        const Vec2 a = s.at[0] - s.at[1] * 2.0f + s.at[2];
        d = d + a * static_cast<float>(0.5 * u * (u + 1.0));
    }
    // The shift is added to the object's own position, not to the body's, so a child keeps its
    // offset from the body that carries it.
    return o.position() + d;
}

float drawnRotation(const GameObject& o) {
    double since = 0.0;
    const Rigidbody2D* rb = carriedBy(o, since);
    if (!rb) {
        return o.rotation();
    }
    const BodyState& s = *rb->state();
    const double u = since / World::current().fixedDeltaTime;
    // Linear, as only two angles are kept. Box2D's angle is not folded into one turn, so passing
    // 360 degrees makes no jump here.
    return o.rotation() + (s.angle[0] - s.angle[1]) * static_cast<float>(u);
}

// The lists hold plain pointers that both sync passes follow, so a component must leave its list
// before its body is destroyed.
void PhysicsWorld::removeBody(Rigidbody2D& rb) { std::erase(bodies_, &rb); }

void PhysicsWorld::removeStatic(Collider2D& c) { std::erase(statics_, &c); }

void PhysicsWorld::syncToBodies() {
    for (Rigidbody2D* rb : bodies_) {
        GameObject& o = rb->gameObject();
        b2Body* b = rb->state()->body;
        // A disabled body is skipped with its dirty flag and pending force untouched; the first
        // step after it is enabled takes both up.
        if (!b->IsEnabled()) {
            continue;
        }
        if (o.physicsDirty_) {
            // Placed by the game: a new path, unless it is where the last
            // step left it but for a small move along (a drift the game
            // steers itself).
            const Vec2 was = fromB2(b->GetPosition());
            const Vec2 now = o.position();
            // The distance is the sum over both axes: a move by (0.3, 0.1) keeps the history, one
            // by (0.4, 0.2) drops it, and drawing then waits for two new steps before it carries
            // the object on.
            if (std::abs(now.x - was.x) + std::abs(now.y - was.y) > 0.5f) {
                rb->state()->steps = 0;
            }
            b->SetTransform(toB2(o.position()), o.rotation() * DEG_TO_RAD);
            b->SetAwake(true);
            // syncFromBodies passes over static bodies, so without this they would be placed again
            // before each step.
            o.physicsDirty_ = false;
        }
        // Box2D clears its forces after a step, so the constant force has to be applied anew each
        // time.
        const Vec2 f = rb->constantForce() + rb->state()->pendingForce;
        if (f.x != 0.0f || f.y != 0.0f) {
            b->ApplyForceToCenter(toB2(f), true);
        }
        // A force from addForce lasts for one step.
        rb->state()->pendingForce = {};
    }
    for (Collider2D* c : statics_) {
        GameObject& o = c->gameObject();
        if (o.physicsDirty_) {
            auto* b = static_cast<b2Body*>(c->ownBody_);
            b->SetTransform(toB2(o.position()), o.rotation() * DEG_TO_RAD);
            o.physicsDirty_ = false;
        }
    }
}

void PhysicsWorld::syncFromBodies() {
    for (Rigidbody2D* rb : bodies_) {
        b2Body* b = rb->state()->body;
        // The solver does not move a static body, so its object already has the right pose.
        if (!b->IsEnabled() || b->GetType() == b2_staticBody) {
            continue;
        }
        GameObject& o = rb->gameObject();
        BodyState& s = *rb->state();
        const Vec2 p = fromB2(b->GetPosition());
        const float angle = b->GetAngle() * RAD_TO_DEG;
        // Shifted from the oldest end, so no pose is overwritten before it is copied.
        s.at[2] = s.at[1];
        s.at[1] = s.at[0];
        s.at[0] = p;
        s.angle[1] = s.angle[0];
        s.angle[0] = angle;
        // Stops at 3, the number of positions kept.
        s.steps = std::min(s.steps + 1, 3);
        o.setPosition(p);
        o.setRotation(angle);
        // The two setters mark the object as moved. Left set, the flag would make carriedBy treat
        // the body's own motion as a placement by the game and stop drawing it between steps.
        o.physicsDirty_ = false;
    }
}

void PhysicsWorld::step(double seconds) {
    syncToBodies();
    // 8 velocity and 3 position iterations. Forces and placements must be in before this call, and
    // poses are read only after it.
    world_.Step(static_cast<float>(seconds), 8, 3);
    syncFromBodies();
}

void PhysicsWorld::BeginContact(b2Contact* contact) {
    b2Fixture* a = contact->GetFixtureA();
    b2Fixture* b = contact->GetFixtureB();
    // Two solid fixtures are left to the solver; a pair is kept when at least one side is a
    // sensor.
    if (!a->IsSensor() && !b->IsSensor()) {
        return;
    }
    // rebuild stored the collider's address in the fixture.
    auto* ca = reinterpret_cast<Collider2D*>(a->GetUserData().pointer);
    auto* cb = reinterpret_cast<Collider2D*>(b->GetUserData().pointer);
    if (ca && cb) {
        touches_.emplace_back(Ref<Collider2D>(ca), Ref<Collider2D>(cb));
    }
}

void PhysicsWorld::dispatchTouches() {
    // Taken out of the member first, so nothing a callback does can change the list being walked.
    auto touches = std::move(touches_);
    touches_.clear();
    auto deliver = [](GameObject& to, GameObject& other) {
        // A copy, because a callback may add or remove components and upset a walk over the
        // object's own list. Each entry is tested again just before its call.
        std::vector<Ref<Component>> comps;
        for (const auto& c : to.components()) {
            comps.emplace_back(c.get());
        }
        for (auto& c : comps) {
            if (c && c->isActiveAndEnabled()) {
                ComponentAccess::triggerEnter(*c, other);
            }
        }
    };
    for (auto& [a, b] : touches) {
        // An object destroyed earlier in this step has left play: it neither
        // touches nor is touched.
        auto live = [](const Ref<Collider2D>& c) {
            return c && !c->gameObject().isDestroying() && c->isActiveAndEnabled();
        };
        if (!live(a) || !live(b)) {
            continue;
        }
        GameObject& oa = a->gameObject();
        GameObject& ob = b->gameObject();
        deliver(oa, ob);
        // The first delivery may have destroyed or disabled either side, so both are tested again
        // before the second hears of it.
        if (live(a) && live(b)) {
            deliver(ob, oa);
        }
    }
}

}  // namespace detail

// --- Rigidbody2D ----------------------------------------------------------------------

Rigidbody2D::Rigidbody2D() : state_(std::make_unique<BodyState>()) {}

// After onDestroy the body is null and nothing is left to do.
Rigidbody2D::~Rigidbody2D() {
    if (state_->body && World::currentOrNull()) {
        physicsWorld().removeBody(*this);
        physicsWorld().world().DestroyBody(state_->body);
    }
}

void Rigidbody2D::awake() {
    b2BodyDef def;
    def.type = toB2(type_);
    def.position = toB2(gameObject().position());
    def.angle = gameObject().rotation() * DEG_TO_RAD;
    def.gravityScale = gravityScale_;
    def.fixedRotation = freezeRotation_;
    def.linearDamping = linearDrag_;
    def.allowSleep = false;  // a resting body must still notice triggers
    // onEnable switches it on once it has been placed.
    def.enabled = false;
    state_->body = physicsWorld().world().CreateBody(&def);
    if (type_ == BodyType::Dynamic) {
        // A body without colliders still has a mass, so it falls.
        b2MassData md{mass_ > 0.0f ? mass_ : 1.0f, b2Vec2(0.0f, 0.0f), 0.0f};
        // A mass_ of zero or less counts as 1 kg here. Adding a fixture with density makes Box2D
        // work the mass out again.
        state_->body->SetMassData(&md);
    }
    physicsWorld().addBody(*this);
    gameObject().body_ = this;
}

// Relies on awake having made the body. The pose is copied again because syncToBodies skips
// disabled bodies, so moves made meanwhile have not reached it.
void Rigidbody2D::onEnable() {
    b2Body* b = state_->body;
    b->SetTransform(toB2(gameObject().position()), gameObject().rotation() * DEG_TO_RAD);
    b->SetEnabled(true);
    // Colliders that came first hang on their own static bodies: move them here.
    for (auto* c : gameObject().getComponents<Collider2D>()) {
        if (c->isActiveAndEnabled()) {
            c->rebuild();
        }
    }
}

// The body keeps its fixtures while disabled, so enabling it needs no new body.
void Rigidbody2D::onDisable() {
    if (state_->body) {
        state_->body->SetEnabled(false);
    }
}

void Rigidbody2D::onDestroy() {
    if (state_->body) {
        // Destroying the body frees its fixtures; a pointer left here would make a later
        // Collider2D::onDisable destroy one twice.
        for (auto* c : gameObject().getComponents<Collider2D>()) {
            c->fixture_ = nullptr;  // they go with the body
        }
        physicsWorld().removeBody(*this);
        physicsWorld().world().DestroyBody(state_->body);
        state_->body = nullptr;
    }
    // Another Rigidbody2D may have taken the slot since, and its entry must stay.
    if (gameObject().body_ == this) {
        gameObject().body_ = nullptr;
    }
}

void Rigidbody2D::setBodyType(BodyType type) {
    type_ = type;
    if (state_->body) {
        state_->body->SetType(toB2(type));
    }
}

// Stored for awake, which reads it when building the body, and passed on at once if the body
// exists. Drag and rotation freezing work the same way.
void Rigidbody2D::setGravityScale(float scale) {
    gravityScale_ = scale;
    if (state_->body) {
        state_->body->SetGravityScale(scale);
    }
}

Vec2 Rigidbody2D::velocity() const {
    return state_->body ? fromB2(state_->body->GetLinearVelocity()) : Vec2{};
}

// Without a body the value is dropped, as no member holds it.
void Rigidbody2D::setVelocity(Vec2 v) {
    if (state_->body) {
        state_->body->SetLinearVelocity(toB2(v));
    }
}

float Rigidbody2D::angularVelocity() const {
    return state_->body ? state_->body->GetAngularVelocity() * RAD_TO_DEG : 0.0f;
}

// Degrees outside, radians in Box2D: 180 becomes about 3.14.
void Rigidbody2D::setAngularVelocity(float degreesPerSecond) {
    if (state_->body) {
        state_->body->SetAngularVelocity(degreesPerSecond * DEG_TO_RAD);
    }
}

// A negative mass_ means none was set, and the body's own mass is the answer.
float Rigidbody2D::mass() const {
    if (mass_ >= 0.0f) {
        return mass_;
    }
    return state_->body ? state_->body->GetMass() : 0.0f;
}

void Rigidbody2D::setMass(float kg) {
    mass_ = kg;
    if (!state_->body || type_ != BodyType::Dynamic) {
        return;
    }
    b2MassData md;
    state_->body->GetMassData(&md);
    const float old = md.mass > 0.0f ? md.mass : 1.0f;
    // Inertia grows in step with mass, so the body turns as one of the same shape: going from 2 kg
    // to 6 kg turns an inertia of 0.5 into 1.5. The fallback of 1 above avoids a division by zero.
    md.I = md.I * (kg / old);
    md.mass = kg;
    state_->body->SetMassData(&md);
}

float Rigidbody2D::rotation() const { return gameObject().rotation(); }

// Goes to the object; the body follows at the start of the next step.
void Rigidbody2D::setRotation(float degrees) { gameObject().setRotation(degrees); }

Vec2 Rigidbody2D::position() const { return gameObject().position(); }

void Rigidbody2D::setPosition(Vec2 p) { gameObject().setPosition(p); }

void Rigidbody2D::setFreezeRotation(bool freeze) {
    freezeRotation_ = freeze;
    if (state_->body) {
        state_->body->SetFixedRotation(freeze);
    }
}

void Rigidbody2D::setLinearDrag(float drag) {
    linearDrag_ = drag;
    if (state_->body) {
        state_->body->SetLinearDamping(drag);
    }
}

// Calls between two steps add up, and the sum is applied at the next one.
void Rigidbody2D::addForce(Vec2 force) { state_->pendingForce += force; }

// --- colliders -----------------------------------------------------------------------

Collider2D::~Collider2D() {
    if (World::currentOrNull() && ownBody_) {
        physicsWorld().removeStatic(*this);
        physicsWorld().world().DestroyBody(static_cast<b2Body*>(ownBody_));
    }
}

void Collider2D::onEnable() { rebuild(); }

// Also the clean-up that rebuild runs first. The fixture goes before the static body, since
// destroying the body would free it.
void Collider2D::onDisable() {
    auto* f = static_cast<b2Fixture*>(fixture_);
    if (f) {
        f->GetBody()->DestroyFixture(f);
        fixture_ = nullptr;
    }
    if (ownBody_) {
        physicsWorld().removeStatic(*this);
        physicsWorld().world().DestroyBody(static_cast<b2Body*>(ownBody_));
        ownBody_ = nullptr;
    }
    // Removing a fixture makes Box2D work out the mass from those left, so a mass set by hand is
    // put back.
    if (auto* rb = gameObject().getComponent<Rigidbody2D>(); rb && rb->mass_ >= 0.0f) {
        rb->setMass(rb->mass_);
    }
}

void Collider2D::onDestroy() {}

// Replaces the fixture from the current fields. While disabled it does nothing, and the next
// onEnable picks the changes up.
void Collider2D::rebuild() {
    if (!isActiveAndEnabled()) {
        return;
    }
    onDisable();
    auto* rb = gameObject().getComponent<Rigidbody2D>();
    b2Body* body = nullptr;
    // A Rigidbody2D that has no body yet is treated as absent; its onEnable calls rebuild again
    // and moves the fixture over.
    if (rb && rb->state()->body) {
        body = rb->state()->body;
    } else {
        b2BodyDef def;
        def.type = b2_staticBody;
        def.position = toB2(gameObject().position());
        def.angle = gameObject().rotation() * DEG_TO_RAD;
        body = physicsWorld().world().CreateBody(&def);
        ownBody_ = body;
        physicsWorld().addStatic(*this);
    }
    const Vec2 scale = gameObject().lossyScale();
    // Scale is built into the shape, so a later change shows after the next rebuild. The sign is
    // dropped to keep sizes positive: a 2 by 1 box at scale (-1.5, 2) gets half extents 1.5 and 1.
    const Vec2 s{std::abs(scale.x), std::abs(scale.y)};
    b2PolygonShape box;
    b2CircleShape circle;
    b2FixtureDef def;
    if (auto* bc = dynamic_cast<BoxCollider2D*>(this)) {
        box.SetAsBox(bc->size_.x * s.x * 0.5f, bc->size_.y * s.y * 0.5f, toB2(offset_.scaled(s)), 0.0f);
        def.shape = &box;
    } else if (auto* cc = dynamic_cast<CircleCollider2D*>(this)) {
        // A circle cannot stretch, so the larger axis wins: radius 0.5 at scale (1, 3) becomes
        // 1.5.
        circle.m_radius = cc->radius_ * std::max(s.x, s.y);
        circle.m_p = toB2(offset_.scaled(s));
        def.shape = &circle;
    } else {
        return;
    }
    def.isSensor = isTrigger_;
    def.density = density_;
    def.friction = friction_;
    def.filter.categoryBits = layer_;
    def.filter.maskBits = mask_;
    def.userData.pointer = reinterpret_cast<uintptr_t>(this);
    // Box2D copies the shape, so the local box and circle may go out of scope.
    fixture_ = body->CreateFixture(&def);
    if (rb && rb->mass_ >= 0.0f) {
        rb->setMass(rb->mass_);
    }
}

// A new fixture starts with no contacts, so an overlap that continues can be reported as a fresh
// touch at the next step.
void Collider2D::setTrigger(bool trigger) {
    isTrigger_ = trigger;
    rebuild();
}

void Collider2D::setOffset(Vec2 offset) {
    offset_ = offset;
    rebuild();
}

void Collider2D::setDensity(float density) {
    density_ = density;
    rebuild();
}

void Collider2D::setFriction(float friction) {
    friction_ = friction;
    rebuild();
}

// Box2D lets two fixtures meet when each one's mask contains the other's layer, and this holds for
// sensors too.
void Collider2D::setCollisionFilter(std::uint16_t layer, std::uint16_t mask) {
    layer_ = layer;
    mask_ = mask;
    rebuild();
}

void BoxCollider2D::setSize(Vec2 size) {
    size_ = size;
    rebuild();
}

void CircleCollider2D::setRadius(float r) {
    radius_ = r;
    rebuild();
}

Vec2 Physics::gravity() { return fromB2(physicsWorld().world().GetGravity()); }

void Physics::setGravity(Vec2 g) { physicsWorld().world().SetGravity(toB2(g)); }

Event<>& Physics::stepped() { return physicsWorld().stepped; }

}  // namespace sc
