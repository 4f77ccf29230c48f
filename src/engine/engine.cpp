// The Engine and the static facades the game reaches it through.

#include "platform/engine.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <sys/stat.h>

#include <csignal>

#include <chrono>
#include <cmath>
#include <cstdlib>

#include "engine/files_internal.h"
#include "engine/headless_backend.h"
#include "engine/physics_world.h"
#include "engine/world.h"
#include "platform/files.h"
#include "platform/json.h"

namespace sc {

using detail::World;

namespace {
// The engine constructed last. The destructor clears it only if it still points to the engine
// being destroyed.
Engine* g_engine = nullptr;

// The log of the run before this one is kept beside the new one, so a run
// that crashed can still be read after the next start. Whatever stands in
// the log's place and is not a regular file (a FIFO would hold the game at
// its first line, a link would write elsewhere) is set aside first.
std::string rotateLog(const std::filesystem::path& path) {
    std::string note;
    struct stat seen {};
    // lstat() looks at the name itself, so a link counts as not regular even when it leads to a
    // regular file. With no log there yet the call fails and nothing is set aside.
    if (::lstat(path.c_str(), &seen) == 0 && !S_ISREG(seen.st_mode)) {
        auto kept = Files::keepAside(path, ".bad");
        note = validUtf8(path.string()) + ": not a regular file; " +
               (kept ? "kept as " + validUtf8(kept.value().string()) : kept.error());
    }
    // shelfcats.log becomes shelfcats.log.1. The rename replaces an older .1, so one earlier run
    // is kept; a failure stays in ec and does not stop the start.
    std::filesystem::path previous = path;
    previous += ".1";
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        std::filesystem::rename(path, previous, ec);
    }
    return note;
}

void setUpLogging(bool toFile) {
    std::vector<spdlog::sink_ptr> sinks;
    sinks.push_back(std::make_shared<spdlog::sinks::stderr_color_sink_mt>());
    // rotateLog() runs before there is a logger to report to, so its message waits here until the
    // new logger is in place.
    std::string note;
    if (toFile) {
        // If the data folder or the file sink throws, the logger is still built with the stderr
        // sink alone, and the game runs without a log file.
        try {
            const auto path = Files::dataFolder() / "shelfcats.log";
            note = rotateLog(path);
            // The true empties an existing file on opening, so the earlier log must have been
            // moved away by rotateLog() first.
            sinks.push_back(std::make_shared<spdlog::sinks::basic_file_sink_mt>(path.string(), true));
        } catch (const std::exception& e) {
            fprintf(stderr, "log file unavailable: %s\n", e.what());
        }
    }
    auto logger = std::make_shared<spdlog::logger>("shelfcats", sinks.begin(), sinks.end());
    logger->set_pattern("[%H:%M:%S.%e] [%^%l%$] %v");
    if (const char* level = std::getenv("SHELFCATS_LOG")) {
        logger->set_level(spdlog::level::from_str(level));
    }
    // Every line reaches the file as it is written: a crash loses none. The
    // game logs a few lines a play, so the cost is nothing.
    logger->flush_on(spdlog::level::trace);
    spdlog::set_default_logger(logger);
    if (!note.empty()) {
        logger->warn("log: {}", note);
    }
}
}  // namespace

// The order matters: the data folder has to be set before setUpLogging(), which asks for it to
// place the log. current() finds this engine only after the last line, so code run by the steps
// before it cannot rely on that.
Engine::Engine(EngineConfig config) : config_(std::move(config)) {
    detail::setAssetRoot(config_.assetDir);
    detail::setDataFolder(config_.dataDir);
    setUpLogging(config_.logToFile);
    world_ = std::make_unique<World>(config_);
    backend_ = std::make_unique<detail::HeadlessBackend>(config_.screenWidth, config_.screenHeight);
    controls_ = std::unique_ptr<HeadlessControls>(new HeadlessControls(*backend_));
    // A seed other than 0 in the config makes the random sequence repeatable; 0 takes one from the
    // steady clock, which differs from run to run.
    const std::uint64_t seed =
        config_.seed != 0
            ? config_.seed
            : static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    Random::setSeed(seed);
    g_engine = this;
}

Engine::~Engine() {
    // The world goes first, while g_engine is still set, so that objects destroyed with it can
    // still reach Engine::current().
    world_.reset();
    if (g_engine == this) {
        g_engine = nullptr;
    }
}

