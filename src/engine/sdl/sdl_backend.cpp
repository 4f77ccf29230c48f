/*
 * Opens the window, its renderer, the sound and the game controllers through SDL, turns SDL's
 * events into the engine's InputEvents, and shows or captures frames. create() starts the parts in
 * order and notes what it started, so that the destructor can undo just that, also after a failed
 * start. pollEvents() sends typed text straight to the field that had the focus in the last frame
 * drawn, and appends the rest to the caller's list. present() draws the world for the moment it
 * will be seen, from running averages of its own drawing and showing times. One clock,
 * deviceSeconds(), serves both these timings and the mixer.
 */
#include "engine/sdl/sdl_backend.h"

#include <SDL_image.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "engine/haptics_internal.h"
#include "platform/engine.h"
#include "platform/log.h"

namespace sc::detail {

namespace {

// Counted in frames, each holding one float per channel; both the SDL device and the paced one use
// it.
constexpr int AUDIO_BUFFER_FRAMES = 512;
// The furthest a frame's moving bodies are drawn past its start, seconds.
constexpr double MAX_DRAW_AHEAD = 0.05;
// A frame whose drawing runs this much longer than usual is drawn again.
constexpr double REDRAW_AFTER = 0.001;

// Both counts become doubles before the division, which as integers would drop the fraction of a
// second. The counter starts at an arbitrary point, so only differences between two readings mean
// anything.
double deviceSeconds() {
    return static_cast<double>(SDL_GetPerformanceCounter()) /
           static_cast<double>(SDL_GetPerformanceFrequency());
}

// SDL calls this on its audio thread whenever the device wants more. The size comes in bytes: with
// two channels, 4096 bytes would be 4096 / (4 * 2) = 512 frames.
void mixInto(void* user, Uint8* stream, int bytes) {
    auto* mixer = static_cast<Mixer*>(user);
    const int frames = bytes / static_cast<int>(sizeof(float) * Mixer::CHANNELS);
    mixer->mix(reinterpret_cast<float*>(stream), frames);
}

// Whether the machine has a graphics device for OpenGL to draw with. Without
// one (a virtual display, a remote desktop), OpenGL is Mesa drawing in
// software through LLVM: some 80 MB and two or three cores for what SDL's own
// software renderer draws with most of one.
bool hasGraphicsDevice() {
#ifdef __linux__
    std::error_code ec;
    // Given an error code, the iterator for a missing /dev/dri is simply the end, not an
    // exception, so the loop is skipped and the answer is no.
    for (const auto& e : std::filesystem::directory_iterator("/dev/dri", ec)) {
        const std::string name = e.path().filename().string();
        // Device nodes have names such as renderD128 or card0; other entries, such as the by-path
        // directory, do not count.
        if (name.starts_with("renderD") || name.starts_with("card")) {
            return true;
        }
    }
    return false;
#else
    // Other systems are taken to have one; if the accelerated renderer then fails, create() still
    // falls back to software.
    return true;
#endif
}

// Maps by the character of the layout, not by the key's place on the keyboard. Android's back
// button counts as Escape and the keypad's Enter as Enter; a key without a meaning here gives
// nullopt, and pollEvents() sends nothing for it.
std::optional<Key> keyOf(SDL_Keycode k) {
    switch (k) {
        case SDLK_ESCAPE:
        case SDLK_AC_BACK: return Key::Escape;
        case SDLK_SPACE: return Key::Space;
        case SDLK_LEFT: return Key::Left;
        case SDLK_RIGHT: return Key::Right;
        case SDLK_UP: return Key::Up;
        case SDLK_DOWN: return Key::Down;
        case SDLK_a: return Key::A;
        case SDLK_d: return Key::D;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return Key::Enter;
        case SDLK_F11: return Key::F11;
        default: return std::nullopt;
    }
}

// A game controller's buttons as the keys they stand for.
std::optional<Key> keyOf(SDL_GameControllerButton b) {
    switch (b) {
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return Key::Left;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return Key::Right;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return Key::Up;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return Key::Down;
        case SDL_CONTROLLER_BUTTON_A: return Key::Enter;
        case SDL_CONTROLLER_BUTTON_START: return Key::Escape;
        default: return std::nullopt;
    }
}

// Keys that type a character: while a text field has the focus they go to
// the field only, so typing a name steers nothing and starts nothing.
bool typesIntoAField(Key key) { return key == Key::Space || key == Key::A || key == Key::D; }

}  // namespace

// Without a display, window or renderer this returns an Error; missing sound or controllers are
// only logged and the window opens anyway.
Result<std::unique_ptr<SdlBackend>> SdlBackend::create(const WindowOptions& options) {
    // Owned from the start, so each early return below runs the destructor, which releases what
    // had been started by then.
    std::unique_ptr<SdlBackend> b(new SdlBackend());
    if (options.offscreen) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    } else {
        // Hints last for the whole process, so one left by an earlier offscreen window has to be
        // taken back.
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");  // the loop paces itself
    // Otherwise a mouse click would also arrive as a made-up finger and press twice. The opposite
    // copies, mouse events made from touches, are filtered out in pollEvents().
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // A renderer named in SDL_RENDER_DRIVER is used as asked. Otherwise the
    // GPU's, where there is a GPU; the software renderer's window surface is
    // then a plain one (X shared memory), since a GL context to show it
    // would be Mesa's software rasteriser again.
    const char* named = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    // Offscreen and softwareRenderer win over a renderer named in the environment; the name only
    // replaces the search for a graphics device.
    const bool gpu =
        !options.offscreen && !options.softwareRenderer && ((named && *named) || hasGraphicsDevice());
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, gpu ? "1" : "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        return Error{std::string("no display for a window: ") + SDL_GetError()};
    }
    // Set only after success: SDL counts the starts of a subsystem, and the destructor must quit
    // it only if this object started it.
    b->videoStarted_ = true;

