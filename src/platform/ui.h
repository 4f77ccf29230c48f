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
    // Breaks lines between words so that they fit the rectangle's width.
    bool wrap = false;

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

// A drop-down list: a click opens it, and a click on one of its rows (drawn
// below it, over everything else) picks that option and closes it; a click
// on the closed box again, or anywhere off the rows, closes it unchanged.
class Dropdown : public Component, public PointerTarget {
public:
    std::vector<std::string> options;
    int value() const { return value_; }
    // Selecting another option raises onValueChanged.
    void setValue(int v);
    // Sets the value without raising onValueChanged.
    void setValueWithoutNotify(int v);
    bool expanded = false;
    // Rows shown at once while open (0: every row); the mouse wheel scrolls
    // through the others. Opening shows the chosen row.
    int visibleRows = 0;
    int firstRow = 0;  // the first row shown
    Event<int> onValueChanged;
    void onPointerClick() override;
    // Moves the rows shown by whole rows, within the list.
    void scrollRows(int rows);

protected:
    void update() override;

    // The row under a point of the canvas (canvas pixels), or -1; only while
    // expanded.
    int rowAt(Vec2 canvasPoint) const;

private:
    int value_ = 0;
};

// A text the player types. What it holds is always well-formed UTF-8 and at
// most `characterLimit` whole characters: typing past the limit keeps what
// fits, pasting a broken byte drops it.
class InputField : public Component, public PointerTarget {
public:
    const std::string& text() const { return text_; }
    void setText(std::string t);
    std::string placeholder;
    std::size_t characterLimit = 0;  // characters (code points); 0: none
    // Lines break inside the box, and the last lines (where the caret is)
    // stay in view; a single-line field shows its end once it is full.
    bool multiline = false;
    int fontSize = 0;  // canvas pixels; 0: from the box's height
    bool focused = false;
    Event<const std::string&> onValueChanged;
    Event<const std::string&> onEndEdit;
    // Characters held now.
    std::size_t characterCount() const;
    // Typed text from the platform's text input, while focused.
    void type(const std::string& utf8);
    void backspace();
    // Ends editing (Enter, a press elsewhere, the field hidden).
    void submit();
    void onPointerClick() override { focused = true; }

protected:
    // A field hidden while it is typed in ends its editing.
    void onDisable() override;

private:
    std::string text_;
};

// A viewport over taller content: its children are drawn and take the
// pointer only inside its rectangle. The content scrolls vertically by a drag
// that starts inside the viewport (a drag cancels the press of the button it
// began on) and by the mouse wheel over it.
class ScrollRect : public Component {
public:
    // The scrolled child: anchored and pivoted at its top; the scroll moves
    // its anchored position.
    Ref<GameObject> content;
    float wheelPixels = 60.0f;    // canvas pixels per wheel step
    float dragThreshold = 12.0f;  // screen pixels before a press becomes a drag

    // Canvas pixels of content above the viewport's top, 0 to maxScroll().
    float scroll() const { return scroll_; }
    void setScroll(float pixels);
    void scrollBy(float pixels) { setScroll(scroll_ + pixels); }
    float maxScroll() const;
    bool dragging() const { return dragging_; }

protected:
    void update() override;

private:
    float scroll_ = 0.0f;
    bool tracking_ = false;
    bool dragging_ = false;
    Vec2 pressAt_;
    float scrollAtPress_ = 0.0f;
};

// A short message over the menus for a few seconds of real time: the
// outcome of a tap that changes nothing else on screen (too few coins, no
// advert ready, a reward granted, a message sent). One toast object lives
// in a scene, tagged TAG; a new message replaces the one shown.
class Toast : public Component {
public:
    static constexpr const char* TAG = "toast";
    static constexpr double SHOW_SECONDS = 2.5;  // real time, also while the game is frozen

    // Set in the scene: the message's text, on a child that is shown while
    // a message is up.
    Ref<Text> message;

    void show(std::string text);
    bool isShowing() const;
    // Messages shown so far (a repeated message counts again).
    std::size_t shownCount() const { return shown_; }
    // Shows a message on the scene's toast; false (and only a log line)
    // when no scene has one.
    static bool post(std::string text);

protected:
    void awake() override;
    void update() override;

private:
    double hideAt_ = 0.0;
    std::size_t shown_ = 0;
};

namespace UI {
// The widget that would take a pointer event at these screen pixels; null
// when none. For tests and the backends.
GameObject* hitTest(Vec2 pixels);
// The rectangle of a widget in its canvas's units: lower left corner and size.
struct CanvasRect {
    Vec2 min;
    Vec2 size;
    bool contains(Vec2 p) const {
        return p.x >= min.x && p.x <= min.x + size.x && p.y >= min.y && p.y <= min.y + size.y;
    }
};
CanvasRect canvasRect(const GameObject& widget);
// The canvas a widget is on, or null.
Canvas* canvasOf(const GameObject& widget);
// Screen pixels to the units of a widget's canvas.
Vec2 toCanvas(const GameObject& widget, Vec2 pixels);
// Screen pixels of a widget's centre.
Vec2 screenCentre(const GameObject& widget);
// True when the widget and every parent are active and no scroll viewport
// clips its centre away: a player could touch it.
bool isReachable(const GameObject& widget);
}  // namespace UI

}  // namespace sc
