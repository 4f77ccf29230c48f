// Drawing at the window's own size: the logical 540 x 960 screen is laid
// out on the output's pixels, and a sprite drawn on whole output pixels is
// copied pixel for pixel (no stretch on the copy, no blur), at every window
// size, for static sprites (kept drawn as one backdrop), moving ones,
// mirrored ones and UI images.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "engine/sdl/output_map.h"
#include "render/render_support.h"

namespace sc {
namespace {

using detail::OutputMap;

TEST(OutputMapTest, TheLogicalScreenFitsTheOutputCentred) {
    struct Case {
        int outW, outH;
        float scale;
        int x, y, width, height;
    };
    const Case cases[] = {
        {540, 960, 1.0f, 0, 0, 540, 960},  // one to one
        {486, 864, 0.9f, 0, 0, 486, 864},  // a 540 x 960 display's window
        {360, 640, 2.0f / 3.0f, 0, 0, 360, 640}, {1080, 1920, 2.0f, 0, 0, 1080, 1920},  // a high-DPI output
        {640, 960, 1.0f, 50, 0, 540, 960},   // wider: bars left and right
        {540, 1000, 1.0f, 0, 20, 540, 960},  // taller: bars above and below
        {1000, 900, 0.9375f, 247, 0, 506, 900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.outW) + "x" + std::to_string(c.outH));
        const OutputMap m = OutputMap::fit(540, 960, c.outW, c.outH);
        EXPECT_NEAR(m.scale, c.scale, 1e-6);
        EXPECT_EQ(m.x, c.x);
        EXPECT_EQ(m.y, c.y);
        EXPECT_EQ(m.width, c.width);
        EXPECT_EQ(m.height, c.height);
    }
}

class OutputSizeTest : public test::RenderTest {
protected:
    void openAt(int height) {
        Window::close(*engine);
        WindowOptions options;
        options.offscreen = true;
        options.audio = false;
        options.height = height;
        const Status opened = Window::open(*engine, options);
        ASSERT_TRUE(opened.isOk()) << opened.message();
    }
    // Columns one unit wide, black from the left, then white, ...: drawn
    // at `columns` output pixels wide, each column is one whole pixel.
    void writeColumns(const std::string& name, int columns, int rows) {
        std::ostringstream body;
        body << "<rect width='" << columns << "' height='" << rows << "' fill='#ffffff'/>";
        for (int i = 0; i < columns; i += 2) {
            body << "<rect x='" << i << "' width='1' height='" << rows << "' fill='#000000'/>";
        }
        writeSvg(name, columns, rows, body.str());
    }
};

// Where on the output each case's sprite lies, in output pixels; the test
// places it there through the camera (8 units above and below the centre)
// and looks at every pixel.
struct ColumnsCase {
    const char* name;
    int left, top, columns, rows;
    bool isStatic;  // drawn into the backdrop
    bool mirrored;
    bool ui;  // an Image on a canvas rather than a sprite in the world
};

constexpr ColumnsCase COLUMNS[] = {
    {"static", 40, 60, 90, 40, true, false, false},
    {"moving", 150, 300, 64, 30, false, false, false},
    {"mirrored", 200, 420, 64, 30, false, true, false},
    {"ui image", 30, 500, 80, 24, false, false, true},
};

TEST_F(OutputSizeTest, SpritesAreCopiedPixelForPixelAtEveryWindowSize) {
    for (int height : {640, 864, 1920}) {
        openAt(height);
        const float s = static_cast<float>(height) / 960.0f;  // output pixels per logical pixel
        for (const ColumnsCase& c : COLUMNS) {
            SCOPED_TRACE(std::string(c.name) + " at height " + std::to_string(height));
            const std::string file = std::string("columns_") + std::to_string(c.columns);
            writeColumns(file, c.columns, c.rows);
            camera();
            // The output rectangle in logical pixels, then in world units
            // (60 logical pixels a unit, y up from the screen's centre).
            const float lx = (c.left + c.columns * 0.5f) / s;
            const float ly = (c.top + c.rows * 0.5f) / s;
            const Vec2 size{c.columns / s, c.rows / s};
            if (c.ui) {
                GameObject& ui = canvas();
                GameObject& w = widget(ui, "image", {lx - 270.0f, 480.0f - ly}, size);
                w.addComponent<Image>().sprite = sprite(file);
            } else {
                SpriteRenderer& r = spriteObject(file, {(lx - 270.0f) / 60.0f, (480.0f - ly) / 60.0f});
                r.drawSize = size / 60.0f;
                r.isStatic = c.isStatic;
                r.flipX = c.mirrored;
            }
            frames(3);  // a size asked for on a few frames running gets its own raster
            const Pixels p = shot();
            ASSERT_EQ(p.height, height);
            int wrong = 0;
            for (int y = c.top; y < c.top + c.rows; ++y) {
                for (int x = c.left; x < c.left + c.columns; ++x) {
                    const int column = c.mirrored ? c.columns - 1 - (x - c.left) : x - c.left;
                    const Color want = column % 2 == 0 ? Color::rgb(0x000000) : Color::rgb(0xffffff);
                    if (!test::near(p.at(x, y), want, 0.02f) && wrong++ < 3) {
                        ADD_FAILURE() << "(" << x << ", " << y << ") is " << test::hex(p.at(x, y)) << ", not "
                                      << test::hex(want);
                    }
                }
            }
            EXPECT_EQ(wrong, 0);
            // Just outside is the wall, on every side.
            for (auto [x, y] : {std::pair{c.left - 1, c.top + c.rows / 2},
                                {c.left + c.columns, c.top + c.rows / 2},
                                {c.left + c.columns / 2, c.top - 1},
                                {c.left + c.columns / 2, c.top + c.rows}}) {
                EXPECT_TRUE(test::near(p.at(x, y), test::WALL))
                    << x << ", " << y << ": " << test::hex(p.at(x, y));
            }
            for (std::size_t i = 0; i < scene->rootCount(); ++i) {
                scene->root(i).destroy();
            }
            frames(1);
        }
    }
}

}  // namespace
}  // namespace sc
