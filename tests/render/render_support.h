/*
 * Brings up the engine with a silent offscreen window for each test and gives helpers to build a
 * scene, draw it and compare single pixels. A test writes its SVG fixtures into a fresh folder
 * that is also the engine's asset folder, so they load by name without the extension. It then adds
 * a camera, sprites or canvas widgets to the current scene and calls shot(), which runs a frame
 * and returns its pixels for at(), near() and hex().
 */
#pragma once
// An engine with an offscreen window (no display needed) and a folder of
// small image fixtures, for tests that look at drawn pixels.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/window.h"
#include "support/headless.h"

namespace sc::test {

constexpr Color WALL = Color::rgb(0xfde9d8);  // what the test camera clears to

// Compares red, green and blue but not alpha. The default tolerance allows about 15 steps of 255
// in a channel.
inline bool near(Color a, Color b, float tolerance = 0.06f) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

inline std::string hex(Color c) {
    char buf[16];
    // The cast drops the fraction, so adding 0.5 first rounds to the nearest step: 0.5 * 255 + 0.5
    // is 128, written as 80.
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", static_cast<int>(c.r * 255 + 0.5f),
                  static_cast<int>(c.g * 255 + 0.5f), static_cast<int>(c.b * 255 + 0.5f));
    return buf;
}

class RenderTest : public HeadlessTest {
protected:
    void SetUp() override {
        assets = freshTempDir("assets");
        EngineConfig config;
        config.assetDir = assets;
        startEngine(config);
        WindowOptions options;
        options.offscreen = true;
        options.audio = false;
        const Status opened = Window::open(*engine, options);
        ASSERT_TRUE(opened.isOk()) << opened.message();
    }

    // An SVG fixture of the given size; body is SVG elements.
    void writeSvg(const std::string& name, int width, int height, const std::string& body) {
        // The stream is a temporary, so the file is flushed and closed when this statement ends
        // and can be loaded right after.
        std::ofstream(assets / (name + ".svg"))
            << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
            << "\" viewBox=\"0 0 " << width << " " << height << "\">" << body << "</svg>\n";
    }

    Sprite sprite(const std::string& name) {
        auto s = Sprite::load(name);
        // ASSERT_ macros don't compile in a function that returns a value, hence EXPECT_ and an
        // empty sprite to carry on with.
        EXPECT_TRUE(s.isOk()) << s.error();
        return s.isOk() ? s.value() : Sprite{};
    }

    Camera& camera(Vec2 at = {}, float orthographicSize = 8.0f) {
        GameObject& o = scene->createObject("camera");
        o.setPosition(at);
        Camera& c = o.addComponent<Camera>();
        c.orthographicSize = orthographicSize;
        c.backgroundColor = WALL;
        return c;
    }

    SpriteRenderer& spriteObject(const std::string& file, Vec2 at) {
        GameObject& o = scene->createObject(file);
        o.setPosition(at);
        SpriteRenderer& r = o.addComponent<SpriteRenderer>();
        r.setSprite(sprite(file));
        return r;
    }

    GameObject& canvas() {
        GameObject& c = scene->createObject("canvas");
        c.addComponent<Canvas>();
        return c;
    }

    GameObject& widget(GameObject& parent, const std::string& name, Vec2 at, Vec2 size) {
        GameObject& w = parent.createChild(name);
        w.setAnchoredPosition(at);
        w.setSize(size);
        return w;
    }

    // Draws a frame and reads it back.
    Pixels shot() {
        frames(1);
        auto p = Window::capture(*engine);
        EXPECT_TRUE(p.isOk()) << p.error();
        return p.isOk() ? p.value() : Pixels{};
    }

    Color at(const Pixels& p, Vec2 px) { return p.at(static_cast<int>(px.x), static_cast<int>(px.y)); }

    std::filesystem::path assets;
};

}  // namespace sc::test
