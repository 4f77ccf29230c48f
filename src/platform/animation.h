#pragma once
// Animation state machines: named states made of short tweens of the
// object's position, scale, rotation, alpha and sprite frames. A state is
// played by name; behaviours hear when a state is entered; a call can be set
// for a state's end. A state that does not loop either holds its last values
// or goes on to its next state.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/event.h"
#include "platform/math.h"
#include "platform/object.h"

namespace sc {

class Animator;

struct Keyframe {
    float time = 0.0f;  // seconds from the state's start
    float value = 0.0f;
};

struct AnimationTrack {
    enum class Property { PositionX, PositionY, ScaleX, ScaleY, Scale, Rotation, Alpha, Frame };
    Property property = Property::Alpha;
    // Values are offsets from the rest pose for position, factors of the rest
    // scale for scale, degrees for rotation, 0..1 for alpha, and an index into
    // frames for Frame.
    std::vector<Keyframe> keys;
    std::vector<std::string> frames;  // sprite labels of the object's library category
    std::string frameCategory;
    bool smooth = true;  // ease in and out between keys
};

struct AnimationState {
    std::string name;
    float length = 0.0f;  // seconds
    bool loop = false;
    std::string next;  // played after the end when set
    std::vector<AnimationTrack> tracks;
};

// Told when its state is entered; attached to a state of an Animator.
class StateBehaviour {
public:
    virtual ~StateBehaviour() = default;
    virtual void onStateEnter(Animator& animator, const AnimationState& state) = 0;
};

struct AnimationController {
    std::string entry;  // the state played at start; none when empty
    std::map<std::string, AnimationState> states;

    AnimationController& add(AnimationState s) {
        states[s.name] = std::move(s);
        return *this;
    }
};

class Animator : public Component {
public:
    // Game time by default; UI that shows while the game is frozen runs on
    // real time.
    bool unscaledTime = false;

    void setController(std::shared_ptr<const AnimationController> controller);
    const AnimationController* controller() const { return controller_.get(); }

    // Enters the state from its start. An unknown name is logged and ignored.
    void play(const std::string& state);
    const std::string& currentState() const { return current_; }
    // Every state entered, in order, for tests and tools.
    const std::vector<std::string>& history() const { return history_; }
    float stateTime() const { return time_; }
    bool hasState(const std::string& state) const;
    // Length in seconds of a state, 0 when unknown.
    float stateLength(const std::string& state) const;

    void addBehaviour(const std::string& state, std::shared_ptr<StateBehaviour> b);
    // Raised with the state's name when a non-looping state reaches its end.
    Event<const std::string&> onStateEnd;

    // Rest pose the tracks are applied to; taken at the first play.
    void resetPose();

protected:
    void start() override;
    void update() override;

private:
    void apply();
    std::shared_ptr<const AnimationController> controller_;
    // What the tracks act on, found at the first play.
    bool targetsFound_ = false;
    class SpriteRenderer* sprite_ = nullptr;
    class Image* image_ = nullptr;
    class Text* text_ = nullptr;
    class CanvasGroup* group_ = nullptr;  // when set, alpha acts on it alone
    class SpriteLibraryComponent* library_ = nullptr;
    std::multimap<std::string, std::shared_ptr<StateBehaviour>> behaviours_;
    std::string current_;
    const AnimationState* state_ = nullptr;  // of current_, in the controller
    std::vector<std::string> history_;
    float time_ = 0.0f;
    bool ended_ = false;
    bool hasPose_ = false;
    Vec2 restPosition_;
    Vec2 restScale_{1, 1};
    float restRotation_ = 0.0f;
};

}  // namespace sc
