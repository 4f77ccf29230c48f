#pragma once
// The trigger area at the bottom of the play field. Its top is the catch
// line: the height at which the catcher takes objects and below which they
// are lost. It removes the shelves' fall probes; note objects act on their
// floor contact themselves.

#include "platform/engine.h"

namespace sc {

class Floor : public Component {
public:
    // World y of the catch line, from the floor's collider.
    static inline float catchLineY = -5.6f;

protected:
    void awake() override;
    void onTriggerEnter(GameObject& other) override;
};

}  // namespace sc