    int height = options.height;
    if (height <= 0) {
        height = LOGICAL_HEIGHT;
        SDL_Rect usable{};
        if (!options.offscreen && SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 0) {
            // Leaves a tenth of the usable height for the title bar and some margin: 1000 usable
            // lines give 900, unless LOGICAL_HEIGHT is less. Without usable bounds the height
            // stays LOGICAL_HEIGHT.
            height = std::min(LOGICAL_HEIGHT, usable.h * 9 / 10);
        }
    }
    // Multiplied before dividing, as 9 / 16 alone is 0 in integers: a height of 900 gives 506,
    // rounded down from 506.25.
    const int width = height * 9 / 16;
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.fullscreen) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    // Drops fullscreen and high DPI too, so an offscreen window is asked for at the plain width
    // and height.
    if (options.offscreen) {
        flags = 0;
    }
    b->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  width, height, flags);
    if (!b->window_) {
        return Error{std::string("the window cannot be opened: ") + SDL_GetError()};
    }
    SDL_SetWindowMinimumSize(b->window_, 180, 320);
    if (gpu) {
        b->renderer_ = SDL_CreateRenderer(b->window_, -1, SDL_RENDERER_ACCELERATED);
        if (!b->renderer_) {
            Log::warn("no GPU renderer ({}); drawing in software", SDL_GetError());
        }
    }
    // Reached both when no GPU was wanted and when its renderer failed.
    if (!b->renderer_) {
        b->renderer_ = SDL_CreateRenderer(b->window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!b->renderer_) {
        return Error{std::string("no renderer for the window: ") + SDL_GetError()};
    }
    // From here on SDL reports mouse positions in logical pixels, which pollEvents() relies on.
    SDL_RenderSetLogicalSize(b->renderer_, LOGICAL_WIDTH, LOGICAL_HEIGHT);
    // SDL may switch text input on when video starts; it stays off until updateTextInput() sees a
    // focused field.
    SDL_StopTextInput();
    b->scene_ = std::make_unique<SceneRenderer>(b->renderer_);
    if (options.audio && options.recordedAudio) {
        b->openRecordedAudio();
    } else if (options.audio) {
        b->openAudio(options.offscreen);
    }
    b->openControllers();
    Log::info("window {}x{} ({} renderer{})", width, height, b->rendererName(),
              b->audioDevice_ ? ", sound on"
              : b->paced_     ? ", sound recorded"
                              : ", no sound device");
    return b;
}

