#pragma once
// User-interface widgets on a canvas. A canvas fills the screen; its units
// are pixels of the reference resolution (540 x 960), origin at the centre,
// y up. Widgets are objects with rect transforms under it. Pointer events go
// to the top-most widget under the pointer (the last drawn) that takes them.

#include <functional>
#include <string>
#include <vector>

#include "platform/event.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/sprites.h"

namespace sc {

class Canvas : public Component {
public:
    Vec2 referenceSize{540.0f, 960.0f};
    int sortingOrder = 0;  // higher canvases draw over lower ones

    // Canvas units to screen pixels (origin top left, y down), and back.
    Vec2 toScreen(Vec2 canvasPoint) const;
    Vec2 fromScreen(Vec2 pixels) const;
    float pixelsPerUnit() const;

protected:
    void awake() override;
};

// Receives pointer presses and releases on its object's rectangle.
class PointerTarget {
public:
    virtual ~PointerTarget() = default;
    virtual void onPointerDown() {}
    virtual void onPointerUp() {}
    virtual void onPointerClick() {}
};

enum class TextAlign { Left, Center, Right };

class Text : public Component {
public:
    const std::string& text() const { return text_; }
    // Rich text: <size=N>...</size> draws a part at another size.
    void setText(std::string text) { text_ = std::move(text); }
    int fontSize = 36;  // canvas pixels
    Color color = Color::rgb(0x5b3a36);
    TextAlign align = TextAlign::Center;
    bool bold = true;
    Color outline{0, 0, 0, 0};  // transparent: none

private:
    std::string text_;
};

class Image : public Component {
public:
    std::optional<Sprite> sprite;
    Color color;
    bool raycastTarget = false;  // takes pointer events
    bool preserveAspect = true;
};

// Fades a widget and everything under it together. An animation's alpha
// track acts on the group when the object has one, so a full-screen touch
// area can fade its hint in without drawing anything of its own.
class CanvasGroup : public Component {
public:
    float alpha = 1.0f;  // 0..1, multiplied into every widget below
};

class Button : public Component, public PointerTarget {
public:
    bool interactable() const { return interactable_; }
    void setInteractable(bool v) { interactable_ = v; }
    bool pressed() const { return pressed_; }
    Event<> onClick;
    // As if the player clicked it.
    void click();

    void onPointerDown() override;
    void onPointerUp() override;
    void onPointerClick() override;

private:
    bool interactable_ = true;
    bool pressed_ = false;
};

class Dropdown : public Component, public PointerTarget {
public:
    std::vector<std::string> options;
    int value() const { return value_; }
    // Selecting another option raises onValueChanged.
    void setValue(int v);
    bool expanded = false;
    Event<int> onValueChanged;
    void onPointerClick() override { expanded = !expanded; }

private:
    int value_ = 0;
};

class InputField : public Component, public PointerTarget {
public:
    const std::string& text() const { return text_; }
    void setText(std::string t);
    std::string placeholder;
    std::size_t characterLimit = 0;  // 0: none
    bool focused = false;
    Event<const std::string&> onValueChanged;
    Event<const std::string&> onEndEdit;
    // Typed text from the platform's text input, while focused.
    void type(const std::string& utf8);
    void backspace();
    void submit();
    void onPointerClick() override { focused = true; }

private:
    std::string text_;
};

// Content that scrolls within its parent's rectangle, vertically.
class ScrollContent : public Component {
public:
    float scroll = 0.0f;  // canvas pixels from the top
    void scrollBy(float pixels);
};

namespace UI {
// The widget that would take a pointer event at these screen pixels; null
// when none. For tests and the backends.
GameObject* hitTest(Vec2 pixels);
}  // namespace UI

}  // namespace sc
