// The window's input, focus and loop, through real SDL events on the
// offscreen driver, and the sound device on SDL's dummy driver.

#include <SDL.h>
#include <gtest/gtest.h>

#include "render/render_support.h"

namespace sc {
namespace {

// Feeds SDL input to the game and checks what comes out: Input's state, the focus callbacks, a
// widget, or the return value of Window::run. The helpers only queue an event; it takes effect
// when the next frame is stepped, so the tests alternate between pushing and frames(). The
// controller test sets a virtual joystick's axes and buttons instead of pushing events. The sound
// test at the end stands outside the fixture, with an engine of its own and a window opened with
// sound.
class WindowTest : public test::RenderTest {
protected:
    // SDL_PushEvent returns 1 only when the event was queued. The ASSERT leaves this helper alone;
    // the calling test goes on after a failure.
    static void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    static void mouseButton(Uint32 type, int x, int y, Uint32 which = 0) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        e.button.which = which;
        push(e);
    }
    // Touch positions are fractions of the window, not pixels as for the mouse: in the 540 by 960
    // window, (0.5, 0.25) is pixel (270, 240).
    static void finger(Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        push(e);
    }
    // Only the keycode is filled in and the scancode stays zero, so the window has to look keys up
    // by keycode for these tests to pass.
    static void key(SDL_Keycode k, bool down = true) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = k;
        push(e);
    }
};

TEST_F(WindowTest, TheLeftButtonIsThePointerAndClicksAButton) {
    GameObject& c = canvas();
    GameObject& b = widget(c, "button", {0, 0}, {200, 100});
    int clicks = 0;
    b.addComponent<Button>().onClick += [&] { ++clicks; };
    mouseButton(SDL_MOUSEBUTTONDOWN, 270, 480);
    frames(1);
    EXPECT_TRUE(Input::pointerPressed());
    EXPECT_EQ(Input::pointerPosition(), (Vec2{270, 480}));
    // Released ten pixels away from the press on both axes but still on the button, which counts
    // as one click.
    mouseButton(SDL_MOUSEBUTTONUP, 280, 490);
    frames(1);
    EXPECT_TRUE(Input::pointerReleased());
    EXPECT_FALSE(Input::pointerHeld());
    EXPECT_EQ(clicks, 1);
    // A touch's copy as a mouse press is not a second pointer.
    mouseButton(SDL_MOUSEBUTTONDOWN, 270, 480, SDL_TOUCH_MOUSEID);
    frames(1);
    EXPECT_FALSE(Input::pointerPressed());
}

TEST_F(WindowTest, TheFirstTouchIsThePointerAndOthersAreIgnored) {
    finger(SDL_FINGERDOWN, 1, 0.5f, 0.25f);
    finger(SDL_FINGERDOWN, 2, 0.9f, 0.9f);
    frames(1);
    EXPECT_TRUE(Input::pointerPressed());
    EXPECT_EQ(Input::pointerPosition(), (Vec2{270, 240}));
    // Finger 2 moves and lifts in the same frame as finger 1 moves. Neither may touch the pointer:
    // it stays held and follows finger 1 to (0.25 * 540, 0.5 * 960) = (135, 480).
    finger(SDL_FINGERMOTION, 2, 0.1f, 0.1f);
    finger(SDL_FINGERMOTION, 1, 0.25f, 0.5f);
    finger(SDL_FINGERUP, 2, 0.1f, 0.1f);
    frames(1);
    EXPECT_TRUE(Input::pointerHeld());
    EXPECT_EQ(Input::pointerPosition(), (Vec2{135, 480}));
    finger(SDL_FINGERUP, 1, 0.25f, 0.5f);
    frames(1);
    EXPECT_TRUE(Input::pointerReleased());
}