// A failure leaves the game silent, not stopped. If only the device fails, audioStarted_ is
// already true, so the destructor still quits the subsystem.
void SdlBackend::openAudio(bool offscreen) {
    if (offscreen) {
        // The dummy driver keeps asking for sound at a steady pace but plays none, so the mixer
        // runs as with a real device.
        SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    } else {
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::warn("no sound: {}", SDL_GetError());
        return;
    }
    audioStarted_ = true;
    SDL_AudioSpec want{};
    want.freq = Mixer::SAMPLE_RATE;
    want.format = AUDIO_F32SYS;
    want.channels = Mixer::CHANNELS;
    want.samples = AUDIO_BUFFER_FRAMES;
    want.callback = mixInto;
    // The device keeps a bare pointer to this object's mixer, so it must be closed before the
    // mixer goes.
    want.userdata = &mixer_;
    SDL_AudioSpec got{};
    // No allowed changes: SDL converts to the device's own format.
    audioDevice_ = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
    if (audioDevice_ == 0) {
        Log::warn("no sound device: {}", SDL_GetError());
        return;
    }
    // What the device holds ahead of what it plays: its buffer, and what its
    // callbacks show of a queue behind it (Mixer::measureLatency).
    mixer_.measureLatency(got.samples);
    mixer_.setClock(deviceSeconds);
    mixer_.install();
    AudioClip::decodeAtLoad = true;  // never on the device's thread
    // SDL opens a device paused. It runs only now, with latency, clock and decoding set, so the
    // first callback already finds them in place.
    SDL_PauseAudioDevice(audioDevice_, 0);
}

// Stands in for the SDL device: no audio subsystem is started, so the destructor stops paced_ on
// its own path. It is started last, after the mixer has its latency and clock.
void SdlBackend::openRecordedAudio() {
    // A card that holds three buffers of 512 frames, on the counter's clock.
    constexpr int QUEUED = 3;
    paced_ = std::make_unique<PacedDevice>(mixer_, AUDIO_BUFFER_FRAMES, QUEUED, deviceSeconds);
    mixer_.measureLatency(AUDIO_BUFFER_FRAMES);
    mixer_.setClock(deviceSeconds);
    mixer_.install();
    AudioClip::decodeAtLoad = true;
    paced_->start();
}

void SdlBackend::openControllers() {
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        Log::warn("no game controllers: {}", SDL_GetError());
        return;
    }
    controllersStarted_ = true;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        openController(i);
    }
    // The callback captures this, so the destructor clears it before the controllers are closed.
    setRumble([this](float low, float high, double seconds) {
        // Clamped first, since a float outside the range of Uint16 cannot be converted: 0.5 gives
        // 32767, and 1.7 counts as 1 and gives 65535. The duration is likewise held to ten
        // seconds.
        const auto strength = [](float v) { return static_cast<Uint16>(std::clamp(v, 0.0f, 1.0f) * 0xFFFF); };
        const auto ms = static_cast<Uint32>(std::clamp(seconds, 0.0, 10.0) * 1000.0);
        for (SDL_GameController* c : controllers_) {
            SDL_GameControllerRumble(c, strength(low), strength(high), ms);
        }
    });
}

void SdlBackend::openController(int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) {
        return;
    }
    // A device index shifts as controllers come and go, while the instance id stays with one
    // connection. SDL's added event carries the index and its removed event the id, hence the
    // different parameters of openController() and closeController().
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    // SDL also reports controllers present at the start as added, so one opened by
    // openControllers() comes by again and must not be listed twice.
    for (SDL_GameController* c : controllers_) {
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) == id) {
            return;  // already open
        }
    }
    if (SDL_GameController* c = SDL_GameControllerOpen(deviceIndex)) {
        controllers_.push_back(c);
        Log::info("game controller: {}{}", SDL_GameControllerName(c) ? SDL_GameControllerName(c) : "unnamed",
                  SDL_GameControllerHasRumble(c) ? " (rumble)" : "");
    }
}

