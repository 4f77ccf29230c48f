#pragma once
// The trigger area at the bottom of the play field. Its top is the catch
// line: the height at which the catcher takes objects and below which they
// are lost. It removes the shelves' fall probes; note objects act on their
// floor contact themselves.

#include "platform/engine.h"
#include "play/play.h"

namespace sc {

class Floor : public Component {
public:
    // The play whose catch line this floor's top is: set there as it wakes.
    Ref<Play> play;

protected:
    void awake() override;
    void onTriggerEnter(GameObject& other) override;
};

}  // namespace sc