TEST_F(WindowTest, KeysAndFocus) {
    int lost = 0;
    int gained = 0;
    Window::onFocusLost() += [&] { ++lost; };
    Window::onFocusGained() += [&] { ++gained; };
    key(SDLK_ESCAPE);
    key(SDLK_b);  // no key of the game
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    push(e);
    frames(1);
    EXPECT_TRUE(Input::keyPressed(Key::Escape));
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(gained, 0);
    e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    push(e);
    frames(1);
    EXPECT_FALSE(Input::keyPressed(Key::Escape));
    EXPECT_EQ(gained, 1);
    // The callbacks are static and the lambdas refer to this test's counters, so they must go
    // before the counters do.
    Window::onFocusLost() = nullptr;
    Window::onFocusGained() = nullptr;
}

TEST_F(WindowTest, ArrowsAndLettersThatSteerAreHeldUntilLetGo) {
    const struct {
        SDL_Keycode sdl;
        Key key;
    } keys[] = {{SDLK_LEFT, Key::Left}, {SDLK_RIGHT, Key::Right}, {SDLK_a, Key::A},
                {SDLK_d, Key::D},       {SDLK_UP, Key::Up},       {SDLK_DOWN, Key::Down}};
    for (const auto& k : keys) {
        SCOPED_TRACE(SDL_GetKeyName(k.sdl));
        key(k.sdl);
        frames(1);
        EXPECT_TRUE(Input::keyPressed(k.key));
        frames(1);
        EXPECT_TRUE(Input::keyHeld(k.key));
        key(k.sdl, false);
        frames(1);
        EXPECT_FALSE(Input::keyHeld(k.key));
    }
}

// A game controller plugged in while the game runs: its left stick arrives
// as stickX, its d-pad as the arrows, A as Enter and Start as Escape; pulled
// out, its stick stands centred.
TEST_F(WindowTest, AGameControllerSteersAndPresses) {
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");  // the offscreen window has no focus
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "test pad";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    frames(1);  // the game opens it
    SDL_Joystick* pad = SDL_JoystickOpen(index);
    ASSERT_NE(pad, nullptr) << SDL_GetError();
    ASSERT_TRUE(SDL_IsGameController(index));

    // The raw range is lopsided, -32768 to 32767, so the tolerance of 1e-3 lets 32767 / 32768 =
    // 0.99997 pass as 1.
    const struct {
        Sint16 value;
        float stickX;
    } tilts[] = {{16384, 0.5f}, {-32768, -1.0f}, {32767, 1.0f}, {0, 0.0f}};
    for (const auto& t : tilts) {
        SCOPED_TRACE(t.value);
        SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, t.value);
        frames(1);
        EXPECT_NEAR(Input::stickX(), t.stickX, 1e-3f);
    }
    // The last tilt left the x axis at 0, so a value read here could only come from the y axis.
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, 30000);  // up and down: no steering
    frames(1);
    EXPECT_FLOAT_EQ(Input::stickX(), 0.0f);

    const struct {
        int button;
        Key key;
    } buttons[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, Key::Left}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, Key::Right},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, Key::Up},     {SDL_CONTROLLER_BUTTON_DPAD_DOWN, Key::Down},
        {SDL_CONTROLLER_BUTTON_A, Key::Enter},        {SDL_CONTROLLER_BUTTON_START, Key::Escape}};
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.button);
        SDL_JoystickSetVirtualButton(pad, b.button, SDL_PRESSED);
        frames(1);
        EXPECT_TRUE(Input::keyPressed(b.key));
        frames(1);
        EXPECT_TRUE(Input::keyHeld(b.key));
        SDL_JoystickSetVirtualButton(pad, b.button, SDL_RELEASED);
        frames(1);
        EXPECT_FALSE(Input::keyHeld(b.key));
    }

    // Full right at the moment of unplugging: a value kept from the last event would go on
    // steering with nobody at the stick.
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    frames(1);
    SDL_JoystickClose(pad);
    ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0) << SDL_GetError();
    frames(1);
    EXPECT_FLOAT_EQ(Input::stickX(), 0.0f) << "a controller pulled out stands centred";
    // Hints hold for the whole process, so the next test would inherit this one.
    SDL_ResetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS);
}