// Closes and drops the entry in one pass; the predicate runs once per element, so a controller is
// closed once. An id that is not in the list changes nothing.
void SdlBackend::closeController(SDL_JoystickID id) {
    std::erase_if(controllers_, [id](SDL_GameController* c) {
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) != id) {
            return false;
        }
        SDL_GameControllerClose(c);
        return true;
    });
}

// Takes things down users first: sound and controllers, then the scene, renderer, window and
// video. Each step checks its own flag or pointer, so a half-built object from create() can be
// destroyed too.
SdlBackend::~SdlBackend() {
    forgetWindow(this);
    if (paced_) {
        // Stopped here, while the mixer it was given still exists.
        paced_->stop();
        AudioClip::decodeAtLoad = false;
    }

    if (controllersStarted_) {
        setRumble(nullptr);
        for (SDL_GameController* c : controllers_) {
            SDL_GameControllerClose(c);
        }
        controllers_.clear();
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    if (audioDevice_ != 0) {
        SDL_CloseAudioDevice(audioDevice_);  // the callback has stopped when this returns
        AudioClip::decodeAtLoad = false;
    }
    if (audioStarted_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    // The scene's textures belong to the renderer, and destroying the renderer frees them, so the
    // scene must let go of them first.
    scene_.reset();
    if (renderer_) {
        SDL_DestroyRenderer(renderer_);
    }
    if (window_) {
        SDL_DestroyWindow(window_);
    }
    if (videoStarted_) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }
}

std::string SdlBackend::rendererName() const {
    SDL_RendererInfo info{};
    if (renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0 && info.name) {
        return info.name;
    }
    return {};
}

void SdlBackend::toggleFullscreen() {
    // The flag contains the bit of plain fullscreen, so a window in either kind of fullscreen
    // counts as full and goes back to windowed.
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// Appends to out without clearing it. Scripted events come first, ahead of what SDL has queued,
// and are handed over once. All of SDL's queue is then drained, even after a quit event.
void SdlBackend::pollEvents(std::vector<InputEvent>& out) {
    out.insert(out.end(), scripted.begin(), scripted.end());
    scripted.clear();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_CONTROLLERDEVICEADDED: openController(e.cdevice.which); break;
            case SDL_CONTROLLERDEVICEREMOVED: {
                closeController(e.cdevice.which);
                InputEvent centred{InputEvent::Kind::Stick, {}};
                out.push_back(centred);  // a stick that is gone stands centred
                break;
            }
            case SDL_CONTROLLERAXISMOTION:
                if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) {
                    InputEvent moved{InputEvent::Kind::Stick, {}};
                    // The axis runs from -32768 to 32767, so full left gives slightly less than -1
                    // and is clamped; 16384 gives about 0.5. There is no dead zone here: small
                    // values are passed on.
                    moved.stick = std::clamp(static_cast<float>(e.caxis.value) / 32767.0f, -1.0f, 1.0f);
                    out.push_back(moved);
                }
                break;
            case SDL_CONTROLLERBUTTONDOWN:
            case SDL_CONTROLLERBUTTONUP:
                if (const auto key = keyOf(static_cast<SDL_GameControllerButton>(e.cbutton.button))) {
                    out.push_back(
                        {e.type == SDL_CONTROLLERBUTTONDOWN ? InputEvent::Kind::Key : InputEvent::Kind::KeyUp,
                         {},
                         *key});
                }
                break;
            case SDL_QUIT:
                closed_ = true;
                if (Engine::exists()) {
                    Engine::current().quit();
                }
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    Window::onFocusLost().invoke();
                } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                    Window::onFocusGained().invoke();
                }
                break;
            // The renderer maps mouse positions to logical pixels already;
            // touches arrive once as fingers, so their mouse copies are dropped.
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID) {
                    out.push_back({InputEvent::Kind::Press,
                                   {static_cast<float>(e.button.x), static_cast<float>(e.button.y)}});
                }
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.which != SDL_TOUCH_MOUSEID) {
                    out.push_back({InputEvent::Kind::Move,
                                   {static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)}});
                }
                break;
            case SDL_MOUSEWHEEL: {
                InputEvent wheel{InputEvent::Kind::Wheel, {}};
                // With natural scrolling SDL marks the direction as flipped; negating it gives the
                // same sign for the same wheel movement under both settings.
                wheel.wheel =
                    static_cast<float>(e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y);
                out.push_back(wheel);
                break;
            }
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID) {
                    const Vec2 at{static_cast<float>(e.button.x), static_cast<float>(e.button.y)};
                    // The move goes first, so the pointer is already at the point of release when
                    // the release is handled.
                    out.push_back({InputEvent::Kind::Move, at});
                    out.push_back({InputEvent::Kind::Release, at});
                }
                break;
            // Finger positions are fractions of the logical screen.
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                const Vec2 at{e.tfinger.x * LOGICAL_WIDTH, e.tfinger.y * LOGICAL_HEIGHT};
                // One finger at a time acts as the pointer. While it is down, other fingers fail
                // the id test below and are ignored; after it lifts, a finger still resting on the
                // screen does nothing until it is put down anew.
                if (e.type == SDL_FINGERDOWN && !fingerDown_) {
                    fingerDown_ = true;
                    finger_ = e.tfinger.fingerId;
                    out.push_back({InputEvent::Kind::Press, at});
                } else if (fingerDown_ && e.tfinger.fingerId == finger_) {
                    out.push_back({InputEvent::Kind::Move, at});
                    if (e.type == SDL_FINGERUP) {
                        fingerDown_ = false;
                        out.push_back({InputEvent::Kind::Release, at});
                    }
                }
                break;
            }
            case SDL_TEXTINPUT:
                if (InputField* field = scene_->focusedField()) {
                    field->type(e.text.text);
                }
                break;
            case SDL_KEYDOWN: {
                // A held key counts once, except Backspace, which goes on deleting while it is
                // held.
                if (e.key.repeat != 0 && e.key.keysym.sym != SDLK_BACKSPACE) {
                    break;
                }
                InputField* field = scene_->focusedField();
                // Without a focused field Backspace goes on to keyOf(), which has no entry for it,
                // and is dropped.
                if (e.key.keysym.sym == SDLK_BACKSPACE && field) {
                    field->backspace();
                    break;
                }
                const auto key = keyOf(e.key.keysym.sym);
                if (!key) {
                    break;
                }
                if (*key == Key::F11) {
                    toggleFullscreen();
                }
                // The field is submitted and Enter is still sent on below as a key, as F11 is
                // after the toggle.
                if (*key == Key::Enter && field) {
                    field->submit();
                }
                if (field && typesIntoAField(*key)) {
                    break;
                }
                out.push_back({InputEvent::Kind::Key, {}, *key});
                break;
            }
            case SDL_KEYUP:
                // Not held back by a focused field, so a key pressed before the field got the
                // focus is still seen to be released. A KeyUp can therefore arrive without its
                // Key.
                if (const auto key = keyOf(e.key.keysym.sym)) {
                    out.push_back({InputEvent::Kind::KeyUp, {}, *key});
                }
                break;
            default: break;
        }
    }
}

