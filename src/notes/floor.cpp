/*
 * Sets the play's catch line from its box collider, and ends a shelf probe's fall on contact.
 */
#include "notes/floor.h"

#include "notes/shelf.h"

namespace sc {

void Floor::awake() {
    auto* box = gameObject().getComponent<BoxCollider2D>();
    if (box && play) {
        const float h = box->size().y * std::abs(gameObject().lossyScale().y);
        play->catchLineY = gameObject().position().y + box->offset().y + h * 0.5f;
    }
}

void Floor::onTriggerEnter(GameObject& other) {
    if (other.compareTag("fallingCalc")) {
        if (auto* probe = other.getComponent<FallingMeasure>()) {
            // Must precede destroy: the probe's onDestroy hands the shelf whatever fallTime holds
            // by then.
            probe->landed();
        }
        other.destroy();
    }
}

}  // namespace sc
