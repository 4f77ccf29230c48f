// UI widgets drawn on the canvas: images at their rectangles, text with
// Hangul and the size tag, the pressed look of a button.

#include <gtest/gtest.h>

#include "render/render_support.h"

namespace sc {
namespace {

constexpr Color INK = Color::rgb(0x202020);

class UiDrawTest : public test::RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        // Without a camera nothing clears the frame to WALL, the colour that inkIn() and inkRows()
        // take as empty.
        camera();  // the wall behind the widgets
    }

    // Pixels of a rectangle of the screen that are not the wall.
    static int inkIn(const Pixels& p, int x0, int y0, int x1, int y1) {
        // The right and bottom bounds are not included. The tolerance is wider than near()'s
        // default, so pixels that text edges tint only faintly still count as wall.
        int n = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                n += test::near(p.at(x, y), test::WALL, 0.1f) ? 0 : 1;
            }
        }
        return n;
    }
    // Rows of the screen with any ink in them.
    static std::pair<int, int> inkRows(const Pixels& p) {
        // Starting from these values, a frame without ink returns {height, -1}, a top below its
        // bottom, which a caller can tell from real rows. Otherwise both rows are inclusive.
        int top = p.height;
        int bottom = -1;
        for (int y = 0; y < p.height; ++y) {
            for (int x = 0; x < p.width; ++x) {
                if (!test::near(p.at(x, y), test::WALL, 0.1f)) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    // One inked pixel settles the row.
                    break;
                }
            }
        }
        return {top, bottom};
    }
    // The parent should be a canvas. Centred on it, the 500 x 300 box covers x 20 to 520 and y 330
    // to 630 on the screen, and the tests below take their areas from that.
    Text& text(GameObject& parent, const std::string& s, int size = 40) {
        GameObject& o = widget(parent, "text", {0, 0}, {500, 300});
        Text& t = o.addComponent<Text>();
        t.setText(s);
        t.fontSize = size;
        t.color = INK;
        return t;
    }
};

struct RectCase {
    const char* name;
    Vec2 anchoredPosition;  // canvas pixels from the centre, y up
    Vec2 size;
    Vec2 pivot;
};

constexpr RectCase RECTS[] = {
    {"centred", {0, 0}, {100, 60}, {0.5f, 0.5f}},
    {"up and left", {-150, 300}, {80, 80}, {0.5f, 0.5f}},
    {"pivot bottom left", {50, -200}, {120, 40}, {0.0f, 0.0f}},
    {"pivot top right", {200, 400}, {60, 100}, {1.0f, 1.0f}},
};

TEST_F(UiDrawTest, AnImageFillsItsRectangle) {
    GameObject& c = canvas();
    for (const RectCase& rc : RECTS) {
        SCOPED_TRACE(rc.name);
        GameObject& o = c.createChild(rc.name);
        // The anchors keep their defaults, and the expected positions below count on those meaning
        // the centre of the canvas.
        RectTransform r;
        r.pivot = rc.pivot;
        r.anchoredPosition = rc.anchoredPosition;
        r.sizeDelta = rc.size;
        o.setRect(r);
        o.addComponent<Image>().color = Color::rgb(0x00aa00);
        const Pixels p = shot();
        // Canvas (0,0) is pixel (270,480); y goes up on the canvas.
        const float left = 270 + rc.anchoredPosition.x - rc.size.x * rc.pivot.x;
        // The pivot is the point of the rectangle that sits at anchoredPosition. For "pivot bottom
        // left" left is 270 + 50 = 320 and top is 480 - (-200 + 40) = 640; for "pivot top right"
        // they are 410 and 80.
        const float top = 480 - (rc.anchoredPosition.y + rc.size.y * (1 - rc.pivot.y));
        // Two opposite corners are probed 3 pixels inside, then the left and bottom sides 3 pixels
        // outside, so an error in place or size of more than a few pixels shows.
        EXPECT_TRUE(test::near(at(p, {left + 3, top + 3}), Color::rgb(0x00aa00)));
        EXPECT_TRUE(test::near(at(p, {left + rc.size.x - 3, top + rc.size.y - 3}), Color::rgb(0x00aa00)));
        EXPECT_TRUE(test::near(at(p, {left - 3, top + 3}), test::WALL));
        EXPECT_TRUE(test::near(at(p, {left + 3, top + rc.size.y + 3}), test::WALL));
        // Hidden so that the next case's probes see only its own image.
        o.setActive(false);
    }
}

