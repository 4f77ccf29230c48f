// The Window API: the SDL backend installed on an Engine, the windowed loop,
// and screenshots.

#include "platform/window.h"

#include <SDL.h>
#include <SDL_image.h>
#include <algorithm>

#include "engine/frame_pacer.h"
#include "engine/headless_backend.h"
#include "engine/sdl/clock_sync.h"
#include "engine/sdl/sdl_backend.h"
#include "platform/engine.h"

namespace sc {

using detail::SdlBackend;

Color Pixels::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return {0, 0, 0, 0};
    }
    // Red is the top byte and alpha the lowest: 0xFF000080 reads as red 1.0 and alpha 128 / 255,
    // about 0.5. saveScreenshot() relies on the same packing.
    const std::uint32_t v = rgba[static_cast<std::size_t>(y) * width + x];
    return {((v >> 24) & 0xFF) / 255.0f, ((v >> 16) & 0xFF) / 255.0f, ((v >> 8) & 0xFF) / 255.0f,
            (v & 0xFF) / 255.0f};
}

namespace {

// The window of the engine that opened one; one at a time.
const Engine* g_owner = nullptr;
// Not owned: the engine holds the backend. Set and cleared together with g_owner.
SdlBackend* g_backend = nullptr;

SdlBackend* backendOf(const Engine& engine) { return g_owner == &engine ? g_backend : nullptr; }

}  // namespace

namespace detail {
void forgetWindow(const SdlBackend* backend) {
    // Compared first, so that a backend which is not the current one leaves the open window's
    // entry alone.
    if (g_backend == backend) {
        g_backend = nullptr;
        g_owner = nullptr;
    }
}

PacedDevice* pacedDevice(const Engine& engine) {
    SdlBackend* b = backendOf(engine);
    return b ? b->pacedDevice() : nullptr;
}

std::function<void(double, double)>& frameObserver() {
    // Empty until someone assigns to the returned reference; the loop in run() then calls it after
    // each frame with the frame's start and the time its picture was shown.
    static std::function<void(double, double)> observer;
    return observer;
}
}  // namespace detail

namespace Window {

Event<>& onFocusLost() {
    static Event<> e;
    return e;
}

Event<>& onFocusGained() {
    static Event<> e;
    return e;
}

Status open(Engine& engine, const WindowOptions& options) {
    if (g_backend) {
        if (g_owner == &engine) {
            return Status::ok();
        }
        return Status::error("a window is open for another engine");
    }
    auto made = SdlBackend::create(options);
    if (!made) {
        return made.status();
    }
    // The pointer is taken before the move, which hands ownership to the engine. When create()
    // fails, neither the engine nor these two variables have been touched.
    g_backend = made.value().get();
    g_owner = &engine;
    engine.setBackend(std::move(made).value());
    return Status::ok();
}

bool isOpen(const Engine& engine) { return backendOf(engine) != nullptr; }

void close(Engine& engine) {
    if (!backendOf(engine)) {
        return;
    }
    const auto& c = engine.config();
    // Replaces the window with a backend of the configured size, so the engine still has one to
    // run on. The variables above are not cleared here; that is left to forgetWindow().
    engine.setBackend(std::make_unique<detail::HeadlessBackend>(c.screenWidth, c.screenHeight));
}

bool hasAudioDevice(const Engine& engine) {
    SdlBackend* b = backendOf(engine);
    return b && b->mixer();
}

std::string rendererName(const Engine& engine) {
    SdlBackend* b = backendOf(engine);
    return b ? b->rendererName() : std::string();
}

int run(Engine& engine) {
    SdlBackend* b = backendOf(engine);
    if (!b) {
        Log::error("Window::run without an open window");
        return 1;
    }
    // The one wall clock of the game: frames are measured and paced here.
    const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    auto now = [frequency] { return static_cast<double>(SDL_GetPerformanceCounter()) / frequency; };
    double frameStart = now();
    // Put one nominal frame back, so the first frame measures a normal step instead of zero.
    double previous = frameStart - engine.frameSeconds();
    detail::ClockSync clockSync;
    detail::FramePacer pacer(now);
    while (!engine.quitRequested() && !b->closed()) {
        const double real = frameStart - previous;
        previous = frameStart;
        std::optional<detail::Mixer::SongClock> song;
        if (detail::Mixer* m = b->mixer()) {
            // The song heard at the start of this frame, and the game clock
            // at its end of the last: the frame about to run is set there.
            m->setFrameStart(frameStart);
            song = m->songClock();
        }
        // Both frame starts are set before engine.frame(), because the backend draws moving bodies
        // relative to this moment.
        b->setFrameStart(frameStart);
        engine.frame(clockSync.frameSeconds(real, song, Time::timeScale()));
        // Has to come before any further use of b, in the loop condition too: if the game closed
        // the window during the frame, b may point to a destroyed backend. The check compares
        // pointers and does not follow b.
        if (backendOf(engine) != b) {
            break;  // the game closed the window
        }
        if (detail::frameObserver()) {
            detail::frameObserver()(frameStart, b->presentedAt());
        }

        // Slept until just before the next frame's deadline, not spun.
        const double period = 1.0 / std::max(1, engine.config().targetFps);
        frameStart = pacer.waitUntil(frameStart + period);
    }
    return 0;
}

Result<Pixels> capture(Engine& engine) {
    SdlBackend* b = backendOf(engine);
    if (!b) {
        return Error{"no window to capture: open one first (WindowOptions::offscreen works headless)"};
    }
    return b->capture(engine.world());
}

Status saveScreenshot(Engine& engine, const std::filesystem::path& file) {
    auto pixels = capture(engine);
    if (!pixels) {
        return pixels.status();
    }
    Pixels& p = pixels.value();
    // The surface borrows the pixels without copying them, so `pixels` has to live until the
    // surface is freed. A row is width * 4 bytes.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(p.rgba.data(), p.width, p.height, 32, p.width * 4,
                                                        SDL_PIXELFORMAT_RGBA8888);
    if (!s) {
        return Status::error(file.string() + ": " + SDL_GetError());
    }
    if (file.has_parent_path()) {
        std::error_code ec;
        // An error here is not reported by itself: if the folder is missing, writing the file
        // fails below and that message is returned.
        std::filesystem::create_directories(file.parent_path(), ec);
    }
    const int rc = IMG_SavePNG(s, file.string().c_str());
    SDL_FreeSurface(s);
    if (rc != 0) {
        return Status::error(file.string() + ": the screenshot cannot be written: " + IMG_GetError());
    }
    return Status::ok();
}

}  // namespace Window
}  // namespace sc
