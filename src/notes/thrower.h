#pragma once
// A cat on a shelf: wears a skin and throws the objects its shelf prepares.

#include <string>

#include "platform/engine.h"
#include "play/play.h"

namespace sc {

class Falling;

class Thrower : public Component {
public:
    static constexpr const char* ANIM_THROW = "thrower_throw";

    // The play it throws in: its catch line.
    Ref<Play> play;
    Ref<Animator> animator;
    int index = 0;
    const std::string& skin() const { return _skin; }
    // Loads the sprite set at "skin/thrower/" + name, unless it is the
    // current one.
    void setSkin(const std::string& name);

    // Throws the object from this thrower's place. `age` is how long ago the
    // throw was due, in seconds (negative: not yet), so the object starts as
    // if thrown on time.
    void executeThrow(Falling& falling, double age = 0.0);

protected:
    void start() override;

private:
    std::string _skin = "t_default_1";
};

}  // namespace sc