// Acts only when the focus comes or goes, not on each frame. It must follow a draw, which settles
// the focused field; on phones, starting text input is what brings up the on-screen keyboard.
void SdlBackend::updateTextInput() {
    const bool want = scene_->focusedField() != nullptr;
    if (want != textInput_) {
        textInput_ = want;
        if (want) {
            SDL_StartTextInput();
        } else {
            SDL_StopTextInput();
        }
    }
}

void SdlBackend::present(World& world) {
    if (audioDevice_ != 0) {
        mixer_.sync();
    }
    // Drawn for when it will be shown: the time the frame has run so far,
    // known now, and the time drawing and showing take, as they took lately.
    auto drawFor = [this, &world](double at) {
        // A negative frameStart_ means no start time is known; drawAhead then keeps its value and
        // the redraw below is skipped.
        if (frameStart_ >= 0.0) {
            const double ahead =
                std::clamp(at - frameStart_ + drawSeconds_ + showSeconds_, 0.0, MAX_DRAW_AHEAD);
            // Turned into world time: 4 ms into the frame, with 3 ms to draw and 2 ms to show, is
            // 9 ms ahead, or 4.5 ms at a timeScale of 0.5. A paused world, at 0, is not moved
            // ahead.
            world.drawAhead = ahead * world.timeScale;
        }
    };
    auto smooth = [](double& estimate, double took) {
        took = std::clamp(took, 0.0, MAX_DRAW_AHEAD);
        // The first measurement is taken whole, as 0 stands for none yet; later ones count a
        // tenth: 4 ms followed by a frame of 14 ms gives 5 ms. The clamp keeps a long stall from
        // counting for more than MAX_DRAW_AHEAD.
        estimate = estimate == 0.0 ? took : estimate * 0.9 + took * 0.1;
    };
    double drawStart = deviceSeconds();
    drawFor(drawStart);
    scene_->draw(world);
    double drawn = deviceSeconds();
    // drawSeconds_ still holds the average of earlier frames here: at 3 ms, a draw of more than 4
    // ms is repeated. It is repeated once at most, so a scene that is slow each time costs two
    // draws, not an endless loop.
    if (frameStart_ >= 0.0 && drawn - drawStart > drawSeconds_ + REDRAW_AFTER) {
        // It took long (a sprite rasterised at a new size, a new text) and
        // would be shown later than it was drawn for: drawn again for then,
        // its rasters made now.
        drawStart = drawn;
        drawFor(drawStart);
        scene_->draw(world);
        drawn = deviceSeconds();
    }
    // Only the last draw is counted, so a single slow first draw does not push the average up.
    smooth(drawSeconds_, drawn - drawStart);
    updateTextInput();
    SDL_RenderPresent(renderer_);
    presentedAt_ = deviceSeconds();
    smooth(showSeconds_, presentedAt_ - drawn);
}

