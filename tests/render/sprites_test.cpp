// Sprites drawn where their objects are, mirrored, tinted and in order.

#include <gtest/gtest.h>

#include "render/render_support.h"

namespace sc {
namespace {

constexpr Color RED = Color::rgb(0xff0000);
constexpr Color BLUE = Color::rgb(0x0000ff);

class SpritesTest : public test::RenderTest {
protected:
    void SetUp() override {
        test::RenderTest::SetUp();
        // At 100 image pixels per world unit this square is 0.5 x 0.5 units, and "halves" below is
        // 1.0 x 0.4.
        writeSvg("red", 50, 50, "<rect width='50' height='50' fill='#ff0000'/>");
        writeSvg("white", 50, 50, "<rect width='50' height='50' fill='#ffffff'/>");
        // Red on the left, blue on the right: shows which way it faces.
        writeSvg("halves", 100, 40,
                 "<rect width='50' height='40' fill='#ff0000'/><rect x='50' width='50' height='40' "
                 "fill='#0000ff'/>");
    }
};

struct PlaceCase {
    const char* name;
    Vec2 cameraAt;
    // Half the height the camera sees, in world units: 8 shows 16 units over 960 rows, which is 60
    // pixels per unit, and 4 gives 120.
    float orthographicSize;
    Vec2 objectAt;
    Vec2 scale;
    Vec2 drawSize;  // zero: the sprite's own 0.5 x 0.5 units
};

// Every object has to stay on screen with room for the probes around it. In "camera moved" the
// object is 2.5 units left of the camera and 2 above it, so 150 and 120 pixels from the middle of
// the frame.
constexpr PlaceCase PLACES[] = {
    {"centre", {0, 0}, 8.0f, {0, 0}, {1, 1}, {}},
    {"offset", {0, 0}, 8.0f, {2.0f, -3.0f}, {1, 1}, {}},
    {"camera moved", {1.0f, 2.0f}, 8.0f, {-1.5f, 4.0f}, {1, 1}, {}},
    {"zoomed in", {0, 0}, 4.0f, {1.0f, 1.0f}, {1, 1}, {}},
    {"scaled up", {0, 0}, 8.0f, {-2.0f, 2.0f}, {3, 2}, {}},
    {"own draw size", {0, 0}, 8.0f, {0.5f, -6.0f}, {1, 1}, {2.0f, 1.0f}},
};

TEST_F(SpritesTest, ASpriteIsDrawnWhereItsObjectIs) {
    for (const PlaceCase& c : PLACES) {
        SCOPED_TRACE(c.name);
        // camera() and spriteObject() add to whatever scene points to, so each case builds its own
        // pair in a new scene.
        scene = &SceneManager::createScene(c.name);
        Camera& cam = camera(c.cameraAt, c.orthographicSize);
        SpriteRenderer& r = spriteObject("red", c.objectAt);
        r.gameObject().setLocalScale(c.scale);
        r.drawSize = c.drawSize;
        const Pixels p = shot();
        ASSERT_EQ(p.width, 540);
        ASSERT_EQ(p.height, 960);

        const Vec2 size = (c.drawSize == Vec2{}) ? Vec2{0.5f, 0.5f} : c.drawSize;
        // For "scaled up" this is (0.5 * 3, 0.5 * 2) * 0.5 = (0.75, 0.5), so the red area reaches
        // from (-2.75, 1.5) to (-1.25, 2.5).
        const Vec2 half = size.scaled(c.scale) * 0.5f;
        const Vec2 o = c.objectAt;
        // Just inside each edge is red; just outside is the wall.
        for (Vec2 inside : {o, o + half * 0.9f, o - half * 0.9f}) {
            EXPECT_TRUE(test::near(at(p, cam.worldToScreen(inside)), RED))
                << "at " << inside.x << "," << inside.y << " " << test::hex(at(p, cam.worldToScreen(inside)));
        }
        // The fixed 0.05 keeps the probe clear of the blended edge even for a small sprite: a half
        // size of 0.25 is probed at 0.35, which is 6 pixels past the edge at 60 per unit.
        for (Vec2 outside : {o + Vec2{half.x * 1.2f + 0.05f, 0}, o - Vec2{0, half.y * 1.2f + 0.05f}}) {
            EXPECT_TRUE(test::near(at(p, cam.worldToScreen(outside)), test::WALL))
                << "at " << outside.x << "," << outside.y << " "
                << test::hex(at(p, cam.worldToScreen(outside)));
        }
        // Switched off so that this case's camera and sprite can't show up in the next case's
        // frame.
        cam.gameObject().setActive(false);
        r.gameObject().setActive(false);
    }
}

struct FacingCase {
    const char* name;
    bool flipX;
    float scaleX;
    // True when exactly one of flipX and a negative x scale applies; two mirrorings undo each
    // other.
    bool mirrored;
};

constexpr FacingCase FACINGS[] = {
    {"as drawn", false, 1.0f, false},
    {"flipX", true, 1.0f, true},
    {"negative scale", false, -1.0f, true},
    {"both cancel", true, -1.0f, false},
};

TEST_F(SpritesTest, AMirroredSpriteFacesTheOtherWay) {
    Camera& cam = camera();
    SpriteRenderer& r = spriteObject("halves", {0, 0});
    // One sprite serves all cases. Each case sets both flipX and the scale, so nothing carries
    // over from the one before.
    for (const FacingCase& c : FACINGS) {
        SCOPED_TRACE(c.name);
        r.flipX = c.flipX;
        r.gameObject().setLocalScale({c.scaleX, 1.0f});
        const Pixels p = shot();
        // Each half is 0.5 units wide, so x = -0.25 and 0.25 are the middles of the two halves,
        // far from the seam.
        const Color left = at(p, cam.worldToScreen({-0.25f, 0}));
        const Color right = at(p, cam.worldToScreen({0.25f, 0}));
        EXPECT_TRUE(test::near(left, c.mirrored ? BLUE : RED)) << test::hex(left);
        EXPECT_TRUE(test::near(right, c.mirrored ? RED : BLUE)) << test::hex(right);
    }
}

TEST_F(SpritesTest, RotationTurnsTheSpriteCounterClockwise) {
    Camera& cam = camera();
    SpriteRenderer& r = spriteObject("halves", {0, 0});
    r.gameObject().setRotation(90.0f);  // the right (blue) half now points up
    const Pixels p = shot();
    EXPECT_TRUE(test::near(at(p, cam.worldToScreen({0, 0.25f})), BLUE));
    EXPECT_TRUE(test::near(at(p, cam.worldToScreen({0, -0.25f})), RED));
    // Turned, the sprite is only 0.2 units wide to each side, so 0.4 is outside it. Unturned it
    // would reach 0.5 and this point would be blue.
    EXPECT_TRUE(test::near(at(p, cam.worldToScreen({0.4f, 0})), test::WALL));
}

// An upright sprite keeps facing the world's way while its object, or the
// object carrying it, turns (a spinning body, a mark on it).
struct UprightCase {
    const char* name;
    float own;     // the object's own rotation
    float parent;  // the rotation of the object it hangs on
};

// The two angles add up: "both turned" stands at 77 degrees in the world, so undoing only one of
// them would leave the sprite visibly tilted.
constexpr UprightCase UPRIGHTS[] = {
    {"turned a quarter", 90.0f, 0.0f},
    {"turned over", 180.0f, 0.0f},
    {"carried by a turned object", 0.0f, -135.0f},
    {"both turned", 30.0f, 47.0f},
};

TEST_F(SpritesTest, AnUprightSpriteIsDrawnUnturned) {
    Camera& cam = camera();
    GameObject& carrier = scene->createObject("carrier");
    SpriteRenderer& r = spriteObject("halves", {0, 0});
    r.gameObject().setParent(&carrier);
    r.upright = true;
    for (const UprightCase& c : UPRIGHTS) {
        SCOPED_TRACE(c.name);
        carrier.setRotation(c.parent);
        r.gameObject().setLocalRotation(c.own);
        // Makes sure the object really is turned; at a world rotation of 0 the checks below would
        // pass without upright doing anything.
        ASSERT_NE(r.gameObject().rotation(), 0.0f);
        const Pixels p = shot();
        EXPECT_TRUE(test::near(at(p, cam.worldToScreen({-0.25f, 0})), RED));
        EXPECT_TRUE(test::near(at(p, cam.worldToScreen({0.25f, 0})), BLUE));
        // The unturned sprite reaches only 0.2 units up. One turned by 90 degrees would cover this
        // point with blue.
        EXPECT_TRUE(test::near(at(p, cam.worldToScreen({0, 0.4f})), test::WALL));
    }
}

TEST_F(SpritesTest, HigherSortingOrderDrawsOnTopWhateverTheHierarchy) {
    Camera& cam = camera();
    SpriteRenderer& top = spriteObject("red", {0, 0});
    SpriteRenderer& below = spriteObject("white", {0, 0});  // later in the hierarchy
    // Both squares cover the same place, so the tint is what tells which one is on top.
    below.color = Color::rgb(0x00ff00);
    top.sortingOrder = 5;
    EXPECT_TRUE(test::near(at(shot(), cam.worldToScreen({0, 0})), RED));
    // Only the order changes between the two shots, so the swap can't come from where the objects
    // stand in the hierarchy.
    top.sortingOrder = -5;
    EXPECT_TRUE(test::near(at(shot(), cam.worldToScreen({0, 0})), Color::rgb(0x00ff00)));
}

TEST_F(SpritesTest, TintAndAlphaApply) {
    Camera& cam = camera();
    SpriteRenderer& r = spriteObject("white", {0, 0});
    // The tint multiplies the image's own colour, so a white image shows exactly the tint.
    r.color = Color::rgb(0x3366cc);
    EXPECT_TRUE(test::near(at(shot(), cam.worldToScreen({0, 0})), Color::rgb(0x3366cc)));
    r.color.a = 0.0f;
    EXPECT_TRUE(test::near(at(shot(), cam.worldToScreen({0, 0})), test::WALL));
    // Blue decides this check: the wall has 0.847, white has 1 and the blend 0.924. Both ends are
    // about 0.076 away, just more than the 0.06 that near() allows, so a sprite left out or drawn
    // opaque fails.
    r.color = {1, 1, 1, 0.5f};  // half white over the wall
    const Color half = at(shot(), cam.worldToScreen({0, 0}));
    EXPECT_TRUE(test::near(half, {(1 + test::WALL.r) / 2, (1 + test::WALL.g) / 2, (1 + test::WALL.b) / 2, 1}))
        << test::hex(half);
}

TEST_F(SpritesTest, AnInactiveObjectOrDisabledRendererIsNotDrawn) {
    Camera& cam = camera();
    SpriteRenderer& r = spriteObject("red", {0, 0});
    r.setEnabled(false);
    EXPECT_TRUE(test::near(at(shot(), cam.worldToScreen({0, 0})), test::WALL));
    // Enabled again, so in the next shot only the inactive parent can be what hides the sprite.
    r.setEnabled(true);
    GameObject& parent = scene->createObject("parent");
    r.gameObject().setParent(&parent);
    parent.setActive(false);
    EXPECT_TRUE(test::near(at(shot(), cam.worldToScreen({0, 0})), test::WALL));
}

TEST_F(SpritesTest, AScreenshotIsAPngOfTheFrame) {
    camera();
    spriteObject("red", {0, 0});
    frames(1);
    // Saved into the asset folder so that sprite("shot") can load it like any fixture. A frame has
    // to be drawn first, as there would be no picture to save.
    const Status saved = Window::saveScreenshot(*engine, assets / "shot.png");
    ASSERT_TRUE(saved.isOk()) << saved.message();
    const Sprite png = sprite("shot");
    EXPECT_EQ(png.pixelWidth, 540);
    EXPECT_EQ(png.pixelHeight, 960);
    // Read back as a sprite of the next frame, it shows the same red square.
    for (std::size_t j = 0; j < scene->rootCount(); ++j) {
        // The first red square has to go, or it could turn the centre red by itself and the last
        // check would prove nothing about the file. The first camera goes too, so a new one is
        // made below.
        scene->root(j).setActive(false);
    }
    Camera& cam = camera();
    // At its own size the 540 x 960 image would be 5.4 x 9.6 units. Stretched to 9 x 16 it covers
    // the view exactly, and the square it holds lands on the centre again.
    spriteObject("shot", {0, 0}).drawSize = {9.0f, 16.0f};  // the whole screen
    EXPECT_TRUE(test::near(at(shot(), cam.worldToScreen({0, 0})), RED));
}

}  // namespace
}  // namespace sc
