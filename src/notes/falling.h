#pragma once
// A thrown object: a note made visible. It falls under gravity, drifts
// sideways to its offset, and on contact reports a catch or, 128 ms after it
// touched the floor, a miss. A long note drops a trail of pieces behind it.

#include <functional>
#include <optional>
#include <vector>

#include "platform/engine.h"

namespace sc {

class FallingTrail;

class Falling : public Component {
public:
    enum class Type : int { trail = 1, small = 2, big = 3, trailed = 4 };
    static const char* typeName(Type t);

    static constexpr float TRAIL_INTERVAL = 0.25f;
    // An hour of trail at most, whatever the note's length and the speed.
    static constexpr int MAX_TRAIL_PIECES = 4 * 3600;
    static constexpr float SPEED_LERP = 0.06f;

    // Look variant 1..3, drawn on first read when unset.
    int variant();
    std::optional<int> variantIfSet() const { return _variant; }
    void setVariant(std::optional<int> v) { _variant = v; }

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

    // For the arrival figures: the note's moment in the song's audio (seconds
    // into the clip), and the game time at which this object's lowest point
    // crossed the catch line, solved within the step of the contact.
    std::optional<double> dueAt;
    std::optional<double> crossedAt;
    // From the object's centre down to its lowest point, in world units.
    float bottomOffset = 0.0f;

protected:
    void awake() override;
    void start() override;
    void fixedUpdate() override;
    void onTriggerEnter(GameObject& other) override;
    void onDestroy() override;

private:
    Routine missAfterGrace();
    void recordArrival();
    std::optional<int> _variant;
    bool touchedFloor_ = false;
    bool arrivalRecorded_ = false;
    // A long note too short for any trail piece runs its own destroy
    // callback, since no trail carries it.
    bool wasShortTrailed_ = false;
};

}  // namespace sc
