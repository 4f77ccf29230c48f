#pragma once
// 2D rigid bodies and colliders. A body follows its object: setting the
// object's position or rotation moves the body, and after each physics step
// the object takes the body's place. Bodies of inactive or destroyed objects
// leave the world. Trigger touches are gathered during a step and delivered
// after it, once per touch, to the components of both objects.

#include <cstdint>

#include "platform/event.h"
#include "platform/math.h"
#include "platform/object.h"

namespace sc {

namespace detail {
struct BodyState;
class PhysicsWorld;
}  // namespace detail

enum class BodyType { Dynamic, Kinematic, Static };

class Rigidbody2D : public Component {
public:
    Rigidbody2D();
    ~Rigidbody2D() override;

    BodyType bodyType() const { return type_; }
    void setBodyType(BodyType type);
    float gravityScale() const { return gravityScale_; }
    void setGravityScale(float scale);
    // World units per second.
    Vec2 velocity() const;
    void setVelocity(Vec2 v);
    // Degrees per second, counter-clockwise.
    float angularVelocity() const;
    void setAngularVelocity(float degreesPerSecond);
    // Kilograms; set to override what the colliders' density gives.
    float mass() const;
    void setMass(float kg);
    // World degrees; the object's rotation.
    float rotation() const;
    void setRotation(float degrees);
    Vec2 position() const;
    void setPosition(Vec2 p);
    bool freezeRotation() const { return freezeRotation_; }
    void setFreezeRotation(bool freeze);
    float linearDrag() const { return linearDrag_; }
    void setLinearDrag(float drag);
    // A force applied on every physics step, in newtons.
    Vec2 constantForce() const { return constantForce_; }
    void setConstantForce(Vec2 f) { constantForce_ = f; }
    // A force for the next physics step only.
    void addForce(Vec2 force);

    detail::BodyState* state() const { return state_.get(); }

protected:
    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

private:
    friend class detail::World;
    friend class Collider2D;
    BodyType type_ = BodyType::Dynamic;
    float gravityScale_ = 1.0f;
    float mass_ = -1.0f;  // negative: from the colliders
    bool freezeRotation_ = false;
    float linearDrag_ = 0.0f;
    Vec2 constantForce_;
    std::unique_ptr<detail::BodyState> state_;
};

class Collider2D : public Component {
public:
    ~Collider2D() override;
    bool isTrigger() const { return isTrigger_; }
    void setTrigger(bool trigger);
    Vec2 offset() const { return offset_; }
    void setOffset(Vec2 offset);
    float density() const { return density_; }
    void setDensity(float density);
    float friction() const { return friction_; }
    void setFriction(float friction);
    // Which layers this collider is on and which it meets (bit masks). Two
    // colliders touch only when each one's mask has a bit of the other's
    // layer: falling objects, for one, pass through each other.
    void setCollisionFilter(std::uint16_t layer, std::uint16_t mask);

protected:
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;
    void rebuild();

private:
    friend class detail::World;
    friend class detail::PhysicsWorld;
    friend class Rigidbody2D;
    bool isTrigger_ = false;
    Vec2 offset_;
    float density_ = 1.0f;
    float friction_ = 0.4f;
    std::uint16_t layer_ = 0x0001;
    std::uint16_t mask_ = 0xFFFF;
    void* fixture_ = nullptr;  // engine detail
    void* ownBody_ = nullptr;  // static body when the object has no Rigidbody2D
};

class BoxCollider2D : public Collider2D {
public:
    // World units, before the object's scale.
    Vec2 size() const { return size_; }
    void setSize(Vec2 size);

private:
    friend class detail::World;
    friend class Collider2D;
    Vec2 size_{1.0f, 1.0f};
};

class CircleCollider2D : public Collider2D {
public:
    float radius() const { return radius_; }
    void setRadius(float r);

private:
    friend class detail::World;
    friend class Collider2D;
    float radius_ = 0.5f;
};

namespace Physics {
Vec2 gravity();  // world units per second squared
void setGravity(Vec2 g);
// Raised after every physics step, once every object stands where its body
// moved it and before the trigger touches of the step are delivered. The
// clock (Time::time) reads the end of the step; a handler that wants to
// know what happened within the step solves it from the bodies' motion.
Event<>& stepped();
}  // namespace Physics

}  // namespace sc
