// Canvas mapping, widgets and the pointer events of the UI.

#include "platform/ui.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/world.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/time.h"
#include "platform/utf8.h"

namespace sc {

using detail::World;

// Height alone sets the scale: a referenceSize.y of 1080 on a screen 540 high gives 0.5.
float Canvas::pixelsPerUnit() const { return static_cast<float>(Screen::height()) / referenceSize.y; }

// The canvas keeps its reference height and takes its width from the screen's shape: 800 x 540
// pixels at 0.5 pixels per unit make it 1600 x 1080 units.
void Canvas::awake() {
    RectTransform r;
    const float ppu = pixelsPerUnit();
    r.sizeDelta = {static_cast<float>(Screen::width()) / ppu, referenceSize.y};
    gameObject().setRect(r);
}

// Canvas units count up from the centre and screen pixels down from the top, hence the minus on y.
// On an 800 x 540 screen at 0.5 pixels per unit, local (100, 50) lands on pixel (450, 245).
Vec2 Canvas::toScreen(Vec2 p) const {
    const Vec2 local = gameObject().inverseTransformPoint(p);
    const float ppu = pixelsPerUnit();
    return {Screen::width() * 0.5f + local.x * ppu, Screen::height() * 0.5f - local.y * ppu};
}

// The inverse of toScreen. The result is a world position, so a caller that wants canvas
// coordinates still applies inverseTransformPoint, as UI::toCanvas does.
Vec2 Canvas::fromScreen(Vec2 px) const {
    const float ppu = pixelsPerUnit();
    const Vec2 local{(px.x - Screen::width() * 0.5f) / ppu, (Screen::height() * 0.5f - px.y) / ppu};
    return gameObject().transformPoint(local);
}

// Tests its conditions here, so a direct call obeys the same rules as a pointer click.
void Button::click() {
    if (interactable_ && isActiveAndEnabled()) {
        onClick.invoke();
    }
}

void Button::onPointerDown() { pressed_ = interactable_; }
void Button::onPointerUp() { pressed_ = false; }
void Button::onPointerClick() { click(); }

void Dropdown::setValue(int v) {
    // An index out of range is ignored, not clamped, and choosing the current one again raises no
    // event.
    if (v < 0 || v >= static_cast<int>(options.size()) || v == value_) {
        return;
    }
    value_ = v;
    onValueChanged.invoke(v);
}

void Dropdown::setValueWithoutNotify(int v) {
    if (v >= 0 && v < static_cast<int>(options.size())) {
        value_ = v;
    }
}

int Dropdown::rowAt(Vec2 p) const {
    if (!expanded) {
        return -1;
    }
    const UI::CanvasRect box = UI::canvasRect(gameObject());
    // The height test also keeps the division below from dividing by zero.
    if (box.size.y <= 0.0f || p.x < box.min.x || p.x > box.min.x + box.size.x || p.y > box.min.y) {
        return -1;
    }
    // Rows are as high as the closed box and hang below it, where y is smaller. With box.min.y at
    // 100 and a height of 40, a point at y 30 gives 70 / 40, cut to 1: the second row shown.
    const int shown = static_cast<int>((box.min.y - p.y) / box.size.y);
    if (visibleRows > 0 && shown >= visibleRows) {
        return -1;
    }
    // Turns the place on screen into an index in options: place 1 with firstRow at 5 is option 6.
    // Without a visibleRows limit the list starts at option 0.
    const int row = shown + (visibleRows > 0 ? firstRow : 0);
    return row < static_cast<int>(options.size()) ? row : -1;
}

void Dropdown::onPointerClick() {
    if (!expanded) {
        expanded = !options.empty();
        firstRow = 0;
        // Opens with the chosen row near the middle. For value_ 10 of 20 options and 5 visible
        // rows, firstRow becomes 8 and rows 8 to 12 show. scrollRows moves relative to firstRow,
        // so that is reset first.
        scrollRows(value_ - visibleRows / 2);
        return;
    }
    // The row has to be read before expanded is cleared, since rowAt answers -1 for a closed list.
    // A click on the box or off the rows also gives -1 and just closes the list.
    const int row = rowAt(UI::toCanvas(gameObject(), Input::pointerPosition()));
    expanded = false;
    if (row >= 0) {
        setValue(row);
    }
}

void Dropdown::scrollRows(int rows) {
    // The highest firstRow that still fills the view: 15 for 20 options with 5 visible. It is
    // never negative, so the clamp's bounds stay in order.
    const int most = visibleRows > 0 ? std::max(0, static_cast<int>(options.size()) - visibleRows) : 0;
    firstRow = std::clamp(firstRow + rows, 0, most);
}

void Dropdown::update() {
    // Each wheel step moves three rows; a movement that rounds to zero moves none.
    if (const float wheel = Input::wheelDelta(); expanded && visibleRows > 0 && wheel != 0.0f) {
        // A wheel step up shows earlier rows.
        scrollRows(static_cast<int>(-std::round(wheel)) * 3);
    }
}

// type and backspace both go through here, so their results get the same validation, limit and
// change event.
void InputField::setText(std::string t) {
    if (!utf8::isValid(t)) {
        t = utf8::dropInvalid(t);
    }
    // The limit is applied after the invalid bytes are gone, so it counts real characters and cuts
    // between them. Zero means no limit.
    if (characterLimit > 0) {
        t = utf8::prefix(t, characterLimit);
    }
    if (t != text_) {
        text_ = std::move(t);
        onValueChanged.invoke(text_);
    }
}

std::size_t InputField::characterCount() const { return utf8::length(text_); }

void InputField::type(const std::string& utf8) {
    if (focused) {
        setText(text_ + utf8);
    }
}

void InputField::backspace() {
    if (!focused || text_.empty()) {
        return;
    }
    // Drop one whole character.
    setText(text_.substr(0, utf8::lastCharacterStart(text_)));
}

// A field switched off while being edited still reports its text through onEndEdit.
void InputField::onDisable() {
    if (focused) {
        submit();
    }
}

void InputField::submit() {
    // Cleared before the listeners run: one that disables the field would otherwise come back here
    // through onDisable and end the edit twice.
    focused = false;
    onEndEdit.invoke(text_);
}

void Toast::awake() {
    if (Text* t = message.get()) {
        t->gameObject().setActive(false);
    }
}

// A new text replaces one still showing and starts the full SHOW_SECONDS again; nothing is queued.
void Toast::show(std::string text) {
    Text* t = message.get();
    if (!t) {
        return;
    }
    t->setText(std::move(text));
    t->gameObject().setActive(true);
    ++shown_;
    hideAt_ = Time::realtimeSinceStartup() + SHOW_SECONDS;
}

bool Toast::isShowing() const { return message && message->gameObject().activeSelf(); }

void Toast::update() {
    if (isShowing() && Time::realtimeSinceStartup() >= hideAt_) {
        message->gameObject().setActive(false);
    }
}

bool Toast::post(std::string text) {
    GameObject* o = GameObject::findWithTag(TAG);
    Toast* toast = o ? o->getComponent<Toast>() : nullptr;
    // Logged before the text is moved away, and also when there is no toast to show it.
    Log::info("toast: {}", text);
    if (!toast) {
        return false;
    }
    toast->show(std::move(text));
    return true;
}

// Content 900 high in a viewport of 600 can scroll by 300; content that fits cannot scroll at all.
float ScrollRect::maxScroll() const {
    const GameObject* c = content.get();
    if (!c) {
        return 0.0f;
    }
    return std::max(0.0f, c->rectSize().y - gameObject().rectSize().y);
}

// scroll_ doubles as the content's anchored y, so a larger value lifts the content and shows what
// lies lower.
void ScrollRect::setScroll(float pixels) {
    scroll_ = std::clamp(pixels, 0.0f, maxScroll());
    if (GameObject* c = content.get()) {
        c->setAnchoredPosition({c->anchoredPosition().x, scroll_});
    }
}

namespace {

// An object counts as within itself.
bool isWithin(const GameObject* o, const GameObject& ancestor) {
    for (; o; o = o->parent()) {
        if (o == &ancestor) {
            return true;
        }
    }
    return false;
}

// The pointer is over this viewport and nothing drawn above it: what takes
// the pointer there is in the viewport, or is what the viewport lies on (a
// gap between the rows shows the panel under them).
bool pointerOver(const GameObject& viewport) {
    const Vec2 px = Input::pointerPosition();
    if (!UI::canvasRect(viewport).contains(UI::toCanvas(viewport, px))) {
        return false;
    }
    GameObject* hit = UI::hitTest(px);
    return hit && (isWithin(hit, viewport) || isWithin(&viewport, *hit));
}

}  // namespace

void ScrollRect::update() {
    setScroll(scroll_);  // the content may have grown or shrunk
    if (Input::pointerPressed()) {
        // A press is only remembered here. It becomes a drag once it has moved more than
        // dragThreshold, so a small wobble can still end as a click.
        tracking_ = pointerOver(gameObject());
        dragging_ = false;
        pressAt_ = Input::pointerPosition();
        scrollAtPress_ = scroll_;
    }
    if (tracking_ && Input::pointerHeld()) {
        const float dy = Input::pointerPosition().y - pressAt_.y;
        if (!dragging_ && std::abs(dy) > dragThreshold) {
            dragging_ = true;
            // The press becomes a drag: the button it began on is let go
            // without a click.
            World& world = World::current();
            if (GameObject* down = world.pointerPressedOn.get()) {
                // Unlike targetsOf, this includes disabled components, so one disabled since the
                // press is let go as well.
                for (const auto& c : down->components()) {
                    if (auto* t = dynamic_cast<PointerTarget*>(c.get())) {
                        t->onPointerUp();
                    }
                }
            }
            world.pointerPressedOn = {};
        }
        if (dragging_) {
            const Canvas* canvas = UI::canvasOf(gameObject());
            // dy is in screen pixels and grows downwards: 60 pixels up at 0.5 pixels per unit adds
            // 120 to the scroll. Measuring from the press rather than from the last frame keeps
            // the content from drifting away from the finger.
            const float ppu = canvas ? canvas->pixelsPerUnit() : 1.0f;
            // The content follows the finger: dragging up shows what is below.
            setScroll(scrollAtPress_ - dy / ppu);
        }
    }
    // Comes after the drag step, and also ends the drag when the pointer is simply no longer held,
    // so tracking cannot outlast the press.
    if (Input::pointerReleased() || !Input::pointerHeld()) {
        tracking_ = false;
        dragging_ = false;
    }
    if (const float wheel = Input::wheelDelta(); wheel != 0.0f && pointerOver(gameObject())) {
        scrollBy(-wheel * wheelPixels);
    }
}

namespace {

// A PointerTarget takes the pointer whatever it then does with the event, while an Image does so
// only with raycastTarget set. Disabled components let it through.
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

// The widget's rect in the canvas's own coordinates. At scale 1, a 40 x 20 widget at (100, 50)
// with pivot (0.5, 0.5) starts at (80, 40). The absolute scale keeps a mirrored widget's size from
// going negative.
UI::CanvasRect rectIn(const GameObject& o, const Canvas& canvas) {
    const Vec2 at = canvas.gameObject().inverseTransformPoint(o.position());
    const Vec2 scale = o.lossyScale();
    const Vec2 size = o.rectSize().scaled({std::abs(scale.x), std::abs(scale.y)});
    return {at - size.scaled(o.rect().pivot), size};
}

UI::CanvasRect intersect(const UI::CanvasRect& a, const UI::CanvasRect& b) {
    const float x0 = std::max(a.min.x, b.min.x);
    const float y0 = std::max(a.min.y, b.min.y);
    const float x1 = std::min(a.min.x + a.size.x, b.min.x + b.size.x);
    const float y1 = std::min(a.min.y + a.size.y, b.min.y + b.size.y);
    // Rects that do not overlap get size zero instead of a negative one: x from 0 to 10 against 20
    // to 30 gives a width of 0, not -10.
    return {{x0, y0}, {std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)}};
}

struct Hit {
    GameObject* top = nullptr;
    // An open drop-down list takes every press, so that a click off its
    // rows closes it rather than reaching what lies under it.
    GameObject* openList = nullptr;
};

// Walks parents before children and lets each later match replace hit.top. clip is passed by
// value, so what a ScrollRect cuts off applies to its descendants but not to its siblings. An
// inactive object ends the walk for its whole subtree.
void hitIn(GameObject& o, const Canvas& canvas, Vec2 point, std::optional<UI::CanvasRect> clip, Hit& hit) {
    if (!o.activeSelf() || o.isDestroying()) {
        return;
    }
    if (auto* list = o.getComponent<Dropdown>(); list && list->isActiveAndEnabled() && list->expanded) {
        hit.openList = &o;
    }
    if (o.hasRect() && takesPointer(o) && (!clip || clip->contains(point))) {
        if (rectIn(o, canvas).contains(point)) {
            hit.top = &o;  // later in draw order is on top
        }
    }
    // Done after the object's own test: a viewport clips its children, not itself. Nested
    // viewports leave only their common area.
    if (auto* scroll = o.getComponent<ScrollRect>(); scroll && scroll->isActiveAndEnabled() && o.hasRect()) {
        const UI::CanvasRect view = rectIn(o, canvas);
        clip = clip ? intersect(*clip, view) : view;
    }
    for (std::size_t i = 0; i < o.childCount(); ++i) {
        hitIn(o.child(i), canvas, point, clip, hit);
    }
}

std::vector<Canvas*> canvasesInDrawOrder() {
    std::vector<Canvas*> out;
    World::current().forEachObject([&out](GameObject& o) {
        if (auto* c = o.getComponent<Canvas>(); c && c->isActiveAndEnabled()) {
            out.push_back(c);
        }
    });
    // The stable sort keeps canvases of equal sortingOrder as forEachObject visits them, so the
    // later one counts as on top.
    std::stable_sort(out.begin(), out.end(),
                     [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    return out;
}

// Collected before any handler runs, so a handler that adds a component does not disturb the
// caller's loop.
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

// Canvases are tried from bottom to top and a later hit replaces an earlier one. An open list on
// any of them wins over every hit, wherever the pointer is.
GameObject* UI::hitTest(Vec2 pixels) {
    GameObject* hit = nullptr;
    GameObject* openList = nullptr;
    for (Canvas* c : canvasesInDrawOrder()) {
        Hit inCanvas;
        hitIn(c->gameObject(), *c, c->gameObject().inverseTransformPoint(c->fromScreen(pixels)), std::nullopt,
              inCanvas);
        if (inCanvas.top) {
            hit = inCanvas.top;
        }
        if (inCanvas.openList) {
            openList = inCanvas.openList;
        }
    }
    return openList ? openList : hit;
}

Canvas* UI::canvasOf(const GameObject& widget) {
    for (const GameObject* o = &widget; o; o = o->parent()) {
        if (auto* c = o->getComponent<Canvas>()) {
            return c;
        }
    }
    return nullptr;
}

UI::CanvasRect UI::canvasRect(const GameObject& widget) {
    const Canvas* c = canvasOf(widget);
    if (!c) {
        return {};
    }
    return rectIn(widget, *c);
}

Vec2 UI::toCanvas(const GameObject& widget, Vec2 pixels) {
    const Canvas* c = canvasOf(widget);
    if (!c) {
        return pixels;
    }
    return c->gameObject().inverseTransformPoint(c->fromScreen(pixels));
}

Vec2 UI::screenCentre(const GameObject& widget) {
    const Canvas* c = canvasOf(widget);
    if (!c) {
        return {};
    }
    const CanvasRect r = rectIn(widget, *c);
    const Vec2 centre = r.min + r.size.scaled({0.5f, 0.5f});
    return c->toScreen(c->gameObject().transformPoint(centre));
}

// Tells whether the widget's centre can be seen through each enabled ScrollRect above it. Whether
// something is drawn over it is not tested; hitTest answers that.
bool UI::isReachable(const GameObject& widget) {
    if (!widget.activeInHierarchy() || widget.isDestroying()) {
        return false;
    }
    const Canvas* c = canvasOf(widget);
    if (!c) {
        return false;
    }
    const CanvasRect r = rectIn(widget, *c);
    const Vec2 centre = r.min + r.size.scaled({0.5f, 0.5f});
    for (const GameObject* o = widget.parent(); o; o = o->parent()) {
        if (auto* scroll = o->getComponent<ScrollRect>();
            scroll && scroll->isActiveAndEnabled() && o->hasRect()) {
            if (!rectIn(*o, *c).contains(centre)) {
                return false;
            }
        }
    }
    return true;
}

namespace detail {

void dispatchPointer(World& world, Ref<GameObject>& pressedOn) {
    if (world.input.pressed) {
        GameObject* hit = UI::hitTest(world.input.position);
        // A press anywhere off a field that is being typed in ends its editing.
        std::vector<Ref<InputField>> editing;
        world.forEachObject([&editing, hit](GameObject& o) {
            if (auto* f = o.getComponent<InputField>(); f && f->focused && &o != hit) {
                editing.emplace_back(f);
            }
        });
        // Ended after the walk, not during it, because onEndEdit listeners may create or destroy
        // objects. Each Ref is tested again since an earlier submit may have removed a later
        // field.
        for (const Ref<InputField>& f : editing) {
            if (f) {
                f->submit();
            }
        }
        pressedOn = Ref<GameObject>(hit);
        if (hit) {
            for (auto* t : targetsOf(*hit)) {
                t->onPointerDown();
            }
        }
    }
    // Not an else: a press and a release arriving in the same frame are both handled, in that
    // order.
    if (world.input.released) {
        if (GameObject* down = pressedOn.get()) {
            for (auto* t : targetsOf(*down)) {
                t->onPointerUp();
            }
            // The release goes to the pressed object wherever the pointer is now, but the click
            // needs the pointer to be on it still. Targets are collected again, as onPointerUp may
            // have disabled some.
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