// Draws afresh and reads before any present, since SDL leaves the contents of the back buffer
// undefined after one. It leaves drawAhead and the timing averages alone.
Result<Pixels> SdlBackend::capture(World& world) {
    scene_->draw(world);
    int w = 0;
    int h = 0;
    // The size in output pixels, which on a high-DPI display is larger than the window's own size.
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0 || w <= 0 || h <= 0) {
        return Error{std::string("the frame has no size: ") + SDL_GetError()};
    }
    Pixels p;
    p.width = w;
    p.height = h;
    p.rgba.resize(static_cast<std::size_t>(w) * h);
    // Whole output, bars included: no logical viewport for the read.
    SDL_Rect all{0, 0, w, h};
    SDL_RenderSetLogicalSize(renderer_, 0, 0);
    SDL_RenderSetViewport(renderer_, nullptr);
    // The last argument is the length of a row in bytes, four per pixel. The format is a packed
    // one: red is the highest byte of each 32-bit value, so the byte order in memory depends on
    // the machine.
    const int rc = SDL_RenderReadPixels(renderer_, &all, SDL_PIXELFORMAT_RGBA8888, p.rgba.data(), w * 4);
    // Set again before the result is checked, so that a failed read does not leave the pointer
    // unmapped.
    SDL_RenderSetLogicalSize(renderer_, LOGICAL_WIDTH, LOGICAL_HEIGHT);
    if (rc != 0) {
        return Error{std::string("the frame cannot be read: ") + SDL_GetError()};
    }
    return p;
}

}  // namespace sc::detail
