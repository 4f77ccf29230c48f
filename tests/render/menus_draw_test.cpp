// The menus drawn: the song shop's picked and other songs in their colours,
// and the collection's dimmed second thrower slot, in the real game on an
// offscreen window.

#include <gtest/gtest.h>

#include "app/actions.h"
#include "menu/master.h"
#include "platform/files.h"
#include "platform/window.h"
#include "render/render_support.h"
#include "save/data_manager.h"
#include "scenes/scenes.h"
#include "stage/stage.h"

namespace sc {
namespace {

// Runs the real menu scene in an offscreen window, taps through it with a MenuDriver and judges
// the captured pixels. SetUp opens the window, writes a save, loads the menu and lets it run
// before the driver is made; the tests then tap, capture and look up widgets by name. Widget
// positions are in screen units and captures in their own pixels, so both helpers scale between
// the two.
class MenusDrawTest : public test::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        WindowOptions options;
        options.offscreen = true;
        options.audio = false;
        ASSERT_TRUE(Window::open(*engine, options).isOk());
        // Reset here as well as in TearDown, so that no state in Master passes from one test to
        // another.
        Master::resetForTests();
        SaveData save;
        save.showCartoon = false;
        save.birthYear = 1990;
        save.birthMonth = 5;
        save.birthDay = 4;
        // The save has to be on disk before the menu scene is loaded, so the menu starts with this
        // player's data.
        ASSERT_TRUE(Files::writeTextAtomic(Files::dataFolder() / "mirou.json", save.toJsonText()));
        scenes::registerAll();
        SceneManager::loadScene(scenes::MENU_SCENE);
        frames(300);
        driver = std::make_unique<MenuDriver>(*engine);
    }
    void TearDown() override { Master::resetForTests(); }
    // The mean brightness of a widget's rectangle on the screen.
    static double brightness(const Pixels& p, const GameObject& o) {
        const UI::CanvasRect r = UI::canvasRect(o);
        const Vec2 c = UI::screenCentre(o);
        const float sx = static_cast<float>(p.width) / Screen::width();
        const float sy = static_cast<float>(p.height) / Screen::height();
        double sum = 0.0;
        int n = 0;
        // Samples the middle 80 % of the widget each way, which keeps its edges out of the mean. A
        // widget 100 wide centred at 200 is read from 160 to 240, or from 320 to 480 in a capture
        // twice the screen's width.
        for (int y = static_cast<int>((c.y - r.size.y * 0.4f) * sy); y < (c.y + r.size.y * 0.4f) * sy; ++y) {
            for (int x = static_cast<int>((c.x - r.size.x * 0.4f) * sx); x < (c.x + r.size.x * 0.4f) * sx;
                 ++x) {
                const Color k = p.at(x, y);
                sum += (k.r + k.g + k.b) / 3.0;
                ++n;
            }
        }
        // A rectangle too small to cover a pixel gives 0 instead of a division by zero.
        return n ? sum / n : 0.0;
    }
    Color at(const Pixels& p, Vec2 screen) {
        return p.at(static_cast<int>(screen.x * p.width / Screen::width()),
                    static_cast<int>(screen.y * p.height / Screen::height()));
    }
    std::unique_ptr<MenuDriver> driver;
};

TEST_F(MenusDrawTest, TheShopShowsThePickedSongInItsColour) {
    ASSERT_TRUE(driver->tap("MusicButton").isOk());
    // Picks this song and leaves the other unpicked, so one capture shows both colours.
    ASSERT_TRUE(driver->tap("s_lazy_sunbeam").isOk());
    auto shot = Window::capture(*engine);
    ASSERT_TRUE(shot.isOk()) << shot.error();
    // Right of the title and below its middle: the card's own fill, tinted.
    for (const auto& [id, colour] :
         {std::pair{"s_lazy_sunbeam", 0xfcd3ceu}, std::pair{"s_happy_family", 0xf5ebd9u}}) {
        SCOPED_TRACE(id);
        auto o = MenuDriver::findTarget(id);
        ASSERT_TRUE(o.isOk()) << o.error();
        const Color seen = at(shot.value(), UI::screenCentre(*o.value()) + Vec2{100, 22});
        EXPECT_TRUE(test::near(seen, Color::rgb(colour), 0.08f)) << test::hex(seen);
    }
}

TEST_F(MenusDrawTest, TheCollectionDimsTheSlotNotBeingFilled) {
    ASSERT_TRUE(driver->tap("CharacterButton").isOk());
    auto shot = Window::capture(*engine);
    ASSERT_TRUE(shot.isOk()) << shot.error();
    auto left = MenuDriver::findTarget("LThrowerButton");
    auto right = MenuDriver::findTarget("RThrowerButton");
    ASSERT_TRUE(left.isOk() && right.isOk());
    const double l = brightness(shot.value(), *left.value());
    const double r = brightness(shot.value(), *right.value());
    // The left slot must be bright in itself; the ratio below could also hold between two dark
    // slots.
    EXPECT_GT(l, 0.6);
    // With the left at 0.8, the right has to be under 0.6.
    EXPECT_LT(r, 0.75 * l) << "left " << l << ", right " << r;
    ASSERT_TRUE(driver->tap("RThrowerButton").isOk());
    // The first capture predates the tap, so a new one is needed to see the two slots change
    // roles.
    auto again = Window::capture(*engine);
    ASSERT_TRUE(again.isOk());
    EXPECT_LT(brightness(again.value(), *left.value()), 0.75 * brightness(again.value(), *right.value()));
}

}  // namespace
}  // namespace sc
