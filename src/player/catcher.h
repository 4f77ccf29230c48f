#pragma once
// The player's catcher: follows the finger along x as a physics body pulled
// by a spring-like force with friction and a speed limit, and leans into its
// motion.

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "platform/engine.h"

namespace sc {

class Catcher : public Component {
public:
    static constexpr const char* ANIM_CATCH = "catcher_catch";
    static constexpr const char* ANIM_MISS = "catcher_miss";
    // Touches this close to the bottom do not steer: 150 pixels of a
    // 1920-pixel-high screen, the band kept clear for the system's gesture
    // bar, and the same share of any other window's height (a fixed count of
    // pixels would cover the catcher itself in a small window).
    static constexpr int HEIGHT_UNTOUCHABLE = 150;
    static constexpr int UNTOUCHABLE_REFERENCE_HEIGHT = 1920;
    // The band's height in pixels on a screen `screenHeight` pixels high.
    static float untouchableHeight(int screenHeight) {
        return static_cast<float>(screenHeight * HEIGHT_UNTOUCHABLE) / UNTOUCHABLE_REFERENCE_HEIGHT;
    }
    static constexpr float MOVING_RANGE = 4.2f;
    // A held arrow key (or A, D) moves the destination this fast, world
    // units per second: across the whole range in about 0.7 s.
    static constexpr float KEY_STEER_SPEED = 12.0f;
    // A controller's stick steers once it is this far from its centre (a
    // share of full tilt), so a worn stick at rest does not drift the catcher.
    static constexpr float STICK_DEAD_ZONE = 0.2f;
    // Where a stick at stickX (-1 to 1) sends the catcher: the dead zone's
    // edge is the centre of the range, full tilt its end. None inside the
    // dead zone, where the stick does not steer.
    static std::optional<float> stickDestination(float stickX);
    static constexpr float MOVEMENT_THRESHOLD = 0.25f;
    static constexpr float ACCELERATION_FACTOR = 100.0f;
    static constexpr float FRICTION_FACTOR = 3.5f;
    static constexpr float SPEED_MAXIMUM = 100.0f;
    static constexpr int SPEED_TO_TILT = 15;
    static constexpr int TILT_ANGLE = 10;
    // One praise at a time, and none sooner than this after the last (seconds
    // of real time), so quick catches do not pile texts on each other.
    static constexpr double PRAISE_SPACING = 0.5;

    std::array<std::string, 5> _effectItems{"awesome", "great_effect", "hooray", "nice", "perfect"};
    Ref<Animator> animator;
    Template catchEffect;
    Ref<GameObject> UI;

    const std::string& skin() const { return _skin; }
    void setSkin(const std::string& name);
    float destination() const { return _destination; }
    void setDestination(float x) { _destination = x; }
    std::function<float(float)> getWorldPointX;

    // Seconds of game time the catcher needs to bring itself within `within`
    // world units of a point `distance` units away (either side), setting
    // out at `velocity` (world units per second, positive towards the
    // point): its own pull, friction and speed limit, stepped as its physics
    // step moves it. Infinity when it cannot within `limit` seconds.
    double timeToReach(float distance, float velocity, float within, double limit = 3.0) const;

    // Where the catcher stands and how fast it goes after `seconds` of game
    // time (whole physics steps, rounded up) heading for `destination`, from
    // `x` at `velocity`: the same pull, friction and speed limit, stepped the
    // same way.
    struct Motion {
        float x = 0.0f;
        float velocity = 0.0f;
    };
    Motion predict(float x, float velocity, float destination, double seconds) const;

    // Reads the player's steering into destination: the pointer pressed
    // above the bottom band wins, then a game controller's stick away from
    // its centre, then the arrow keys (or A, D) held.
    void updateDestination();
    void PlayCatchAnimation(int type);
    void PlayMissAnimation(int type);

protected:
    void start() override;
    void fixedUpdate() override;

private:
    std::string _skin = "c_default";
    Ref<Rigidbody2D> _rig;
    float _destination = 0.0f;
    Ref<GameObject> _praise;  // the praise text on screen, if any
    double _praiseAt = -1e9;  // real time it appeared
};

}  // namespace sc