TEST_F(WindowTest, TypingGoesToTheFocusedField) {
    GameObject& c = canvas();
    InputField& field = widget(c, "name", {0, 0}, {300, 80}).addComponent<InputField>();
    field.focused = true;
    frames(1);  // drawn once: now it has the focus of the window
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // The syllable takes three bytes and the letter one. The text and the Backspace arrive in one
    // frame and are applied in order, so only the letter goes.
    std::snprintf(e.text.text, sizeof e.text.text, "%s", "냥a");
    push(e);
    key(SDLK_BACKSPACE);
    frames(1);
    EXPECT_EQ(field.text(), "냥");
    // Letters and space that would steer or start a play go to the field only.
    for (SDL_Keycode k : {SDLK_a, SDLK_d, SDLK_SPACE}) {
        // No key-up follows, so a key that had got through to Input would still read as held after
        // the loop.
        key(k);
        frames(1);
    }
    EXPECT_FALSE(Input::keyPressed(Key::A) || Input::keyHeld(Key::A));
    EXPECT_FALSE(Input::keyHeld(Key::D));
    EXPECT_FALSE(Input::keyHeld(Key::Space));
}

// Asks the engine to quit in its fifth update. The test reads the count afterwards to see that the
// loop ran no update beyond that one.
struct QuitAfter : Component {
    int frames = 0;
    void update() override {
        if (++frames == 5) {
            Engine::current().quit();
        }
    }
};

TEST_F(WindowTest, TheLoopRunsUntilTheGameQuits) {
    auto& q = scene->createObject("quitter").addComponent<QuitAfter>();
    EXPECT_EQ(Window::run(*engine), 0);
    EXPECT_EQ(q.frames, 5);
    EXPECT_GT(Time::time(), 0.0);
}

TEST_F(WindowTest, TheLoopEndsWhenTheWindowCloses) {
    SDL_Event e{};
    e.type = SDL_QUIT;
    // Queued before the loop starts; the test itself adds nothing else that would make run return.
    push(e);
    EXPECT_EQ(Window::run(*engine), 0);
    EXPECT_TRUE(engine->quitRequested());
}

TEST_F(WindowTest, ClosingTheWindowLeavesTheEngineHeadless) {
    Window::close(*engine);
    EXPECT_FALSE(Window::isOpen(*engine));
    // Without a window a capture fails with a result, while frames still run and the screen keeps
    // its height of 960.
    EXPECT_FALSE(Window::capture(*engine).isOk());
    frames(2);
    EXPECT_EQ(Screen::height(), 960);
    // And another window can open.
    WindowOptions options;
    options.offscreen = true;
    options.audio = false;
    EXPECT_TRUE(Window::open(*engine, options).isOk());
}

TEST(SoundDeviceTest, ASongPlaysOnTheDummyDevice) {
    EngineConfig config;
    config.logToFile = false;
    config.dataDir = test::freshTempDir("data");
    Engine engine(config);
    WindowOptions options;
    options.offscreen = true;
    ASSERT_TRUE(Window::open(engine, options).isOk());
    ASSERT_TRUE(Window::hasAudioDevice(engine));
    Scene& scene = SceneManager::createScene("song");
    AudioSource& s = scene.createObject("song").addComponent<AudioSource>();
    // 44100 * 4 mono samples at 44100 a second are four seconds of silence, so after 0.4 seconds
    // the song should not have ended. The lower bound of 0.05 leaves room for a device that starts
    // late.
    s.setClip(AudioClip::fromSamples(std::vector<float>(44100 * 4), 1, 44100));
    s.play();
    // No game frames: what moves the position is the device taking buffers.
    SDL_Delay(400);
    EXPECT_GT(s.time(), 0.05);
    EXPECT_LT(s.time(), 4.0);
    EXPECT_EQ(Time::frameCount(), 0);
}

}  // namespace
}  // namespace sc
