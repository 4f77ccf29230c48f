#pragma once
// A thrown object: a note made visible. It falls under gravity, drifts
// sideways to its offset, and reports a catch or, 128 ms after it touched
// the floor, a miss. A long note drops a trail of pieces behind it.
//
// Catches are decided on the object's path, not on an overlap at the end of
// a physics step: a fast object moves further in one step than the basket
// is thick. After every step the object asks whether its circle touched the
// basket's box at any moment of that step, on its parabola and the basket's
// motion (notes/contact.h): touching the rim is a catch, as it looks. It is
// asked again every step until the object is gone, so the catcher that
// reaches an object within its 128 ms of grace on the floor still catches
// it; only when the grace ends first is it missed. Apart from the catch,
// the object solves when its lowest point crossed the catch line, which the
// arrival figures and the miss's place are taken from; a crossing exactly
// at the end of one step belongs to it, and to no other.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/engine.h"
#include "play/kinds.h"
#include "play/play.h"

namespace sc {

class FallingTrail;

class Falling : public Component {
public:
    using Type = FallingType;
    static const char* typeName(Type t) { return fallingTypeName(t); }

    static constexpr float TRAIL_INTERVAL = 0.25f;
    // An hour of trail at most, whatever the note's length and the speed.
    static constexpr int MAX_TRAIL_PIECES = 4 * 3600;
    static constexpr float SPEED_LERP = 0.06f;

    // Look variant 1..3, drawn on first read when unset.
    int variant();
    std::optional<int> variantIfSet() const { return _variant; }
    void setVariant(std::optional<int> v) { _variant = v; }

    // The play it falls in: its skins, its catch line, its events.
    Ref<Play> play;
    Ref<Rigidbody2D> body;
    Ref<SpriteRenderer> spriteRenderer;
    Type type = Type::small;
    float duration = 0.0f;  // play seconds of a long note
    Template fallingTrail;
    std::function<void()> onFallingDestroy;
    float xOffset = 0.0f;
    int throwerIndex = 0;
    float lifeTime = 0.0f;
    Vec2 initLocalPosition;
    Vec2 offsetLocalPosition;
    std::vector<Color> colorPallettes{Color{}};

    float gravityScale() const { return body ? body->gravityScale() : 0.0f; }
    void setGravityScale(float g) {
        if (body) body->setGravityScale(g);
    }

    // Makes the trail objects of a long note; returns how many.
    int generateTrailNote(float duration, Vec2 initialPosition, std::function<void()> cb);

    // The note's moment in the song's audio (seconds into the clip), for
    // the arrival figures; set by the shelf for note objects.
    std::optional<double> dueAt;
    // The game time at which this object's lowest point crossed the catch
    // line, and the world point where it did; set at the crossing.
    std::optional<double> crossedAt;
    std::optional<Vec2> landedAt;
    // From the object's centre down to its lowest point, in world units.
    float bottomOffset = 0.0f;

    // Where it will cross the catch line, on the same fall and drift the
    // game moves it by: the game time and the world x. None once it has
    // crossed, or when it is not falling.
    struct Crossing {
        double time;
        float x;
    };
    std::optional<Crossing> predictCrossing() const;

protected:
    void awake() override;
    void start() override;
    void fixedUpdate() override;
    void onTriggerEnter(GameObject& other) override;
    void onDestroy() override;

private:
    Routine missAfterGrace();
    // After every physics step: the crossing of the catch line, if any, and
    // a touch of the basket.
    void judgeStep();
    // The collider's radius in world units (bottomOffset without one).
    float radius() const;
    std::optional<int> _variant;
    bool touchedFloor_ = false;
    bool caught_ = false;
    std::uint64_t stepHandler_ = 0;
    // A long note hands its destroy callback to its last trail object; until
    // it has (it may go before its start step ever ran, or be too short for
    // a single piece), it runs the callback itself.
    bool trailCarriesCallback_ = false;
};

}  // namespace sc
