// Canvas mapping, widgets and the pointer events of the UI.

#include "platform/ui.h"

#include <algorithm>

#include "engine/world.h"
#include "platform/input.h"

namespace sc {

using detail::World;

float Canvas::pixelsPerUnit() const {
    return static_cast<float>(Screen::height()) / referenceSize.y;
}

void Canvas::awake() {
    RectTransform r;
    const float ppu = pixelsPerUnit();
    r.sizeDelta = {static_cast<float>(Screen::width()) / ppu, referenceSize.y};
    gameObject().setRect(r);
}

Vec2 Canvas::toScreen(Vec2 p) const {
    const Vec2 local = gameObject().inverseTransformPoint(p);
    const float ppu = pixelsPerUnit();
    return {Screen::width() * 0.5f + local.x * ppu, Screen::height() * 0.5f - local.y * ppu};
}

Vec2 Canvas::fromScreen(Vec2 px) const {
    const float ppu = pixelsPerUnit();
    const Vec2 local{(px.x - Screen::width() * 0.5f) / ppu, (Screen::height() * 0.5f - px.y) / ppu};
    return gameObject().transformPoint(local);
}

void Button::click() {
    if (interactable_ && isActiveAndEnabled()) {
        onClick.invoke();
    }
}

void Button::onPointerDown() { pressed_ = interactable_; }
void Button::onPointerUp() { pressed_ = false; }
void Button::onPointerClick() { click(); }

void Dropdown::setValue(int v) {
    if (v < 0 || v >= static_cast<int>(options.size()) || v == value_) {
        return;
    }
    value_ = v;
    onValueChanged.invoke(v);
}

void InputField::setText(std::string t) {
    if (characterLimit > 0 && t.size() > characterLimit) {
        t.resize(characterLimit);
    }
    if (t != text_) {
        text_ = std::move(t);
        onValueChanged.invoke(text_);
    }
}

void InputField::type(const std::string& utf8) {
    if (focused) {
        setText(text_ + utf8);
    }
}

void InputField::backspace() {
    if (!focused || text_.empty()) {
        return;
    }
    std::string t = text_;
    // Drop one whole UTF-8 character.
    std::size_t n = t.size() - 1;
    while (n > 0 && (static_cast<unsigned char>(t[n]) & 0xC0) == 0x80) {
        --n;
    }
    t.resize(n);
    setText(std::move(t));
}

void InputField::submit() {
    focused = false;
    onEndEdit.invoke(text_);
}

void ScrollContent::scrollBy(float pixels) { scroll = std::max(0.0f, scroll + pixels); }

namespace {

bool takesPointer(const GameObject& o) {
    for (const auto& c : o.components()) {
        if (!c->isActiveAndEnabled()) {
            continue;
        }
        if (dynamic_cast<const PointerTarget*>(c.get())) {
            return true;
        }
        if (auto* img = dynamic_cast<const Image*>(c.get()); img && img->raycastTarget) {
            return true;
        }
    }
    return false;
}

void hitIn(GameObject& o, const Canvas& canvas, Vec2 point, GameObject*& hit) {
    if (!o.activeSelf()) {
        return;
    }
    if (o.hasRect() && takesPointer(o)) {
        const Vec2 at = canvas.gameObject().inverseTransformPoint(o.position());
        const Vec2 scale = o.lossyScale();
        const Vec2 size = o.rectSize().scaled({std::abs(scale.x), std::abs(scale.y)});
        const Vec2 min = at - size.scaled(o.rect().pivot);
        if (point.x >= min.x && point.x <= min.x + size.x && point.y >= min.y &&
            point.y <= min.y + size.y) {
            hit = &o;  // later in draw order is on top
        }
    }
    for (std::size_t i = 0; i < o.childCount(); ++i) {
        hitIn(o.child(i), canvas, point, hit);
    }
}

std::vector<Canvas*> canvasesInDrawOrder() {
    std::vector<Canvas*> out;
    World::current().forEachObject([&out](GameObject& o) {
        if (auto* c = o.getComponent<Canvas>(); c && c->isActiveAndEnabled()) {
            out.push_back(c);
        }
    });
    std::stable_sort(out.begin(), out.end(),
                     [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    return out;
}

std::vector<PointerTarget*> targetsOf(GameObject& o) {
    std::vector<PointerTarget*> out;
    for (const auto& c : o.components()) {
        if (auto* t = dynamic_cast<PointerTarget*>(c.get()); t && c->isActiveAndEnabled()) {
            out.push_back(t);
        }
    }
    return out;
}

}  // namespace

GameObject* UI::hitTest(Vec2 pixels) {
    GameObject* hit = nullptr;
    for (Canvas* c : canvasesInDrawOrder()) {
        GameObject* inCanvas = nullptr;
        hitIn(c->gameObject(), *c, c->gameObject().inverseTransformPoint(c->fromScreen(pixels)),
              inCanvas);
        if (inCanvas) {
            hit = inCanvas;
        }
    }
    return hit;
}

namespace detail {

void dispatchPointer(World& world, Ref<GameObject>& pressedOn) {
    if (world.input.pressed) {
        GameObject* hit = UI::hitTest(world.input.position);
        pressedOn = Ref<GameObject>(hit);
        if (hit) {
            for (auto* t : targetsOf(*hit)) {
                t->onPointerDown();
            }
        }
    }
    if (world.input.released) {
        if (GameObject* down = pressedOn.get()) {
            for (auto* t : targetsOf(*down)) {
                t->onPointerUp();
            }
            if (UI::hitTest(world.input.position) == down) {
                for (auto* t : targetsOf(*down)) {
                    t->onPointerClick();
                }
            }
        }
        pressedOn = {};
    }
}

}  // namespace detail
}  // namespace sc
