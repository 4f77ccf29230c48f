#include "notes/floor.h"

#include "notes/shelf.h"

namespace sc {

void Floor::awake() {
    if (auto* box = gameObject().getComponent<BoxCollider2D>()) {
        const float h = box->size().y * std::abs(gameObject().lossyScale().y);
        catchLineY = gameObject().position().y + box->offset().y + h * 0.5f;
    }
}

void Floor::onTriggerEnter(GameObject& other) {
    if (other.compareTag("fallingCalc")) {
        if (auto* probe = other.getComponent<FallingMeasure>()) {
            probe->landed();
        }
        other.destroy();
    }
}

}  // namespace sc