Engine& Engine::current() {
    assert(g_engine && "no engine is running");
    if (!g_engine) {
        // Safe in a release build too: a programmer's mistake ends here, not
        // in a null dereference somewhere later.
        Log::error("Engine::current() with no engine running");
        std::abort();
    }
    return *g_engine;
}

bool Engine::exists() { return g_engine != nullptr; }

// The controls push their input into the backend they were built with, so a new backend needs new
// controls. Pointers or references to the old controls or backend do not outlive this call.
void Engine::setBackend(std::unique_ptr<detail::Backend> backend) {
    backend_ = std::move(backend);
    controls_ = std::unique_ptr<HeadlessControls>(new HeadlessControls(*backend_));
}

namespace {
// A signal handler may do very little, so it just sets this flag, and frame() acts on it from
// ordinary code. The flag is not cleared again.
volatile std::sig_atomic_t g_quitSignal = 0;
extern "C" void onQuitSignal(int) { g_quitSignal = 1; }
}  // namespace

void Engine::quitOnSignals() {
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets many system calls interrupted by the signal carry on instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

// A pending quit signal is passed on before the world's frame, and that frame still runs.
void Engine::frame(double realSeconds) {
    if (g_quitSignal != 0) {
        quit();
    }
    world_->frame(realSeconds, *backend_);
}

// Turns an uneven stretch of real time into whole frames of equal length and carries the rest
// over. With a step of 0.02, advancing by 0.05 runs two frames and keeps 0.01; another 0.01 then
// completes a third.
void Engine::advance(double realSeconds) {
    const double step = frameSeconds();
    pendingRealSeconds_ += realSeconds;
    // The small tolerance accepts a sum that rounding has left a hair under one step; otherwise
    // that frame would slip to the next call.
    while (pendingRealSeconds_ >= step * (1.0 - 1e-9)) {
        pendingRealSeconds_ -= step;
        frame(step);
    }
}

// Runs exactly this many frames and leaves the time saved up by advance() untouched.
void Engine::runFrames(int count) {
    for (int i = 0; i < count; ++i) {
        frame(frameSeconds());
    }
}

// Scripted input is queued on the backend in call order, not applied at once. Escape merely fills
// the key field of events that are not about a key; the kind tells them apart.
void HeadlessControls::pointerPress(Vec2 pixels) {
    backend_.scripted.push_back({detail::InputEvent::Kind::Press, pixels, Key::Escape});
}
void HeadlessControls::pointerMove(Vec2 pixels) {
    backend_.scripted.push_back({detail::InputEvent::Kind::Move, pixels, Key::Escape});
}
void HeadlessControls::pointerRelease() {
    backend_.scripted.push_back({detail::InputEvent::Kind::Release, {}, Key::Escape});
}
// Queues the press and the release together. To hold a key across frames, use keyDown() and a
// later keyUp().
void HeadlessControls::keyPress(Key key) {
    backend_.scripted.push_back({detail::InputEvent::Kind::Key, {}, key});
    backend_.scripted.push_back({detail::InputEvent::Kind::KeyUp, {}, key});
}
void HeadlessControls::keyDown(Key key) {
    backend_.scripted.push_back({detail::InputEvent::Kind::Key, {}, key});
}
void HeadlessControls::keyUp(Key key) {
    backend_.scripted.push_back({detail::InputEvent::Kind::KeyUp, {}, key});
}
void HeadlessControls::wheel(float steps) {
    detail::InputEvent e{detail::InputEvent::Kind::Wheel, {}, Key::Escape};
    e.wheel = steps;
    backend_.scripted.push_back(e);
}
void HeadlessControls::stick(float x) {
    detail::InputEvent e{detail::InputEvent::Kind::Stick, {}, Key::Escape};
    e.stick = x;
    backend_.scripted.push_back(e);
}
// Not queued like the events: the size is overwritten in place, so the last call wins.
void HeadlessControls::setScreenSize(int width, int height) {
    backend_.scriptedWidth = width;
    backend_.scriptedHeight = height;
}

// --- Time ---------------------------------------------------------------------

double Time::time() { return World::current().time; }
double Time::deltaTime() { return World::current().deltaTime; }
double Time::unscaledDeltaTime() { return World::current().unscaledDeltaTime; }
double Time::realtimeSinceStartup() { return World::current().realTime; }
double Time::fixedDeltaTime() { return World::current().fixedDeltaTime; }
void Time::setFixedDeltaTime(double seconds) {
    // A step of zero or less is ignored and the former one stays.
    if (seconds > 0.0) {
        World::current().fixedDeltaTime = seconds;
    }
}
double Time::fixedTime() { return World::current().fixedTime; }
bool Time::inFixedStep() { return World::current().inFixedStep; }
float Time::timeScale() { return World::current().timeScale; }
// Time can be halted but not run backwards: a negative scale becomes 0, and so does NaN, since
// max() then returns its first argument.
void Time::setTimeScale(float scale) { World::current().timeScale = std::max(0.0f, scale); }
long long Time::frameCount() { return World::current().frameCount; }

// --- Input ----------------------------------------------------------------------

bool Input::pointerHeld() { return World::current().input.held; }
bool Input::pointerPressed() { return World::current().input.pressed; }
bool Input::pointerReleased() { return World::current().input.released; }
Vec2 Input::pointerPosition() { return World::current().input.position; }
bool Input::keyHeld(Key key) { return World::current().input.keysHeld.count(key) != 0; }
bool Input::keyPressed(Key key) { return World::current().input.keysPressed.count(key) != 0; }
float Input::wheelDelta() { return World::current().input.wheel; }
float Input::stickX() { return World::current().input.stickX; }
int Screen::width() { return World::current().screenWidth; }
int Screen::height() { return World::current().screenHeight; }

// --- Camera -----------------------------------------------------------------------

Camera* Camera::main() {
    // Cameras are listed in the order they were enabled, and the first active one wins. Disabling
    // a camera and enabling it again moves it to the end.
    for (Camera* c : World::current().cameras) {
        if (c->isActiveAndEnabled()) {
            return c;
        }
    }
    return nullptr;
}

void Camera::onEnable() { World::current().cameras.push_back(this); }
void Camera::onDisable() { std::erase(World::current().cameras, this); }

// orthographicSize is half the view's height in world units, and y flips because pixels count
// downwards. With size 5, a 1000x500 screen and the camera at the origin, a pixel is 0.02 units
// and pixel (1000, 0) is world (10, 5). The height must not be 0.
Vec2 Camera::screenToWorld(Vec2 px) const {
    const float h = static_cast<float>(Screen::height());
    const float w = static_cast<float>(Screen::width());
    const float unitsPerPixel = 2.0f * orthographicSize / h;
    const Vec2 c = gameObject().position();
    return {c.x + (px.x - w * 0.5f) * unitsPerPixel, c.y - (px.y - h * 0.5f) * unitsPerPixel};
}

// The inverse of screenToWorld(): in the same example a unit is 50 pixels and world (10, 5) lands
// on pixel (1000, 0). A change to one has to be made in both.
Vec2 Camera::worldToScreen(Vec2 world) const {
    const float h = static_cast<float>(Screen::height());
    const float w = static_cast<float>(Screen::width());
    const float pixelsPerUnit = h / (2.0f * orthographicSize);
    const Vec2 c = gameObject().position();
    return {w * 0.5f + (world.x - c.x) * pixelsPerUnit, h * 0.5f - (world.y - c.y) * pixelsPerUnit};
}

float Camera::viewWidth() const {
    return 2.0f * orthographicSize * static_cast<float>(Screen::width()) /
           static_cast<float>(Screen::height());
}

// --- scenes -------------------------------------------------------------------------

void SceneManager::registerScene(int buildIndex, std::string name, SceneBuilder build) {
    // Registering an index again replaces its earlier name and builder.
    World::current().registeredScenes[buildIndex] = {std::move(name), std::move(build)};
}
std::shared_ptr<SceneLoad> SceneManager::loadScene(int buildIndex) {
    return World::current().requestLoad(buildIndex, false);
}
std::shared_ptr<SceneLoad> SceneManager::loadSceneAdditive(int buildIndex) {
    return World::current().requestLoad(buildIndex, true);
}
Scene& SceneManager::createScene(std::string name) {
    // Scenes made in code have no builder to wait for, so they are marked loaded at once. They
    // share build index -1, and sceneByIndex(-1) returns just the first of them.
    Scene& s = World::current().newScene(std::move(name), -1);
    World::current().markLoaded(s);
    return s;
}
int SceneManager::sceneCount() { return static_cast<int>(World::current().scenes.size()); }
Scene* SceneManager::sceneAt(int index) {
    auto& scenes = World::current().scenes;
    return index >= 0 && index < static_cast<int>(scenes.size()) ? scenes[index].get() : nullptr;
}
Scene* SceneManager::sceneByIndex(int buildIndex) {
    for (auto& s : World::current().scenes) {
        if (s->buildIndex() == buildIndex) {
            return s.get();
        }
    }
    return nullptr;
}

}  // namespace sc
