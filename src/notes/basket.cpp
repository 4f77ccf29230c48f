#include "notes/basket.h"

#include <cmath>

namespace sc::basket {

namespace {
Ref<GameObject>& catcher() {
    static Ref<GameObject> found;
    if (!found || !found->activeInHierarchy()) {
        found = GameObject::findWithTag("catcher");
    }
    return found;
}
}  // namespace

std::optional<Span> at(double time) {
    GameObject* c = catcher().get();
    if (!c) {
        return std::nullopt;
    }
    auto* box = c->getComponent<BoxCollider2D>();
    if (!box) {
        return std::nullopt;
    }
    const float scaleX = std::abs(c->lossyScale().x);
    const float scaleY = std::abs(c->lossyScale().y);
    const float half = 0.5f * box->size().x * scaleX;
    const float halfHeight = 0.5f * box->size().y * scaleY;
    float x = c->position().x + box->offset().x * scaleX;
    const float y = c->position().y + box->offset().y * scaleY;
    float velocityX = 0.0f;
    if (auto* body = c->getComponent<Rigidbody2D>()) {
        // The body moved at this velocity through the step that left it here
        // (Time::time reads the end of that step).
        velocityX = body->velocity().x;
        x += velocityX * static_cast<float>(time - Time::time());
    }
    return Span{x - half, x + half, y - halfHeight, y + halfHeight, velocityX};
}

}  // namespace sc::basket