TEST_F(UiDrawTest, HangulTextRendersItsOwnGlyphs) {
    GameObject& c = canvas();
    Text& t = text(c, "고양이");
    const Pixels a = shot();
    EXPECT_GT(inkIn(a, 20, 330, 520, 630), 300);
    // Missing glyphs would all be the same box: other syllables look different.
    t.setText("냥냥냥");
    const Pixels b = shot();
    int differing = 0;
    // Both strings have three syllables, so if each were drawn as the same box the two frames
    // would match and the count would be 0.
    for (std::size_t i = 0; i < a.rgba.size(); ++i) {
        differing += a.rgba[i] != b.rgba[i] ? 1 : 0;
    }
    EXPECT_GT(differing, 200);
}

TEST_F(UiDrawTest, TheSizeTagDrawsAPartBigger) {
    GameObject& c = canvas();
    Text& t = text(c, "3", 30);
    const auto [smallTop, smallBottom] = inkRows(shot());
    t.setText("<size=90>3</size>");
    const auto [bigTop, bigBottom] = inkRows(shot());
    // Also stops a blank frame, where bottom is -1, and keeps the divisor below above zero.
    ASSERT_GT(smallBottom, smallTop);
    const float ratio = static_cast<float>(bigBottom - bigTop) / static_cast<float>(smallBottom - smallTop);
    // The sizes 90 and 30 give 3. The slack covers heights that fall on whole rows: 22 and 66
    // rows, for example, give 65 / 21, about 3.1.
    EXPECT_NEAR(ratio, 3.0f, 0.4f);
}

TEST_F(UiDrawTest, AlignmentPutsTheTextAtItsSide) {
    GameObject& c = canvas();
    Text& t = text(c, "Shelf");
    t.align = TextAlign::Left;
    const Pixels left = shot();
    t.align = TextAlign::Right;
    const Pixels right = shot();
    // The text box spans x 20..520.
    EXPECT_GT(inkIn(left, 20, 300, 150, 660), 100);
    // The empty far side matters as much as the inked near one: text that was centred or spread
    // over the whole box would fail one of the two.
    EXPECT_EQ(inkIn(left, 390, 300, 520, 660), 0);
    EXPECT_GT(inkIn(right, 390, 300, 520, 660), 100);
    EXPECT_EQ(inkIn(right, 20, 300, 150, 660), 0);
}

TEST_F(UiDrawTest, APressedButtonLooksPressed) {
    GameObject& c = canvas();
    GameObject& b = widget(c, "button", {0, 0}, {200, 100});
    b.addComponent<Image>().color = Color::rgb(0xf6a85e);
    b.addComponent<Button>();
    const Pixels up = shot();
    // The press is given in screen pixels, here the button's centre, and shows in the frame that
    // the next shot() runs.
    engine->controls().pointerPress({270, 480});
    const Pixels down = shot();
    // Darker in the middle, and shrunk: its edge shows the wall.
    const Color mid = at(down, {270, 480});
    EXPECT_TRUE(test::near(at(up, {270, 480}), Color::rgb(0xf6a85e)));
    EXPECT_LT(mid.r + mid.g + mid.b,
              0.9f * (Color::rgb(0xf6a85e).r + Color::rgb(0xf6a85e).g + Color::rgb(0xf6a85e).b));
    // The button spans x 170 to 370, so 172 is just inside its left edge at rest and becomes wall
    // once it shrinks by more than about 2 pixels a side.
    EXPECT_TRUE(test::near(at(up, {172, 480}), Color::rgb(0xf6a85e)));
    EXPECT_TRUE(test::near(at(down, {172, 480}), test::WALL));
    engine->controls().pointerRelease();
    EXPECT_TRUE(test::near(at(shot(), {270, 480}), Color::rgb(0xf6a85e)));
}

TEST_F(UiDrawTest, HigherCanvasesDrawOverLowerOnes) {
    GameObject& low = canvas();
    GameObject& high = canvas();
    high.getComponent<Canvas>()->sortingOrder = 1;
    // Both squares cover the screen's centre. The blue one is created before the red, so drawing
    // widgets in the order they were made would leave red on top.
    widget(high, "over", {0, 0}, {100, 100}).addComponent<Image>().color = Color::rgb(0x0000ff);
    widget(low, "under", {0, 0}, {100, 100}).addComponent<Image>().color = Color::rgb(0xff0000);
    EXPECT_TRUE(test::near(at(shot(), {270, 480}), Color::rgb(0x0000ff)));
}

}  // namespace
}  // namespace sc
